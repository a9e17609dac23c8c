#pragma once
// The USB/IP wire format (protocol 1.1.1): operation messages, URB headers, iso packet
// descriptors. Every multi-byte field is big-endian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_order.h"
#include "common/result.h"

namespace tindrale::emu::usbip {

inline constexpr std::uint16_t kVersion = 0x0111;
inline constexpr std::uint16_t kOpReqDevlist = 0x8005;
inline constexpr std::uint16_t kOpRepDevlist = 0x0005;
inline constexpr std::uint16_t kOpReqImport = 0x8003;
inline constexpr std::uint16_t kOpRepImport = 0x0003;
inline constexpr std::uint32_t kOpStatusOk = 0;
// An import of a bus id that is not exported, or of a slot another client holds.
inline constexpr std::uint32_t kOpStatusFailed = 1;

inline constexpr std::size_t kOpCommonLen = 8;
inline constexpr std::size_t kBusIdLen = 32;
inline constexpr std::size_t kDeviceRecordLen = 312;
inline constexpr std::size_t kInterfaceRecordLen = 4;
inline constexpr std::size_t kUrbHeaderLen = 48;
inline constexpr std::size_t kIsoDescriptorLen = 16;
inline constexpr std::size_t kImportReplyLen = kOpCommonLen + kDeviceRecordLen;

inline constexpr std::uint32_t kCmdSubmit = 1;
inline constexpr std::uint32_t kCmdUnlink = 2;
inline constexpr std::uint32_t kRetSubmit = 3;
inline constexpr std::uint32_t kRetUnlink = 4;

inline constexpr std::uint32_t kDirOut = 0;
inline constexpr std::uint32_t kDirIn = 1;

inline constexpr std::int32_t kStatusStall = -32;        // EPIPE
inline constexpr std::int32_t kStatusUnlinked = -104;    // ECONNRESET

// The most a request may carry; anything larger ends the connection unread.
inline constexpr std::uint32_t kMaxOutData = 65536;
inline constexpr std::int32_t kMaxIsoPackets = 128;

inline constexpr std::uint32_t kSpeedFull = 2;

// Every multi-byte field is big-endian.
using common::append_be16;
using common::append_be32;
using common::load_be16;
using common::load_be32;

struct OpCommon {
    std::uint16_t version = kVersion;
    std::uint16_t code = 0;
    std::uint32_t status = 0;
};

OpCommon parse_op_common(std::span<const std::uint8_t, kOpCommonLen> bytes);
void append_op_common(std::vector<std::uint8_t>& out, const OpCommon& op);

// The bus id of an import request: the bytes before the first NUL (all 32 without one), as
// UTF-8 with invalid sequences replaced.
std::string parse_bus_id(std::span<const std::uint8_t, kBusIdLen> bytes);

// The identity fields of a usbip_usb_device record.
struct DeviceRecord {
    std::string path;
    std::string bus_id;
    std::uint32_t busnum = 1;
    std::uint32_t devnum = 1;
    std::uint32_t speed = kSpeedFull;
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::uint16_t bcd_device = 0x0100;
    std::uint8_t device_class = 0;
    std::uint8_t device_subclass = 0;
    std::uint8_t device_protocol = 0;
    std::uint8_t configuration_value = 1;
    std::uint8_t num_configurations = 1;
    std::uint8_t num_interfaces = 0;
};

// Appends the 312-byte record; the texts are cut to 255 and 31 bytes and NUL-padded.
void append_device_record(std::vector<std::uint8_t>& out, const DeviceRecord& record);

// Class, subclass, protocol of one interface; its record carries a padding byte after them.
using InterfaceRecord = std::array<std::uint8_t, 3>;
void append_interface_record(std::vector<std::uint8_t>& out, const InterfaceRecord& record);

// A USBIP_CMD_SUBMIT or USBIP_CMD_UNLINK header as read.
struct UrbHeader {
    std::uint32_t command = 0;
    std::uint32_t seqnum = 0;
    std::uint32_t devid = 0;
    std::uint32_t direction = 0;
    std::uint32_t ep = 0;
    // Submit: transfer_flags, transfer_buffer_length, start_frame, number_of_packets, interval.
    // Unlink: unlink_seqnum in transfer_flags' place.
    std::uint32_t transfer_flags = 0;
    std::uint32_t transfer_buffer_length = 0;
    std::int32_t start_frame = 0;
    std::int32_t number_of_packets = 0;
    std::uint32_t interval = 0;
    std::array<std::uint8_t, 8> setup{};

    std::uint32_t unlink_seqnum() const { return transfer_flags; }
    // The iso descriptors that follow: 0 for 0 or a negative count.
    std::uint32_t packet_count() const { return number_of_packets > 0 ? static_cast<std::uint32_t>(number_of_packets) : 0; }
    // The OUT data bytes that follow the header.
    std::uint32_t out_data_length() const { return direction == kDirOut ? transfer_buffer_length : 0; }
    // The whole request as received: header, OUT data and descriptors.
    std::size_t wire_size() const {
        return kUrbHeaderLen + std::size_t{out_data_length()} + std::size_t{packet_count()} * kIsoDescriptorLen;
    }
};

UrbHeader parse_urb_header(std::span<const std::uint8_t, kUrbHeaderLen> bytes);

// Why a submit request is refused before its body is read.
enum class SubmitLimit : std::uint8_t { Within, OutDataTooLong, TooManyPackets };
SubmitLimit check_submit_limits(const UrbHeader& header);

struct IsoPacket {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t actual_length = 0;
    std::int32_t status = 0;
    bool operator==(const IsoPacket&) const = default;
};

// Replaces `out` with the descriptors in `bytes` (a whole number of 16-byte records).
void parse_iso_packets(std::span<const std::uint8_t> bytes, std::vector<IsoPacket>& out);

// One USBIP_RET_SUBMIT: header, data, then the iso descriptors (start_frame and
// number_of_packets are 0 without descriptors).
std::vector<std::uint8_t> ret_submit(std::uint32_t seqnum, std::int32_t status, std::uint32_t actual_length,
                                     std::span<const std::uint8_t> data, std::uint32_t start_frame = 0,
                                     std::span<const IsoPacket> packets = {});

// One 48-byte USBIP_RET_UNLINK.
std::vector<std::uint8_t> ret_unlink(std::uint32_t seqnum, std::int32_t status);

// One client request read whole from a byte string, as the URB loop would take it apart; used to
// run the parser over arbitrary input.
struct ParsedUrb {
    UrbHeader header;
    std::span<const std::uint8_t> out_data;
    std::vector<IsoPacket> packets;
    std::size_t size = 0;  // bytes the request occupies
};

struct UrbParseError {
    enum class Kind : std::uint8_t { Truncated, UnknownCommand, OutDataTooLong, TooManyPackets };
    Kind kind = Kind::Truncated;
    std::string to_string() const;
    bool operator==(const UrbParseError&) const = default;
};

Result<ParsedUrb, UrbParseError> parse_urb(std::span<const std::uint8_t> bytes);

}  // namespace tindrale::emu::usbip
