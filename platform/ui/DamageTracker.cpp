/*
 * Finds the device pixels to repaint by comparing this frame's flat recording of every visible
 * view with the one from the frame before. record walks each window's tree depth-first and gives
 * each drawn view an entry holding a hash of its own and its ancestors' look, its display version
 * and its clipped device area. collectDamage swaps the recordings, then adds the old and new areas
 * of changed views, the new area of views that appeared and the old area of views that went. The
 * first frame, a scale change and any change in the window list damage the whole screen.
 */
#include "platform/ui/DamageTracker.h"

#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/NativeView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <initializer_list>

namespace platform {

namespace {

// Antialiased edges reach into the device pixel around a shape's box.
constexpr int antialiasingMargin = 1;
constexpr double secondsPerMinute = 60;
constexpr std::uint64_t rootState = 0x6a09e667f3bcc908;

std::uint64_t mix(std::uint64_t state, std::uint64_t value)
{
    // The finaliser of splitmix64 over the running state: every bit of a value reaches every bit.
    std::uint64_t x = state ^ (value + 0x9e3779b97f4a7c15);
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9;
    x = (x ^ (x >> 27)) * 0x94d049bb133111eb;
    return x ^ (x >> 31);
}

// Doubles are hashed by their bit patterns, so 0.0 and −0.0 count as different values.
std::uint64_t mix(std::uint64_t state, std::initializer_list<double> values)
{
    for (double value : values)
        state = mix(state, std::bit_cast<std::uint64_t>(value));
    return state;
}

// The C rectangle struct has no comparison of its own; this compares all four fields.
bool operator==(const cairo_rectangle_int_t& a, const cairo_rectangle_int_t& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Empty rectangles, such as deviceArea returns for off-screen views, add nothing.
void add(cairo_region_t* region, const cairo_rectangle_int_t& area)
{
    if (area.width > 0 && area.height > 0)
        cairo_region_union_rectangle(region, &area);
}

} // namespace

CairoRegionPtr DamageTracker::collectDamage(double scale)
{
    auto& application = Application::shared();
    auto windows = application.visibleWindows();
    // Layout runs first, so the frames recorded are the ones about to be drawn.
    for (auto& window : windows)
        window->layoutIfNeeded();

    // After the swaps the previous vectors hold the last frame, and the current ones are cleared
    // for refilling while keeping their storage.
    std::swap(m_entries, m_previousEntries);
    m_entries.clear();
    std::swap(m_windows, m_previousWindows);
    m_windows.clear();
    bool scaleChanged = scale != m_scale;
    m_scale = scale;
    m_sawNativeViews = false;
    for (auto& window : windows) {
        m_windows.push_back({window->m_identifier, window->windowLevel()});
        // Every window starts from the identity transform, the screen bounds as its clip and the
        // same root state.
        record(*window, AffineTransform(), Screen::main().bounds(), rootState);
    }

    // The status bar shows the time to the minute.
    Rect statusBarFrame = application.statusBarFrame();
    // Seconds are floored to whole minutes, so 125 s and 179 s both give minute 2 and cause no
    // status bar repaint.
    auto minute = std::int64_t(std::floor(RunLoop::main().now() / secondsPerMinute));
    bool statusBarChanged = statusBarFrame != m_statusBarFrame || minute != m_statusBarMinute;
    Rect previousStatusBarFrame = std::exchange(m_statusBarFrame, statusBarFrame);
    m_statusBarMinute = minute;

    CairoRegionPtr damage(cairo_region_create());
    // Windows that come, go or change order restack everything.
    if (!m_hasRecording || scaleChanged || m_windows != m_previousWindows) {
        m_hasRecording = true;
        add(damage.get(), deviceScreen());
        return damage;
    }
    if (statusBarChanged) {
        // Both the old and the new frame are added, so a moved status bar is also repainted where
        // it was.
        add(damage.get(), deviceArea(previousStatusBarFrame));
        add(damage.get(), deviceArea(statusBarFrame));
    }

    // Sorting by view id lets previousEntry use a binary search; m_previousSeen marks the old
    // entries that were matched, so the others count as removed.
    m_previousIndex.clear();
    for (std::size_t i = 0; i < m_previousEntries.size(); ++i)
        m_previousIndex.emplace_back(m_previousEntries[i].view, i);
    std::sort(m_previousIndex.begin(), m_previousIndex.end());
    m_previousSeen.assign(m_previousEntries.size(), false);

    for (auto& entry : m_entries) {
        const Entry* previous = previousEntry(entry.view);
        if (!previous) {
            add(damage.get(), entry.area);
            continue;
        }
        // A change in state (look or place anywhere up the tree), area or display version, or a
        // view that draws with time, damages both the old and the new area.
        if (previous->state != entry.state || !(previous->area == entry.area)
            || previous->displayVersion != entry.displayVersion || entry.drawsWithTime) {
            add(damage.get(), previous->area);
            add(damage.get(), entry.area);
        }
    }
    for (std::size_t i = 0; i < m_previousEntries.size(); ++i) {
        if (!m_previousSeen[i])
            add(damage.get(), m_previousEntries[i].area);
    }
    return damage;
}

void DamageTracker::record(View& view, const AffineTransform& superlayerToScreen, const Rect& clip,
                           std::uint64_t superState)
{
    // What the renderer leaves out leaves no entry: its pixels count as gone.
    auto values = view.layer().presentationValues();
    // Returning here also skips the view's subviews, so a hidden subtree leaves no entries and its
    // old areas are damaged as gone.
    if (values.hidden || values.opacity < ViewRenderer::invisibleOpacity)
        return;
    auto transform = values.transformToSuperlayer();
    if (!ViewRenderer::isDrawableTransform(transform))
        return;
    auto toScreen = transform.concat(superlayerToScreen);

    // The parent's state seeds the hash, so a change to any ancestor changes every descendant's
    // state.
    std::uint64_t state = mix(mix(superState, view.m_identifier), view.m_orderVersion);
    state = mix(state,
                {transform.a, transform.b, transform.c, transform.d, transform.tx, transform.ty, values.bounds.origin.x,
                 values.bounds.origin.y, values.bounds.size.width, values.bounds.size.height, values.opacity,
                 values.masksToBounds ? 1.0 : 0.0});
    if (auto& color = values.backgroundColor)
        state = mix(state, {color->red, color->green, color->blue, color->alpha});
    else
        state = mix(state, {-1.0});

    // The area recorded is the on-screen box cut to the inherited clip.
    Rect onScreen = toScreen.apply(values.bounds);
    m_entries.push_back({view.m_identifier, state, view.m_displayVersion, view.needsAnimationFrames(),
                         deviceArea(onScreen.intersection(clip))});
    if (dynamic_cast<const NativeView*>(&view))
        m_sawNativeViews = true;

    // Only a view that masks to its bounds narrows the clip for its subviews; otherwise they may
    // draw outside it.
    Rect subviewClip = values.masksToBounds ? clip.intersection(onScreen) : clip;
    // Indexed: a subview list never changes while it is only read.
    for (std::size_t i = 0; i < view.subviews().size(); ++i)
        record(*view.subviews()[i], toScreen, subviewClip, state);
}

cairo_rectangle_int_t DamageTracker::deviceScreen() const
{
    // Rounds up so that a partly covered edge pixel is included.
    return {0, 0, int(std::ceil(Screen::size.width * m_scale)), int(std::ceil(Screen::size.height * m_scale))};
}

cairo_rectangle_int_t DamageTracker::deviceArea(const Rect& screenRect) const
{
    if (screenRect.isEmpty())
        return {};
    auto screen = deviceScreen();
    // The start is floored, the end ceiled, and both are widened by one pixel: at scale 2, x from
    // 10.3 to 20.1 becomes 20 − 1 = 19 to 41 + 1 = 42.
    double x0 = std::floor(screenRect.minX() * m_scale) - antialiasingMargin;
    double y0 = std::floor(screenRect.minY() * m_scale) - antialiasingMargin;
    double x1 = std::ceil(screenRect.maxX() * m_scale) + antialiasingMargin;
    double y1 = std::ceil(screenRect.maxY() * m_scale) + antialiasingMargin;
    // A rectangle at no number could be anywhere.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return screen;
    // Clamping to the screen makes a fully off-screen area collapse to zero width or height, which
    // the next check turns into an empty rectangle.
    int left = int(std::clamp(x0, 0.0, double(screen.width)));
    int top = int(std::clamp(y0, 0.0, double(screen.height)));
    int right = int(std::clamp(x1, 0.0, double(screen.width)));
    int bottom = int(std::clamp(y1, 0.0, double(screen.height)));
    if (right <= left || bottom <= top)
        return {};
    return {left, top, right - left, bottom - top};
}

const DamageTracker::Entry* DamageTracker::previousEntry(std::uint64_t view)
{
    // Pairing the id with index 0 makes lower_bound land on the first pair with that id.
    auto it = std::lower_bound(m_previousIndex.begin(), m_previousIndex.end(),
                               std::pair<std::uint64_t, std::size_t>(view, 0));
    if (it == m_previousIndex.end() || it->first != view)
        return nullptr;
    // Marking the entry seen keeps collectDamage from treating it as a view that went.
    m_previousSeen[it->second] = true;
    return &m_previousEntries[it->second];
}

} // namespace platform
