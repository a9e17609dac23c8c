/*
 * Turns batches of portable key and mouse events into Win32 INPUT records and injects them with
 * one SendInput call. to_input_records builds one zeroed record per event, in order, and fills the
 * keyboard or mouse part through std::visit. The scan-code lookup is a parameter, so tests can
 * pass their own; the product path uses scan_code_of. system_input_injector hands out one
 * process-wide injector that converts each batch and passes it to SendInput.
 */
#include "platform/input_injection.h"

#include <type_traits>

#include "platform/win32/input_records.h"

namespace tindrale::platform {
namespace win32 {

UINT scan_code_of(UINT vk) { return ::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC); }

std::vector<INPUT> to_input_records(std::span<const InputEvent> batch, ScanCodeFn scan_code) {
    std::vector<INPUT> records(batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
        INPUT& rec = records[i];
        // The INPUT union is cleared first, so fields of the unused keyboard or mouse part never
        // carry stale bytes.
        ZeroMemory(&rec, sizeof(rec));
        std::visit(
            [&](const auto& ev) {
                using T = std::decay_t<decltype(ev)>;
                // Any alternative other than KeyEvent is written as a mouse record.
                if constexpr (std::is_same_v<T, KeyEvent>) {
                    rec.type = INPUT_KEYBOARD;
                    rec.ki.wVk = ev.vk;
                    rec.ki.wScan = static_cast<WORD>(scan_code(ev.vk));
                    DWORD flags = 0;
                    // A key-up of an extended key gets both KEYEVENTF_EXTENDEDKEY and
                    // KEYEVENTF_KEYUP in dwFlags.
                    if (ev.extended) flags |= KEYEVENTF_EXTENDEDKEY;
                    if (ev.key_up) flags |= KEYEVENTF_KEYUP;
                    rec.ki.dwFlags = flags;
                    rec.ki.time = 0;
                    rec.ki.dwExtraInfo = 0;
                } else {
                    rec.type = INPUT_MOUSE;
                    rec.mi.dx = ev.dx;
                    rec.mi.dy = ev.dy;
                    // mouseData is a DWORD; a negative wheel amount travels as its two's complement.
                    rec.mi.mouseData =
                        (ev.flags & mouse_flags::kWheel) != 0 ? static_cast<DWORD>(ev.wheel) : 0;
                    rec.mi.dwFlags = ev.flags;
                    rec.mi.time = 0;
                    rec.mi.dwExtraInfo = 0;
                }
            },
            batch[i]);
    }
    return records;
}

}  // namespace win32

namespace {

class SendInputInjector final : public InputInjector {
public:
    std::uint32_t send(std::span<const InputEvent> batch) override {
        // An empty batch returns 0 without calling SendInput.
        if (batch.empty()) return 0;
        std::vector<INPUT> records = win32::to_input_records(batch);
        // Returns SendInput's count of events actually inserted, which can be lower than the batch
        // size.
        return ::SendInput(static_cast<UINT>(records.size()), records.data(), sizeof(INPUT));
    }
};

}  // namespace

InputInjector& system_input_injector() {
    // A function-local static, built once on first call and shared by all callers.
    static SendInputInjector injector;
    return injector;
}

}  // namespace tindrale::platform
