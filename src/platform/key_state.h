#pragma once
// The keyboard as a key recording reads it: which virtual keys are held right now, whichever
// program has the focus, so a key pressed after switching to the target application is taken.
// Windows asks GetAsyncKeyState; Linux reads the X11 keymap.

#include <bitset>
#include <cstdint>
#include <memory>

namespace tindrale::platform {

struct KeyboardSnapshot {
    std::bitset<256> held;  // by Windows virtual-key code
};

class KeyStateSource {
public:
    virtual ~KeyStateSource() = default;
    virtual KeyboardSnapshot read() = 0;
};

// The system's keyboard; on Linux without a display nothing is ever held.
std::unique_ptr<KeyStateSource> open_key_state_source();

}  // namespace tindrale::platform
