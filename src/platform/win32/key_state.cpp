#include "platform/key_state.h"

#include <windows.h>

namespace tindrale::platform {

namespace {

class Win32KeyState final : public KeyStateSource {
public:
    KeyboardSnapshot read() override {
        KeyboardSnapshot snapshot;
        for (int vk = 1; vk < 256; ++vk) {
            // A key counts as held when the most significant bit is set.
            if (static_cast<unsigned short>(GetAsyncKeyState(vk)) & 0x8000u) snapshot.held.set(static_cast<std::size_t>(vk));
        }
        return snapshot;
    }
};

}  // namespace

std::unique_ptr<KeyStateSource> open_key_state_source() { return std::make_unique<Win32KeyState>(); }

}  // namespace tindrale::platform
