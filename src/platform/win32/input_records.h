#pragma once
// SendInput records built from portable input events; kept apart from the SendInput call so the
// exact records can be checked in tests.

#include <windows.h>

#include <span>
#include <vector>

#include "platform/input_injection.h"

namespace tindrale::platform::win32 {

// Virtual key -> scan code (MapVirtualKeyW with MAPVK_VK_TO_VSC in the product).
using ScanCodeFn = UINT (*)(UINT vk);

UINT scan_code_of(UINT vk);

// One INPUT per event, in order. Keyboard: wVk, wScan from `scan_code`, KEYEVENTF_EXTENDEDKEY
// and KEYEVENTF_KEYUP as flagged, time and dwExtraInfo 0. Mouse: relative dx/dy, mouseData the
// wheel amount when the wheel flag is set (else 0), the flags as given, time and dwExtraInfo 0.
std::vector<INPUT> to_input_records(std::span<const InputEvent> batch, ScanCodeFn scan_code = scan_code_of);

}  // namespace tindrale::platform::win32
