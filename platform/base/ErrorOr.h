#pragma once

#include "platform/base/Error.h"

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

// A value or the Error that kept it from being made. There is deliberately no conversion to bool:
// "if (result)" would read as success here and as failure for the optional<Error> it replaces.
template <typename T> class ErrorOr {
    static_assert(!std::is_same_v<std::remove_cv_t<T>, Error>, "an ErrorOr<Error> could not tell its two sides apart");

public:
    ErrorOr(T value)
        : m_storage(std::in_place_index<0>, std::move(value))
    {
    }
    ErrorOr(Error error)
        : m_storage(std::in_place_index<1>, std::move(error))
    {
    }

    bool isError() const { return m_storage.index() == 1; }

    T& value()
    {
        assert(!isError());
        return std::get<0>(m_storage);
    }
    const T& value() const
    {
        assert(!isError());
        return std::get<0>(m_storage);
    }
    T releaseValue() { return std::move(value()); }

    const Error& error() const
    {
        assert(isError());
        return std::get<1>(m_storage);
    }
    Error releaseError() { return std::move(std::get<1>(m_storage)); }

    // The value, or `fallback` when there is an error.
    T valueOr(T fallback) const& { return isError() ? std::move(fallback) : value(); }
    T valueOr(T fallback) && { return isError() ? std::move(fallback) : releaseValue(); }

private:
    std::variant<T, Error> m_storage;
};

template <> class ErrorOr<void> {
public:
    ErrorOr() = default;
    ErrorOr(Error error)
        : m_error(std::move(error))
    {
    }

    bool isError() const { return m_error.has_value(); }
    const Error& error() const
    {
        assert(isError());
        return *m_error;
    }
    Error releaseError() { return std::move(*m_error); }

private:
    std::optional<Error> m_error;
};

} // namespace platform
