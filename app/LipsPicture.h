#pragma once

#include "platform/graphics/Geometry.h"

#include <memory>

namespace platform {
class Image;
}

namespace lipmeter {

// The app's own pictures, drawn with cairo: the lips to touch, and the kiss shown while they are
// touched.
class LipsPicture {
public:
    static constexpr platform::Size kSize {220, 120};

    static std::shared_ptr<const platform::Image> lips();
    static std::shared_ptr<const platform::Image> kiss();
};

} // namespace lipmeter
