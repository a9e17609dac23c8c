#pragma once
// The keyboard as a key recording reads it: which virtual keys are held right now, and whether
// one of this process's windows has the keyboard focus (keys typed into another program are
// never recorded). Windows asks GetAsyncKeyState; Linux reads the X11 keymap.

#include <bitset>
#include <cstdint>
#include <memory>

namespace tindrale::platform {

struct KeyboardSnapshot {
    std::bitset<256> held;  // by Windows virtual-key code
    bool focused = false;   // a window of this process has the keyboard focus
};

class KeyStateSource {
public:
    virtual ~KeyStateSource() = default;
    virtual KeyboardSnapshot read() = 0;
};

// The system's keyboard; on Linux without a display nothing is ever held or focused.
std::unique_ptr<KeyStateSource> open_key_state_source();

}  // namespace tindrale::platform
