#include "common/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tindrale {
namespace {

Result<int, std::string> half(int n) {
    if (n % 2 != 0) return err(std::string("odd"));
    return n / 2;
}

TEST(Result, CarriesValueOrError) {
    auto good = half(8);
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, 4);
    auto bad = half(3);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "odd");
    EXPECT_EQ(bad.value_or(-1), -1);
}

TEST(Result, SameTypeForValueAndErrorStaysDistinct) {
    Result<std::string, std::string> v = std::string("value");
    Result<std::string, std::string> e = err(std::string("error"));
    EXPECT_TRUE(v.ok());
    EXPECT_FALSE(e.ok());
    EXPECT_EQ(e.error(), "error");
}

TEST(Result, VoidAndMoveOnly) {
    Result<void, int> fine;
    Result<void, int> failed = err(7);
    EXPECT_TRUE(fine.ok());
    EXPECT_EQ(failed.error(), 7);
    Result<std::unique_ptr<int>, int> owned = std::make_unique<int>(5);
    std::unique_ptr<int> taken = std::move(owned).value();
    EXPECT_EQ(*taken, 5);
}

}  // namespace
}  // namespace tindrale
