#include "ads/core/OrvexServerSettings.h"

#include <glib.h>
#include <gtest/gtest.h>

using orvex::OrvexServerSettings;

namespace {

// Restores an environment variable at the end of the test.
class SavedVariable {
public:
    explicit SavedVariable(const char* name)
        : m_name(name)
    {
        if (const char* value = g_getenv(name))
            m_value = value;
    }
    ~SavedVariable()
    {
        if (m_value)
            g_setenv(m_name, m_value->c_str(), TRUE);
        else
            g_unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_value;
};

} // namespace

TEST(OrvexServerSettings, SetValueThenEnvironmentThenTheNetworksHosts)
{
    SavedVariable adServer(OrvexServerSettings::kAdServerEnvironmentVariable);
    SavedVariable mediaServer(OrvexServerSettings::kMediaServerEnvironmentVariable);
    g_unsetenv(OrvexServerSettings::kAdServerEnvironmentVariable);
    g_unsetenv(OrvexServerSettings::kMediaServerEnvironmentVariable);
    EXPECT_EQ(OrvexServerSettings::adServerBaseURL(), OrvexServerSettings::kDefaultAdServerBaseURL);
    EXPECT_EQ(OrvexServerSettings::mediaServerBaseURL(), OrvexServerSettings::kDefaultMediaServerBaseURL);

    g_setenv(OrvexServerSettings::kAdServerEnvironmentVariable, "http://127.0.0.1:8080/", TRUE);
    g_setenv(OrvexServerSettings::kMediaServerEnvironmentVariable, "", TRUE);
    EXPECT_EQ(OrvexServerSettings::adServerBaseURL(), "http://127.0.0.1:8080");
    EXPECT_EQ(OrvexServerSettings::mediaServerBaseURL(), OrvexServerSettings::kDefaultMediaServerBaseURL);

    OrvexServerSettings::setAdServerBaseURL("http://localhost:9000");
    EXPECT_EQ(OrvexServerSettings::adServerBaseURL(), "http://localhost:9000");
    OrvexServerSettings::setAdServerBaseURL(std::nullopt);
    EXPECT_EQ(OrvexServerSettings::adServerBaseURL(), "http://127.0.0.1:8080");
}
