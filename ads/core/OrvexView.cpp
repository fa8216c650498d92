#include "ads/core/OrvexView.h"

#include "ads/core/OrvexController.h"
#include "platform/graphics/Color.h"

namespace orvex {

std::shared_ptr<OrvexView> OrvexView::requestAdWithDelegate(OrvexDelegate* delegate)
{
    auto banner = std::make_shared<OrvexViewInternal>(kInitialFrame);
    // The host sizes the banner itself once the first ad is there.
    banner->setAutoresizingMask(
        banner->autoresizingMask()
        & ~static_cast<std::uint32_t>(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight));
    banner->setBackgroundColor(platform::Color::clearColor());

    auto controller = OrvexController::create();
    controller->setView(banner.get());
    controller->setDelegate(delegate);
    banner->setController(controller);
    controller->startFirstAdRequest();
    return banner;
}

OrvexViewInternal::OrvexViewInternal(const platform::Rect& frame)
    : OrvexView(frame)
{
}

OrvexViewInternal::~OrvexViewInternal()
{
    // Someone may still hold the controller for a moment; it must not reach back to a banner
    // that is gone.
    if (m_controller)
        m_controller->setView(nullptr);
}

void OrvexViewInternal::requestFreshAd()
{
    if (m_controller)
        m_controller->requestFreshAd();
}

} // namespace orvex
