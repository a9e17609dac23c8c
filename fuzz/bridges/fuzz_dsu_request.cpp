// Arbitrary datagrams as DSU client requests.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

#include "engine/bridges/dsu.h"

using namespace tindrale::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto request = dsu::parse_request(std::span(data, size));
    if (!request) return 0;
    // Accepted requests always carry a full header and a covered length within the datagram.
    if (size < dsu::kHeaderSize) std::abort();
    if (const auto* info = std::get_if<dsu::InfoRequest>(&*request); info && info->slots.size() > dsu::kSlots)
        std::abort();
    dsu::DsuSnapshot slots;
    slots[0] = ControllerSnapshot{};
    if (const auto* subscribe = std::get_if<dsu::SubscribeRequest>(&*request)) {
        if (dsu::subscription_mask(*subscribe, slots) > 0x0F) std::abort();
    }
    return 0;
}
