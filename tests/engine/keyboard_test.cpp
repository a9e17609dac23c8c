/*
 * Checks the keyboard helpers that turn a virtual-key code and a four-bit modifier mask into key
 * events. It covers which codes carry the extended flag, the order in which modifiers go down and
 * come up, and how tap, press and release hand their events to an injector. The recording injector
 * keeps each batch it is given, so tests compare whole batches and count how many were sent.
 * Hotkey text is checked for named keys, ranges and the hex fallback, and on Windows the batches
 * are also turned into SendInput records.
 */
#include "engine/session/keyboard.h"

#include <gtest/gtest.h>

#include <vector>

#include "fakes/recording_injector.h"

#ifdef _WIN32
#include "platform/win32/input_records.h"
#endif

namespace tindrale::engine::keyboard {
namespace {

using platform::InputEvent;
using platform::KeyEvent;
using Batch = fakes::RecordingInjector::Batch;

// Field order is vk, the key-up flag, then the extended flag; the expectation tables below rely on
// it.
KeyEvent down(std::uint16_t vk, bool ext = false) { return KeyEvent{vk, false, ext}; }
KeyEvent up(std::uint16_t vk, bool ext = false) { return KeyEvent{vk, true, ext}; }

// Neighbouring codes mark the edges of extended ranges: 0x21 and 0x28 (PgUp and Down in
// hotkey_text) are in, 0x20 and 0x29 are out. The Shift, Ctrl and Alt codes 0x10 to 0x12 and a
// code above 0xFF are never extended, and key_input must carry the same flag for both directions.
TEST(KeyInput, ExtendedSetBoundaries) {
    struct Case {
        std::uint16_t vk;
        bool extended;
    };
    const Case cases[] = {
        {0x0D, false},  // Enter: the numeric-pad Enter cannot be produced
        {0x20, false}, {0x21, true},  {0x24, true},  {0x28, true},  {0x29, false}, {0x2B, false},
        {0x2C, true},  {0x2E, true},  {0x2F, false}, {0x41, false}, {0x5A, false}, {0x5B, true},
        {0x5D, true},  {0x5E, false}, {0x6E, false}, {0x6F, true},  {0x70, false}, {0x8F, false},
        {0x90, true},  {0x91, false}, {0xA0, false}, {0xA2, false}, {0xA3, true},  {0xA4, false},
        {0xA5, true},  {0xAC, false}, {0xAD, true},  {0xB0, true},  {0xB3, true},  {0xB4, false},
        {0x10, false}, {0x11, false}, {0x12, false}, {0x121, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_extended_key(c.vk), c.extended) << std::hex << c.vk;
        EXPECT_EQ(key_input(c.vk, false), (KeyEvent{c.vk, false, c.extended}));
        EXPECT_EQ(key_input(c.vk, true), (KeyEvent{c.vk, true, c.extended}));
    }
}

// Bit 0 presses 0x11, bit 1 0x10, bit 2 0x12 and bit 3 the extended 0x5B, in that order. Release
// walks the list backwards, so mask 12 goes down as 0x12 then 0x5B and comes up as 0x5B then 0x12.
TEST(PushModifiers, PressOrderAndReverseReleaseOrder) {
    struct Case {
        std::uint8_t mods;
        std::vector<InputEvent> press;
        std::vector<InputEvent> release;
    };
    const Case cases[] = {
        {0, {}, {}},
        {0xF0, {}, {}},  // only bits 0..3 mean anything
        {1, {down(0x11)}, {up(0x11)}},
        {3, {down(0x11), down(0x10)}, {up(0x10), up(0x11)}},
        {12, {down(0x12), down(0x5B, true)}, {up(0x5B, true), up(0x12)}},
        {15,
         {down(0x11), down(0x10), down(0x12), down(0x5B, true)},
         {up(0x5B, true), up(0x12), up(0x10), up(0x11)}},
    };
    for (const Case& c : cases) {
        EventBatch press, release;
        push_modifiers(press, c.mods, false);
        push_modifiers(release, c.mods, true);
        EXPECT_EQ(std::vector<InputEvent>(press.events().begin(), press.events().end()), c.press) << int(c.mods);
        EXPECT_EQ(std::vector<InputEvent>(release.events().begin(), release.events().end()), c.release)
            << int(c.mods);
    }
}

// A tap puts the modifiers, the key down, the key up and the modifiers up into one batch, six
// events for mask 3. When all are accepted the return value equals that count, and an extended key
// such as 0x25 keeps its flag on both events.
TEST(TapKey, OneBatchWithModifiersAroundTheKey) {
    struct Case {
        std::uint16_t vk;
        std::uint8_t mods;
        Batch expected;
    };
    const Case cases[] = {
        {0x41, 3, {down(0x11), down(0x10), down(0x41), up(0x41), up(0x10), up(0x11)}},  // Ctrl+Shift+A
        {0x41, 0, {down(0x41), up(0x41)}},
        {0x25, 0, {down(0x25, true), up(0x25, true)}},
        {0x41, 15,
         {down(0x11), down(0x10), down(0x12), down(0x5B, true), down(0x41), up(0x41), up(0x5B, true), up(0x12),
          up(0x10), up(0x11)}},
    };
    for (const Case& c : cases) {
        fakes::RecordingInjector injector;
        EXPECT_EQ(tap_key(injector, c.vk, c.mods), c.expected.size());
        const auto batches = injector.batches();
        ASSERT_EQ(batches.size(), 1u);
        EXPECT_EQ(batches[0], c.expected) << std::hex << c.vk << " " << int(c.mods);
    }
}

// The return value is what the injector accepted, not the batch size: with zero accepted tap_key
// returns 0, though the batch was still sent once.
TEST(TapKey, ReturnsWhatTheSystemAccepted) {
    fakes::RecordingInjector injector;
    injector.set_accepted(0);
    EXPECT_EQ(tap_key(injector, 0x41, 3), 0u);
    EXPECT_EQ(injector.batches().size(), 1u);
}

// Each call sends one batch; the release lifts the key before the modifiers. Mask 8 with 0xA3
// shows both events keep their own extended flag.
TEST(PressAndReleaseKey, HeldKeyBatches) {
    fakes::RecordingInjector injector;
    press_key(injector, 0x41, 3);
    release_key(injector, 0x41, 3);
    release_key(injector, 0xA3, 8);
    const auto batches = injector.batches();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0], (Batch{down(0x11), down(0x10), down(0x41)}));
    EXPECT_EQ(batches[1], (Batch{up(0x41), up(0x10), up(0x11)}));
    EXPECT_EQ(batches[2], (Batch{up(0xA3, true), up(0x5B, true)}));
}

// 0xAD, 0xB0 and 0xB3 lie in the extended set checked above, so taps of these media keys carry the
// extended flag.
TEST(MediaKey, VirtualKeys) {
    using config::MediaKey;
    EXPECT_EQ(media_key_vk(MediaKey::VolumeUp), 0xAF);
    EXPECT_EQ(media_key_vk(MediaKey::VolumeDown), 0xAE);
    EXPECT_EQ(media_key_vk(MediaKey::VolumeMute), 0xAD);
    EXPECT_EQ(media_key_vk(MediaKey::PlayPause), 0xB3);
    EXPECT_EQ(media_key_vk(MediaKey::NextTrack), 0xB0);
    EXPECT_EQ(media_key_vk(MediaKey::PrevTrack), 0xB1);
}

TEST(HotkeyText, NamedKeys) {
    struct Case {
        std::uint16_t vk;
        const char* text;
    };
    const Case cases[] = {
        {8, "Backspace"}, {9, "Tab"},       {13, "Enter"},       {19, "Pause"},     {20, "CapsLock"},
        {27, "Esc"},      {32, "Space"},    {33, "PgUp"},        {34, "PgDn"},      {35, "End"},
        {36, "Home"},     {37, "Left"},     {38, "Up"},          {39, "Right"},     {40, "Down"},
        {44, "PrintScr"}, {45, "Insert"},   {46, "Delete"},      {106, "Num*"},     {107, "Num+"},
        {109, "Num-"},    {110, "Num."},    {111, "Num/"},       {144, "NumLock"},  {145, "ScrLock"},
        {173, "Vol Mute"}, {174, "Vol -"},  {175, "Vol +"},      {176, "Next"},     {177, "Prev"},
        {178, "Stop"},    {179, "Play/Pause"}, {186, ";"},       {187, "="},        {188, ","},
        {189, "-"},       {190, "."},       {191, "/"},          {192, "`"},        {219, "["},
        {220, "\\"},      {221, "]"},       {222, "'"},
    };
    for (const Case& c : cases) EXPECT_EQ(hotkey_text(c.vk, 0), c.text) << c.vk;
}

// Unnamed codes, including 0x5B, fall back to VK and uppercase hex of at least two digits, so
// 0x1234 keeps all four. Modifiers come first in the fixed order Ctrl, Shift, Alt, Win, and bits
// above 3 are ignored, so 0xF9 reads as bits 0 and 3.
TEST(HotkeyText, RangesAndFallback) {
    struct Case {
        std::uint16_t vk;
        std::uint8_t mods;
        const char* text;
    };
    const Case cases[] = {
        {48, 0, "0"},          {57, 0, "9"},           {65, 0, "A"},          {90, 0, "Z"},
        {96, 0, "Num0"},       {105, 0, "Num9"},       {112, 0, "F1"},        {135, 0, "F24"},
        {0x5B, 0, "VK 0x5B"},  {0, 0, "VK 0x00"},      {7, 0, "VK 0x07"},     {47, 0, "VK 0x2F"},
        {58, 0, "VK 0x3A"},    {64, 0, "VK 0x40"},     {91, 0, "VK 0x5B"},    {108, 0, "VK 0x6C"},
        {136, 0, "VK 0x88"},   {0xFF, 0, "VK 0xFF"},   {0x1234, 0, "VK 0x1234"},
        {0x60, 2, "Shift+Num0"}, {0x41, 15, "Ctrl+Shift+Alt+Win+A"}, {0x4D, 3, "Ctrl+Shift+M"},
        {0x79, 4, "Alt+F10"},  {0x41, 0xF0, "A"},      {0x41, 0xF9, "Ctrl+Win+A"}, {0x5B, 8, "Win+VK 0x5B"},
        {32, 5, "Ctrl+Alt+Space"},
    };
    for (const Case& c : cases) EXPECT_EQ(hotkey_text(c.vk, c.mods), c.text) << c.vk << " " << int(c.mods);
}

#ifdef _WIN32
// The records SendInput receives for Ctrl+Shift+A and for a media key, with the real scan codes.
TEST(TapKeyWin32, CtrlShiftARecords) {
    // Each recorded event becomes a keyboard record carrying its key's scan code. Releases carry
    // the key-up flag, and time and extra info are zero. The media key gets the extended flag both
    // down and up.
    fakes::RecordingInjector injector;
    tap_key(injector, 0x41, 3);
    tap_key(injector, media_key_vk(config::MediaKey::PlayPause), 0);
    const auto batches = injector.batches();
    ASSERT_EQ(batches.size(), 2u);

    const auto recs = platform::win32::to_input_records(batches[0]);
    struct Expected {
        WORD vk;
        WORD scan;
        DWORD flags;
    };
    const Expected expected[] = {{0x11, 0x1D, 0},
                                 {0x10, 0x2A, 0},
                                 {0x41, 0x1E, 0},
                                 {0x41, 0x1E, KEYEVENTF_KEYUP},
                                 {0x10, 0x2A, KEYEVENTF_KEYUP},
                                 {0x11, 0x1D, KEYEVENTF_KEYUP}};
    ASSERT_EQ(recs.size(), 6u);
    for (std::size_t i = 0; i < recs.size(); ++i) {
        EXPECT_EQ(recs[i].type, static_cast<DWORD>(INPUT_KEYBOARD)) << i;
        EXPECT_EQ(recs[i].ki.wVk, expected[i].vk) << i;
        EXPECT_EQ(recs[i].ki.wScan, expected[i].scan) << i;
        EXPECT_EQ(recs[i].ki.dwFlags, expected[i].flags) << i;
        EXPECT_EQ(recs[i].ki.time, 0u);
        EXPECT_EQ(recs[i].ki.dwExtraInfo, 0u);
    }

    const auto media = platform::win32::to_input_records(batches[1]);
    ASSERT_EQ(media.size(), 2u);
    EXPECT_EQ(media[0].ki.wVk, 0xB3);
    EXPECT_EQ(media[0].ki.dwFlags, static_cast<DWORD>(KEYEVENTF_EXTENDEDKEY));
    EXPECT_EQ(media[1].ki.dwFlags, static_cast<DWORD>(KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP));
}
#endif

}  // namespace
}  // namespace tindrale::engine::keyboard
