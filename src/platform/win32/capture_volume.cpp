// Core Audio: IAudioEndpointVolume of the default capture endpoint (console role).

#include "platform/capture_volume.h"

#include <windows.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>

#include "platform/win32/com_ref.h"
#include "platform/win32/core_audio_ids.h"

namespace tindrale::platform {

namespace {

using win32::ComRef;
using win32::kClsidMmDeviceEnumerator;
using win32::kIidAudioEndpointVolume;
using win32::kIidMmDeviceEnumerator;

CaptureVolumeError com_error(const char* call, HRESULT hr) { return CaptureVolumeError{call, static_cast<std::uint32_t>(hr)}; }

class EndpointCaptureVolume final : public CaptureVolume {
public:
    explicit EndpointCaptureVolume(IAudioEndpointVolume* volume) : volume_(volume) {}

    Result<bool, CaptureVolumeError> muted() override {
        BOOL mute = FALSE;
        const HRESULT hr = volume_->GetMute(&mute);
        if (FAILED(hr)) return err(com_error("IAudioEndpointVolume::GetMute", hr));
        return mute != FALSE;
    }

    Result<void, CaptureVolumeError> set_muted(bool mute) override {
        const HRESULT hr = volume_->SetMute(mute ? TRUE : FALSE, nullptr);
        if (FAILED(hr)) return err(com_error("IAudioEndpointVolume::SetMute", hr));
        return {};
    }

private:
    ComRef<IAudioEndpointVolume> volume_;
};

}  // namespace

Result<std::unique_ptr<CaptureVolume>, CaptureVolumeError> open_default_capture_volume() {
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
    return std::unique_ptr<CaptureVolume>(std::make_unique<EndpointCaptureVolume>(volume));
}

}  // namespace tindrale::platform
