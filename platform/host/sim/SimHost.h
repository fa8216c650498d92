#pragma once

#include "platform/base/ErrorOr.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/GraphicsHandles.h"
#include "platform/ui/TouchInput.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Image;
class SimulatedRunLoop;

// The screen for tests: an offscreen 320 x 480 cairo surface rendered at the run loop's current time
// (virtual under a simulated loop), and scripted touches and typing. The scripted gestures move
// virtual time on between their steps when the main loop is simulated.
class SimHost {
public:
    static constexpr double defaultTapDuration = 0.1;
    static constexpr double defaultDoubleTapGap = 0.1;
    static constexpr double defaultDragStepDuration = 1.0 / 60;

    SimHost();
    ~SimHost();
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // Renders the screen as it is now into the offscreen surface.
    void render();
    // Renders the screen as it is now and returns a picture of it.
    std::shared_ptr<const Image> renderScreen();
    // Renders the screen and writes it as a PNG file.
    ErrorOr<void> writePNG(const std::string& path);
    int renderedFrameCount() const { return m_frameCount; }
    // Whether something changed since the last render, or something animates (as a real host asks).
    bool needsFrame() const;

    // Touches at screen points. `tapCount` 0 counts quick taps by place and time.
    void touchDown(Point point, int tapCount = 0);
    void touchMove(Point point);
    void touchUp(Point point);
    void touchCancel();
    // Down, hold, up.
    void tap(Point point, double holdDuration = defaultTapDuration);
    void doubleTap(Point point, double gap = defaultDoubleTapGap, double holdDuration = defaultTapDuration);
    // Down at the first point, a move to each following point one step apart, up at the last.
    void drag(const std::vector<Point>& path, double stepDuration = defaultDragStepDuration);

    // Typing into the key window's first responder.
    void typeText(std::string_view text);
    void pressBackspace();

    // Moves the simulated clock on, firing timers; does nothing on a real loop.
    void advance(double seconds);

private:
    SimulatedRunLoop* simulatedLoop() const;

    TouchInput m_input;
    CairoSurfacePtr m_surface;
    int m_frameCount {0};
};

} // namespace platform
