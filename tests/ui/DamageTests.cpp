/*
 * Checks the screen backing store's damage tracking. Scene builds a view tree with overlapping
 * views, labels and alpha; each case changes it, then steps virtual time frame by frame, calling
 * ScreenBackingStore::update. After each step the surface it patched must match renderWholeScreen,
 * a full redraw at the same scale, as found by firstDifference. At the same time, lastDamage must
 * stay clear of an untouched point, so the redraw really is partial. Further tests require empty
 * damage on an idle screen and full damage while a native view is shown.
 */
#include "platform/animation/BasicAnimation.h"
#include "platform/animation/KeyframeAnimation.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/GraphicsHandles.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NativeView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScreenBackingStore.h"
#include "platform/ui/ScreenRenderer.h"
#include "platform/ui/Window.h"
#include "tests/ui/Printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>

using namespace platform;

namespace {

// The GTK window's usual scale: damage must be right in device pixels, not only in points.
constexpr double scale = 2;
// One 60 Hz frame, the default step of virtual time between updates.
constexpr double frameInterval = 1.0 / 60;

std::shared_ptr<View> coloredView(const Rect& frame, const Color& color)
{
    auto view = std::make_shared<View>(frame);
    view->setBackgroundColor(color);
    return view;
}

// Paints its colour over the whole clip, as a gradient drawn past its ends does.
class FloodView : public View {
public:
    using View::View;

    // The gradient runs from y 0 to y 1 with both ends extended, so it fills whatever the clip
    // allows, not only the view's bounds.
    void drawRect(GraphicsContext& context, const Rect&) override
    {
        Color color = Color::colorWithRGBA(0.1, 0.7, 0.4);
        context.drawLinearGradient(Gradient({color, color}), {0, 0}, {0, 1},
                                   GradientDrawsBeforeStartLocation | GradientDrawsAfterEndLocation);
    }
};

// A screen like the app's: a title, a picture-sized block and a banner at the bottom whose badge
// holds a dot and a ring, which overlap outside the badge.
struct Scene {
    Scene()
    {
        window->setBackgroundColor(Color::whiteColor());
        title->setText("Lipmeter");
        title->setFont(Font::boldSystemFontOfSize(24));
        // Tight around its text, so that a shadow reaches outside.
        title->sizeToFit();
        window->addSubview(title);
        window->addSubview(block);
        window->addSubview(banner);
        banner->addSubview(badge);
        badge->addSubview(dot);
        // ring is added after dot, so it is drawn above it where they overlap.
        badge->addSubview(ring);
        // caption is added after badge, so it is drawn above it where they overlap.
        banner->addSubview(caption);
        caption->setText("Kiss better");
        caption->setBackgroundColor(Color::clearColor());
        caption->setAlpha(0.8);
        window->makeKeyAndVisible();
    }

    std::shared_ptr<Window> window {std::make_shared<Window>(Screen::main().bounds())};
    std::shared_ptr<Label> title {std::make_shared<Label>(Rect(20, 30, 280, 30))};
    std::shared_ptr<View> block {coloredView(Rect(40, 120, 240, 160), Color::colorWithRGBA(0.9, 0.6, 0.7))};
    std::shared_ptr<View> banner {coloredView(Rect(0, 420, 320, 48), Color::colorWithRGBA(0.2, 0.3, 0.6))};
    std::shared_ptr<View> badge {coloredView(Rect(8, 6, 36, 36), Color::redColor())};
    // The badge is 36 wide and high, while dot reaches 24 + 20 = 44 and ring reaches 30 + 20 = 50,
    // so both spill out of the badge, where they overlap.
    std::shared_ptr<View> dot {coloredView(Rect(24, 24, 20, 20), Color::greenColor())};
    std::shared_ptr<View> ring {coloredView(Rect(30, 30, 20, 20), Color::colorWithRGBA(0.9, 0.8, 0.1))};
    // Overlaps the badge, so that their order shows.
    std::shared_ptr<Label> caption {std::make_shared<Label>(Rect(30, 10, 200, 28))};
};

// Draws the whole screen from scratch into a new surface of device pixels; a 320-point width, for
// example, gives 640 pixels at scale 2.
CairoSurfacePtr renderWholeScreen()
{
    CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(Screen::size.width * scale),
                                                       int(Screen::size.height * scale)));
    CairoPtr cr(cairo_create(surface.get()));
    cairo_scale(cr.get(), scale, scale);
    GraphicsContext context(cr.get());
    ScreenRenderer::render(context);
    // Flushed so that the pixel data read through cairo_image_surface_get_data is complete.
    cairo_surface_flush(surface.get());
    return surface;
}

// Where two images of one size first differ, as "x,y", or an empty string.
std::string firstDifference(cairo_surface_t* a, cairo_surface_t* b)
{
    // Size and stride come from a alone, so both surfaces must match in format and size.
    int width = cairo_image_surface_get_width(a);
    int height = cairo_image_surface_get_height(a);
    int stride = cairo_image_surface_get_stride(a);
    const unsigned char* rowsA = cairo_image_surface_get_data(a);
    const unsigned char* rowsB = cairo_image_surface_get_data(b);
    for (int y = 0; y < height; ++y) {
        // Whole rows are compared first; only a row that differs is scanned pixel by pixel, 4
        // bytes per ARGB32 pixel, and padding past width × 4 is never compared.
        if (std::memcmp(rowsA + y * stride, rowsB + y * stride, std::size_t(width) * 4) == 0)
            continue;
        for (int x = 0; x < width; ++x) {
            if (std::memcmp(rowsA + y * stride + x * 4, rowsB + y * stride + x * 4, 4))
                return std::to_string(x) + "," + std::to_string(y);
        }
    }
    return {};
}

// True only when the region contains the whole device-pixel screen, not when it merely overlaps
// it.
bool coversWholeScreen(const cairo_region_t* region)
{
    cairo_rectangle_int_t screen {0, 0, int(Screen::size.width * scale), int(Screen::size.height * scale)};
    return cairo_region_contains_rectangle(region, &screen) == CAIRO_REGION_OVERLAP_IN;
}

// A HUGE_VAL repeat count with autoreverse keeps it going back and forth, so every frame a case
// checks has fresh motion.
std::shared_ptr<Animation> repeating(std::shared_ptr<Animation> animation, double duration)
{
    animation->setDuration(duration);
    animation->setRepeatCount(HUGE_VAL);
    animation->setAutoreverses(true);
    return animation;
}

std::shared_ptr<Animation> opacityAnimation()
{
    auto animation = BasicAnimation::animationWithKeyPath("opacity");
    animation->setFromValue(1.0);
    animation->setToValue(0.1);
    return repeating(animation, 0.5);
}

// The middle keyframe scales to 1.6, past the view's own bounds; the last one adds a rotation by
// pi / 3, so damage must cover a rotated, enlarged area.
std::shared_ptr<Animation> scaleAndRotationAnimation()
{
    auto animation = KeyframeAnimation::animationWithKeyPath("transform");
    animation->setValues(
        {Transform3D::identity(), Transform3D::makeScale(1.6, 1.6, 1),
         Transform3D::makeRotation(std::numbers::pi / 3, 0, 0, 1).concat(Transform3D::makeScale(0.5, 0.5, 1))});
    return repeating(animation, 0.4);
}

// Not repeated: it runs once over duration, after which the layer shows its model position again.
std::shared_ptr<Animation> positionAnimation(Point from, Point to, double duration)
{
    auto animation = BasicAnimation::animationWithKeyPath("position");
    animation->setFromValue(from);
    animation->setToValue(to);
    animation->setDuration(duration);
    return animation;
}

} // namespace

// Each change, then each of its frames, must give the same pixels when only the damage is redrawn
// as when the whole screen is redrawn.
TEST(Damage, RedrawingOnlyTheDamageGivesTheSamePixelsAsRedrawingEverything)
{
    struct Case {
        const char* name;
        std::function<void(Scene&)> change;
        int frames;
        double step {frameInterval};
        // A screen point no case may damage: the redraw must stay partial to test anything.
        Point untouched {160, 200};
    };
    // The last case changes nothing and steps 60 s per frame, so any damage comes from time
    // passing alone, and it checks a different untouched point.
    const Case cases[] = {
        {"moved view",
         [](Scene& s) {
             // Moves the badge from the left of the banner to x 200, so both its old and new areas
             // need redrawing.
             s.badge->setCenter({200, 20});
         },
         1},
        {"resized view", [](Scene& s) { s.badge->setBounds(Rect(0, 0, 50, 20)); }, 1},
        {"hidden view", [](Scene& s) { s.badge->setHidden(true); }, 1},
        {"view removed", [](Scene& s) { s.badge->removeFromSuperview(); }, 1},
        {"view added", [](Scene& s) { s.banner->addSubview(coloredView(Rect(280, 4, 30, 40), Color::blackColor())); },
         1},
        {"view that paints beyond its bounds added",
         [](Scene& s) { s.banner->addSubview(std::make_shared<FloodView>(Rect(100, 5, 40, 30))); }, 1},
        {"view reparented", [](Scene& s) { s.title->addSubview(s.dot); }, 1},
        {"view brought to front", [](Scene& s) { s.banner->bringSubviewToFront(*s.badge); }, 1},
        {"view sent to back", [](Scene& s) { s.banner->sendSubviewToBack(*s.caption); }, 1},
        {"subview brought to front outside its superview", [](Scene& s) { s.badge->bringSubviewToFront(*s.dot); }, 1},
        {"view taken out and put back below",
         [](Scene& s) {
             // Removed and put back at index 0 before any update: the only net change is the
             // caption's place in the order.
             s.caption->removeFromSuperview();
             s.banner->insertSubview(s.caption, 0);
         },
         1},
        {"text changed", [](Scene& s) { s.caption->setText("Kiss better, kiss longer"); }, 1},
        {"text shadow outside the bounds",
         [](Scene& s) {
             // A 1.5-point offset is 3 device pixels at scale 2, pushing the shadow past the
             // label's tight bounds.
             s.title->setShadowColor(Color::redColor());
             s.title->setShadowOffset({1.5, 1.5});
         },
         1},
        {"background colour changed", [](Scene& s) { s.banner->setBackgroundColor(Color::blackColor()); }, 1},
        {"clipping turned on", [](Scene& s) { s.badge->setClipsToBounds(true); }, 1},
        {"superview faded", [](Scene& s) { s.banner->setAlpha(0.5); }, 1},
        {"spinning activity indicator",
         [](Scene& s) {
             // It keeps animating, so all 20 frames need fresh damage that still matches.
             auto spinner = std::make_shared<ActivityIndicatorView>();
             spinner->setCenter({290, 24});
             s.banner->addSubview(spinner);
             spinner->startAnimating();
         },
         20},
        {"opacity animation", [](Scene& s) { s.badge->layer().addAnimation(opacityAnimation()); }, 20},
        {"transform animation with scale and rotation",
         [](Scene& s) { s.badge->layer().addAnimation(scaleAndRotationAnimation()); }, 20},
        {"sublayer of an animating layer",
         [](Scene& s) {
             // Moving the banner carries all its subviews along. 20 frames of 1/60 s run past the
             // 0.2 s end, so the snap back is checked too.
             s.banner->layer().addAnimation(positionAnimation({160, 444}, {160, 380}, 0.2));
         },
         20},
        {"animation that ends and leaves the model value",
         [](Scene& s) {
             // Starts at dot's model centre (24 + 10 = 34) and lasts 0.1 s, about 6 of the 12
             // frames; the later frames check that the area it left is repaired.
             s.dot->layer().addAnimation(positionAnimation({34, 34}, {150, 10}, 0.1));
         },
         12},
        {"status bar clock turns", [](Scene&) {}, 1, 60, {160, 100}},
    };
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A fresh loop, scene and store for each case, so no damage carries over.
        ScopedSimulatedRunLoop loop;
        Scene scene;
        ScreenBackingStore store(scale);
        store.update();
        // The first update has no earlier image to build on.
        ASSERT_TRUE(coversWholeScreen(store.lastDamage())) << "the first frame draws everything";

        // Applied after the first update, so the damage that follows comes from the change alone.
        testCase.change(scene);
        for (int frame = 0; frame < testCase.frames; ++frame) {
            loop->advanceBy(testCase.step);
            store.update();
            // The untouched point is checked in device pixels, matching the scale of the region.
            EXPECT_FALSE(cairo_region_contains_point(store.lastDamage(), int(testCase.untouched.x * scale),
                                                     int(testCase.untouched.y * scale)))
                << "frame " << frame;
            auto difference = firstDifference(store.surface(), renderWholeScreen().get());
            EXPECT_EQ(difference, "") << "frame " << frame;
            // Stops after the first mismatch, so one broken case does not report every later
            // frame.
            if (!difference.empty())
                break;
        }
    }
}

// Once everything has settled, updates that change nothing report empty damage.
TEST(Damage, AnIdleScreenDamagesNothing)
{
    ScopedSimulatedRunLoop loop;
    Scene scene;
    auto finished = positionAnimation({34, 34}, {150, 10}, 0.1);
    scene.dot->layer().addAnimation(finished);
    ScreenBackingStore store(scale);
    store.update();
    // 12 frames, 0.2 s, take the 0.1 s animation past its end before the checks.
    for (int frame = 0; frame < 12; ++frame) {
        loop->advanceBy(frameInterval);
        store.update();
    }

    // Setting what is already there, moving time on, and laying out again change nothing.
    scene.badge->setCenter(scene.badge->center());
    scene.caption->setAlpha(0.8);
    scene.window->setNeedsLayout();
    // A step of 0 updates with no time passing; 1.0 is a long jump with nothing scheduled.
    for (double step : {0.0, frameInterval, 1.0}) {
        loop->advanceBy(step);
        store.update();
        EXPECT_TRUE(cairo_region_is_empty(store.lastDamage())) << "after " << step << " s";
    }
}

// While a native view is on screen, each update of the plane below it damages the whole screen,
// and so does the first update after the native view is removed.
TEST(Damage, ANativeViewOnScreenRedrawsEverythingUntilItHasGone)
{
    ScopedSimulatedRunLoop loop;
    Scene scene;
    ScreenBackingStore store(scale);
    store.update();
    auto native = std::make_shared<NativeView>(Rect(0, 60, 320, 300));
    scene.window->addSubview(native);

    store.update(ViewRenderer::Plane::BelowNativeViews);
    EXPECT_TRUE(coversWholeScreen(store.lastDamage()));
    // Still full the second time with nothing changed; the placements returned name the native
    // view.
    auto placements = store.update(ViewRenderer::Plane::BelowNativeViews);
    EXPECT_TRUE(coversWholeScreen(store.lastDamage()));
    ASSERT_EQ(placements.size(), 1u);
    EXPECT_EQ(placements[0].view, native.get());

    // The image lacks what was drawn above the native view: the first frame without it starts over.
    native->removeFromSuperview();
    store.update(ViewRenderer::Plane::BelowNativeViews);
    EXPECT_TRUE(coversWholeScreen(store.lastDamage()));
    // That full redraw matches a fresh render pixel for pixel.
    EXPECT_EQ(firstDifference(store.surface(), renderWholeScreen().get()), "");
    // Only that one frame starts over; the next update damages nothing.
    store.update(ViewRenderer::Plane::BelowNativeViews);
    EXPECT_TRUE(cairo_region_is_empty(store.lastDamage()));
}
