#include "platform/double_click.h"

#include <gtest/gtest.h>

#include <chrono>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tindrale::platform {
namespace {

using std::chrono::milliseconds;

#ifdef _WIN32
// The value follows the user's setting: changed through the system, it reads back changed.
TEST(DoubleClickTime, FollowsTheSystemSetting) {
    const UINT before = ::GetDoubleClickTime();
    for (const UINT set : {300u, 900u}) {
        ASSERT_TRUE(::SetDoubleClickTime(set));
        EXPECT_EQ(double_click_time(), milliseconds(set));
    }
    ::SetDoubleClickTime(before);
    EXPECT_EQ(double_click_time(), milliseconds(before));
}
#endif

}  // namespace
}  // namespace tindrale::platform
