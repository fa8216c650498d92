#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvex {

class OrvexDelegate;

// Request parameters in the order they are sent.
using OrvexAdParameters = std::vector<std::pair<std::string, std::string>>;

// The ad request's parameters, from what the host answers and what the client knows of the app,
// the device and the user's location.
class OrvexAdRequestParameters {
public:
    // None when there is no host or it gives no publisher id: the request then goes out with an
    // empty query.
    static std::optional<OrvexAdParameters> buildParams(OrvexDelegate* host, std::int32_t format);
    static OrvexAdParameters userDemographicInfo(OrvexDelegate* host);
    // "k1=v1&k2=v2", each key and value escaped as a query component in UTF-8.
    static std::string queryStringFromDictionary(const OrvexAdParameters& parameters);
};

} // namespace orvex
