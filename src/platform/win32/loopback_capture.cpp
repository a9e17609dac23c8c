// WASAPI: a shared-mode loopback client on the default render endpoint (console role).

#include "platform/loopback_capture.h"

#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>

#include <cstdio>

#include "platform/win32/com_ref.h"
#include "platform/win32/core_audio_ids.h"
#include "platform/win32/system_message.h"

namespace tindrale::platform {

namespace {

using win32::ComRef;

constexpr DWORD kStreamFlagsLoopback = 0x00020000;   // AUDCLNT_STREAMFLAGS_LOOPBACK
constexpr REFERENCE_TIME kBufferDuration = 400'000;  // 40 ms in 100 ns units
constexpr DWORD kBufferFlagSilent = 0x2;             // AUDCLNT_BUFFERFLAGS_SILENT

// "{call}: {system message} (0x{code})", or the code alone when the system has no text for it.
LoopbackError com_error(const char* call, HRESULT hr) {
    // Sixteen bytes hold "0x", eight hex digits and the terminator. Going through uint32_t keeps a
    // negative HRESULT from sign-extending, so it prints as exactly eight digits.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(static_cast<std::uint32_t>(hr)));
    const std::string message = win32::system_message_text(static_cast<DWORD>(hr));
    // With system text the result reads, for example, "GetBuffer: <text> (0x...)". Without it, the
    // call name is followed by the hex code alone.
    return LoopbackError{std::string(call) + ": " + (message.empty() ? code : message + " (" + code + ")")};
}

WaveFormat describe(const WAVEFORMATEX& f) {
    WaveFormat w;
    w.tag = f.wFormatTag;
    w.channels = f.nChannels;
    w.samples_per_sec = f.nSamplesPerSec;
    w.bits_per_sample = f.wBitsPerSample;
    w.extension_size = f.cbSize;
    // SubFormat is read only when the tag is extensible and cbSize is large enough to cover the
    // extension. Otherwise sub_format keeps its default value.
    if (f.wFormatTag == wave_tag::kExtensible && f.cbSize >= kExtensibleExtensionSize) {
        const GUID& g = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(f).SubFormat;
        w.sub_format.data1 = g.Data1;
        w.sub_format.data2 = g.Data2;
        w.sub_format.data3 = g.Data3;
        for (std::size_t i = 0; i < 8; ++i) w.sub_format.data4[i] = g.Data4[i];
    }
    return w;
}

// Owns the started audio client and its capture service. The destructor stops the client before
// both references are released.
class WasapiLoopbackStream final : public LoopbackStream {
public:
    WasapiLoopbackStream(ComRef<IAudioClient> client, ComRef<IAudioCaptureClient> capture, std::size_t frame_bytes)
        : client_(std::move(client)), capture_(std::move(capture)), frame_bytes_(frame_bytes) {}
    ~WasapiLoopbackStream() override { (void)client_->Stop(); }

    // Reports the frame count of the next ready packet; WASAPI gives 0 when nothing is waiting.
    Result<std::uint32_t, LoopbackError> next_packet_size() override {
        UINT32 frames = 0;
        const HRESULT hr = capture_->GetNextPacketSize(&frames);
        if (FAILED(hr)) return err(com_error("GetNextPacketSize", hr));
        return frames;
    }

    // Every successful get_packet must be matched by release_packet with the same frame count
    // before the next GetBuffer.
    Result<CapturePacket, LoopbackError> get_packet() override {
        BYTE* data = nullptr;
        UINT32 frames = 0;
        DWORD flags = 0;
        const HRESULT hr = capture_->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
        if (FAILED(hr)) return err(com_error("GetBuffer", hr));
        CapturePacket packet;
        packet.frames = frames;
        packet.silent = (flags & kBufferFlagSilent) != 0;
        // Byte length is frames times the block size, e.g. 480 frames with an 8-byte block give
        // 3840 bytes. A null data pointer leaves the span empty.
        if (data != nullptr) packet.data = std::span<const std::uint8_t>(data, frames * frame_bytes_);
        return packet;
    }

    // Any failure of ReleaseBuffer is discarded.
    void release_packet(std::uint32_t frames) override { (void)capture_->ReleaseBuffer(frames); }

private:
    ComRef<IAudioClient> client_;
    ComRef<IAudioCaptureClient> capture_;
    // The mix format's nBlockAlign: bytes per frame across all channels.
    std::size_t frame_bytes_;
};

// Holds the activated client and the mix format that GetMixFormat allocated with the COM
// allocator, freed by the destructor. Copying is deleted so the format is never freed twice.
class WasapiLoopbackEndpoint final : public LoopbackEndpoint {
public:
    WasapiLoopbackEndpoint(ComRef<IAudioClient> client, WAVEFORMATEX* format)
        : client_(std::move(client)), format_(format) {
        if (format_ != nullptr) description_ = describe(*format_);
    }
    ~WasapiLoopbackEndpoint() override { ::CoTaskMemFree(format_); }
    WasapiLoopbackEndpoint(const WasapiLoopbackEndpoint&) = delete;
    WasapiLoopbackEndpoint& operator=(const WasapiLoopbackEndpoint&) = delete;

    // Null when GetMixFormat gave no format, else the description built once in the constructor.
    const WaveFormat* mix_format() const override { return format_ != nullptr ? &description_ : nullptr; }

    // Initialize, GetService and Start must run in this order. On success the client moves into
    // the stream, while format_ stays with the endpoint.
    Result<std::unique_ptr<LoopbackStream>, LoopbackError> start() override {
        if (format_ == nullptr || client_.get() == nullptr) return err(LoopbackError{"GetMixFormat returned null"});
        // Shared mode with the loopback flag captures what the render endpoint plays, in the
        // engine's own mix format.
        HRESULT hr = client_->Initialize(AUDCLNT_SHAREMODE_SHARED, kStreamFlagsLoopback, kBufferDuration, 0, format_,
                                         nullptr);
        if (FAILED(hr)) return err(com_error("IAudioClient::Initialize", hr));
        ComRef<IAudioCaptureClient> capture;
        hr = client_->GetService(win32::kIidAudioCaptureClient, reinterpret_cast<void**>(capture.out()));
        // A null capture pointer counts as failure even when the HRESULT succeeded.
        if (FAILED(hr) || capture.get() == nullptr) return err(com_error("GetService(IAudioCaptureClient)", hr));
        hr = client_->Start();
        if (FAILED(hr)) return err(com_error("IAudioClient::Start", hr));
        return std::unique_ptr<LoopbackStream>(
            std::make_unique<WasapiLoopbackStream>(std::move(client_), std::move(capture), format_->nBlockAlign));
    }

private:
    ComRef<IAudioClient> client_;
    WAVEFORMATEX* format_;
    WaveFormat description_;
};

}  // namespace

// CoCreateInstance needs COM initialized on the calling thread. Each step fails with an error
// naming the call that failed.
Result<std::unique_ptr<LoopbackEndpoint>, LoopbackError> open_default_loopback() {
    ComRef<IMMDeviceEnumerator> enumerator;
    HRESULT hr = ::CoCreateInstance(win32::kClsidMmDeviceEnumerator, nullptr, CLSCTX_ALL, win32::kIidMmDeviceEnumerator,
                                    reinterpret_cast<void**>(enumerator.out()));
    if (FAILED(hr) || enumerator.get() == nullptr) return err(com_error("CoCreateInstance(MMDeviceEnumerator)", hr));
    ComRef<IMMDevice> device;
    // eRender with eConsole selects the default playback device for the console role.
    hr = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, device.out());
    if (FAILED(hr) || device.get() == nullptr) return err(com_error("GetDefaultAudioEndpoint", hr));
    ComRef<IAudioClient> client;
    hr = device->Activate(win32::kIidAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(client.out()));
    if (FAILED(hr) || client.get() == nullptr) return err(com_error("Activate(IAudioClient)", hr));
    WAVEFORMATEX* format = nullptr;
    hr = client->GetMixFormat(&format);
    if (FAILED(hr)) return err(com_error("GetMixFormat", hr));
    // Ownership of the CoTaskMemAlloc'd format passes to the endpoint, which frees it.
    return std::unique_ptr<LoopbackEndpoint>(std::make_unique<WasapiLoopbackEndpoint>(std::move(client), format));
}

}  // namespace tindrale::platform
