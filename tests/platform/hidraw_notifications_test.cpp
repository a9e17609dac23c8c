// The Linux hot-plug watcher on a folder of its own: hidraw nodes that appear and go away are
// handed to the callback in the configuration manager's event layout; other files are not.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "common/channel.h"
#include "common/utf.h"
#include "platform/posix/hidraw_notifications.h"
#include "test_support/temp_dir.h"

namespace tindrale::platform {
namespace {

using namespace std::chrono_literals;

struct Notice {
    std::uint32_t action;
    std::string path;
    bool operator==(const Notice&) const = default;
};

// Decodes the event payload as little-endian UTF-16 units, starting at kHidNotificationPathOffset
// and stopping at a NUL unit or at the end of the data. The i + 1 < size test keeps both bytes of
// a unit in range, so an odd last byte is ignored. try_send drops the notice if the channel is
// full.
std::uint32_t record(void*, void* context, std::uint32_t action, const void* data, std::uint32_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::u16string units;
    for (std::uint32_t i = kHidNotificationPathOffset; i + 1 < size; i += 2) {
        const char16_t unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (unit == 0) break;
        units.push_back(unit);
    }
    (void)static_cast<common::Sender<Notice>*>(context)->try_send({action, common::utf16_to_utf8(units)});
    return 0;
}

TEST(HidrawNotifications, NodesThatComeAndGo) {
    test_support::TempDir folder;
    auto [tx, rx] = common::make_channel<Notice>(16);
    auto watcher = posix::watch_hidraw_folder(folder.path(), &record, &tx);
    ASSERT_TRUE(watcher);

    // "event3" is created before the hidraw node and removed along with it; because the first
    // notice received is for hidraw7, files with other names produced none.
    std::ofstream(folder.path() / "event3").put('x');
    const auto node = folder.path() / "hidraw7";
    std::ofstream(node).put('x');
    // Action 0 marks an arrival and 1 a removal, and the path is the full path under the watched
    // folder.
    EXPECT_EQ(rx.recv_for(20s), (Notice{0, node.string()}));
    std::filesystem::remove(folder.path() / "event3");
    std::filesystem::remove(node);
    EXPECT_EQ(rx.recv_for(20s), (Notice{1, node.string()}));

    watcher->reset();  // withdrawn: no callback after this
    std::ofstream(folder.path() / "hidraw8").put('x');
    // After reset, the new hidraw8 node must bring no notice within 200 ms.
    EXPECT_EQ(rx.recv_for(200ms), std::nullopt);
}

TEST(HidrawNotifications, AMissingFolderIsAnError) {
    test_support::TempDir folder;
    auto [tx, rx] = common::make_channel<Notice>(1);
    const auto watcher = posix::watch_hidraw_folder(folder.path() / "absent", &record, &tx);
    ASSERT_FALSE(watcher);
    // The error names the inotify call and carries no configret value.
    EXPECT_EQ(watcher.error().call, "inotify_add_watch");
    EXPECT_FALSE(watcher.error().configret);
}

}  // namespace
}  // namespace tindrale::platform
