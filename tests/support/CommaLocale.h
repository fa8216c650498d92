#pragma once

#include <gtest/gtest.h>
#include <string>

namespace testsupport {

// A locale that writes numbers with a decimal comma, for tests of text that must read the same
// whatever the process's locale is (GTK's start-up sets the user's locale for the whole process).
class CommaLocale {
public:
    static constexpr const char* kName = "de_DE.UTF-8";

    // Makes kName loadable by this process: it is used as installed, or else compiled with
    // localedef into a private folder that becomes LOCPATH and stays until the process exits.
    // Done once per process; returns what went wrong, or an empty text when the locale is there.
    static const std::string& makeAvailable();
};

// Sets LC_NUMERIC to the comma locale for its lifetime and puts the previous one back. A test
// that needs it checks ASSERT_TRUE(comma.isSet()), which fails with the reason when the locale
// could not be made: such a test never skips.
class ScopedCommaLocale {
public:
    ScopedCommaLocale();
    ~ScopedCommaLocale();
    ScopedCommaLocale(const ScopedCommaLocale&) = delete;
    ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

    ::testing::AssertionResult isSet() const;

private:
    std::string m_previous;
    std::string m_error;
};

} // namespace testsupport
