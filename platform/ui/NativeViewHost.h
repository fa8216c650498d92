#pragma once

#include "platform/graphics/Geometry.h"

#include <vector>

namespace platform {

class NativeView;

// Where a native view stands after a frame was composed.
struct NativeViewPlacement {
    NativeView* view {nullptr};
    // Its box in screen points.
    Rect screenRect;
    // Its opacity times its ancestors'.
    double alpha {1};
};

// Implemented by a host that shows native views as widgets between its two drawing planes: below
// them everything drawn before the first native view, above them everything drawn after.
class NativeViewHost {
public:
    virtual ~NativeViewHost() = default;
    // The native views on screen, back to front; views not listed are no longer shown.
    virtual void placeNativeViews(const std::vector<NativeViewPlacement>& placements) = 0;
};

} // namespace platform
