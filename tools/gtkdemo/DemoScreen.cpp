/*
 * Builds the demo's single full-screen window: a label, a picture of lips drawn once into an
 * offscreen image, a spinner and a keyboard-driven typing line. Touches on the picture reach
 * pictureTouched through a lambda holding this; it counts them, rewrites the label and turns the
 * spinner for spinDuration seconds. Label changes after construction go through setLabelText so
 * the labelChanged callback hears each of them, while typing-line changes reach the typed callback
 * directly. show makes the window key, gives the typing line the keyboard and reports the starting
 * label once.
 */
#include "DemoScreen.h"

#include "platform/base/RunLoop.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchSet.h"

namespace gtkdemo {

using namespace platform;

namespace {

// Frames are in screen points; the picture frame's size must stay equal to pictureSize, the size
// the image is drawn at.
constexpr Rect labelFrame {20, 40, 280, 80};
constexpr Rect pictureFrame {40, 150, 240, 160};
constexpr Size pictureSize {240, 160};
// Only the spinner's vertical centre is fixed; its horizontal centre is the screen's middle.
constexpr double spinnerCenterY = 370;
constexpr Rect typingLineFrame {20, 410, 280, 30};
constexpr Color typingLineColor = Color::colorWithWhite(0.95);
constexpr Color backgroundTop = Color::colorWithRGBA(1.0, 0.92, 0.94);
constexpr Color backgroundBottom = Color::colorWithRGBA(0.98, 0.75, 0.82);
constexpr Color lipColor = Color::colorWithRGBA(0.80, 0.08, 0.22);
constexpr Color lipShine = Color::colorWithRGBA(1.0, 0.55, 0.62, 0.8);
constexpr Color mouthLine = Color::colorWithRGBA(0.45, 0.02, 0.10);

// The picture of lips, drawn once with the platform's drawing context.
std::shared_ptr<const Image> drawLips()
{
    ImageContext imageContext(pictureSize);
    auto& gc = imageContext.context();
    Rect bounds({0, 0}, pictureSize);

    // A soft rounded card with a vertical gradient.
    constexpr double corner = 16;
    // The clip lasts only until restoreGState, so the lip shapes drawn afterwards are not limited
    // to the rounded card.
    gc.saveGState();
    gc.beginPath();
    // The path starts just right of the top-left corner, and each addArcToPoint rounds one corner
    // in turn: top right, bottom right, bottom left, then top left.
    gc.moveTo(bounds.minX() + corner, bounds.minY());
    gc.addArcToPoint(bounds.maxX(), bounds.minY(), bounds.maxX(), bounds.maxY(), corner);
    gc.addArcToPoint(bounds.maxX(), bounds.maxY(), bounds.minX(), bounds.maxY(), corner);
    gc.addArcToPoint(bounds.minX(), bounds.maxY(), bounds.minX(), bounds.minY(), corner);
    gc.addArcToPoint(bounds.minX(), bounds.minY(), bounds.maxX(), bounds.minY(), corner);
    gc.closePath();
    gc.clip();
    // The gradient runs from y 0 to y 160, top colour to bottom colour, and the flag keeps the end
    // colour past the end point.
    gc.drawLinearGradient(Gradient({backgroundTop, backgroundBottom}), {0, 0}, {0, bounds.maxY()},
                          GradientDrawsAfterEndLocation);
    gc.restoreGState();

    // Upper lip: two bumps; lower lip: one wide curve.
    gc.setFillColor(lipColor);
    gc.beginPath();
    // The two upper ellipses span x 40 to 130 and 110 to 200, overlapping by 20 points in the
    // middle; the lower one spans x 35 to 205 and y 65 to 130, so it overlaps both.
    gc.addEllipseInRect(Rect(40, 40, 90, 50));
    gc.fillPath();
    gc.beginPath();
    gc.addEllipseInRect(Rect(110, 40, 90, 50));
    gc.fillPath();
    gc.beginPath();
    gc.addEllipseInRect(Rect(35, 65, 170, 65));
    gc.fillPath();

    // Drawn after the lower lip with alpha 0.8, so the highlight blends over the red rather than
    // replacing it.
    gc.setFillColor(lipShine);
    gc.beginPath();
    gc.addEllipseInRect(Rect(85, 100, 70, 14));
    gc.fillPath();

    gc.setStrokeColor(mouthLine);
    gc.setLineWidth(3);
    gc.setLineCap(LineCap::Round);
    gc.beginPath();
    // A shallow arc of a large circle above the picture.
    gc.moveTo(45, 78);
    // Angles are in radians: the start angle puts the first point at about (45, 78), where moveTo
    // left the pen, and the end angle at about (195, 78); the circle's point straight under its
    // centre, (120, 90), lies between them.
    gc.addArc(120, -150, 240, 1.889, 1.253, true);
    gc.strokePath();
    return imageContext.takeImage();
}

// A picture that reports its touches.
class TouchablePicture : public ImageView {
public:
    TouchablePicture(std::shared_ptr<const Image> image, std::function<void(int)> touched)
        : ImageView(std::move(image))
        , m_touched(std::move(touched))
    {
        setUserInteractionEnabled(true);
    }

    void touchesEnded(const TouchSet& touches, const Event&) override
    {
        // Only one touch of the set is reported, with its tap count; an empty set or an empty
        // callback does nothing.
        if (auto* touch = touches.anyObject(); touch && m_touched)
            m_touched(touch->tapCount());
    }

private:
    std::function<void(int)> m_touched;
};

// A line that takes the keyboard: typed text is added, Backspace takes the last character away
// and Return clears it.
class TypingLine : public Label {
public:
    TypingLine(const Rect& frame, std::function<void(const std::string&)> changed)
        : Label(frame)
        , m_changed(std::move(changed))
    {
    }

    // Lets show hand this line the keyboard with becomeFirstResponder.
    bool canBecomeFirstResponder() const override { return true; }

    void insertText(std::string_view text) override
    {
        // Return arrives as "\n" and empties the line; any other text, even several characters, is
        // appended, and both cases notify m_changed.
        setText(text == "\n" ? std::string() : this->text() + std::string(text));
        m_changed(this->text());
    }

    void deleteBackward() override
    {
        std::string line = text();
        if (line.empty())
            return;
        // Back to the start of the last UTF-8 character.
        std::size_t end = line.size() - 1;
        // UTF-8 continuation bytes have the top bits 10, so the loop walks back to the lead byte;
        // for "é" (0xC3 0xA9) end moves from the 0xA9 to the 0xC3 and both bytes go.
        while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
            --end;
        // If the line holds only continuation bytes, end stops at 0 and the whole line is erased.
        line.erase(end);
        setText(line);
        m_changed(text());
    }

private:
    std::function<void(const std::string&)> m_changed;
};

} // namespace

DemoScreen::DemoScreen(std::function<void(const std::string&)> labelChanged,
                       std::function<void(const std::string&)> typed)
    : m_labelChanged(std::move(labelChanged))
{
    m_window = std::make_shared<Window>(Screen::main().bounds());
    m_window->setBackgroundColor(Color::whiteColor());

    m_label = std::make_shared<Label>(labelFrame);
    m_label->setNumberOfLines(0);
    m_label->setTextAlignment(TextAlignment::Center);
    m_label->setFont(Font::boldSystemFontOfSize(Font::labelFontSize));
    // Set without notifying m_labelChanged; show reports this text once the window is up.
    m_label->setText(initialText);
    m_window->addSubview(m_label);

    // The lambda holds a raw this, so the picture must not report touches after this DemoScreen is
    // destroyed.
    m_picture = std::make_shared<TouchablePicture>(drawLips(), [this](int tapCount) { pictureTouched(tapCount); });
    m_picture->setFrame(pictureFrame);
    m_window->addSubview(m_picture);

    m_spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
    m_spinner->setCenter({Screen::main().bounds().midX(), spinnerCenterY});
    m_window->addSubview(m_spinner);

    m_typingLine = std::make_shared<TypingLine>(typingLineFrame, std::move(typed));
    m_typingLine->setBackgroundColor(typingLineColor);
    m_typingLine->setTextAlignment(TextAlignment::Center);
    m_window->addSubview(m_typingLine);
}

void DemoScreen::show()
{
    // Order matters: the window is visible before the typing line takes the keyboard, and the
    // starting label is reported last.
    m_window->makeKeyAndVisible();
    m_typingLine->becomeFirstResponder();
    m_labelChanged(m_label->text());
}

Point DemoScreen::pictureCenter() const
{
    return m_picture->frame().center();
}

void DemoScreen::pictureTouched(int tapCount)
{
    ++m_touchCount;
    // For example the first touch gives "Touched 1 time, tap count 1" and the second "Touched 2
    // times, tap count 2".
    setLabelText("Touched " + std::to_string(m_touchCount) + (m_touchCount == 1 ? " time" : " times") + ", tap count "
                 + std::to_string(tapCount));
    m_spinner->startAnimating();
    // The weak pointer keeps the delayed stop from holding the spinner alive; if the spinner is
    // gone, the task does nothing.
    m_stopSpinning = RunLoop::main().performAfterDelay(spinDuration, [spinner = std::weak_ptr(m_spinner)] {
        if (auto protectedSpinner = spinner.lock())
            protectedSpinner->stopAnimating();
    });
}

void DemoScreen::setLabelText(std::string text)
{
    m_label->setText(std::move(text));
    // The text is read back from the label, so the callback hears exactly what the label holds.
    m_labelChanged(m_label->text());
}

} // namespace gtkdemo
