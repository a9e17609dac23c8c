// Core Audio: IAudioEndpointVolume of the default capture endpoint (console role).

#include "platform/capture_volume.h"

#include <windows.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>

namespace tindrale::platform {

namespace {

constexpr CLSID kClsidMmDeviceEnumerator = {0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
constexpr IID kIidMmDeviceEnumerator = {0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
constexpr IID kIidAudioEndpointVolume = {0x5CDF2C82, 0x841E, 0x4546, {0x97, 0x22, 0x0C, 0xF7, 0x40, 0x78, 0x22, 0x9A}};

// Releases a COM interface pointer when it goes out of scope.
template <class T>
class ComRef {
public:
    ComRef() = default;
    explicit ComRef(T* p) : p_(p) {}
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (p_ != nullptr) p_->Release();
    }
    T* get() const { return p_; }
    T** out() { return &p_; }
    T* operator->() const { return p_; }

private:
    T* p_ = nullptr;
};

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
