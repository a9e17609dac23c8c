/*
 * Wraps a system error code as an HRESULT; zero and top-bit-set codes pass unchanged.
 */
#include "platform/shell.h"

namespace tindrale::platform {

std::uint32_t hresult_from_code(std::uint32_t code) {
    if (static_cast<std::int32_t>(code) <= 0) return code;
    return (code & 0xFFFFu) | 0x80070000u;
}

}  // namespace tindrale::platform
