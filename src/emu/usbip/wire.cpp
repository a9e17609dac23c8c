/*
 * Encodes and decodes the USB/IP messages declared in the header: operation headers, bus ids,
 * device and interface records, URB submit and unlink headers, iso descriptors and the two reply
 * forms. parse_urb takes a request apart in the same order as the URB loop. It reads the header,
 * checks the limits before any body length is trusted, then takes the OUT data and the
 * descriptors. Every multi-byte field goes through the big-endian load and append helpers.
 */
#include "emu/usbip/wire.h"

#include <algorithm>

#include "common/utf.h"

namespace tindrale::emu::usbip {

OpCommon parse_op_common(std::span<const std::uint8_t, kOpCommonLen> bytes) {
    return {load_be16(bytes, 0), load_be16(bytes, 2), load_be32(bytes, 4)};
}

void append_op_common(std::vector<std::uint8_t>& out, const OpCommon& op) {
    append_be16(out, op.version);
    append_be16(out, op.code);
    append_be32(out, op.status);
}

std::string parse_bus_id(std::span<const std::uint8_t, kBusIdLen> bytes) {
    // Without a NUL, find returns the end and all 32 bytes are taken.
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()),
                               static_cast<std::size_t>(end - bytes.begin()));
    // The round trip through UTF-16 is what replaces invalid sequences.
    return common::utf16_to_utf8(common::utf8_to_utf16(raw));
}

namespace {

// Keeps at most field - 1 bytes, so at least one NUL always ends the field. For example, a
// 300-byte path in the 256-byte field keeps 255 bytes plus 1 zero, and a 7-byte bus id in the
// 32-byte field gets 25 zeros.
void append_padded_text(std::vector<std::uint8_t>& out, std::string_view text, std::size_t field) {
    const std::size_t n = std::min(text.size(), field - 1);
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    out.insert(out.end(), field - n, 0);
}

}  // namespace

// Field widths 256 + 32 + 3*4 + 3*2 + 6 make exactly the 312 bytes of kDeviceRecordLen, so the
// order and sizes here must not change.
void append_device_record(std::vector<std::uint8_t>& out, const DeviceRecord& record) {
    append_padded_text(out, record.path, 256);
    append_padded_text(out, record.bus_id, kBusIdLen);
    append_be32(out, record.busnum);
    append_be32(out, record.devnum);
    append_be32(out, record.speed);
    append_be16(out, record.vendor);
    append_be16(out, record.product);
    append_be16(out, record.bcd_device);
    out.insert(out.end(), {record.device_class, record.device_subclass, record.device_protocol,
                           record.configuration_value, record.num_configurations, record.num_interfaces});
}

void append_interface_record(std::vector<std::uint8_t>& out, const InterfaceRecord& record) {
    // The 3 bytes plus the padding byte make kInterfaceRecordLen, 4.
    out.insert(out.end(), record.begin(), record.end());
    out.push_back(0);
}

UrbHeader parse_urb_header(std::span<const std::uint8_t, kUrbHeaderLen> bytes) {
    UrbHeader h;
    h.command = load_be32(bytes, 0);
    h.seqnum = load_be32(bytes, 4);
    h.devid = load_be32(bytes, 8);
    h.direction = load_be32(bytes, 12);
    h.ep = load_be32(bytes, 16);
    h.transfer_flags = load_be32(bytes, 20);
    h.transfer_buffer_length = load_be32(bytes, 24);
    // start_frame and number_of_packets are read as signed, so a negative count stays negative and
    // packet_count treats it as 0.
    h.start_frame = static_cast<std::int32_t>(load_be32(bytes, 28));
    h.number_of_packets = static_cast<std::int32_t>(load_be32(bytes, 32));
    h.interval = load_be32(bytes, 36);
    // Bytes 40 to 47 of the 48-byte header are the setup packet.
    std::copy_n(bytes.begin() + 40, 8, h.setup.begin());
    return h;
}

// Works from the header alone, so an oversized request is refused before its body is read. OUT
// data counts only for direction OUT, and a negative packet count passes here.
SubmitLimit check_submit_limits(const UrbHeader& header) {
    if (header.out_data_length() > kMaxOutData) return SubmitLimit::OutDataTooLong;
    if (header.number_of_packets > kMaxIsoPackets) return SubmitLimit::TooManyPackets;
    return SubmitLimit::Within;
}

void parse_iso_packets(std::span<const std::uint8_t> bytes, std::vector<IsoPacket>& out) {
    out.clear();
    // A tail shorter than 16 bytes is ignored; 40 bytes, for example, give 2 packets.
    for (std::size_t at = 0; at + kIsoDescriptorLen <= bytes.size(); at += kIsoDescriptorLen)
        out.push_back({load_be32(bytes, at), load_be32(bytes, at + 4), load_be32(bytes, at + 8),
                       static_cast<std::int32_t>(load_be32(bytes, at + 12))});
}

std::vector<std::uint8_t> ret_submit(std::uint32_t seqnum, std::int32_t status, std::uint32_t actual_length,
                                     std::span<const std::uint8_t> data, std::uint32_t start_frame,
                                     std::span<const IsoPacket> packets) {
    std::vector<std::uint8_t> out;
    out.reserve(kUrbHeaderLen + data.size() + packets.size() * kIsoDescriptorLen);
    append_be32(out, kRetSubmit);
    append_be32(out, seqnum);
    append_be32(out, 0);  // devid
    append_be32(out, 0);  // direction
    append_be32(out, 0);  // ep
    append_be32(out, static_cast<std::uint32_t>(status));
    append_be32(out, actual_length);
    // Ten 32-bit words plus the 8 zero setup bytes make the 48-byte header before the data.
    append_be32(out, packets.empty() ? 0 : start_frame);
    append_be32(out, static_cast<std::uint32_t>(packets.size()));
    append_be32(out, 0);  // error_count
    out.insert(out.end(), 8, 0);
    out.insert(out.end(), data.begin(), data.end());
    for (const IsoPacket& p : packets) {
        append_be32(out, p.offset);
        append_be32(out, p.length);
        append_be32(out, p.actual_length);
        append_be32(out, static_cast<std::uint32_t>(p.status));
    }
    return out;
}

std::vector<std::uint8_t> ret_unlink(std::uint32_t seqnum, std::int32_t status) {
    std::vector<std::uint8_t> out;
    out.reserve(kUrbHeaderLen);
    append_be32(out, kRetUnlink);
    append_be32(out, seqnum);
    // Laid out as command, seqnum, 12 zero bytes for devid/direction/ep, status, then 24 zeros: 4
    // + 4 + 12 + 4 + 24 = 48 bytes.
    out.insert(out.end(), 12, 0);
    append_be32(out, static_cast<std::uint32_t>(status));
    out.insert(out.end(), 24, 0);
    return out;
}

std::string UrbParseError::to_string() const {
    switch (kind) {
        case Kind::Truncated: return "USB/IP request truncated";
        case Kind::UnknownCommand: return "unexpected USB/IP URB command";
        case Kind::OutDataTooLong: return "rejecting oversized USB/IP OUT transfer";
        case Kind::TooManyPackets: return "rejecting oversized USB/IP ISO packet count";
    }
    // Reached only for a kind outside the four enumerators.
    return "USB/IP request not understood";
}

Result<ParsedUrb, UrbParseError> parse_urb(std::span<const std::uint8_t> bytes) {
    using Kind = UrbParseError::Kind;
    if (bytes.size() < kUrbHeaderLen) return err(UrbParseError{Kind::Truncated});
    ParsedUrb urb;
    urb.header = parse_urb_header(bytes.first<kUrbHeaderLen>());
    urb.size = kUrbHeaderLen;
    // An unlink is the header alone; no limits or body apply to it.
    if (urb.header.command == kCmdUnlink) return urb;
    if (urb.header.command != kCmdSubmit) return err(UrbParseError{Kind::UnknownCommand});
    switch (check_submit_limits(urb.header)) {
        case SubmitLimit::OutDataTooLong: return err(UrbParseError{Kind::OutDataTooLong});
        case SubmitLimit::TooManyPackets: return err(UrbParseError{Kind::TooManyPackets});
        case SubmitLimit::Within: break;
    }
    // The limits already passed, so out_len + iso_len is at most 65536 + 128*16 and cannot
    // overflow.
    const std::size_t out_len = urb.header.out_data_length();
    const std::size_t iso_len = std::size_t{urb.header.packet_count()} * kIsoDescriptorLen;
    // The subtraction cannot underflow because the size was checked to be at least 48. An OUT
    // submit of 100 bytes with 2 packets needs 48 + 100 + 32 = 180 bytes, so an input of 179 bytes
    // is Truncated.
    if (bytes.size() - urb.size < out_len + iso_len) return err(UrbParseError{Kind::Truncated});
    urb.out_data = bytes.subspan(urb.size, out_len);
    urb.size += out_len;
    parse_iso_packets(bytes.subspan(urb.size, iso_len), urb.packets);
    // Bytes past the request are left alone; size tells the caller how many bytes were consumed.
    urb.size += iso_len;
    return urb;
}

}  // namespace tindrale::emu::usbip
