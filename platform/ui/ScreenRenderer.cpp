/*
 * Renders one frame of the screen. It lays out every visible window, clears to black unless only
 * the part above native views is drawn, then draws the windows back to front. The status bar goes
 * just before the first window at status-bar level or higher, or after all windows if there is
 * none. It then marks the screen redrawn and returns the native view placements the ViewRenderer
 * collected.
 */
#include "platform/ui/ScreenRenderer.h"

#include "platform/base/GLibPtr.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <glib.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace platform {

std::vector<NativeViewPlacement> ScreenRenderer::render(GraphicsContext& context, ViewRenderer::Plane plane)
{
    auto windows = Application::shared().visibleWindows();
    for (auto& window : windows)
        window->layoutIfNeeded();

    ViewRenderer renderer(context, plane);
    cairo_t* cr = context.cairo();
    // Only the passes other than AboveNativeViews paint the black background.
    if (plane != ViewRenderer::Plane::AboveNativeViews) {
        cairo_save(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }

    auto& application = Application::shared();
    Rect statusBarFrame = application.statusBarFrame();
    // A hidden status bar counts as already drawn, so neither branch below draws it.
    bool statusBarDrawn = application.isStatusBarHidden();
    for (auto& window : windows) {
        if (!statusBarDrawn && window->windowLevel() >= WindowLevelStatusBar) {
            if (renderer.isDrawing() && renderer.mayPaint(statusBarFrame))
                drawStatusBar(context, statusBarFrame);
            // This is set even when the bar lies outside what may be painted, so the fallback
            // after the loop does not draw it again.
            statusBarDrawn = true;
        }
        renderer.render(*window);
    }
    if (!statusBarDrawn && renderer.isDrawing() && renderer.mayPaint(statusBarFrame))
        drawStatusBar(context, statusBarFrame);
    Screen::main().didRedraw();
    return renderer.nativeViews();
}

void ScreenRenderer::drawStatusBar(GraphicsContext& context, const Rect& frame)
{
    context.saveGState();
    context.setFillColor(Color::blackColor());
    context.fillRect(frame);
    // The local time of the run loop's clock, as "9:41 AM".
    std::string time;
    // The run loop's clock is truncated to whole seconds. If creating or formatting the date
    // fails, the string stays empty and only the black bar is drawn.
    if (GPtr<GDateTime> now {g_date_time_new_from_unix_local(std::int64_t(RunLoop::main().now()))}) {
        if (GPtr<char> text {g_date_time_format(now.get(), "%-l:%M %p")})
            time = text.get();
    }
    auto font = Font::boldSystemFontOfSize(statusBarFontSize);
    auto layout = TextLayout::layout(time, font, {frame.width(), frame.height()}, 1, LineBreakMode::Clip);
    // Flooring keeps the text on a whole point: a frame midY of 10 and a text height of 15 give a
    // top of 2.
    double top = std::floor(frame.midY() - layout->size().height / 2);
    context.setFillColor(Color::whiteColor());
    context.drawTextLayout(*layout, Rect(frame.minX(), top, frame.width(), layout->size().height),
                           TextAlignment::Center);
    context.restoreGState();
}

} // namespace platform
