#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace adnet {

// The files built into the program (the default catalog, the canvas and help pages, the word
// list and the string tables), by their name relative to tools/adnet/data ("canvas.html",
// "i18n/fr.strings") or "catalog.json".
std::optional<std::string> builtInFile(std::string_view name);

} // namespace adnet
