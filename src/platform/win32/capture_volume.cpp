// Core Audio: IAudioEndpointVolume of the default capture endpoint (console role). The calls are
// local and quick, so each request is made at once on the owner's thread, with the endpoint
// opened for that request only (a change of the default device is followed at the next one).

#include "platform/capture_volume.h"

#include <windows.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>

#include <deque>

#include "platform/win32/com_ref.h"
#include "platform/win32/core_audio_ids.h"

namespace tindrale::platform {

namespace {

using win32::ComRef;
using win32::kClsidMmDeviceEnumerator;
using win32::kIidAudioEndpointVolume;
using win32::kIidMmDeviceEnumerator;

// Keeps the failing call's name and the HRESULT's bits as an unsigned code.
CaptureVolumeError com_error(const char* call, HRESULT hr) { return CaptureVolumeError{call, static_cast<std::uint32_t>(hr)}; }

// Opens the default capture endpoint of the console role afresh on each call, so a changed default
// device is picked up. A failure, or a success code with a null pointer, becomes an error naming
// the call. The enumerator and device are released on return, while the activated volume interface
// keeps its own reference inside the returned ComRef.
Result<ComRef<IAudioEndpointVolume>, CaptureVolumeError> open_default_endpoint() {
    ComRef<IMMDeviceEnumerator> enumerator;
    HRESULT hr = ::CoCreateInstance(kClsidMmDeviceEnumerator, nullptr, CLSCTX_ALL, kIidMmDeviceEnumerator,
                                    reinterpret_cast<void**>(enumerator.out()));
    if (FAILED(hr) || enumerator.get() == nullptr) return err(com_error("CoCreateInstance(MMDeviceEnumerator)", hr));
    ComRef<IMMDevice> device;
    hr = enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, device.out());
    if (FAILED(hr) || device.get() == nullptr) return err(com_error("IMMDeviceEnumerator::GetDefaultAudioEndpoint", hr));
    IAudioEndpointVolume* volume = nullptr;
    hr = device->Activate(kIidAudioEndpointVolume, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&volume));
    if (FAILED(hr) || volume == nullptr) return err(com_error("IMMDevice::Activate(IAudioEndpointVolume)", hr));
    return ComRef<IAudioEndpointVolume>(volume);
}

Result<bool, CaptureVolumeError> get_mute(IAudioEndpointVolume& volume) {
    BOOL mute = FALSE;
    const HRESULT hr = volume.GetMute(&mute);
    if (FAILED(hr)) return err(com_error("IAudioEndpointVolume::GetMute", hr));
    return mute != FALSE;
}

// Carries out each request synchronously and queues its answer, so next_answer yields it as soon
// as the request returns, with answers in request order.
class EndpointCaptureMute final : public CaptureMute {
public:
    void request_read() override {
        auto volume = open_default_endpoint();
        if (!volume) return answer(CaptureMuteAnswer::Kind::Read, err(std::move(volume).error()));
        answer(CaptureMuteAnswer::Kind::Read, get_mute(*volume->get()));
    }

    // Reads the mute state and writes its opposite, and the answer is the new state: muted true
    // gives SetMute(FALSE) and answer false. A failed read is answered as a Toggle error and
    // nothing is written.
    void request_toggle() override {
        constexpr auto kToggle = CaptureMuteAnswer::Kind::Toggle;
        auto volume = open_default_endpoint();
        if (!volume) return answer(kToggle, err(std::move(volume).error()));
        auto muted = get_mute(*volume->get());
        if (!muted) return answer(kToggle, std::move(muted));
        const HRESULT hr = (*volume)->SetMute(*muted ? FALSE : TRUE, nullptr);
        if (FAILED(hr)) return answer(kToggle, err(com_error("IAudioEndpointVolume::SetMute", hr)));
        answer(kToggle, !*muted);
    }

    // Returns the oldest answer first, and none once every answer has been taken.
    std::optional<CaptureMuteAnswer> next_answer() override {
        if (answers_.empty()) return std::nullopt;
        CaptureMuteAnswer a = std::move(answers_.front());
        answers_.pop_front();
        return a;
    }

private:
    void answer(CaptureMuteAnswer::Kind kind, Result<bool, CaptureVolumeError> muted) {
        answers_.push_back({kind, std::move(muted)});
    }

    std::deque<CaptureMuteAnswer> answers_;
};

}  // namespace

std::unique_ptr<CaptureMute> open_capture_mute() { return std::make_unique<EndpointCaptureMute>(); }

}  // namespace tindrale::platform
