/*
 * Tests ErrorOr, which holds either a value or an Error, including move-only values and a void
 * form that only records failure.
 */
#include "platform/base/ErrorOr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace platform;

namespace {

const Error kFailure {"test.domain", -5, "it failed"};

// Both the Error and the unique_ptr convert implicitly to the return type.
ErrorOr<std::unique_ptr<std::string>> make(bool succeed)
{
    if (!succeed)
        return kFailure;
    return std::make_unique<std::string>("made");
}

} // namespace

TEST(ErrorOr, HoldsEitherAValueOrAnError)
{
    auto made = make(true);
    ASSERT_FALSE(made.isError());
    // A move-only value comes out whole.
    std::unique_ptr<std::string> value = made.releaseValue();
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, "made");

    auto failed = make(false);
    ASSERT_TRUE(failed.isError());
    EXPECT_EQ(failed.error(), kFailure);

    // valueOr returns the held value, or the given fallback only when an error is held.
    ErrorOr<int> number = 7;
    ErrorOr<int> noNumber = kFailure;
    EXPECT_EQ(number.valueOr(0), 7);
    EXPECT_EQ(noNumber.valueOr(0), 0);
}

TEST(ErrorOr, VoidReportsOnlyWhetherItFailed)
{
    ErrorOr<void> done;
    EXPECT_FALSE(done.isError());
    ErrorOr<void> failed = kFailure;
    ASSERT_TRUE(failed.isError());
    // releaseError hands back the stored Error for the void form as well.
    EXPECT_EQ(failed.releaseError(), kFailure);
}
