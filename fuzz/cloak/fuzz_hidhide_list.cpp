// Arbitrary bytes as HidHide's answer to a list request: read as a list, written back unchanged,
// and merged by the cloak, which must keep every entry it did not add and add its own once.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cloak/cloak.h"

using namespace tindrale;

namespace {

// Answers control codes from the fuzz input. A list read returns the input bytes, and the bytes
// written as the blacklist are kept in written for the checks.
class ListDevice final : public platform::ControlDevice {
public:
    explicit ListDevice(std::vector<std::uint8_t> reply) : reply_(std::move(reply)) {}
    std::vector<std::uint8_t> written;

    // Set-list codes succeed, and only a blacklist write is copied. Get or set active reports
    // out.size(). Any other code with an empty buffer fails with code 122 and the reply's full
    // size, so the caller can size a buffer. Otherwise it copies as much of the reply as fits.
    platform::ControlReply control(std::uint32_t code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override {
        if (code == cloak::kIoctlSetBlacklist || code == cloak::kIoctlSetWhitelist) {
            if (code == cloak::kIoctlSetBlacklist) written.assign(in.begin(), in.end());
            return {true, 0, 0};
        }
        if (code == cloak::kIoctlGetActive || code == cloak::kIoctlSetActive) return {true, 0, out.size()};
        if (out.empty()) return {false, 122, reply_.size()};
        const std::size_t n = std::min(out.size(), reply_.size());
        std::memcpy(out.data(), reply_.data(), n);
        return {true, 0, n};
    }
    // Always fails, so nothing in this run can use an overlapped channel.
    Result<std::unique_ptr<platform::OverlappedChannel>, std::uint32_t> open_channel() override { return err(std::uint32_t{1}); }
    void cancel_all() override {}

private:
    std::vector<std::uint8_t> reply_;
};

// Every open hands out the same ListDevice, so whatever apply writes lands in device->written.
class Access final : public platform::DeviceAccess {
public:
    explicit Access(std::shared_ptr<ListDevice> device) : device_(std::move(device)) {}
    Result<std::optional<std::string>, std::uint32_t> first_interface_path(const platform::InterfaceClassId&) override {
        return std::optional<std::string>{};
    }
    Result<std::shared_ptr<platform::ControlDevice>, std::uint32_t> open(std::string_view, bool) override {
        return std::shared_ptr<platform::ControlDevice>(device_);
    }
    bool exists(std::string_view) override { return true; }
    Result<std::string, platform::OsError> dos_device_name(char) override { return std::string(R"(\Device\HarddiskVolume1)"); }

private:
    std::shared_ptr<ListDevice> device_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The whole input is the list reply.
    auto device = std::make_shared<ListDevice>(std::vector<std::uint8_t>(data, data + size));
    // Reading must succeed for any bytes, and every entry it returns must be non-empty.
    auto list = cloak::get_list(*device, cloak::kIoctlGetBlacklist);
    if (!list) std::abort();
    for (const std::string& entry : *list) {
        if (entry.empty()) std::abort();
    }
    // Round trip: encode the list to bytes, view them as 16-bit units and decode; the result must
    // equal the list read.
    const std::vector<std::uint8_t> encoded = cloak::encode_multi_string(*list);
    std::vector<std::uint16_t> units(encoded.size() / 2);
    std::memcpy(units.data(), encoded.data(), encoded.size());
    if (cloak::decode_multi_string(units) != *list) std::abort();

    Access access(device);
    cloak::CloakSystem system;
    system.devices = &access;
    system.exe_path = [] { return cloak::ExePath{R"(C:\x.exe)", true}; };
    system.is_virtual = [](std::string_view) { return false; };
    const std::string pad = "HID\\VID_054C&PID_0CE6\\FUZZ";
    {
        cloak::CloakState state(system);
        if (!cloak::apply(state, true, {pad})) std::abort();
        // The captured blacklist bytes, viewed as 16-bit units and decoded into the merged list.
        std::vector<std::uint16_t> written(device->written.size() / 2);
        std::memcpy(written.data(), device->written.data(), written.size() * 2);
        const auto merged = cloak::decode_multi_string(written);
        // Every entry read is kept, in order, and the pad appears unless one already matched it.
        std::size_t at = 0;
        for (const std::string& entry : merged) {
            if (at < list->size() && entry == (*list)[at]) ++at;
        }
        if (at != list->size()) std::abort();
        if (!cloak::contains_ignore_case(merged, pad)) std::abort();
        // At most one entry, the pad, is added.
        if (merged.size() > list->size() + 1) std::abort();
    }
    return 0;
}
