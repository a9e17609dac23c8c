#pragma once
// Byte layout of the CemuHook DSU messages, every field little-endian: the header that requests
// and answers share, the bodies of the requests, and the server's version, controller-information
// and pad-data messages. One named offset per field and one named constant per flag bit and code;
// the server reads and writes through these names, and so do its tests.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tindrale::engine::dsu {

inline constexpr std::uint16_t kProtocolVersion = 1001;
inline constexpr std::uint32_t kServerId = 0x4B565831;  // "KVX1" read as a big-endian number
inline constexpr std::array<std::uint8_t, 4> kClientMagic{'D', 'S', 'U', 'C'};
inline constexpr std::array<std::uint8_t, 4> kServerMagic{'D', 'S', 'U', 'S'};

// A request and its answer carry the same type.
inline constexpr std::uint32_t kTypeVersion = 0x100000;
inline constexpr std::uint32_t kTypeInfo = 0x100001;
inline constexpr std::uint32_t kTypePadData = 0x100002;

inline constexpr std::size_t kHeaderSize = 20;
inline constexpr std::size_t kVersionMessageSize = 22;
inline constexpr std::size_t kInfoMessageSize = 32;
inline constexpr std::size_t kPadDataMessageSize = 100;

// ---- Header (offsets from byte 0, both directions) ----

namespace header {
inline constexpr std::size_t kMagic = 0;
inline constexpr std::size_t kVersion = 4;   // unsigned 16-bit
inline constexpr std::size_t kLength = 6;    // unsigned 16-bit: the bytes after the first kLengthBase
inline constexpr std::size_t kCrc = 8;       // CRC-32 of the message taken with these four bytes as zero
inline constexpr std::size_t kCrcLen = 4;
inline constexpr std::size_t kSenderId = 12;  // unsigned 32-bit
inline constexpr std::size_t kType = 16;      // unsigned 32-bit
inline constexpr std::size_t kLengthBase = 16;
// A length field must at least cover the type.
inline constexpr std::size_t kMinLength = kHeaderSize - kLengthBase;

static_assert(kVersion == kMagic + kServerMagic.size() && kSenderId == kCrc + kCrcLen);
static_assert(kType + 4 == kHeaderSize);
}  // namespace header

// ---- Request bodies ----

namespace info_request {
inline constexpr std::size_t kCount = 20;     // unsigned 32-bit: how many slots are asked for
inline constexpr std::size_t kSlotList = 24;  // one byte per slot, as far as the length covers
inline constexpr std::size_t kMinLength = kSlotList - header::kLengthBase;
static_assert(kCount == kHeaderSize && kSlotList == kCount + 4);
}  // namespace info_request

namespace subscribe_request {
inline constexpr std::size_t kKind = 20;
inline constexpr std::size_t kSlot = 21;
inline constexpr std::size_t kMac = 22;
inline constexpr std::size_t kMacLen = 6;
inline constexpr std::size_t kMinLength = kMac + kMacLen - header::kLengthBase;
static_assert(kKind == kHeaderSize);

inline constexpr std::uint8_t kKindBySlot = 1;
inline constexpr std::uint8_t kKindByMac = 2;
// Any other kind subscribes to every slot.
}  // namespace subscribe_request

// ---- Version message ----

namespace version_reply {
inline constexpr std::size_t kVersion = 20;  // unsigned 16-bit
static_assert(kVersion == kHeaderSize && kVersion + 2 == kVersionMessageSize);
}  // namespace version_reply

// ---- Slot description: the information message, and the start of the pad-data message ----

namespace slot_info {
inline constexpr std::size_t kSlot = 20;
inline constexpr std::size_t kState = 21;
inline constexpr std::size_t kModel = 22;
inline constexpr std::size_t kConnection = 23;
inline constexpr std::size_t kMac = 24;
inline constexpr std::size_t kMacLen = 6;
inline constexpr std::size_t kBattery = 30;
inline constexpr std::size_t kActive = 31;  // 0 in the information message

static_assert(kSlot == kHeaderSize && kBattery == kMac + kMacLen);
static_assert(kActive + 1 == kInfoMessageSize);

inline constexpr std::uint8_t kStateConnected = 2;
inline constexpr std::uint8_t kModelFullMotion = 2;
inline constexpr std::uint8_t kConnectionUsb = 1;
inline constexpr std::uint8_t kConnectionBluetooth = 2;
inline constexpr std::uint8_t kActiveStreaming = 1;

// Battery codes; a discharging battery counts from 1 (below 15 %) to 5 (90 % and more).
inline constexpr std::uint8_t kBatteryNone = 0;
inline constexpr std::uint8_t kBatteryCharging = 0xEE;
inline constexpr std::uint8_t kBatteryFull = 0xEF;
}  // namespace slot_info

// ---- Pad-data message, after the slot description ----

namespace pad_data {
inline constexpr std::size_t kPacketCounter = 32;  // unsigned 32-bit
inline constexpr std::size_t kButtons1 = 36;
inline constexpr std::size_t kButtons2 = 37;
inline constexpr std::size_t kPs = 38;          // 1 or 0
inline constexpr std::size_t kTouchClick = 39;  // 1 or 0
// Sticks; Y grows downwards here, so it is sent as 255 minus the controller's value.
inline constexpr std::size_t kLeftStickX = 40;
inline constexpr std::size_t kLeftStickY = 41;
inline constexpr std::size_t kRightStickX = 42;
inline constexpr std::size_t kRightStickY = 43;
// Analog buttons: kPressed or 0; the two triggers carry their values.
inline constexpr std::size_t kDpadLeft = 44;
inline constexpr std::size_t kDpadDown = 45;
inline constexpr std::size_t kDpadRight = 46;
inline constexpr std::size_t kDpadUp = 47;
inline constexpr std::size_t kSquare = 48;
inline constexpr std::size_t kCross = 49;
inline constexpr std::size_t kCircle = 50;
inline constexpr std::size_t kTriangle = 51;
inline constexpr std::size_t kR1 = 52;
inline constexpr std::size_t kL1 = 53;
inline constexpr std::size_t kR2 = 54;
inline constexpr std::size_t kL2 = 55;
inline constexpr std::size_t kTouch1 = 56;
inline constexpr std::size_t kTouch2 = 62;
inline constexpr std::size_t kTouchLen = 6;
inline constexpr std::size_t kTimestamp = 68;  // unsigned 64-bit: microseconds since 1970
// 32-bit floats: acceleration in g with its sign turned, rotation in degrees per second.
inline constexpr std::size_t kAccelX = 76;
inline constexpr std::size_t kAccelY = 80;
inline constexpr std::size_t kAccelZ = 84;
inline constexpr std::size_t kGyroPitch = 88;
inline constexpr std::size_t kGyroYaw = 92;
inline constexpr std::size_t kGyroRoll = 96;

static_assert(kPacketCounter == slot_info::kActive + 1 && kButtons1 == kPacketCounter + 4);
static_assert(kTouch1 == kL2 + 1 && kTouch2 == kTouch1 + kTouchLen && kTimestamp == kTouch2 + kTouchLen);
static_assert(kAccelX == kTimestamp + 8 && kGyroPitch == kAccelZ + 4);
static_assert(kGyroRoll + 4 == kPadDataMessageSize);

// One touch point, from its start.
namespace touch {
inline constexpr std::size_t kActive = 0;  // 1 or 0
inline constexpr std::size_t kId = 1;
inline constexpr std::size_t kX = 2;  // unsigned 16-bit
inline constexpr std::size_t kY = 4;  // unsigned 16-bit
static_assert(kY + 2 == kTouchLen);
}  // namespace touch

inline constexpr std::uint8_t kPressed = 255;

namespace buttons1_bits {
inline constexpr std::uint8_t kCreate = 0x01;
inline constexpr std::uint8_t kL3 = 0x02;
inline constexpr std::uint8_t kR3 = 0x04;
inline constexpr std::uint8_t kOptions = 0x08;
inline constexpr std::uint8_t kDpadUp = 0x10;
inline constexpr std::uint8_t kDpadRight = 0x20;
inline constexpr std::uint8_t kDpadDown = 0x40;
inline constexpr std::uint8_t kDpadLeft = 0x80;
}  // namespace buttons1_bits

namespace buttons2_bits {
inline constexpr std::uint8_t kL2 = 0x01;
inline constexpr std::uint8_t kR2 = 0x02;
inline constexpr std::uint8_t kL1 = 0x04;
inline constexpr std::uint8_t kR1 = 0x08;
inline constexpr std::uint8_t kTriangle = 0x10;
inline constexpr std::uint8_t kCircle = 0x20;
inline constexpr std::uint8_t kCross = 0x40;
inline constexpr std::uint8_t kSquare = 0x80;
}  // namespace buttons2_bits
}  // namespace pad_data

}  // namespace tindrale::engine::dsu
