// jsoncheck: reads one JSON document the way the ad client does and prints what it makes of it.
//
//   jsoncheck [--dict|--any] [FILE|-]
//
// --dict (the default) reads the document as an ad answer is read: the top level must be an object
// starting at the first byte. --any accepts any value after leading whitespace. Without FILE, or
// with "-", the document comes from standard input.
//
// Prints the value written back as compact JSON and exits 0, or prints
// "error: DOMAIN CODE MESSAGE" and exits 1. Bad arguments or an unreadable file exit 2.

#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"
#include "json/GenericException.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

namespace jsoncheck {

namespace {

constexpr std::string_view kUsage = "usage: jsoncheck [--dict|--any] [FILE|-] [--help] [--version]";
constexpr int kExitValid = 0;
constexpr int kExitRejected = 1;
constexpr int kExitUsage = 2;

enum class Mode { Dictionary, AnyValue };

bool readAll(std::istream& in, std::string& out)
{
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int run(int argc, char** argv)
{
    Mode mode = Mode::Dictionary;
    std::string path = "-";
    bool havePath = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--dict") {
            mode = Mode::Dictionary;
        } else if (argument == "--any") {
            mode = Mode::AnyValue;
        } else if (argument == "-h" || argument == "--help") {
            std::cout << kUsage << '\n';
            return kExitValid;
        } else if (argument == "--version") {
            std::cout << "jsoncheck " ORVEX_PROJECT_VERSION "\n";
            return kExitValid;
        } else if ((argument.size() > 1 && argument.front() == '-') || havePath) {
            std::cerr << kUsage << '\n';
            return kExitUsage;
        } else {
            path = argument;
            havePath = true;
        }
    }

    std::string bytes;
    if (path == "-") {
        if (!readAll(std::cin, bytes)) {
            std::cerr << "jsoncheck: cannot read standard input\n";
            return kExitUsage;
        }
    } else {
        std::ifstream file(path, std::ios::binary);
        if (!file || !readAll(file, bytes)) {
            std::cerr << "jsoncheck: cannot read " << path << ": " << std::strerror(errno) << '\n';
            return kExitUsage;
        }
    }

    platform::Error error;
    const json::CJSONDeserializer deserializer;
    const auto value = mode == Mode::Dictionary ? deserializer.deserializeAsDictionary(bytes, &error)
                                                : deserializer.deserialize(bytes, &error);
    if (!value) {
        std::cout << "error: " << error.domain << ' ' << error.code;
        if (!error.message.empty())
            std::cout << ' ' << error.message;
        std::cout << '\n';
        return kExitRejected;
    }
    try {
        std::cout << json::CJSONSerializer().serializeObject(*value) << '\n';
    } catch (const json::GenericException& exception) {
        std::cout << "error: " << exception.what() << '\n';
        return kExitRejected;
    }
    return kExitValid;
}

} // namespace

} // namespace jsoncheck

int main(int argc, char** argv)
{
    return jsoncheck::run(argc, argv);
}
