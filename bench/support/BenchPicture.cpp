/*
 * Draws a benchmark picture off screen. A gradient runs from one colour at the top-left to another
 * at the bottom-right and continues past its end. A red ellipse then covers the middle 60% of the
 * width and 40% of the height, and the result is returned as an image.
 */
#include "bench/support/BenchPicture.h"

#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"

namespace benchsupport {

using namespace platform;

std::shared_ptr<const Image> makePicture(Size size, Color from, Color to)
{
    ImageContext context(size);
    auto& gc = context.context();
    gc.drawLinearGradient(Gradient({from, to}), {0, 0}, {size.width, size.height}, GradientDrawsAfterEndLocation);
    gc.setFillColor(Color::colorWithRGBA(0.8, 0.1, 0.2));
    gc.beginPath();
    gc.addEllipseInRect(Rect(size.width * 0.2, size.height * 0.3, size.width * 0.6, size.height * 0.4));
    gc.fillPath();
    return context.takeImage();
}

} // namespace benchsupport
