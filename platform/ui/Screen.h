#pragma once

#include "platform/base/Singleton.h"
#include "platform/graphics/Geometry.h"

#include <functional>

namespace platform {

// The phone's screen: 320 x 480 points, and the one place that knows whether a new frame is due.
// Views ask for a frame when they change; the host that shows the screen installs a redraw handler
// and renders while needsRedraw() or isAnimating() holds.
class Screen : public Singleton<Screen> {
public:
    static constexpr Size size {320, 480};

    static Screen& main() { return shared(); }

    Rect bounds() const { return Rect({0, 0}, size); }
    // The screen less the status bar, when the status bar is shown.
    Rect applicationFrame() const;

    // Something on screen changed; calls the redraw handler once until the host has redrawn.
    void setNeedsRedraw();
    bool needsRedraw() const { return m_needsRedraw; }
    // The host rendered a frame.
    void didRedraw() { m_needsRedraw = false; }
    // Installs the host's handler; returns the previous one.
    std::function<void()> setRedrawHandler(std::function<void()> handler);

    // True while an animation on a visible layer runs or a visible view draws differently with
    // time; hosts keep rendering frames while it holds.
    bool isAnimating() const;

private:
    friend class Singleton<Screen>;
    Screen() = default;

    bool m_needsRedraw {true};
    std::function<void()> m_redrawHandler;
};

} // namespace platform
