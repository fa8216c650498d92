#pragma once

#include <string>

namespace platform {

// A failure as a value: a domain text, a (usually negative) code and an optional message.
struct Error {
    std::string domain;
    int code {0};
    std::string message;

    bool operator==(const Error&) const = default;
};

} // namespace platform
