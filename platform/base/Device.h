#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Facts about the machine the app runs on, read once.
class Device {
public:
    // Where the facts come from; tests point these at fixtures.
    struct Sources {
        std::string productNamePath {"/sys/class/dmi/id/product_name"};
        std::string osReleasePath {"/etc/os-release"};
        std::string fallbackOsReleasePath {"/usr/lib/os-release"};
        std::string machineIdPath {"/etc/machine-id"};
        std::string fallbackMachineIdPath {"/var/lib/dbus/machine-id"};
    };

    // The device of this process, keyed by the application id at first use.
    static const Device& current();

    Device(const Sources& sources, std::string_view applicationId);

    // DMI product name ("ThinkPad X1 Carbon"), else "Linux".
    const std::string& model() const { return m_model; }
    // os-release NAME and VERSION_ID; the kernel's name and release when those are missing.
    const std::string& systemName() const { return m_systemName; }
    const std::string& systemVersion() const { return m_systemVersion; }
    // uname machine field ("x86_64").
    const std::string& machine() const { return m_machine; }
    // An identifier of this device for this app only: HMAC-SHA256 keyed by the machine id over the
    // application id, as 64 lower-case hex digits. The raw machine id never leaves this class, so
    // two apps (or their servers) cannot correlate the user by it. None without a machine id.
    const std::optional<std::string>& uniqueIdentifier() const { return m_uniqueIdentifier; }

    static constexpr std::string_view kFallbackModel = "Linux";

private:
    std::string m_model;
    std::string m_systemName;
    std::string m_systemVersion;
    std::string m_machine;
    std::optional<std::string> m_uniqueIdentifier;
};

} // namespace platform
