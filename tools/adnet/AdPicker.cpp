/*
 * Serves one ad per request: ads of the asked type are kept if they rotate, or for a test with an
 * action if they carry that action, and a counter per publisher, type and action cycles through
 * them.
 */
#include "tools/adnet/AdPicker.h"

#include <vector>

namespace adnet {

namespace {
constexpr std::string_view kDefaultAdType = "bar";
}

const CatalogAd* AdPicker::pick(const AdChoice& choice)
{
    const std::string adType = choice.adType.empty() ? std::string(kDefaultAdType) : choice.adType;
    const bool byAction = choice.test && !choice.testAction.empty();

    std::vector<const CatalogAd*> candidates;
    for (const auto& ad : m_catalog.ads()) {
        if (ad.adType != adType)
            continue;
        if (byAction ? ad.action() == choice.testAction : ad.rotate)
            candidates.push_back(&ad);
    }
    // A test action that no ad of this type carries falls back to the ad whose id equals it,
    // whatever its type or rotate flag.
    if (byAction && candidates.empty()) {
        if (const CatalogAd* named = m_catalog.findAd(choice.testAction))
            return named;
    }
    if (candidates.empty())
        return nullptr;

    std::string key = choice.publisher + '\n' + adType + '\n' + (byAction ? choice.testAction : std::string());
    std::size_t& next = m_next[key];
    const CatalogAd* ad = candidates[next % candidates.size()];
    next = (next + 1) % candidates.size();
    return ad;
}

} // namespace adnet
