/*
 * Drives the UI for tests without a window. render draws ScreenRenderer's output into an offscreen
 * ARGB32 cairo surface of Screen::size, and renderScreen and writePNG build on it. The touch
 * methods forward to a TouchInput, and the gesture helpers interleave them with advance, which
 * moves a SimulatedRunLoop's clock when the main run loop is one and does nothing otherwise.
 * Typing goes to the shared Application.
 */
#include "platform/host/sim/SimHost.h"

#include "platform/base/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScreenRenderer.h"

#include <cstdio>

namespace platform {

namespace {

constexpr const char* errorDomain = "SimHostErrorDomain";

} // namespace

SimHost::SimHost()
    : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(Screen::size.width), int(Screen::size.height)))
{
}

SimHost::~SimHost() = default;

void SimHost::render()
{
    {
        // The inner block destroys the drawing contexts before the surface is flushed and read.
        CairoPtr cr(cairo_create(m_surface.get()));
        GraphicsContext context(cr.get());
        ScreenRenderer::render(context);
    }
    cairo_surface_flush(m_surface.get());
    // The count rises once for each render, including those that renderScreen and writePNG make.
    ++m_frameCount;
}

std::shared_ptr<const Image> SimHost::renderScreen()
{
    render();
    return Image::imageWithSurface(m_surface.get(), int(Screen::size.width), int(Screen::size.height));
}

ErrorOr<void> SimHost::writePNG(const std::string& path)
{
    auto image = renderScreen();
    // A null image becomes an error of this file's domain with code -1.
    if (!image)
        return Error {errorDomain, -1, "the screen could not be rendered"};
    return image->writePNG(path);
}

bool SimHost::needsFrame() const
{
    return Screen::main().needsRedraw() || Screen::main().isAnimating();
}

void SimHost::touchDown(Point point, int tapCount)
{
    m_input.pointerDown(point, tapCount);
}

void SimHost::touchMove(Point point)
{
    m_input.pointerMoved(point);
}

void SimHost::touchUp(Point point)
{
    m_input.pointerUp(point);
}

void SimHost::touchCancel()
{
    m_input.pointerCancelled();
}

void SimHost::tap(Point point, double holdDuration)
{
    // The default tapCount of 0 lets TouchInput count taps by place and time, so doubleTap's
    // second tap can count as the second of two.
    touchDown(point);
    advance(holdDuration);
    touchUp(point);
}

void SimHost::doubleTap(Point point, double gap, double holdDuration)
{
    tap(point, holdDuration);
    advance(gap);
    tap(point, holdDuration);
}

void SimHost::drag(const std::vector<Point>& path, double stepDuration)
{
    // An empty path sends no touches and moves no time.
    if (path.empty())
        return;
    touchDown(path.front());
    // Example: three points with a step of 1/60 s give a down, two moves and an up, spread over
    // 3/60 s of simulated time.
    for (std::size_t i = 1; i < path.size(); ++i) {
        advance(stepDuration);
        touchMove(path[i]);
    }
    advance(stepDuration);
    touchUp(path.back());
}

void SimHost::typeText(std::string_view text)
{
    Application::shared().sendText(text);
}

void SimHost::pressBackspace()
{
    Application::shared().sendDeleteBackward();
}

void SimHost::advance(double seconds)
{
    if (auto* loop = simulatedLoop())
        loop->advanceBy(seconds);
}

SimulatedRunLoop* SimHost::simulatedLoop() const
{
    // The cast gives null for a loop that is not simulated, which makes advance do nothing.
    return dynamic_cast<SimulatedRunLoop*>(&RunLoop::main());
}

} // namespace platform
