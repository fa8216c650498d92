#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvex {

class OrvexAd;
class OrvexController;

// One touch as "touchEnd,x,y,seconds"; a history is oldest first.
using OrvexTouchHistory = std::vector<std::string>;

// The base of every view that shows one ad inside a banner: the click feedback (pulse, spinner,
// restore), the touch highlight and the touch records.
class OrvexSingleAdView : public platform::View {
public:
    explicit OrvexSingleAdView(const platform::Rect& frame);
    ~OrvexSingleAdView() override;

    const std::shared_ptr<OrvexAd>& ad() const { return m_ad; }
    virtual void setAd(std::shared_ptr<OrvexAd> ad);
    // Not owned: the controller owns the banner that owns this view.
    OrvexController* controller() const { return m_controller; }
    void setController(OrvexController* controller) { m_controller = controller; }

    // Starts the click feedback; the controller calls it right after reporting the click.
    virtual void animateForClick();
    // Restores the banner once the click has been resolved.
    virtual void restoreAdAfterClickAnimation();

protected:
    std::shared_ptr<OrvexAd> m_ad;
    OrvexController* m_controller {nullptr};
};

} // namespace orvex
