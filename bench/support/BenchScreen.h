#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <memory>
#include <string>

namespace platform {
class Image;
class View;
class Window;
} // namespace platform

namespace benchsupport {

// A picture to draw in frame benchmarks: a diagonal gradient with a red oval in the middle.
std::shared_ptr<const platform::Image> makePicture(platform::Size size, platform::Color from, platform::Color to);

// Fills a full-screen window the way the app's screen is filled: a white window, a dark content
// view in the application frame with a picture, a bold title and a wrapped verdict. Returns the
// content view.
std::shared_ptr<platform::View> addAppScreenContent(platform::Window& window, const std::string& verdictText);

} // namespace benchsupport
