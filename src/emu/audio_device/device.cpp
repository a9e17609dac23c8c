/*
 * Implements the virtual audio device that the USB/IP server exports, and the slot a Bluetooth
 * session uses to attach or drop it. AudioDevice answers control requests on endpoint 0 from a
 * ControlState guarded by control_mutex_. It hands isochronous OUT on endpoint 1 and IN on
 * endpoint 2 to the shared stream helpers with the current volume factor, and stalls everything
 * else. VirtualAudioSlot::update picks a kind from the speaker and mic wishes, starts a server and
 * attaches it through the driver, keeping the result as a VirtualAudioDevice. That device's
 * destructor detaches the port, clears the attached flag and stops the server, in that order.
 */
#include "emu/audio_device/device.h"

#include "common/log.h"
#include "emu/usbip/audio_stream.h"

namespace tindrale::emu::audio_device {

namespace {

constexpr const char* kLog = "tindrale::emu::audio_device";
constexpr const char* kSessionLog = "tindrale::engine::session";
constexpr unsigned kSpeakerChannels = 2;
constexpr unsigned kMicChannels = 1;
constexpr std::size_t kMicMaxPacket = 96;

// A reply with stall status and no data, sent for any URB the device does not serve.
std::vector<std::uint8_t> stall(std::uint32_t seqnum) { return usbip::ret_submit(seqnum, usbip::kStatusStall, 0, {}); }

}  // namespace

AudioDevice::AudioDevice(VirtualAudioKind kind, std::shared_ptr<engine::BtAudioShared> audio)
    : kind_(kind), audio_(std::move(audio)) {}

void AudioDevice::append_device_record(std::vector<std::uint8_t>& out) const { write_device_record(out, kind_); }

std::vector<usbip::InterfaceRecord> AudioDevice::interface_records() const {
    // The record for interface 0 comes first, then one streaming record for each further interface
    // up to interface_count, so Both lists three records and the single kinds two.
    std::vector<usbip::InterfaceRecord> records{{0x01, 0x01, 0x00}};
    for (std::uint8_t i = 1; i < interface_count(kind_); ++i) records.push_back({0x01, 0x02, 0x00});
    return records;
}

std::optional<std::vector<std::uint8_t>> AudioDevice::submit(const usbip::UrbHeader& h,
                                                             std::span<const std::uint8_t> out_data,
                                                             std::vector<usbip::IsoPacket>& packets,
                                                             usbip::UrbLoopState& loop) {
    // Control transfers are answered at once; stream URBs return nullopt because their replies
    // come later through the queue helpers.
    if (h.ep == 0) return usbip::control_ret_submit(h.seqnum, h.direction, control_request(h, out_data));
    // An OUT URB on endpoint 1 with no iso packets falls through to the stall at the end.
    if (h.ep == 1 && h.direction == usbip::kDirOut && !packets.empty()) {
        // Without shared audio the factor stays 0 and the mutex is not taken.
        float factor = 0.0f;
        if (audio_) {
            // The lock covers only reading the factor, not the queueing below.
            std::lock_guard lock(control_mutex_);
            factor = control_.audio.speaker_factor();
        }
        usbip::queue_speaker_request(*this, h, out_data, packets, loop, audio_.get(), kSpeakerChannels, factor);
        return std::nullopt;
    }
    if (h.ep == 2 && h.direction == usbip::kDirIn && !packets.empty()) {
        usbip::queue_mic_request(*this, h, packets, loop);
        return std::nullopt;
    }
    return stall(h.seqnum);
}

std::vector<std::uint8_t> AudioDevice::complete_in(std::vector<usbip::IsoPacket>& packets) {
    // The microphone factor is read under the lock, then the packets are filled from the shared
    // audio outside it.
    float factor = 0.0f;
    if (audio_) {
        std::lock_guard lock(control_mutex_);
        factor = control_.audio.mic_factor();
    }
    return usbip::fill_mic_request(audio_.get(), packets, kMicMaxPacket, kMicChannels, factor);
}

void AudioDevice::reset_streams() {
    // The base device's stream state is reset first, then the shared audio link when there is one.
    UsbipDevice::reset_streams();
    if (audio_) usbip::reset_audio_link(*audio_);
}

ControlState AudioDevice::control() const {
    std::lock_guard lock(control_mutex_);
    return control_;
}

usbip::ControlReply AudioDevice::control_request(const usbip::UrbHeader& h, std::span<const std::uint8_t> out_data) {
    using usbip::ControlReply;
    const auto setup = usbip::SetupPacket::parse(h.setup);
    // n is the reply length limit worked out from the setup and the URB's buffer length.
    const std::size_t n = usbip::reply_limit(setup, h.transfer_buffer_length);
    // Standard requests are dispatched before control_mutex_ is taken here; the mutex itself is
    // handed to standard_request through its target. Any request type other than 0 or 1 stalls.
    if (setup.type() == 0) return standard_request(setup, n);
    if (setup.type() != 1) return ControlReply::stall();
    // The lock is held for the rest of the function, across the class-specific handlers that read
    // or write control_.audio.
    std::lock_guard lock(control_mutex_);
    // Recipient 2 with value high byte 1 goes to the sampling-frequency handler, working on the
    // stored sample rate.
    if (setup.recipient() == 2 && setup.value_high() == 1)
        return usbip::sampling_frequency_request(setup, n, h.transfer_buffer_length, out_data, control_.audio.sample_rate);
    // The high byte of wIndex picks the unit: 2 is served with the speaker's mute and volume, 5
    // with the microphone's, each only when the kind has that stream; any other entity stalls.
    const std::uint8_t entity = setup.index_high();
    if (entity == 2 && has_speaker(kind_))
        return usbip::feature_unit_request(setup, n, h.transfer_buffer_length, out_data,
                                           {control_.audio.speaker_mute, control_.audio.speaker_volume});
    if (entity == 5 && has_mic(kind_))
        return usbip::feature_unit_request(setup, n, h.transfer_buffer_length, out_data,
                                           {control_.audio.mic_mute, control_.audio.mic_volume});
    return ControlReply::stall();
}

usbip::ControlReply AudioDevice::standard_request(const usbip::SetupPacket& setup, std::size_t n) {
    // The target bundles the mutex, the configuration and alternate-setting fields and the
    // interface count with two callbacks: one builds descriptors by type, the other runs when an
    // interface's alternate setting changes.
    const usbip::StandardRequestTarget target{
        control_mutex_,
        control_.configuration,
        control_.alt_setting,
        interface_count(kind_),
        [this](std::uint8_t type, std::uint8_t index) -> std::optional<std::vector<std::uint8_t>> {
            // Each descriptor is copied into a fresh vector so the reply owns its bytes; unknown
            // types give nullopt.
            switch (type) {
                case 1: {
                    const auto device = device_descriptor(kind_);
                    return std::vector<std::uint8_t>(device.begin(), device.end());
                }
                case 2: {
                    const auto set = configuration_descriptor(kind_);
                    return std::vector<std::uint8_t>(set.begin(), set.end());
                }
                case 3: return string_descriptor(index, kind_);
                default: return std::nullopt;
            }
        },
        [this](std::uint8_t interface, std::uint8_t alternate) {
            // Alternate 1 marks a stream active and 0 inactive. Switching the speaker to alternate
            // 0 also empties the audio queues.
            if (!audio_) return;
            if (interface == 1 && has_speaker(kind_)) {
                audio_->speaker_stream_active.set(alternate == 1);
                if (alternate == 0) usbip::clear_audio_queues(*audio_);
            } else if (has_mic(kind_) && interface == mic_interface(kind_)) {
                audio_->mic_stream_active.set(alternate == 1);
            }
        }};
    return usbip::standard_request(setup, n, target);
}

Result<std::unique_ptr<usbip::UsbipServer>, usbip::ServerError> start_server(
    VirtualAudioKind kind, std::shared_ptr<engine::BtAudioShared> audio) {
    // Port 0 leaves the server to choose a free port; a start failure returns early through
    // TINDRALE_TRY_ASSIGN.
    TINDRALE_TRY_ASSIGN(auto server, usbip::UsbipServer::start(0, usbip::audio_server_traits()));
    server->export_device(std::make_shared<AudioDevice>(kind, std::move(audio)));
    return server;
}

VirtualAudioDevice::VirtualAudioDevice(VirtualAudioKind kind, std::uint32_t vhci_port,
                                       std::unique_ptr<usbip::UsbipServer> server,
                                       std::shared_ptr<engine::BtAudioShared> audio,
                                       std::shared_ptr<dualsense::UsbipDriver> driver)
    : kind_(kind), vhci_port_(vhci_port), server_(std::move(server)), audio_(std::move(audio)), driver_(std::move(driver)) {}

VirtualAudioDevice::~VirtualAudioDevice() {
    // std::exchange empties vhci_port_, so the detach runs at most once; a failed detach is only
    // logged.
    if (const auto port = std::exchange(vhci_port_, std::nullopt)) {
        if (auto detached = driver_->detach_port(*port); !detached)
            log::warn(kLog, "Failed to detach virtual audio usbip-win2 port", {{"vhci_port", *port}, {"err", detached.error().to_string()}});
    }
    // The flag is cleared even when the detach failed, and the server is stopped last.
    audio_->virtual_audio_attached.set(false);
    server_.reset();
}

void VirtualAudioSlot::update(const std::shared_ptr<engine::BtAudioShared>& audio, bool speaker, bool mic,
                              bool dualsense_emulation) {
    if (!audio) return;  // USB sessions never get the device
    // Emulation on, or both wishes off, drops any device and forgets the failed kind, so a later
    // request tries again.
    if (dualsense_emulation || (!speaker && !mic)) {
        device_.reset();
        last_kind_ = kNoKind;
        return;
    }
    // For example speaker true and mic false give SpeakerOnly, while speaker false and mic true
    // give MicOnly.
    const VirtualAudioKind kind = speaker && mic ? VirtualAudioKind::Both
                                  : speaker     ? VirtualAudioKind::SpeakerOnly
                                                : VirtualAudioKind::MicOnly;
    // A device of the wanted kind is kept; one of another kind is released, which detaches it,
    // before the new kind is tried.
    if (device_) {
        if (device_->kind() == kind) return;
        device_.reset();
        last_kind_ = kNoKind;
    }
    // The last attempt of this kind failed: retried only after the wishes change.
    if (static_cast<std::uint8_t>(kind) == last_kind_) return;
    // Recorded before the attempt, so any failure below blocks repeats of the same kind until the
    // wishes change; after a success it only matters once device_ has been released again.
    last_kind_ = static_cast<std::uint8_t>(kind);
    const auto fail = [&](const std::string& error) {
        log::warn(kSessionLog, "Failed to attach Virtual DualSense Audio", {{"error", error}, {"mode", kind_name(kind)}});
    };
    // Each failure returns through fail, which only logs; device_ stays empty.
    if (!driver_->is_installed()) return fail("usbip-win2 is not installed");
    auto server = start_server(kind, audio);
    if (!server) return fail("failed to bind virtual audio USB/IP server: " + server.error().to_string());
    // The attach is given the server's own port and the bus id "1-1" it exports, so the tool
    // connects to this server.
    const std::uint16_t tcp_port = (*server)->port();
    auto port = driver_->attach(tcp_port, "1-1");
    if (!port) return fail(port.error().to_string());
    // Set before the device object exists; the device's destructor clears it.
    audio->virtual_audio_attached.set(true);
    log::debug(kSessionLog, "Attached Virtual DualSense Audio device",
               {{"tcp_port", tcp_port}, {"vhci_port", *port}, {"mode", kind_name(kind)}});
    // The device takes the server and the port, so releasing device_ detaches the port and stops
    // the server.
    device_ = std::make_unique<VirtualAudioDevice>(kind, *port, std::move(*server), audio, driver_);
}

std::function<std::unique_ptr<engine::VirtualAudioSlot>()> slot_factory(
    std::shared_ptr<dualsense::UsbipDriver> driver) {
    // Each call makes a new slot, and every slot shares the same driver.
    return [driver = std::move(driver)] { return std::make_unique<VirtualAudioSlot>(driver); };
}

}  // namespace tindrale::emu::audio_device
