/*
 * Turns the command-line arguments into Options and provides the --help text. parseOptions walks
 * the arguments once. It takes a value either after "=" in the same argument or from the next
 * argument, and it checks --port and --host. It stops at the first error with a message that
 * points to --help. An option given twice keeps its last value.
 */
#include "tools/adnet/Options.h"

#include "platform/base/GLibPtr.h"

#include <gio/gio.h>

#include <charconv>
#include <memory>

namespace adnet {

namespace {

constexpr unsigned kMaxPort = 65535;

bool parsePort(const std::string& text, std::uint16_t& port)
{
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts no sign or leading spaces, and the end check refuses trailing text. So
    // "8080" reads, but "+80", "80x" and "70000" do not.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value > kMaxPort)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

} // namespace

OptionsResult parseOptions(const std::vector<std::string>& arguments)
{
    Options options;
    auto fail = [](std::string message) {
        return OptionsResult {std::nullopt, std::move(message) + " (see orvex-adnet --help)"};
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> inlineValue;
        // Only arguments starting with "--" split, and only at the first "=". "--log=a=b" gives
        // the value "a=b", while "-h=1" stays whole and is reported as unknown.
        if (auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        // Help and version take no value, so an inline one such as "--help=1" is ignored. Parsing
        // goes on, so later errors are still reported.
        if (name == "--help" || name == "-h") {
            options.showHelp = true;
            continue;
        }
        if (name == "--version") {
            options.showVersion = true;
            continue;
        }
        if (name != "--port" && name != "--host" && name != "--catalog" && name != "--log")
            return fail("unknown option '" + arguments[i] + "'");

        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else {
            if (i + 1 >= arguments.size())
                return fail("option " + name + " needs a value");
            // The next argument is taken as the value whatever it looks like, so "--log --port"
            // logs to a file named "--port".
            value = arguments[++i];
        }
        // Refuses both "--log=" and an empty next argument.
        if (value.empty())
            return fail("option " + name + " needs a value");

        if (name == "--port") {
            if (!parsePort(value, options.port))
                return fail("--port wants a number from 0 to 65535, not '" + value + "'");
        } else if (name == "--host") {
            // Checks only that the text parses as a numeric address. The text as given is stored,
            // not the parsed address.
            platform::GPtr<GInetAddress> address(g_inet_address_new_from_string(value.c_str()));
            if (!address)
                return fail("--host wants a numeric IPv4 or IPv6 address such as 127.0.0.1, not '" + value + "'");
            options.host = value;
        } else if (name == "--catalog") {
            options.catalogPath = value;
        } else {
            options.logPath = value;
        }
    }
    // On success the error text is left empty.
    return {options, {}};
}

std::string usageText()
{
    return "Usage: orvex-adnet [--port N] [--host ADDR] [--catalog FILE] [--log FILE] [--help] [--version]\n"
           "\n"
           "The local Orvex ad network: serves ad answers, clicks, pixels, pictures, string tables,\n"
           "the canvas page, search suggestions and store redirects under one base address.\n"
           "\n"
           "  --port N        port to listen on; 0 (the default) picks a free one\n"
           "  --host ADDR     address to listen on (default 127.0.0.1)\n"
           "  --catalog FILE  catalog of ads (JSON); default: the catalog built into the program\n"
           "  --log FILE      append one JSON line per request to FILE\n"
           "  --help          print this and exit\n"
           "  --version       print the version and exit\n"
           "\n"
           "The first line on standard output is 'listening on http://HOST:PORT'.\n"
           "GET /__adnet/log lists the requests received; POST /__adnet/faults sets misbehaviour.\n";
}

} // namespace adnet
