#pragma once

#include "platform/base/RunLoop.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

#include <functional>
#include <memory>
#include <string>

namespace gtkdemo {

// The demo's one screen: a label over a picture of lips drawn by the program. Each touch of the
// picture changes the label and turns a spinner for a moment.
class DemoScreen {
public:
    static constexpr const char* initialText = "Touch the lips";
    static constexpr double spinDuration = 1.0;

    // `labelChanged` hears every new label text, `typed` the typed line after every key.
    DemoScreen(std::function<void(const std::string&)> labelChanged, std::function<void(const std::string&)> typed);

    void show();
    const std::string& labelText() const { return m_label->text(); }
    // The picture's centre in screen points.
    platform::Point pictureCenter() const;

private:
    void pictureTouched(int tapCount);
    void setLabelText(std::string text);

    std::function<void(const std::string&)> m_labelChanged;
    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<platform::Label> m_label;
    std::shared_ptr<platform::ImageView> m_picture;
    std::shared_ptr<platform::ActivityIndicatorView> m_spinner;
    std::shared_ptr<platform::Label> m_typingLine;
    int m_touchCount {0};
    platform::TimerHandle m_stopSpinning;
};

} // namespace gtkdemo
