#pragma once

#include "platform/graphics/Geometry.h"

#include <string>

namespace json {
class Value;
}

namespace orvex {

class OrvexAd;

// How an ad reports to the controller that runs its banner.
class OrvexAdDelegate {
public:
    virtual ~OrvexAdDelegate() = default;

    virtual platform::Size adSize() = 0;
    virtual void adDidFailToLoad(OrvexAd& ad) = 0;
    virtual void adDidLoad(OrvexAd& ad) = 0;
    // `response` is the click response dictionary, or nullptr when the answer was not a JSON object.
    virtual void clickDidSucceed(OrvexAd& ad, const json::Value* response) = 0;
    virtual void clickDidFail(OrvexAd& ad) = 0;

    // Optional: a search banner asks for its search page. Answered when overridden to return true.
    virtual bool displaySearchWithAd(OrvexAd& ad, const std::string& placeholderText, const std::string& webpageURL)
    {
        (void)ad, (void)placeholderText, (void)webpageURL;
        return false;
    }
};

} // namespace orvex
