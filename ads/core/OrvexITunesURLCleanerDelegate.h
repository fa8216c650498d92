#pragma once

#include "platform/base/URL.h"

#include <optional>

namespace orvex {

class OrvexITunesURLCleaner;

// Receives the link a store link cleaner settled on. Called at most once per cleaner, on the main
// run loop; the delegate opens the link and may release the cleaner inside the call.
class OrvexITunesURLCleanerDelegate {
public:
    virtual ~OrvexITunesURLCleanerDelegate() = default;

    // `url` is none when the cleaner was given no address.
    virtual void cleaner(OrvexITunesURLCleaner& cleaner, const std::optional<platform::URL>& url) = 0;
};

} // namespace orvex
