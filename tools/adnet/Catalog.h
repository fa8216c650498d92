#pragma once

#include "tools/adnet/FaultTable.h"
#include "tools/adnet/PictureStore.h"
#include "json/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace adnet {

// One ad of the catalog: the ad answer to send, its texts in other languages and its click
// response. Strings in all of them may hold "{base}", which becomes the server's base address, and
// "{affiliate}" and "{store}", the addresses of the affiliate and store hosts the network plays.
struct CatalogAd {
    std::string id;
    std::string adType {"bar"}; // the request's "ad_type" it answers: "bar" or "full_screen"
    bool rotate {true}; // false: served only when a test request names it
    json::Value answer; // dictionary
    std::vector<std::pair<std::string, json::Value>> localized; // language -> members replaced
    json::Value click; // click response (dictionary), or null for the default one

    // The ad's action, "6" of its answer.
    std::string action() const;
    // The answer for a request in `language` ("" for none) served under `base`. "jsonp_url" is
    // added when the catalog does not give one.
    json::Value answerFor(std::string_view language, std::string_view base) const;
    // The click response served under `base`.
    json::Value clickResponse(std::string_view base) const;
    // Path of the default click address.
    std::string clickPath() const;
};

// The ads, pictures, settings and faults the network serves, read from a JSON catalog file.
class Catalog {
public:
    static constexpr std::string_view kBasePlaceholder = "{base}";
    static constexpr std::string_view kAffiliatePlaceholder = "{affiliate}";
    static constexpr std::string_view kStorePlaceholder = "{store}";
    // The client's default names for them; a catalog that plays other names sets its own.
    static constexpr std::string_view kDefaultAffiliateHost = "click.affiliate.orvex.test";
    static constexpr std::string_view kDefaultStoreHost = "store.orvex.test";
    static constexpr std::string_view kClickFolder = "/click/";
    static constexpr int kDefaultAffiliateRedirects = 2;
    static constexpr int kMaxAffiliateRedirects = 50;
    static constexpr std::size_t kDefaultSuggestionLimit = 10;

    // Reads a catalog; none with `error` saying what is wrong and where.
    static std::optional<Catalog> fromText(std::string_view text, std::string& error);

    const std::vector<CatalogAd>& ads() const { return m_ads; }
    const CatalogAd* findAd(std::string_view id) const;
    int affiliateRedirects() const { return m_affiliateRedirects; }
    std::size_t suggestionLimit() const { return m_suggestionLimit; }
    // Reached through the network as a proxy, an affiliate link on this host ends on the store host.
    const std::string& affiliateHost() const { return m_affiliateHost; }
    const std::string& storeHost() const { return m_storeHost; }
    const std::vector<std::pair<std::string, PictureStore::Spec>>& pictures() const { return m_pictures; }
    const std::vector<std::pair<std::string, Fault>>& faults() const { return m_faults; }

    // Replaces "{base}" in every string of `value`.
    static json::Value withBase(const json::Value& value, std::string_view base);
    // Replaces `placeholder` with `text` in every string of `value`.
    static json::Value replacing(const json::Value& value, std::string_view placeholder, std::string_view text);

private:
    // One top-level member of the catalog file; false with `error` set when it does not read.
    bool readSection(std::string_view key, const json::Value& value, std::string& error);
    bool readAds(const json::Value& ads, std::string& error);
    bool readPictures(const json::Value& pictures, std::string& error);
    bool readSettings(const json::Value& settings, std::string& error);
    bool readFaults(const json::Value& faults, std::string& error);
    // Puts the affiliate and store addresses into the ads, once the settings are known.
    void fillInHostAddresses();

    std::vector<CatalogAd> m_ads;
    int m_affiliateRedirects {kDefaultAffiliateRedirects};
    std::size_t m_suggestionLimit {kDefaultSuggestionLimit};
    std::string m_affiliateHost {kDefaultAffiliateHost};
    std::string m_storeHost {kDefaultStoreHost};
    std::vector<std::pair<std::string, PictureStore::Spec>> m_pictures;
    std::vector<std::pair<std::string, Fault>> m_faults;
};

} // namespace adnet
