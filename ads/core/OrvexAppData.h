#pragma once

#include "platform/base/Singleton.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

// Facts about the host app for the ad request, read once from the app's own metadata: its
// application id and its desktop entry (applications/<id>.desktop in the XDG data directories).
// Each is absent when the app has none. The process's one instance is sharedAppData(); it is never
// destroyed.
class OrvexAppData final : public platform::Singleton<OrvexAppData> {
public:
    static OrvexAppData& sharedAppData() { return shared(); }

    // The name a launcher shows: the desktop entry's Name in the user's language.
    const std::optional<std::string>& bundleDisplayName() const { return m_bundleDisplayName; }
    // The desktop entry's Name as written, without translation.
    const std::optional<std::string>& bundleName() const { return m_bundleName; }
    // The application id ("org.example.Lipmeter").
    const std::optional<std::string>& bundleIdentifier() const { return m_bundleIdentifier; }

    // The host's application id: the running GApplication's, else the one the host set; none
    // when the host has set none.
    static std::optional<std::string> hostApplicationId();
    // The user's and the system's data directories, in search order.
    static std::vector<std::string> dataDirectories();

private:
    friend class platform::Singleton<OrvexAppData>;
    friend class OrvexServicesTesting;
    OrvexAppData();
    OrvexAppData(std::optional<std::string> applicationId, const std::vector<std::string>& dataDirectories);
    ~OrvexAppData() = default;

    std::optional<std::string> m_bundleDisplayName;
    std::optional<std::string> m_bundleName;
    std::optional<std::string> m_bundleIdentifier;
};

} // namespace orvex
