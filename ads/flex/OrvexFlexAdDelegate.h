#pragma once

#include "platform/base/Error.h"

namespace orvex {

class OrvexFlexAd;

// How a flex ad reports to its creator. Either report may come while the flex ad is still being
// created (a markup with nothing to fetch loads at once, a malformed one fails at once).
class OrvexFlexAdDelegate {
public:
    virtual ~OrvexFlexAdDelegate() = default;

    // Every asset is in and the views are built.
    virtual void flexAdDidLoad(OrvexFlexAd& flexAd) = 0;
    // The asset table is malformed, or an asset download failed.
    virtual void flexAdDidFailLoadWithError(OrvexFlexAd& flexAd, const platform::Error& error) = 0;
};

} // namespace orvex
