#include "ads/core/OrvexAdRequestParameters.h"

#include "ads/core/OrvexAd.h"
#include "ads/core/OrvexAppData.h"
#include "ads/core/OrvexDelegate.h"
#include "ads/core/OrvexLocalizer.h"
#include "ads/core/OrvexLocationManager.h"
#include "ads/core/OrvexURLDownload.h"
#include "platform/base/Date.h"
#include "platform/base/Device.h"
#include "platform/base/URL.h"

#include <cmath>

namespace orvex {

namespace {

constexpr std::string_view kDateOfBirthPattern = "yyyyMMdd";
// Every key the request can carry.
constexpr std::size_t kParameterCapacity = 23;

bool isAnsweredText(const std::optional<std::string>& answer)
{
    return answer && !answer->empty();
}

} // namespace

std::optional<OrvexAdParameters> OrvexAdRequestParameters::buildParams(OrvexDelegate* host, std::int32_t format)
{
    if (!host)
        return std::nullopt;
    std::string publisherId = host->publisherId();
    if (publisherId.empty())
        return std::nullopt;

    OrvexAdParameters parameters;
    parameters.reserve(kParameterCapacity);
    auto add = [&parameters](std::string_view key, std::string value) {
        parameters.emplace_back(std::string(key), std::move(value));
    };
    add("s", std::move(publisherId));
    add("f", "jsonp");
    add("v", std::string(OrvexAd::kClientKey));
    add("ex", "1");
    add("client_sdk", "1");
    add("ad_type", format == 0 ? "bar" : "full_screen");
    // The server was also told whether two other ad libraries were linked into the app
    // ("pub_data[ar]", "pub_data[tj]"), found by looking their classes up by name. Classes cannot be
    // looked up by name here and no class of those names exists in this program, so neither is sent.
    const auto device = OrvexURLDownload::describedDevice();
    if (const auto& isu = device->uniqueIdentifier(); isAnsweredText(isu))
        add("isu", *isu);

    const auto& appData = OrvexAppData::sharedAppData();
    if (isAnsweredText(appData.bundleDisplayName()))
        add("pub_data[display_name]", *appData.bundleDisplayName());
    if (isAnsweredText(appData.bundleName()))
        add("pub_data[name]", *appData.bundleName());
    if (isAnsweredText(appData.bundleIdentifier()))
        add("pub_data[identifier]", *appData.bundleIdentifier());

    if (host->useTestAd().value_or(false)) {
        add("m", "test");
        if (auto action = host->testAdAction(); isAnsweredText(action))
            add("test_action", std::move(*action));
    }

    for (auto& entry : userDemographicInfo(host))
        parameters.push_back(std::move(entry));

    if (const auto& language = OrvexLocalizer::sharedLocalizer().preferredLanguage(); !language.empty())
        add("l", language);
    if (auto search = host->searchString(); isAnsweredText(search))
        add("search", std::move(*search));
    if (auto keywords = host->keywords(); isAnsweredText(keywords))
        add("k", std::move(*keywords));
    return parameters;
}

OrvexAdParameters OrvexAdRequestParameters::userDemographicInfo(OrvexDelegate* host)
{
    OrvexAdParameters info;
    if (!host)
        return info;

    if (host->mayAskForLocation().value_or(false)) {
        if (auto answered = host->location()) {
            // The host answers for itself, even when it has no location to give.
            if (*answered)
                info.emplace_back("d[coord]", OrvexLocationManager::stringForLocation(**answered));
        } else {
            auto& manager = OrvexLocationManager::sharedManager();
            if (manager.locationServicesEnabled()) {
                manager.updateIfAppropriate();
                auto text = manager.locationString();
                auto updated = manager.lastUpdated();
                if (text && updated) {
                    info.emplace_back("d[coord]", std::move(*text));
                    info.emplace_back("d[coord_timestamp]", OrvexLocationManager::stringForTimestamp(*updated));
                }
            }
        }
    }

    if (auto postalCode = host->postalCode(); isAnsweredText(postalCode))
        info.emplace_back("d[pc]", std::move(*postalCode));
    if (auto areaCode = host->areaCode(); isAnsweredText(areaCode))
        info.emplace_back("d[ac]", std::move(*areaCode));
    if (auto gender = host->gender(); isAnsweredText(gender))
        info.emplace_back("d[gender]", std::move(*gender));
    if (auto dateOfBirth = host->dateOfBirth(); dateOfBirth && std::isfinite(*dateOfBirth))
        info.emplace_back("d[dob]", platform::Date(*dateOfBirth).format(kDateOfBirthPattern));
    return info;
}

std::string OrvexAdRequestParameters::queryStringFromDictionary(const OrvexAdParameters& parameters)
{
    // Each key and value is escaped as a whole query component, so "&", "=", "+" or "#" in a value
    // cannot start a parameter of its own, and any text reaches the server as UTF-8.
    std::string query;
    for (const auto& [key, value] : parameters) {
        if (!query.empty())
            query += '&';
        query += platform::URL::escapeComponent(key);
        query += '=';
        query += platform::URL::escapeComponent(value);
    }
    return query;
}

} // namespace orvex
