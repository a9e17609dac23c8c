/*
 * Checks parse_wait_pid against a table of argument lists. The value after "--wait-pid" must be a
 * plain decimal that fits 32 bits, with an optional leading plus. The option name is
 * case-sensitive, and only its first appearance counts, so a malformed first value gives nullopt
 * even when a later one is valid.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

namespace tindrale::app {
namespace {

TEST(WaitPid, OnlyTheFirstOptionWithAWellFormedNumberCounts) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::uint32_t> expected;
    };
    const std::vector<Case> cases = {
        {{"--wait-pid", "42"}, 42u},
        {{"--wait-pid", "+42"}, 42u},
        {{"other", "--wait-pid", "4294967295"}, 4294967295u},
        {{"--wait-pid", "0"}, 0u},  // parsed; start-up waits for nothing with 0
        {{"--wait-pid"}, std::nullopt},
        {{"--wait-pid", "x"}, std::nullopt},
        {{"--wait-pid", "4294967296"}, std::nullopt},
        {{"--wait-pid", "+"}, std::nullopt},
        {{"--wait-pid", " 42"}, std::nullopt},
        {{"--wait-pid", "-1"}, std::nullopt},
        {{"--WAIT-PID", "42"}, std::nullopt},
        {{"--wait-pid", "x", "--wait-pid", "42"}, std::nullopt},
        {{}, std::nullopt},
    };
    // The argument list is printed with each failure so the failing row can be found.
    for (const Case& c : cases) {
        EXPECT_EQ(parse_wait_pid(c.arguments), c.expected) << testing::PrintToString(c.arguments);
    }
}

}  // namespace
}  // namespace tindrale::app
