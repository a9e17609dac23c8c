#pragma once
// hidraw discovery over a sysfs root and a /dev root, so tests can hand in a temporary tree.

#include <filesystem>
#include <memory>

#include "platform/hid_device_tree.h"

namespace tindrale::platform::posix {

// Interface paths are `<dev_root>/hidrawN` for every entry of `<sys_root>/class/hidraw`;
// instance ids are sysfs device paths relative to `sys_root` ("devices/.../0003:054C:0CE6.0001").
std::unique_ptr<HidDeviceTree> make_hidraw_device_tree(std::filesystem::path sys_root,
                                                       std::filesystem::path dev_root);

}  // namespace tindrale::platform::posix
