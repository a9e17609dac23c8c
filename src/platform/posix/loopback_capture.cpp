// PulseAudio: a record stream on the monitor source of the default sink, in the sink's own sample
// format when it is 16-bit or float, otherwise as float. The stream's connection is private and
// driven from the capturing thread without waiting; opening waits at most kCallTimeout per step.

#include "platform/loopback_capture.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "platform/posix/pulse_connection.h"

namespace tindrale::platform {

namespace {

constexpr std::chrono::milliseconds kCallTimeout{500};
// The server sends what it has gathered every 10 ms.
constexpr std::uint32_t kFragmentMs = 10;

LoopbackError pulse_error(const char* call, int code) {
    return LoopbackError{std::string(call) + ": " + pa_strerror(code) + " (" + std::to_string(code) + ")"};
}

class PulseLoopbackStream final : public LoopbackStream {
public:
    PulseLoopbackStream(std::unique_ptr<posix::PulseConnection> pulse, pa_stream* stream, std::size_t frame_bytes)
        : pulse_(std::move(pulse)), stream_(stream), frame_bytes_(frame_bytes) {}
    ~PulseLoopbackStream() override {
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
    }
    PulseLoopbackStream(const PulseLoopbackStream&) = delete;
    PulseLoopbackStream& operator=(const PulseLoopbackStream&) = delete;

    Result<std::uint32_t, LoopbackError> next_packet_size() override {
        if (!pulse_->dispatch_pending() || !pulse_->good()) return err(pulse_error("pa_mainloop_iterate", pulse_->error()));
        if (pa_stream_get_state(stream_) != PA_STREAM_READY)
            return err(LoopbackError{"pa_stream_get_state: the monitor stream ended"});
        const std::size_t readable = pa_stream_readable_size(stream_);
        if (readable == static_cast<std::size_t>(-1)) return err(pulse_error("pa_stream_readable_size", pulse_->error()));
        // A fragment shorter than a frame still has to be taken off the stream.
        return static_cast<std::uint32_t>(readable == 0 ? 0 : std::max<std::size_t>(readable / frame_bytes_, 1));
    }

    Result<CapturePacket, LoopbackError> get_packet() override {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream_, &data, &bytes) < 0) return err(pulse_error("pa_stream_peek", pulse_->error()));
        peeked_ = bytes > 0 || data != nullptr;
        CapturePacket packet;
        packet.frames = static_cast<std::uint32_t>(bytes / frame_bytes_);
        if (data == nullptr)
            packet.silent = bytes > 0;  // a hole in the stream
        else
            packet.data = std::span(static_cast<const std::uint8_t*>(data), packet.frames * frame_bytes_);
        return packet;
    }

    void release_packet(std::uint32_t) override {
        if (peeked_) pa_stream_drop(stream_);
        peeked_ = false;
    }

private:
    std::unique_ptr<posix::PulseConnection> pulse_;
    pa_stream* stream_;
    std::size_t frame_bytes_;
    bool peeked_ = false;
};

class PulseLoopbackEndpoint final : public LoopbackEndpoint {
public:
    PulseLoopbackEndpoint(std::unique_ptr<posix::PulseConnection> pulse, std::string monitor, pa_sample_spec spec)
        : pulse_(std::move(pulse)), monitor_(std::move(monitor)), spec_(spec) {
        format_.tag = spec.format == PA_SAMPLE_S16LE ? wave_tag::kPcm : wave_tag::kFloat;
        format_.bits_per_sample = spec.format == PA_SAMPLE_S16LE ? 16 : 32;
        format_.channels = spec.channels;
        format_.samples_per_sec = spec.rate;
    }

    const WaveFormat* mix_format() const override { return &format_; }

    Result<std::unique_ptr<LoopbackStream>, LoopbackError> start() override {
        if (!pulse_) return err(LoopbackError{"pa_stream_new: the endpoint was already started"});
        pa_stream* stream = pa_stream_new(pulse_->context(), "Tindrale loopback", &spec_, nullptr);
        if (stream == nullptr) return err(pulse_error("pa_stream_new", pulse_->error()));
        pa_buffer_attr attr;
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentMs * 1000, &spec_));
        if (pa_stream_connect_record(stream, monitor_.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
            const LoopbackError e = pulse_error("pa_stream_connect_record", pulse_->error());
            pa_stream_unref(stream);
            return err(e);
        }
        const bool ready = pulse_->run_until(
            [&] {
                const pa_stream_state_t s = pa_stream_get_state(stream);
                return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
            },
            kCallTimeout);
        if (!ready || pa_stream_get_state(stream) != PA_STREAM_READY) {
            const LoopbackError e = pulse_error("pa_stream_connect_record", pulse_->error());
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            return err(e);
        }
        const std::size_t frame_bytes = pa_frame_size(&spec_);
        return std::unique_ptr<LoopbackStream>(
            std::make_unique<PulseLoopbackStream>(std::move(pulse_), stream, frame_bytes));
    }

private:
    std::unique_ptr<posix::PulseConnection> pulse_;
    std::string monitor_;
    pa_sample_spec spec_;
    WaveFormat format_;
};

}  // namespace

Result<std::unique_ptr<LoopbackEndpoint>, LoopbackError> open_default_loopback() {
    auto pulse = std::make_unique<posix::PulseConnection>();
    if (pulse->context() == nullptr) return err(LoopbackError{"pa_context_new: no context"});
    if (!pulse->connect(kCallTimeout)) return err(pulse_error("pa_context_connect", pulse->error()));

    std::optional<std::string> sink;
    const auto on_server = [](pa_context*, const pa_server_info* info, void* user) {
        auto* out = static_cast<std::optional<std::string>*>(user);
        *out = info != nullptr && info->default_sink_name != nullptr ? info->default_sink_name : "";
    };
    if (!pulse->complete(pa_context_get_server_info(pulse->context(), on_server, &sink),
                         [&] { return sink.has_value(); }, kCallTimeout))
        return err(pulse_error("pa_context_get_server_info", pulse->error()));
    if (sink->empty()) return err(LoopbackError{"pa_context_get_server_info: no default sink"});

    struct SinkReply {
        std::optional<pa_sample_spec> spec;
        std::string monitor;
        bool done = false;
    } reply;
    const auto on_sink = [](pa_context*, const pa_sink_info* info, int eol, void* user) {
        auto* r = static_cast<SinkReply*>(user);
        if (eol != 0) {
            r->done = true;
            return;
        }
        if (info == nullptr) return;
        r->spec = info->sample_spec;
        if (info->monitor_source_name != nullptr) r->monitor = info->monitor_source_name;
    };
    if (!pulse->complete(pa_context_get_sink_info_by_name(pulse->context(), sink->c_str(), on_sink, &reply),
                         [&] { return reply.done; }, kCallTimeout) ||
        !reply.spec || reply.monitor.empty())
        return err(pulse_error("pa_context_get_sink_info_by_name", pulse->error()));

    pa_sample_spec spec = *reply.spec;
    // Other sample formats are converted by the server.
    if (spec.format != PA_SAMPLE_S16LE) spec.format = PA_SAMPLE_FLOAT32LE;
    return std::unique_ptr<LoopbackEndpoint>(
        std::make_unique<PulseLoopbackEndpoint>(std::move(pulse), std::move(reply.monitor), spec));
}

}  // namespace tindrale::platform
