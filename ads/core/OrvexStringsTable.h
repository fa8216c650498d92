#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvex {

// Reads string tables in the text property-list form:
//
//   /* comment */  // comment
//   "key" = "value";
//   unquoted_key = "value";
//   "key";                      (the key is its own value)
//
// optionally wrapped in { }. Quoted strings take the escapes \n \t \r \" \\ \a \b \f \v, \UXXXX
// (and \uXXXX) as a UTF-16 unit, and up to three octal digits. The bytes are UTF-8, or UTF-16 with a
// byte-order mark. A later entry replaces an earlier one with the same key.
class OrvexStringsTable {
public:
    using Table = std::map<std::string, std::string, std::less<>>;

    // The table, or none when the text is not a well-formed table. No bytes give an empty table.
    static std::optional<Table> parse(std::span<const std::uint8_t> bytes);
    static std::optional<Table> parse(std::string_view text);
};

} // namespace orvex
