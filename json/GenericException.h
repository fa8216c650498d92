#pragma once

#include <stdexcept>

namespace json {

// The one exception of the project: the writer raises it for a value it cannot write.
class GenericException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace json
