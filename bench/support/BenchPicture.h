#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <memory>

namespace platform {
class Image;
}

namespace benchsupport {

// A picture to draw in frame benchmarks: a diagonal gradient with a red oval in the middle.
std::shared_ptr<const platform::Image> makePicture(platform::Size size, platform::Color from, platform::Color to);

} // namespace benchsupport
