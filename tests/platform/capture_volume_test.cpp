#include "platform/capture_volume.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/session_thread.h"
#include "test_support/env_guard.h"

namespace tindrale::platform {
namespace {

#ifndef _WIN32

// The source the PulseAudio runner loads (module-null-source source_name=tindrale_test_mic).
constexpr const char* kTestSource = "tindrale_test_mic";

// The mute as the server's own client tool reports it.
std::string pactl_mute() {
    std::string out;
    FILE* p = ::popen((std::string("pactl get-source-mute ") + kTestSource).c_str(), "r");
    if (p == nullptr) return out;
    char buf[128];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    ::pclose(p);
    return out;
}

bool on_private_pulse() {
    const char* flag = std::getenv("TINDRALE_TEST_PULSE");
    return flag != nullptr && std::string_view(flag) == "1";
}

TEST(PulseCaptureVolume, TogglesTheDefaultSourceMute) {
    if (!on_private_pulse()) GTEST_SKIP() << "needs the private PulseAudio daemon of run_with_pulseaudio.py";
    ASSERT_EQ(pactl_mute(), "Mute: no\n");

    for (const bool mute : {true, false, true}) {
        auto volume = open_default_capture_volume();
        ASSERT_TRUE(volume) << volume.error().to_string();
        ASSERT_TRUE((*volume)->set_muted(mute));
        EXPECT_EQ(pactl_mute(), mute ? "Mute: yes\n" : "Mute: no\n");
        auto read = (*volume)->muted();
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, mute);
    }
    // Changed behind our back, read by a fresh control.
    ASSERT_EQ(std::system((std::string("pactl set-source-mute ") + kTestSource + " 0").c_str()), 0);
    auto volume = open_default_capture_volume();
    ASSERT_TRUE(volume);
    EXPECT_EQ((*volume)->muted().value_or(true), false);
}

TEST(PulseCaptureVolume, NoServerIsAnError) {
    test_support::EnvGuard server("PULSE_SERVER", "unix:/nonexistent/tindrale/pulse/native");
    auto volume = open_default_capture_volume();
    ASSERT_FALSE(volume);
    EXPECT_EQ(volume.error().call, "pa_context_connect");
    EXPECT_NE(volume.error().to_string().find("pa_context_connect"), std::string::npos);
}

#else

// Core Audio in the multithreaded apartment, as the session thread uses it. Wine provides the
// device enumerator; whether it has a capture endpoint depends on its audio driver.
TEST(CoreAudioCaptureVolume, MuteRoundTripOrTheFailingCallNamed) {
    SessionThreadScope scope;
    auto volume = open_default_capture_volume();
    if (!volume) {
        const std::string& call = volume.error().call;
        EXPECT_TRUE(call == "CoCreateInstance(MMDeviceEnumerator)" ||
                    call == "IMMDeviceEnumerator::GetDefaultAudioEndpoint" ||
                    call == "IMMDevice::Activate(IAudioEndpointVolume)")
            << call;
        GTEST_SKIP() << "no capture endpoint: " << volume.error().to_string();
    }
    auto before = (*volume)->muted();
    ASSERT_TRUE(before) << before.error().to_string();
    ASSERT_TRUE((*volume)->set_muted(!*before));
    EXPECT_EQ((*volume)->muted().value_or(*before), !*before);
    ASSERT_TRUE((*volume)->set_muted(*before));
    EXPECT_EQ((*volume)->muted().value_or(!*before), *before);
}

#endif

TEST(CaptureVolumeError, Text) {
    EXPECT_EQ((CaptureVolumeError{"IMMDeviceEnumerator::GetDefaultAudioEndpoint", 0x80070490}).to_string(),
              "Audio call IMMDeviceEnumerator::GetDefaultAudioEndpoint failed with code 0x80070490");
    EXPECT_EQ((CaptureVolumeError{"pa_context_connect", 6}).to_string(),
              "Audio call pa_context_connect failed with code 0x00000006");
}

}  // namespace
}  // namespace tindrale::platform
