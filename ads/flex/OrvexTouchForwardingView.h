#pragma once

#include "platform/ui/View.h"

namespace orvex {

// A clear layer under the contents of a paged view. Touches that reach it, its own or ones that
// climbed up from the contents, go to its delegate instead of the scroll view, so a tap on a page
// reaches the ad's root view.
class OrvexTouchForwardingView : public platform::View {
public:
    OrvexTouchForwardingView(const platform::Rect& frame, platform::Responder* delegate);

    // Not owned: the root view outlives the views of its tree.
    platform::Responder* delegate() const { return m_delegate; }
    void setDelegate(platform::Responder* delegate) { m_delegate = delegate; }

    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesMoved(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesCancelled(const platform::TouchSet& touches, const platform::Event& event) override;

private:
    platform::Responder* m_delegate {nullptr};
};

} // namespace orvex
