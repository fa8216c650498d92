/*
 * Reads files built into the program from the linked GResource bundle, under a fixed prefix, and
 * copies their bytes out.
 */
#include "tools/adnet/Resources.h"

#include "platform/base/GLibPtr.h"

#include <gio/gio.h>

#include <memory>

extern "C" GResource* adnet_get_resource(void);

namespace adnet {

namespace {
constexpr std::string_view kResourcePrefix = "/org/orvex/adnet/";
}

std::optional<std::string> builtInFile(std::string_view name)
{
    std::string path = std::string(kResourcePrefix) + std::string(name);
    platform::GPtr<GBytes> bytes(
        g_resource_lookup_data(adnet_get_resource(), path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
    // An unknown name gives nullopt; the lookup's error detail is not collected.
    if (!bytes)
        return std::nullopt;
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return std::string(data, size);
}

} // namespace adnet
