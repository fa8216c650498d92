#pragma once

#include "platform/base/ErrorOr.h"
#include "platform/graphics/Geometry.h"

#include <functional>
#include <memory>
#include <string>

namespace orvex {
class OrvexFlexAd;
}

namespace platform {
class Window;
}

namespace gtkdemo {

// A flex ad built from a markup file without assets, shown in a window of its own at the bottom of
// the screen, where a banner stands. Its clicks are reported as "click JSON" lines.
class DemoFlexAd {
public:
    static constexpr platform::Rect frame {0, 432, 320, 48};

    ~DemoFlexAd();

    static platform::ErrorOr<std::unique_ptr<DemoFlexAd>> load(const std::string& markupPath,
                                                               std::function<void(const std::string&)> say);

    // The records of every paged view of the ad as one JSON object, UI tag to list.
    std::string pageRecords() const;

private:
    DemoFlexAd() = default;

    std::shared_ptr<orvex::OrvexFlexAd> m_flexAd;
    std::shared_ptr<platform::Window> m_window;
};

} // namespace gtkdemo
