/*
 * Tests NotificationCenter, which delivers posted names and user information to observers
 * registered by name. An empty name observes every post. Tokens returned by addObserver remove
 * observers, even while a post is being delivered.
 */
#include "platform/base/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::NotificationCenter;

TEST(NotificationCenter, DeliversToObserversOfTheNameWithUserInformation)
{
    NotificationCenter center;
    std::vector<std::string> seen;
    center.addObserver("keyboardWillShow", [&](const NotificationCenter::Notification& n) {
        // value<T> returns a pointer that is null when the key is missing or holds another type.
        const double* height = n.value<double>("height");
        seen.push_back("show " + std::to_string(height ? static_cast<int>(*height) : -1));
        EXPECT_EQ(n.value<std::string>("height"), nullptr); // wrong type gives nothing
    });
    center.addObserver("keyboardWillHide", [&](const auto&) { seen.push_back("hide"); });
    center.addObserver("", [&](const auto& n) { seen.push_back("any " + n.name); });

    center.post("keyboardWillShow", {{"height", 216.0}});
    center.post("unobserved");
    // The unobserved post still reaches the observer registered with the empty name.
    EXPECT_EQ(seen, (std::vector<std::string> {"show 216", "any keyboardWillShow", "any unobserved"}));
}

TEST(NotificationCenter, RemovalTakesEffectAtOnceEvenDuringDelivery)
{
    NotificationCenter center;
    std::vector<std::string> seen;
    // Tokens start at 0, which removeObserver accepts harmlessly, as the end of the test shows.
    NotificationCenter::ObserverToken self = 0;
    NotificationCenter::ObserverToken later = 0;
    self = center.addObserver("tick", [&](const auto&) {
        seen.push_back("self");
        center.removeObserver(self); // removes itself while running
        center.removeObserver(later); // and one that has not run yet
        center.addObserver("tick", [&](const auto&) { seen.push_back("added"); });
    });
    later = center.addObserver("tick", [&](const auto&) { seen.push_back("later"); });
    const auto kept = center.addObserver("tick", [&](const auto&) { seen.push_back("kept"); });

    center.post("tick");
    // Removing "later" mid-delivery stops it from running in this same post. The observer added
    // during delivery runs only from the next post.
    EXPECT_EQ(seen, (std::vector<std::string> {"self", "kept"})); // added ones wait for the next post
    seen.clear();
    center.post("tick");
    EXPECT_EQ(seen, (std::vector<std::string> {"kept", "added"}));

    center.removeObserver(kept);
    center.removeObserver(kept); // twice is harmless
    center.removeObserver(0);
    // The one left is the observer added during the first post; self, later and kept were all
    // removed.
    EXPECT_EQ(center.observerCount(), 1u);
}
