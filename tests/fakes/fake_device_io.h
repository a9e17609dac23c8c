#pragma once
// Stand-ins for outside drivers' control devices: a scriptable ViGEmBus bus, a HidHide device
// keeping its lists in memory, and the device access that finds and opens them.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/byte_order.h"
#include "common/utf.h"
#include "platform/device_io.h"

namespace tindrale::fakes {

class FakeDeviceAccess final : public platform::DeviceAccess {
public:
    std::optional<std::string> interface_path;  // what the interface lookup finds
    std::optional<std::uint32_t> list_error;     // the device list cannot be made
    std::map<std::string, std::shared_ptr<platform::ControlDevice>> devices;
    std::map<char, std::string> dos_devices;
    int opens = 0;
    std::vector<bool> opened_overlapped;

    Result<std::optional<std::string>, std::uint32_t> first_interface_path(const platform::InterfaceClassId&) override {
        if (list_error) return err(*list_error);
        return interface_path;
    }
    Result<std::shared_ptr<platform::ControlDevice>, std::uint32_t> open(std::string_view path, bool overlapped) override {
        ++opens;
        opened_overlapped.push_back(overlapped);
        const auto it = devices.find(std::string(path));
        if (it == devices.end()) return err(std::uint32_t{2});  // file not found
        return it->second;
    }
    bool exists(std::string_view path) override { return devices.count(std::string(path)) != 0; }
    Result<std::string, platform::OsError> dos_device_name(char drive) override {
        const auto it = dos_devices.find(drive);
        if (it == dos_devices.end()) return err(platform::OsError{"QueryDosDeviceW", 2});
        return it->second;
    }
};

// A ViGEmBus bus: records every request, refuses plug-ins of taken serials, and holds each
// notification request pending until the test answers it or the request's stop event is signalled.
class FakeVigemBus final : public platform::ControlDevice, public std::enable_shared_from_this<FakeVigemBus> {
public:
    struct Request {
        std::uint32_t code = 0;
        std::vector<std::uint8_t> bytes;
    };

    // Scripting, set before use; the ones a test changes while a target from before still runs
    // are atomic.
    bool reject_version = false;
    std::atomic<bool> version_unanswered{false};  // the version check never completes (its limit runs out)
    std::atomic<std::uint32_t> channel_error{0};  // event creation fails with this number (0: it works)
    std::set<std::uint32_t> taken;               // serials whose plug-in is refused
    std::atomic<bool> refuse_all_plugins{false};
    bool fail_notifications = false;             // notification requests fail at once
    std::optional<platform::OverlappedFailure> submit_failure;  // how report submits fail

    // Requests of these codes never complete; their waits end only at their limit.
    void hang(std::set<std::uint32_t> codes) {
        std::lock_guard lock(mutex_);
        hang_codes_ = std::move(codes);
    }
    // The codes of the requests that hung, in order.
    std::vector<std::uint32_t> hung() const {
        std::lock_guard lock(mutex_);
        return hung_;
    }

    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // "plug N" / "unplug N" in the order the bus saw them.
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    int cancel_all_calls() const {
        std::lock_guard lock(mutex_);
        return cancel_all_calls_;
    }
    std::set<std::uint32_t> plugged() const {
        std::lock_guard lock(mutex_);
        return plugged_;
    }
    // Queues the host's answer (bytes 8 onwards of the notification record) for a serial.
    void answer(std::uint32_t serial, std::vector<std::uint8_t> tail) {
        std::lock_guard lock(mutex_);
        answers_[serial].push_back(std::move(tail));
        changed_.notify_all();
    }
    // Waits until `count` notification requests of the serial have reached the bus.
    void wait_for_requests(std::uint32_t serial, int count) const {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return notification_requests_.count(serial) && notification_requests_.at(serial) >= count; });
    }
    int notification_requests(std::uint32_t serial) const {
        std::lock_guard lock(mutex_);
        return notification_requests_.count(serial) ? notification_requests_.at(serial) : 0;
    }

    platform::ControlReply control(std::uint32_t, std::span<const std::uint8_t>, std::span<std::uint8_t>) override {
        return {false, 1, 0};  // the bus is opened for overlapped I/O only
    }
    Result<std::unique_ptr<platform::OverlappedChannel>, std::uint32_t> open_channel() override {
        if (const std::uint32_t code = channel_error.load()) return err(code);
        return std::unique_ptr<platform::OverlappedChannel>(std::make_unique<Channel>(shared_from_this()));
    }
    void cancel_all() override {
        std::lock_guard lock(mutex_);
        ++cancel_all_calls_;
    }

private:
    class Channel final : public platform::OverlappedChannel {
    public:
        explicit Channel(std::shared_ptr<FakeVigemBus> bus) : bus_(std::move(bus)) {}
        Result<void, platform::OverlappedFailure> send_within(std::uint32_t code, std::span<const std::uint8_t> in,
                                                              std::chrono::milliseconds limit) override {
            if (code == 0x002AA00C && bus_->version_unanswered) {
                return err(platform::OverlappedFailure{platform::OverlappedFailure::Stage::TimedOut, 258});
            }
            if (bus_->hangs(code)) {
                // Pending until the limit runs out, then cancelled, as a driver that never answers.
                bus_->hang_for(code, limit);
                return err(platform::OverlappedFailure{platform::OverlappedFailure::Stage::TimedOut, 258});
            }
            return bus_->send(code, in);
        }
        Result<void, platform::OverlappedFailure> exchange(std::uint32_t code, std::span<std::uint8_t> buffer,
                                                           const platform::StopEvent& stop) override {
            return bus_->exchange(code, buffer, stop);
        }

    private:
        std::shared_ptr<FakeVigemBus> bus_;
    };

    Result<void, platform::OverlappedFailure> send(std::uint32_t code, std::span<const std::uint8_t> in) {
        std::lock_guard lock(mutex_);
        requests_.push_back({code, {in.begin(), in.end()}});
        const auto refused = err(platform::OverlappedFailure{platform::OverlappedFailure::Stage::Completion, 0x1F});
        switch (code) {
            case 0x002AA00C:
                if (reject_version) return refused;
                return {};
            case 0x002AA004: {
                const std::uint32_t serial = common::load_le32(in, 4);
                if (refuse_all_plugins || taken.count(serial) || plugged_.count(serial)) return refused;
                plugged_.insert(serial);
                events_.push_back("plug " + std::to_string(serial));
                return {};
            }
            case 0x002AA008: {
                const std::uint32_t serial = common::load_le32(in, 4);
                if (plugged_.erase(serial) == 0) return refused;
                events_.push_back("unplug " + std::to_string(serial));
                return {};
            }
            case 0x002AA808:
            case 0x002AA80C:
                if (submit_failure) return err(*submit_failure);
                return {};
            default:
                return {};
        }
    }

    bool hangs(std::uint32_t code) const {
        std::lock_guard lock(mutex_);
        return hang_codes_.count(code) != 0;
    }
    void hang_for(std::uint32_t code, std::chrono::milliseconds limit) {
        {
            std::lock_guard lock(mutex_);
            hung_.push_back(code);
        }
        std::this_thread::sleep_for(limit);
    }

    Result<void, platform::OverlappedFailure> exchange(std::uint32_t code, std::span<std::uint8_t> buffer,
                                                       const platform::StopEvent& stop) {
        std::unique_lock lock(mutex_);
        requests_.push_back({code, {buffer.begin(), buffer.end()}});
        if (fail_notifications) return err(platform::OverlappedFailure{platform::OverlappedFailure::Stage::Refused, 0x1F});
        const std::uint32_t serial = common::load_le32(buffer, 4);
        ++notification_requests_[serial];
        changed_.notify_all();
        auto& queue = answers_[serial];
        // The stop event is outside this lock; look at it between short waits.
        while (queue.empty()) {
            if (stop.is_signalled()) return err(platform::OverlappedFailure{platform::OverlappedFailure::Stage::Stopped, 1});
            changed_.wait_for(lock, std::chrono::milliseconds(1));
        }
        const std::vector<std::uint8_t> tail = std::move(queue.front());
        queue.pop_front();
        std::memcpy(buffer.data() + 8, tail.data(), std::min(tail.size(), buffer.size() - 8));
        return {};
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Request> requests_;
    std::vector<std::string> events_;
    std::set<std::uint32_t> plugged_;
    std::map<std::uint32_t, std::deque<std::vector<std::uint8_t>>> answers_;
    std::map<std::uint32_t, int> notification_requests_;
    std::set<std::uint32_t> hang_codes_;
    std::vector<std::uint32_t> hung_;
    int cancel_all_calls_ = 0;
};

// A HidHide control device holding its lists in memory, encoded as the driver would.
class FakeHidHide final : public platform::ControlDevice {
public:
    std::vector<std::string> whitelist;
    std::vector<std::string> blacklist;
    bool active = false;
    bool drop_final_zeros = false;                // lists are answered without their trailing zero units
    std::map<std::uint32_t, std::uint32_t> fail;  // code -> error number of every such request
    std::vector<std::uint32_t> calls;             // every request's code, in order
    std::vector<std::uint8_t> last_set_bytes;     // the input of the last list write

    platform::ControlReply control(std::uint32_t code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override {
        calls.push_back(code);
        if (const auto it = fail.find(code); it != fail.end()) return {false, it->second, 0};
        switch (code) {
            case 0x80016000: return answer(whitelist, out);
            case 0x80016008: return answer(blacklist, out);
            case 0x80016004: return store(whitelist, in);
            case 0x8001600C: return store(blacklist, in);
            case 0x80016010:
                if (out.size() != 1) return {false, 87, 0};
                out[0] = active ? 1 : 0;
                return {true, 0, 1};
            case 0x80016014:
                if (in.size() != 1) return {false, 87, 0};
                active = in[0] != 0;
                return {true, 0, 0};
            default: return {false, 1, 0};
        }
    }
    Result<std::unique_ptr<platform::OverlappedChannel>, std::uint32_t> open_channel() override { return err(std::uint32_t{1}); }
    void cancel_all() override {}

    int count(std::uint32_t code) const { return static_cast<int>(std::count(calls.begin(), calls.end(), code)); }

private:
    std::vector<std::uint8_t> encode(const std::vector<std::string>& list) const {
        std::vector<std::uint8_t> bytes;
        for (const std::string& e : list) {
            for (const char16_t u : common::utf8_to_utf16(e)) {
                bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
                bytes.push_back(static_cast<std::uint8_t>(u >> 8));
            }
            bytes.insert(bytes.end(), {0, 0});
        }
        bytes.insert(bytes.end(), {0, 0});
        if (drop_final_zeros) {
            while (bytes.size() >= 2 && bytes[bytes.size() - 1] == 0 && bytes[bytes.size() - 2] == 0) bytes.resize(bytes.size() - 2);
        }
        return bytes;
    }

    platform::ControlReply answer(const std::vector<std::string>& list, std::span<std::uint8_t> out) const {
        const std::vector<std::uint8_t> bytes = encode(list);
        if (out.empty()) return {false, 122, bytes.size()};  // the size query
        if (out.size() < bytes.size()) return {false, 234, 0};
        std::memcpy(out.data(), bytes.data(), bytes.size());
        return {true, 0, bytes.size()};
    }

    platform::ControlReply store(std::vector<std::string>& list, std::span<const std::uint8_t> in) {
        last_set_bytes.assign(in.begin(), in.end());
        if (in.size() % 2 != 0 || in.size() < 4) return {false, 87, 0};
        list.clear();
        std::u16string entry;
        for (std::size_t i = 0; i + 1 < in.size(); i += 2) {
            const char16_t u = static_cast<char16_t>(in[i] | (in[i + 1] << 8));
            if (u != 0) {
                entry.push_back(u);
            } else if (entry.empty()) {
                break;
            } else {
                list.push_back(common::utf16_to_utf8(entry));
                entry.clear();
            }
        }
        return {true, 0, 0};
    }
};

}  // namespace tindrale::fakes
