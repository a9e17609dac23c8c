/*
 * Builds one notice's event data: zeroed header bytes, then the path as little-endian UTF-16 code
 * units, then a two-byte NUL.
 */
#include "platform/hid_notifications.h"

#include "common/utf.h"

namespace tindrale::platform {

std::string hid_notification_event_data(const std::string& path) {
    std::string data(kHidNotificationPathOffset, '\0');
    for (const char16_t unit : common::utf8_to_utf16(path)) {
        data.push_back(static_cast<char>(unit & 0xFF));
        data.push_back(static_cast<char>(unit >> 8));
    }
    data.append(2, '\0');
    return data;
}

}  // namespace tindrale::platform
