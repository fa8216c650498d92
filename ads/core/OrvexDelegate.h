#pragma once

#include "platform/graphics/Color.h"
#include "platform/location/Location.h"

#include <optional>
#include <string>

namespace orvex {

class OrvexView;

// What the ad client asks of, and tells, the app that hosts a banner. Only publisherId must be
// answered. Every other question has an answer of std::nullopt by default, meaning "not answered":
// the client then uses its documented default. Notices default to doing nothing.
class OrvexDelegate {
public:
    virtual ~OrvexDelegate() = default;

    // Request parameter "s" of every ad request.
    virtual std::string publisherId() = 0;

    // An absolute address that replaces the built-in ".../ad_source.php". An empty answer counts as
    // no answer: the built-in address (OrvexServerSettings) is used.
    virtual std::optional<std::string> adserverEndpoint() { return std::nullopt; }
    // YES allows a location in the request; without an answer no location is sent.
    virtual std::optional<bool> mayAskForLocation() { return std::nullopt; }
    // The host's own location. Outer none: not answered (the client's own provider is used);
    // inner none: answered with nothing (no location is sent).
    virtual std::optional<std::optional<platform::Location>> location() { return std::nullopt; }
    virtual std::optional<std::string> postalCode() { return std::nullopt; }
    virtual std::optional<std::string> areaCode() { return std::nullopt; }
    // Seconds since 1970.
    virtual std::optional<double> dateOfBirth() { return std::nullopt; }
    virtual std::optional<std::string> gender() { return std::nullopt; }
    virtual std::optional<std::string> keywords() { return std::nullopt; }
    virtual std::optional<std::string> searchString() { return std::nullopt; }
    virtual std::optional<bool> useTestAd() { return std::nullopt; }
    virtual std::optional<std::string> testAdAction() { return std::nullopt; }

    virtual std::optional<platform::Color> adBackgroundColor() { return std::nullopt; }
    virtual std::optional<platform::Color> primaryTextColor() { return std::nullopt; }
    virtual std::optional<platform::Color> secondaryTextColor() { return std::nullopt; }
    virtual std::optional<bool> useGraySpinner() { return std::nullopt; }
    // Bar style of the embedded browser's and search page's toolbars (0 default, 1 black).
    virtual std::optional<int> embeddedWebViewBarStyle() { return std::nullopt; }
    virtual std::optional<platform::Color> embeddedWebViewTintColor() { return std::nullopt; }

    // Before a destination takes the whole screen, and when it gives it back.
    virtual void willPresentFullScreenModal() {}
    virtual void didDismissFullScreenModal() {}
    // The first ad of a banner is ready, or failed; each is sent at most once per banner.
    virtual void didReceiveAd(OrvexView&) {}
    virtual void didFailToReceiveAd(OrvexView&) {}
};

} // namespace orvex
