// Arbitrary datagrams as DSX mod instructions: read whole, then folded into an override record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/bridges/dsx_udp.h"

using namespace tindrale::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto packet = dsx_udp::read_datagram(bytes);
    if (!packet) {
        (void)dsx_udp::to_string(packet.error());
        return 0;
    }
    // An accepted datagram is JSON text up to its trailing NULs: no NUL inside, no byte-order mark.
    const std::string_view text = bytes.substr(0, bytes.find_last_not_of('\0') + 1);
    if (text.find('\0') != std::string_view::npos || text.starts_with("\xEF\xBB\xBF")) std::abort();
    DsxOverride record;
    const bool changed = dsx_udp::apply_instructions(record, *packet);
    if (!changed && !(record == DsxOverride{})) std::abort();
    if (record.player_leds > 0x1F) std::abort();
    if (record.mute_led > 2 && record.mute_led != kMuteUnset) std::abort();
    for (const auto& instruction : packet->instructions)
        for (std::size_t i = 0; i <= instruction.parameters.size(); ++i)
            (void)dsx_udp::param_to_u8(instruction.parameters, i);
    return 0;
}
