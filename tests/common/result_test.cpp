/*
 * Tests Result<T, E>, a value-or-error type. A T converts implicitly into the success side and
 * err(...) marks the error side, so Result<std::string, std::string> still tells the two apart.
 * ok() and the boolean conversion report the side, and value(), operator*, error() and value_or
 * read it. and_then, transform and map_error run their callable only on the matching side, also
 * for void and move-only values. TINDRALE_TRY and TINDRALE_TRY_ASSIGN return the first error from
 * the enclosing function and otherwise continue, and TINDRALE_TRY_ASSIGN puts the value into a new
 * declaration or an existing lvalue.
 */
#include "common/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tindrale {
namespace {

// Helper for the tests: 8 gives 4, while any odd number gives the error "odd".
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
    // value_or gives the fallback only when the result holds an error.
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
    // A default-constructed Result<void, E> is a success.
    Result<void, int> fine;
    Result<void, int> failed = err(7);
    EXPECT_TRUE(fine.ok());
    EXPECT_EQ(failed.error(), 7);
    Result<std::unique_ptr<int>, int> owned = std::make_unique<int>(5);
    // value() on an rvalue moves the unique_ptr out.
    std::unique_ptr<int> taken = std::move(owned).value();
    EXPECT_EQ(*taken, 5);
}

struct Wrapped {
    std::string text;
    bool operator==(const Wrapped&) const = default;
};

TEST(Result, CombinatorsRunOnlyOnTheirSide) {
    int calls = 0;
    // Counting calls shows that and_then skips its callable on an error.
    auto count_half = [&](int n) {
        ++calls;
        return half(n);
    };
    // half(8) is 4, and count_half(4) is 2.
    EXPECT_EQ(*half(8).and_then(count_half), 2);
    // half(6) is 3, so count_half runs and fails.
    EXPECT_EQ(half(6).and_then(count_half).error(), "odd");  // 3 is odd
    // half(3) already failed, so count_half does not run, leaving two calls.
    EXPECT_EQ(half(3).and_then(count_half).error(), "odd");
    EXPECT_EQ(calls, 2);

    const Result<int, std::string> four = half(8);
    EXPECT_EQ(four.transform([](int n) { return std::to_string(n * 10); }).value(), "40");
    EXPECT_EQ(four.value(), 4);  // the const overloads copy
    // A callable returning void yields Result<void, E>, and calls goes from 2 to 6 by adding n =
    // 4.
    Result<void, std::string> seen = four.transform([&](int n) { calls += n; });
    EXPECT_TRUE(seen.ok());
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(half(3).transform([](int n) { return n + 1; }).error(), "odd");

    // map_error changes the error type and passes a value through unchanged, as half(2) giving 1
    // shows.
    Result<int, Wrapped> mapped = half(3).map_error([](std::string e) { return Wrapped{"half: " + e}; });
    EXPECT_EQ(mapped.error(), Wrapped{"half: odd"});
    EXPECT_EQ(half(2).map_error([](const std::string& e) { return Wrapped{e}; }).value(), 1);
}

TEST(Result, VoidCombinatorsAndMoveOnlyValues) {
    Result<void, std::string> fine;
    Result<void, std::string> failed = err(std::string("no"));
    // On Result<void, E> the callables take no argument.
    EXPECT_EQ(fine.and_then([] { return half(4); }).value(), 2);
    EXPECT_EQ(failed.and_then([] { return half(4); }).error(), "no");
    EXPECT_EQ(fine.transform([] { return 7; }).value(), 7);
    EXPECT_EQ(failed.transform([] { return 7; }).error(), "no");
    EXPECT_TRUE(fine.map_error([](const std::string& e) { return Wrapped{e}; }).ok());
    EXPECT_EQ(failed.map_error([](const std::string& e) { return Wrapped{e}; }).error(), Wrapped{"no"});

    Result<std::unique_ptr<int>, int> owned = std::make_unique<int>(5);
    // The rvalue overload hands the unique_ptr to the callable by value.
    auto doubled = std::move(owned).transform([](std::unique_ptr<int> p) { return *p * 2; });
    EXPECT_EQ(*doubled, 10);
}

// Only a's error is propagated, because b's is absorbed by value_or(100): (4, 6) gives 2 + 3 = 5,
// (4, 3) gives 2 + 100 = 102, and (3, 6) returns "odd".
Result<int, Wrapped> sum_of_halves(int a, int b) {
    auto to_wrapped = [](std::string e) { return Wrapped{std::move(e)}; };
    // The error is mapped to Wrapped first so that its type matches the function's return type.
    TINDRALE_TRY(half(a).map_error(to_wrapped));
    Result<void, Wrapped> check = Result<void, std::string>().map_error(to_wrapped);
    TINDRALE_TRY(std::move(check));
    return half(a).value() + half(b).value_or(100);
}

TEST(Result, TryReturnsTheFirstError) {
    EXPECT_EQ(sum_of_halves(4, 6).value(), 5);
    EXPECT_EQ(sum_of_halves(3, 6).error(), Wrapped{"odd"});
    EXPECT_EQ(sum_of_halves(4, 3).value(), 102);
}

// Declares one value, assigns into an existing one, and takes a move-only value out.
Result<int, Wrapped> halves_twice(int a, int b, int* stored) {
    auto to_wrapped = [](std::string e) { return Wrapped{std::move(e)}; };
    TINDRALE_TRY_ASSIGN(const int first, half(a).map_error(to_wrapped));
    // Assigns through an existing lvalue, and only on success.
    TINDRALE_TRY_ASSIGN(*stored, half(b).map_error(to_wrapped));
    // A move-only value can be bound with auto.
    TINDRALE_TRY_ASSIGN(auto owned, Result<std::unique_ptr<int>, Wrapped>(std::make_unique<int>(first)));
    return *owned + *stored;
}

TEST(Result, TryAssignStoresTheValueOrReturnsTheError) {
    int stored = -1;
    // 2 from a plus the stored 3 from b.
    EXPECT_EQ(halves_twice(4, 6, &stored).value(), 5);
    EXPECT_EQ(stored, 3);
    stored = -1;
    EXPECT_EQ(halves_twice(3, 6, &stored).error(), Wrapped{"odd"});
    EXPECT_EQ(stored, -1);  // returned before the second step
    // first is 2, the second step fails, so stored keeps -1.
    EXPECT_EQ(halves_twice(4, 5, &stored).error(), Wrapped{"odd"});
    EXPECT_EQ(stored, -1);
}

}  // namespace
}  // namespace tindrale
