#pragma once

#include <utility>

namespace platform {

// Gives a variable a value until the end of the scope, then its previous value back, also on an
// early return:
//
//   SetForScope starting(m_startingDownload, true);
template <class T> class SetForScope {
public:
    SetForScope(T& variable, T value)
        : m_variable(variable)
        , m_previousValue(std::exchange(variable, std::move(value)))
    {
    }
    ~SetForScope() { m_variable = std::move(m_previousValue); }

    SetForScope(const SetForScope&) = delete;
    SetForScope& operator=(const SetForScope&) = delete;

private:
    T& m_variable;
    T m_previousValue;
};

} // namespace platform
