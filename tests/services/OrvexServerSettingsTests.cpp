/*
 * Checks the order in which OrvexServerSettings resolves each server address: a value given to a
 * setter wins, then an environment variable, then the built-in default. SavedVariable records each
 * variable it names when it is built and puts it back, or unsets it, when the test ends, so the
 * tests can change the process environment freely. The expectations also pin how environment text
 * is read: a trailing slash is dropped, an empty variable counts as unset, and a comma list loses
 * its blank entries and surrounding spaces.
 */
#include "ads/core/OrvexServerSettings.h"

#include <glib.h>
#include <gtest/gtest.h>

using orvex::OrvexServerSettings;

namespace {

// Restores an environment variable at the end of the test.
class SavedVariable {
public:
    // Reads the variable at construction, before the test changes it; an unset variable leaves
    // m_value empty, and the destructor then unsets it again.
    explicit SavedVariable(const char* name)
        : m_name(name)
    {
        if (const char* value = g_getenv(name))
            m_value = value;
    }
    // Restores the saved text with overwrite on, or removes the variable if there was none, so the
    // next test sees the environment as it was before this one.
    ~SavedVariable()
    {
        if (m_value)
            g_setenv(m_name, m_value->c_str(), TRUE);
        else
            g_unsetenv(m_name);
    }

private:
    // Only the pointer passed in is stored, so the name must outlive the guard; the tests pass the
    // class's constants.
    const char* m_name;
    std::optional<std::string> m_value;
};

} // namespace

TEST(OrvexServerSettings, SetValueThenEnvironmentThenTheNetworksHosts)
{
    SavedVariable adServer(OrvexServerSettings::kAdServerEnvironmentVariable);
    SavedVariable mediaServer(OrvexServerSettings::kMediaServerEnvironmentVariable);
    // Unsetting both first makes the default check independent of the environment the tests are
    // run in.
    g_unsetenv(OrvexServerSettings::kAdServerEnvironmentVariable);
    g_unsetenv(OrvexServerSettings::kMediaServerEnvironmentVariable);
    EXPECT_EQ(OrvexServerSettings::adServerBaseURL(), OrvexServerSettings::kDefaultAdServerBaseURL);
    EXPECT_EQ(OrvexServerSettings::mediaServerBaseURL(), OrvexServerSettings::kDefaultMediaServerBaseURL);

    // The trailing slash is expected to be dropped, and the empty media variable is expected to
    // act as if it were unset.
    g_setenv(OrvexServerSettings::kAdServerEnvironmentVariable, "http://127.0.0.1:8080/", TRUE);
    g_setenv(OrvexServerSettings::kMediaServerEnvironmentVariable, "", TRUE);
    EXPECT_EQ(OrvexServerSettings::adServerBaseURL(), "http://127.0.0.1:8080");
    EXPECT_EQ(OrvexServerSettings::mediaServerBaseURL(), OrvexServerSettings::kDefaultMediaServerBaseURL);

    OrvexServerSettings::setAdServerBaseURL("http://localhost:9000");
    EXPECT_EQ(OrvexServerSettings::adServerBaseURL(), "http://localhost:9000");
    // Clearing the set value brings back the environment value, not the default, because the
    // variable is still set.
    OrvexServerSettings::setAdServerBaseURL(std::nullopt);
    EXPECT_EQ(OrvexServerSettings::adServerBaseURL(), "http://127.0.0.1:8080");
}

TEST(OrvexServerSettings, StoreHostsAffiliateHostAndProxyFollowTheSameOrder)
{
    SavedVariable storeHosts(OrvexServerSettings::kStoreHostsEnvironmentVariable);
    SavedVariable affiliateHost(OrvexServerSettings::kAffiliateHostEnvironmentVariable);
    SavedVariable storeProxy(OrvexServerSettings::kStoreProxyEnvironmentVariable);
    g_unsetenv(OrvexServerSettings::kStoreHostsEnvironmentVariable);
    g_unsetenv(OrvexServerSettings::kAffiliateHostEnvironmentVariable);
    g_unsetenv(OrvexServerSettings::kStoreProxyEnvironmentVariable);
    // With nothing set there are four default store hosts, and the primary one is the first of
    // them.
    EXPECT_EQ(OrvexServerSettings::storeHosts().size(), 4u);
    EXPECT_EQ(OrvexServerSettings::primaryStoreHost(), OrvexServerSettings::kDefaultStoreHosts[0]);
    EXPECT_EQ(OrvexServerSettings::affiliateHost(), OrvexServerSettings::kDefaultAffiliateHost);
    EXPECT_EQ(OrvexServerSettings::storeProxyURL(), std::nullopt) << "no proxy unless asked for";

    // The leading space and the empty entry between the commas are expected to vanish, leaving
    // four hosts in the given order.
    g_setenv(OrvexServerSettings::kStoreHostsEnvironmentVariable, " shop.test, ,a.shop.test,b.shop.test,c.shop.test",
             TRUE);
    g_setenv(OrvexServerSettings::kAffiliateHostEnvironmentVariable, "go.test", TRUE);
    g_setenv(OrvexServerSettings::kStoreProxyEnvironmentVariable, "http://127.0.0.1:8080/", TRUE);
    EXPECT_EQ(OrvexServerSettings::storeHosts(),
              (std::vector<std::string> {"shop.test", "a.shop.test", "b.shop.test", "c.shop.test"}));
    EXPECT_EQ(OrvexServerSettings::affiliateHost(), "go.test");
    EXPECT_EQ(OrvexServerSettings::storeProxyURL(), "http://127.0.0.1:8080");

    OrvexServerSettings::setStoreHosts(std::vector<std::string> {"set.test"});
    OrvexServerSettings::setAffiliateHost("click.set.test");
    OrvexServerSettings::setStoreProxyURL("http://127.0.0.1:9000");
    EXPECT_EQ(OrvexServerSettings::primaryStoreHost(), "set.test");
    EXPECT_EQ(OrvexServerSettings::affiliateHost(), "click.set.test");
    EXPECT_EQ(OrvexServerSettings::storeProxyURL(), "http://127.0.0.1:9000");
    // After every setter is cleared, the primary host is again the first entry of the environment
    // list, so the set values hid that list rather than replacing it.
    OrvexServerSettings::setStoreHosts(std::nullopt);
    OrvexServerSettings::setAffiliateHost(std::nullopt);
    OrvexServerSettings::setStoreProxyURL(std::nullopt);
    EXPECT_EQ(OrvexServerSettings::primaryStoreHost(), "shop.test");
}
