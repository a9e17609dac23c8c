#pragma once
// The Linux watcher on any folder, so that tests can create and remove nodes in a folder of their own.

#include <filesystem>

#include "platform/hid_notifications.h"

namespace tindrale::platform::posix {

Result<std::unique_ptr<HidNotifications>, HidNotificationError> watch_hidraw_folder(
    const std::filesystem::path& folder, HidNotificationCallback callback, void* context);

}  // namespace tindrale::platform::posix
