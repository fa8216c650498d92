/*
 * Overrides one environment variable through GLib for the object's lifetime. The destructor
 * restores the old value or unsets the variable.
 */
#pragma once

#include <glib.h>
#include <string>

namespace testsupport {

// Sets an environment variable for its lifetime and puts the previous value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string& value)
        : m_name(std::move(name))
    {
        if (const char* previous = g_getenv(m_name.c_str()))
            m_previous = previous;
        // The flag tells a variable that was unset from one set to an empty value, so the
        // destructor unsets it rather than writing "".
        m_hadValue = g_getenv(m_name.c_str()) != nullptr;
        g_setenv(m_name.c_str(), value.c_str(), TRUE);
    }
    ~ScopedEnvironment()
    {
        if (m_hadValue)
            g_setenv(m_name.c_str(), m_previous.c_str(), TRUE);
        else
            g_unsetenv(m_name.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    bool m_hadValue {false};
    std::string m_previous;
};

} // namespace testsupport
