/*
 * Builds the content of benchmark screens. makePicture draws the gradient-and-oval picture off
 * screen. addAppScreenContent uses it to fill a window with a dark content view holding that
 * picture, a bold centred title and a verdict label. Callers add their own views to the returned
 * content view and then show the window.
 */
#include "bench/support/BenchScreen.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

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

std::shared_ptr<View> addAppScreenContent(Window& window, const std::string& verdictText)
{
    window.setBackgroundColor(Color::whiteColor());
    // The content view takes the application frame, so the frames of all subviews below are
    // relative to it.
    auto content = std::make_shared<View>(Screen::main().applicationFrame());
    content->setBackgroundColor(Color::colorWithWhite(0.1));
    window.addSubview(content);

    auto picture = std::make_shared<ImageView>(
        makePicture({280, 200}, Color::colorWithRGBA(1, 0.9, 0.9), Color::colorWithRGBA(0.9, 0.6, 0.7)));
    // The 280-point picture at x 20 leaves 20 points on each side of a 320-point width.
    picture->setFrame(Rect(20, 120, 280, 200));
    content->addSubview(picture);

    auto title = std::make_shared<Label>(Rect(20, 20, 280, 30));
    title->setText("Lipmeter");
    title->setFont(Font::boldSystemFontOfSize(24));
    title->setTextAlignment(TextAlignment::Center);
    content->addSubview(title);

    auto verdict = std::make_shared<Label>(Rect(20, 330, 280, 50));
    verdict->setText(verdictText);
    verdict->setNumberOfLines(0);
    // A clear background lets the dark content view show behind the white verdict text.
    verdict->setBackgroundColor(Color::clearColor());
    verdict->setTextColor(Color::whiteColor());
    content->addSubview(verdict);
    return content;
}

} // namespace benchsupport
