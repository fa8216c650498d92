#pragma once

#include "platform/ui/ViewRenderer.h"

namespace platform {

class GraphicsContext;

// Draws the whole screen as it is now: black where no window covers it, the visible windows back to
// front, and the status bar above the normal windows and below the higher levels (alerts). Lays
// out what needs layout first. Hosts call it for every frame; the context's current space is the
// screen in points.
class ScreenRenderer {
public:
    static constexpr double statusBarFontSize = 12;

    // Returns where the native views stand (empty for Plane::All).
    static std::vector<NativeViewPlacement> render(GraphicsContext& context,
                                                   ViewRenderer::Plane plane = ViewRenderer::Plane::All);

private:
    static void drawStatusBar(GraphicsContext& context, const Rect& frame);
};

} // namespace platform
