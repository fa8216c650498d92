#pragma once

#include "tools/adnet/Catalog.h"

#include <map>
#include <string>

namespace adnet {

// What an ad request asks for, as far as choosing the ad goes.
struct AdChoice {
    std::string publisher; // "s"
    std::string adType; // "ad_type"; empty means "bar"
    bool test {false}; // "m" is "test"
    std::string testAction; // "test_action"
};

// Chooses the ad for each request: the next one of the catalog, round robin per publisher.
// A test request with a test action gets an ad with that action, or the ad of that id (which may
// be one that never rotates).
class AdPicker {
public:
    explicit AdPicker(const Catalog& catalog)
        : m_catalog(catalog)
    {
    }

    // The ad to serve, or nullptr when no ad fits.
    const CatalogAd* pick(const AdChoice& choice);

private:
    const Catalog& m_catalog;
    std::map<std::string, std::size_t> m_next; // rotation position by publisher and filter
};

} // namespace adnet
