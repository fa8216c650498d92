/*
 * Draws a wheel of spokes whose brightest spoke steps round by the main run loop's clock while
 * animating. No frame state is stored: each drawRect works out the current step from the time
 * elapsed since startAnimating. Starting and stopping show or hide the view according to
 * hidesWhenStopped, and ask for a redraw.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include "platform/base/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"

#include <cmath>
#include <numbers>

namespace platform {

namespace {

// Spoke sizes as fractions of the view's side.
constexpr double spokeInnerRadius = 0.25;
constexpr double spokeOuterRadius = 0.47;
constexpr double spokeWidth = 0.11;
// Alpha of the dimmest spoke; the others brighten towards the current one.
constexpr double dimmestSpokeAlpha = 0.25;
constexpr Color grayStyleColor = Color::colorWithWhite(0.5);

// Only the large style gets the 37-point side; White and Gray both get the 20-point side.
double sideForStyle(ActivityIndicatorViewStyle style)
{
    return style == ActivityIndicatorViewStyle::WhiteLarge ? ActivityIndicatorView::largeSide
                                                           : ActivityIndicatorView::smallSide;
}

} // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(Rect(0, 0, sideForStyle(style), sideForStyle(style)))
    , m_style(style)
{
    setOpaque(false);
    setUserInteractionEnabled(false);
    // Nothing is animating yet, so with the default of hiding when stopped the view starts hidden.
    setHidden(m_hidesWhenStopped);
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style)
{
    if (m_style == style)
        return;
    m_style = style;
    sizeToFit();
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    // While animating, the flag only takes effect at the next stopAnimating. When stopped it acts
    // at once, so turning it off reveals a stopped wheel.
    if (!m_animating)
        setHidden(hides);
}

void ActivityIndicatorView::startAnimating()
{
    if (m_animating)
        return;
    m_animating = true;
    m_startTime = RunLoop::main().monotonicNow();
    setHidden(false);
    setNeedsDisplay();
}

void ActivityIndicatorView::stopAnimating()
{
    if (!m_animating)
        return;
    m_animating = false;
    if (m_hidesWhenStopped)
        setHidden(true);
    setNeedsDisplay();
}

int ActivityIndicatorView::currentStep() const
{
    if (!m_animating)
        return 0;
    // Example: 2.35 s after the start, floor(2.35 × 12) = 28, and 28 mod 12 = 4, so spoke 4 is
    // brightest. The max keeps a clock reading earlier than the start at step 0.
    double elapsed = std::max(0.0, RunLoop::main().monotonicNow() - m_startTime);
    return int(std::fmod(std::floor(elapsed * stepsPerSecond), spokeCount));
}

Size ActivityIndicatorView::sizeThatFits(Size) const
{
    double side = sideForStyle(m_style);
    return {side, side};
}

void ActivityIndicatorView::drawRect(GraphicsContext& context, const Rect& rect)
{
    // Spokes scale with the shorter side, so the wheel stays round in a non-square rect. An empty
    // rect draws nothing.
    double side = std::min(rect.width(), rect.height());
    if (side <= 0)
        return;
    Color color = m_style == ActivityIndicatorViewStyle::Gray ? grayStyleColor : Color::whiteColor();
    int step = currentStep();
    context.saveGState();
    context.setLineWidth(side * spokeWidth);
    context.setLineCap(LineCap::Round);
    for (int i = 0; i < spokeCount; ++i) {
        // Spokes behind the current one fade out along the turn.
        int behind = (step - i + spokeCount) % spokeCount;
        // Alpha falls linearly from 1 for the current spoke to 0.25 for the spoke 11 steps behind.
        // One step behind gets 1 − 0.75/11 ≈ 0.93.
        double alpha = 1 - (1 - dimmestSpokeAlpha) * behind / (spokeCount - 1);
        // Spoke 0 sits at −90°, straight up, and each further spoke is 30° on.
        double angle = 2 * std::numbers::pi * i / spokeCount - std::numbers::pi / 2;
        double dx = std::cos(angle);
        double dy = std::sin(angle);
        context.beginPath();
        context.moveTo(rect.midX() + dx * side * spokeInnerRadius, rect.midY() + dy * side * spokeInnerRadius);
        context.lineTo(rect.midX() + dx * side * spokeOuterRadius, rect.midY() + dy * side * spokeOuterRadius);
        context.setStrokeColor(color.colorWithAlphaComponent(alpha));
        context.strokePath();
    }
    context.restoreGState();
}

} // namespace platform
