/*
 * Converts the default playback device's captured packets into the 48 kHz stereo loopback ring
 * that sound-derived haptics read from. open checks the mix format with read_mix_format and starts
 * the stream. drain moves each waiting packet through LoopbackConverter, which converts the
 * samples to float stereo and, at other rates, resamples with a position carried across packets,
 * then cuts the ring back. take_block later removes 512 frames at a time for the tick.
 */
#include "engine/bt_audio/bt_audio_loopback.h"

#include <cstring>

#include <fmt/format.h>

namespace tindrale::engine::bt_audio {

namespace {

// xxxxxxxx-0000-0010-8000-00AA00389B71: the sub-format of an extensible format, whose first part
// is the plain format tag.
constexpr std::uint16_t kSubFormatData2 = 0x0000;
constexpr std::uint16_t kSubFormatData3 = 0x0010;
constexpr std::array<std::uint8_t, 8> kSubFormatData4{0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::size_t kConversionFrames = 2048;

// Only the GUID's later parts are compared; data1 holds the plain format tag and is checked by the
// caller.
bool is_base_sub_format(const platform::FormatGuid& g) {
    return g.data2 == kSubFormatData2 && g.data3 == kSubFormatData3 && g.data4 == kSubFormatData4;
}

}  // namespace

std::string MixFormatError::to_string() const {
    switch (kind) {
        case Kind::Missing: return "GetMixFormat returned null";
        case Kind::Empty: return "Invalid WASAPI mix format (0 channels or rate)";
        case Kind::UnsupportedExtensible: return fmt::format("Unsupported WASAPI extensible format ({}-bit)", bits_per_sample);
        case Kind::UnsupportedTag: return fmt::format("Unsupported WASAPI format tag 0x{:04X} ({}-bit)", tag, bits_per_sample);
    }
    return {};
}

std::string LoopbackOpenError::to_string() const {
    return std::visit([](const auto& e) { return std::string(e.to_string()); }, cause_);
}

Result<MixFormat, MixFormatError> read_mix_format(const platform::WaveFormat* f) {
    using Kind = MixFormatError::Kind;
    if (f == nullptr) return err(MixFormatError{Kind::Missing});
    if (f->channels == 0 || f->samples_per_sec == 0) return err(MixFormatError{Kind::Empty});
    const MixFormat as_float{f->channels, f->samples_per_sec, SampleKind::Float32};
    const MixFormat as_int16{f->channels, f->samples_per_sec, SampleKind::Int16};
    if (f->tag == platform::wave_tag::kFloat && f->bits_per_sample == 32) return as_float;
    if (f->tag == platform::wave_tag::kPcm && f->bits_per_sample == 16) return as_int16;
    if (f->tag == platform::wave_tag::kExtensible) {
        // The extension must be large enough before sub_format is read. Any other extensible
        // format reports tag 0.
        if (f->extension_size >= platform::kExtensibleExtensionSize && is_base_sub_format(f->sub_format)) {
            if (f->sub_format.data1 == platform::wave_tag::kPcm && f->bits_per_sample == 16) return as_int16;
            if (f->sub_format.data1 == platform::wave_tag::kFloat && f->bits_per_sample == 32) return as_float;
        }
        return err(MixFormatError{Kind::UnsupportedExtensible, 0, f->bits_per_sample});
    }
    return err(MixFormatError{Kind::UnsupportedTag, f->tag, f->bits_per_sample});
}

// Pushes an empty span, so only the ring's limit and keep bounds take effect.
void cut_back(LoopbackRing& ring) { ring.push_bounded({}, kLoopbackRingLimit, kLoopbackRingKeep); }

void take_block(LoopbackRing& ring, Block& block) {
    // The size check and the pop happen under one lock hold, so the block is never partly filled.
    const bool taken = ring.with_lock([&](auto& locked) {
        if (locked.size() < block.size()) return false;
        locked.pop(block);
        return true;
    });
    if (!taken) block.fill(StereoFrame{});
}

LoopbackConverter::LoopbackConverter(MixFormat format) : format_(format) {
    converted_.reserve(kConversionFrames);
}

void LoopbackConverter::convert(const platform::CapturePacket& packet) {
    converted_.clear();
    // A silent packet still yields packet.frames default frames, which keeps time in step with the
    // device.
    if (packet.silent || packet.data.empty()) {
        converted_.resize(packet.frames);
        return;
    }
    const std::size_t bytes = format_.kind == SampleKind::Int16 ? 2 : 4;
    const std::size_t channels = format_.channels;
    // Bounds the reading by the bytes actually present, whatever the frame count claims.
    const std::size_t values = std::min<std::size_t>(static_cast<std::size_t>(packet.frames) * channels,
                                                     packet.data.size() / bytes);
    const auto sample = [&](std::size_t index) {
        const std::uint8_t* p = packet.data.data() + index * bytes;
        if (format_.kind == SampleKind::Int16) {
            std::int16_t v;
            // memcpy reads samples whatever the buffer's alignment.
            std::memcpy(&v, p, sizeof v);
            return static_cast<float>(v) / 32768.0f;
        }
        float v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    // A trailing partial frame is dropped, and channels past the second are skipped.
    for (std::size_t first = 0; first + channels <= values; first += channels) {
        const float left = sample(first);
        converted_.push_back({left, channels == 1 ? left : sample(first + 1)});
    }
}

void LoopbackConverter::add_packet(const platform::CapturePacket& packet, LoopbackRing& ring) {
    convert(packet);
    if (converted_.empty()) return;
    // At 48 kHz the frames go straight into the ring, and position_ is never used.
    if (format_.rate == kBlockRate) {
        ring.push(converted_);
        return;
    }
    // At 44.1 kHz, 441 frames give an end of 21,168,000; steps of 44100 give exactly 480 outputs
    // and leave position_ at 0.
    const std::uint64_t end = static_cast<std::uint64_t>(converted_.size()) * kBlockRate;
    while (position_ < end) {
        const std::size_t i = static_cast<std::size_t>(position_ / kBlockRate);
        // Each output interpolates between the previous input frame and the current one, taking
        // last_frame_ across the packet boundary.
        const StereoFrame prev = i == 0 ? last_frame_ : converted_[i - 1];
        const StereoFrame& cur = converted_[i];
        const auto frac = static_cast<float>(static_cast<double>(position_ % kBlockRate) / kBlockRate);
        const StereoFrame out{prev.left + (cur.left - prev.left) * frac, prev.right + (cur.right - prev.right) * frac};
        ring.push(std::span(&out, 1));
        position_ += format_.rate;
    }
    // The remainder carries into the next packet, so no fraction of a frame is lost.
    position_ -= end;
    last_frame_ = converted_.back();
}

Result<LoopbackCapture, LoopbackOpenError> LoopbackCapture::open(const LoopbackOpener& open_endpoint) {
    TINDRALE_TRY_ASSIGN(const auto endpoint, open_endpoint());
    TINDRALE_TRY_ASSIGN(const MixFormat format, read_mix_format(endpoint->mix_format()));
    TINDRALE_TRY_ASSIGN(auto stream, endpoint->start());
    return LoopbackCapture(std::move(stream), format);
}

Result<void, platform::LoopbackError> LoopbackCapture::drain(LoopbackRing& ring) {
    for (;;) {
        TINDRALE_TRY_ASSIGN(const auto size, stream_->next_packet_size());
        if (size == 0) break;
        TINDRALE_TRY_ASSIGN(const auto packet, stream_->get_packet());
        converter_.add_packet(packet, ring);
        // The packet is released only after add_packet has read its data. An error partway through
        // returns before the cut-back.
        stream_->release_packet(packet.frames);
    }
    cut_back(ring);
    return {};
}

}  // namespace tindrale::engine::bt_audio
