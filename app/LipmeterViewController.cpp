/*
 * Runs the kiss test and hosts the banner. A single tap that begins shows the kiss picture and
 * clears the verdict. When it ends, the kiss is hidden, the spinner starts, and a one-shot timer
 * of kVerdictDelay seconds calls setzte, which stops the spinner and shows a random verdict.
 * awakeFromNib asks for a banner with this controller as delegate; didReceiveAd places it and
 * starts a repeating refresh timer, and didFailToReceiveAd drops it. Timer callbacks hold only a
 * weak pointer, so they do nothing after the controller is gone.
 */
#include "app/LipmeterViewController.h"

#include "ads/core/OrvexView.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchSet.h"

#include <glib.h>

#include <array>

namespace lipmeter {

namespace {

// Index 0 is the worst verdict and index 4 the best; the array's size is tied to kVerdictCount.
constexpr std::array<std::string_view, LipmeterViewController::kVerdictCount> kVerdicts {
    "You are the worst kisser of the world. Sorry but train your lips and you'll get better.",
    "You are a bad kisser but not the worst ever so be happy.",
    "You are not a bad and not a good kisser.",
    "You are a good kisser",
    "Woot. Your lips are perfect. Eveyone wants to kiss them. You are defintly the best kisser of the world.",
};

std::uint32_t uniformRandom(std::uint32_t upperBound)
{
    // GLib returns a value from 0 up to, but not including, upperBound; for 5 that is 0 to 4.
    return static_cast<std::uint32_t>(g_random_int_range(0, static_cast<gint32>(upperBound)));
}

// A tap count of exactly 1: a single touch that is not the second tap of a double tap.
bool isSingleTap(const platform::TouchSet& touches)
{
    auto* touch = touches.anyObject();
    // anyObject may yield null, which counts as no tap.
    return touch && touch->tapCount() == 1;
}

} // namespace

std::string_view LipmeterViewController::verdict(int index)
{
    // at() throws std::out_of_range for any index outside 0 to 4.
    return kVerdicts.at(static_cast<std::size_t>(index));
}

LipmeterViewController::LipmeterViewController()
    : m_random(uniformRandom)
{
}

LipmeterViewController::~LipmeterViewController() = default;

void LipmeterViewController::awakeFromNib()
{
    view()->setHidden(false);
    // The ad view is kept here and added to the screen only when didReceiveAd runs.
    m_orvexAd = orvex::OrvexView::requestAdWithDelegate(this);
}

void LipmeterViewController::touchesBegan(const platform::TouchSet& touches, const platform::Event&)
{
    if (!isSingleTap(touches))
        return;
    m_kiss->setHidden(false);
    // Clearing the text means the old verdict never shows beside a new test.
    m_love->setText("");
}

void LipmeterViewController::touchesEnded(const platform::TouchSet& touches, const platform::Event&)
{
    if (!isSingleTap(touches))
        return;
    m_kiss->setHidden(true);
    // Keeps turning until setzte stops it.
    m_ttt->startAnimating();
    // Each test has its own timer: a second test within five seconds runs beside the first.
    std::erase_if(m_verdictTimers, [](const platform::TimerHandle& timer) { return !timer.isValid(); });
    // Expired handles are dropped first, so the list holds only timers that have yet to fire.
    m_verdictTimers.push_back(platform::RunLoop::main().scheduleTimer(
        kVerdictDelay, false, [weakThis = weak_from_this()](platform::Timer& timer) {
            // weak_from_this needs the controller to be owned by a shared_ptr, as loadInterface
            // does.
            if (auto protectedThis = weakThis.lock())
                protectedThis->setzte(timer);
        }));
}

void LipmeterViewController::setzte(platform::Timer&)
{
    m_ttt->stopAnimating();
    // The modulo keeps the index within 0 to 4 even if a replaced source returns too large a
    // value: a source returning 7 gives 2.
    const auto index = static_cast<int>(m_random(kVerdictCount) % kVerdictCount);
    m_love->setText(std::string(verdict(index)));
}

void LipmeterViewController::refreshAd(platform::Timer&)
{
    // The banner is null after didFailToReceiveAd, and the refresh then does nothing.
    if (m_orvexAd)
        m_orvexAd->requestFreshAd();
}

void LipmeterViewController::didReceiveAd(orvex::OrvexView&)
{
    platform::log("Orvex: Did receive ad", platform::LogLevel::Message, kLogDomain);
    view()->setHidden(false);
    m_orvexAd->setFrame(kBannerFrame);
    // Each received ad sets the banner to kBannerFrame, the bottom 70 points of the view, and adds
    // it there.
    view()->addSubview(m_orvexAd);

    // Repeats every 60 seconds; refreshAd asks the banner for a fresh ad each time.
    m_autoslider = platform::RunLoop::main().scheduleTimer(kRefreshInterval, true,
                                                           [weakThis = weak_from_this()](platform::Timer& timer) {
                                                               if (auto protectedThis = weakThis.lock())
                                                                   protectedThis->refreshAd(timer);
                                                           });
}

void LipmeterViewController::didFailToReceiveAd(orvex::OrvexView&)
{
    // The ad client logs under its own domain; these lines use the app's.
    platform::log("Orvex: Did fail to receive ad", platform::LogLevel::Message, kLogDomain);
    // The banner keeps itself alive until this call returns.
    m_orvexAd.reset();
}

} // namespace lipmeter
