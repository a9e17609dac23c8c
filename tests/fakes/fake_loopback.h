#pragma once
// A scripted loopback capture: the endpoint reports a given mix format, and the started stream
// hands out queued packets (bytes in that format), then errors when told to.

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "platform/loopback_capture.h"

namespace tindrale::fakes {

struct FakeLoopbackPacket {
    std::vector<std::uint8_t> bytes;
    std::uint32_t frames = 0;
    bool silent = false;
};

struct FakeLoopbackScript {
    std::optional<platform::WaveFormat> format;  // none: the system gave no format
    std::optional<platform::LoopbackError> start_error;
    std::deque<FakeLoopbackPacket> packets;
    // Once the packets are used up: fail the next size query with this error.
    std::optional<platform::LoopbackError> error_when_empty;
    int opens = 0;
    int streams_alive = 0;
    std::vector<std::uint32_t> released;  // frame counts handed back
};

class FakeLoopbackStream final : public platform::LoopbackStream {
public:
    explicit FakeLoopbackStream(std::shared_ptr<FakeLoopbackScript> s) : s_(std::move(s)) { ++s_->streams_alive; }
    ~FakeLoopbackStream() override { --s_->streams_alive; }

    Result<std::uint32_t, platform::LoopbackError> next_packet_size() override {
        if (s_->packets.empty()) {
            if (s_->error_when_empty) return err(*s_->error_when_empty);
            return 0u;
        }
        return s_->packets.front().frames;
    }
    Result<platform::CapturePacket, platform::LoopbackError> get_packet() override {
        current_ = std::move(s_->packets.front());
        s_->packets.pop_front();
        return platform::CapturePacket{current_.bytes, current_.frames, current_.silent};
    }
    void release_packet(std::uint32_t frames) override { s_->released.push_back(frames); }

private:
    std::shared_ptr<FakeLoopbackScript> s_;
    FakeLoopbackPacket current_;
};

class FakeLoopbackEndpoint final : public platform::LoopbackEndpoint {
public:
    explicit FakeLoopbackEndpoint(std::shared_ptr<FakeLoopbackScript> s) : s_(std::move(s)) {}
    const platform::WaveFormat* mix_format() const override { return s_->format ? &*s_->format : nullptr; }
    Result<std::unique_ptr<platform::LoopbackStream>, platform::LoopbackError> start() override {
        if (s_->start_error) return err(*s_->start_error);
        return std::unique_ptr<platform::LoopbackStream>(std::make_unique<FakeLoopbackStream>(s_));
    }

private:
    std::shared_ptr<FakeLoopbackScript> s_;
};

inline Result<std::unique_ptr<platform::LoopbackEndpoint>, platform::LoopbackError> open_fake_loopback(
    const std::shared_ptr<FakeLoopbackScript>& s) {
    ++s->opens;
    return std::unique_ptr<platform::LoopbackEndpoint>(std::make_unique<FakeLoopbackEndpoint>(s));
}

// Packet bytes from samples in the machine's (little-endian) layout.
template <class T>
std::vector<std::uint8_t> sample_bytes(const std::vector<T>& samples) {
    std::vector<std::uint8_t> out(samples.size() * sizeof(T));
    std::memcpy(out.data(), samples.data(), out.size());
    return out;
}

}  // namespace tindrale::fakes
