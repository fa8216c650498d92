#include "platform/base/GLibPtr.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(GLibPtr, ReleasesAGObjectSubclassWhenItGoes)
{
    gpointer watched = nullptr;
    {
        GPtr<GCancellable> cancellable(g_cancellable_new());
        watched = cancellable.get();
        g_object_add_weak_pointer(G_OBJECT(cancellable.get()), &watched);
    }
    EXPECT_EQ(watched, nullptr);
}

TEST(GLibPtr, OutPointersAdoptWhatTheCallStores)
{
    GPtr<char*> arguments;
    gint count = 0;
    GPtr<GError> error;
    ASSERT_TRUE(g_shell_parse_argv("run 'two words'", &count, outPtr(arguments), outPtr(error)));
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(arguments.get()[1], "two words");
    EXPECT_EQ(error, nullptr);

    // Through the same pointers again: the old vector goes, and each failure leaves its own error
    // (the sanitizer build catches whatever is leaked or freed twice on the way).
    EXPECT_FALSE(g_shell_parse_argv("run 'unterminated", &count, outPtr(arguments), outPtr(error)));
    EXPECT_EQ(arguments, nullptr);
    EXPECT_TRUE(g_error_matches(error.get(), G_SHELL_ERROR, G_SHELL_ERROR_BAD_QUOTING));
    EXPECT_FALSE(g_shell_parse_argv("", &count, outPtr(arguments), outPtr(error)));
    EXPECT_TRUE(g_error_matches(error.get(), G_SHELL_ERROR, G_SHELL_ERROR_EMPTY_STRING));
}
