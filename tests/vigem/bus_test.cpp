/*
 * Drives VigemBus and its targets over a fake device access whose fake bus records every request's
 * control code and bytes, and then checks those records. The tests cover opening and the version
 * check, plug-in with serial selection and the wrap of its counter, report submission, unplugging,
 * per-request time limits, the notification thread that turns bus answers into feedback, and the
 * engine's switch between emulation modes. BusRig wires one fake bus under the interface path so
 * that open() succeeds. Setups break single steps to check each error text and log line. A last
 * test pins how a virtual DualSense identity is derived from the device's instance id or path.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "common/byte_order.h"
#include "common/log.h"
#include "engine/session/emulation_target.h"
#include "fakes/fake_device_io.h"
#include "vigem/bus.h"
#include "vigem/records.h"

namespace tindrale::vigem {
namespace {

using engine::EmulationBackends;
using engine::VigemKind;
using engine::VirtualTargetError;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kBusPath = R"(\\?\root#system#0001#{96e42b22-f5e9-42f8-b043-ed0f932f014f})";

// Packs each word as four little-endian bytes. Records in these tests begin with the words {size,
// serial}.
Bytes le32s(std::initializer_list<std::uint32_t> words) {
    Bytes out;
    for (std::uint32_t w : words) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    }
    return out;
}

// The serial is the second little-endian word of a record, right after its size.
std::uint32_t serial_of(const fakes::FakeVigemBus::Request& r) { return common::load_le32(r.bytes, 4); }

// Keeps, in their original order, only the requests sent with one control code.
std::vector<fakes::FakeVigemBus::Request> with_code(const std::vector<fakes::FakeVigemBus::Request>& all, std::uint32_t code) {
    std::vector<fakes::FakeVigemBus::Request> out;
    for (const auto& r : all) {
        if (r.code == code) out.push_back(r);
    }
    return out;
}

// Log lines written while `f` runs, at warning level and above for `target`.
template <class F>
std::string warnings_of(const char* target, F&& f) {
    // The log is reinitialised to pass warnings for the one target only, and it is reset to
    // default options before the capture ends, so that later tests log as before.
    testing::internal::CaptureStdout();
    log::init(log::Options{std::string(target) + "=warn"});
    f();
    log::init(log::Options{});
    return testing::internal::GetCapturedStdout();
}

// A fake bus behind a fake device access.
struct BusRig {
    // Registering the fake bus under the same path that discovery reports lets both the lookup and
    // the open succeed.
    BusRig() {
        access.interface_path = kBusPath;
        access.devices[kBusPath] = device;
    }
    std::shared_ptr<VigemBus> open() {
        auto bus = VigemBus::open(access);
        EXPECT_TRUE(bus) << bus.error().to_string();
        // On failure the EXPECT has already reported the error, so callers receive a null pointer
        // rather than an unchecked result.
        return bus ? *bus : nullptr;
    }

    fakes::FakeDeviceAccess access;
    std::shared_ptr<fakes::FakeVigemBus> device = std::make_shared<fakes::FakeVigemBus>();
};

class BusTest : public testing::Test, public BusRig {};

TEST_F(BusTest, OpenFindsTheBusAndChecksItsVersion) {
    std::shared_ptr<VigemBus> bus = open();
    ASSERT_TRUE(bus);
    // A single open is made, and it is opened for overlapped I/O.
    EXPECT_EQ(access.opened_overlapped, std::vector<bool>{true});
    const auto requests = device->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].code, 0x002AA00Cu);
    // The only request is the version check: size 8, then 1.
    EXPECT_EQ(requests[0].bytes, le32s({8, 1}));
    bus.reset();
    // Dropping the last shared owner cancels outstanding calls once.
    EXPECT_EQ(device->cancel_all_calls(), 1);  // the last share cancels what is pending
}

TEST_F(BusTest, OpenFailures) {
    struct Case {
        const char* name;
        std::function<void(BusRig&)> setup;
        std::string text;
    };
    const Case cases[] = {
        {"no interface", [](BusRig& t) { t.access.interface_path.reset(); },
         "ViGEmBus driver not found; install Orrenfax ViGEmBus"},
        {"no device list", [](BusRig& t) { t.access.list_error = 5; },
         "Win32 API SetupDiGetClassDevsW failed with code 0x80070005"},
        {"cannot open", [](BusRig& t) { t.access.devices.clear(); },
         "Win32 API CreateFileW(ViGEmBus) failed with code 0x80070002"},
        {"no event", [](BusRig& t) { t.device->channel_error = 8; }, "Win32 API CreateEventW failed with code 0x80070008"},
        {"version refused", [](BusRig& t) { t.device->reject_version = true; }, "ViGEmBus version mismatch or rejected"},
        {"version unanswered", [](BusRig& t) { t.device->version_unanswered = true; },
         "Win32 API DeviceIoControl(check version) failed with code 0x80070102"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig per case keeps each setup from leaking into the next case.
        BusRig t;
        c.setup(t);
        auto bus = VigemBus::open(t.access);
        ASSERT_FALSE(bus);
        // Win32 codes from the setup, device and event calls appear in the 0x8007xxxx HRESULT
        // form. For example, list_error 5 becomes 0x80070005.
        EXPECT_EQ(bus.error().to_string(), c.text);
    }
}

TEST_F(BusTest, TheEngineStartLogsAMissingBus) {
    // With a bus present the engine receives a connection. Without one it receives null and logs a
    // single warning line that carries the error text.
    EXPECT_TRUE(open_bus_for_engine(access));
    access.interface_path.reset();
    std::shared_ptr<engine::VigemConnection> bus;
    const std::string out = warnings_of("tindrale::engine", [&] { bus = open_bus_for_engine(access); });
    EXPECT_FALSE(bus);
    EXPECT_NE(out.find("WARN tindrale::engine: ViGEmBus unavailable; Xbox 360 / DualShock 4 emulation unavailable "
                       "error=\"ViGEmBus driver not found; install Orrenfax ViGEmBus\"\n"),
              std::string::npos)
        << out;
}

TEST(VigemProbe, TheSystemHasNoBusHere) {
    // Linux has no ViGEmBus; the Wine test prefix has none installed either.
    auto path = find_bus_path(platform::system_device_access());
    // A missing bus is not a lookup failure: the call succeeds and yields an empty path, and only
    // the open reports not_found.
    ASSERT_TRUE(path);
    EXPECT_FALSE(path->has_value());
    auto bus = VigemBus::open();
    ASSERT_FALSE(bus);
    EXPECT_EQ(bus.error(), VirtualTargetError::not_found());
}

TEST_F(BusTest, PlugInSubmitAndReleaseSendTheirRecords) {
    struct Case {
        VigemKind kind;
        std::uint32_t type;
        std::uint32_t submit_code;
        std::size_t submit_len;
        std::uint32_t notification_code;
        std::size_t notification_len;
    };
    for (const Case& c : {Case{VigemKind::Xbox360, 0, 0x002AA808, 20, 0x002AE804, 12},
                          Case{VigemKind::DualShock4, 2, 0x002AA80C, 71, 0x002AA810, 16}}) {
        SCOPED_TRACE(c.type);
        auto dev = std::make_shared<fakes::FakeVigemBus>();
        // A fresh fake bus per kind keeps the request list at exactly this target's six records.
        access.devices[kBusPath] = dev;
        auto bus = VigemBus::open(access);
        ASSERT_TRUE(bus);
        auto target = (*bus)->plug_in(c.kind);
        ASSERT_TRUE(target) << target.error().to_string();
        // Waiting for the first notification request of serial 1 makes sure it is recorded before
        // the unplug, so the count below is fixed.
        dev->wait_for_requests(1, 1);
        engine::PadState state;
        state.sticks = {0, 64, 192, 255};
        ASSERT_TRUE((*target)->submit_state(state));
        target->reset();

        const auto r = dev->requests();
        std::vector<std::uint32_t> codes;
        for (const auto& q : r) codes.push_back(q.code);
        // version, plug-in, wait-ready, then the feedback request and the submit in either order, unplug last
        ASSERT_EQ(r.size(), 6u);
        EXPECT_EQ(r[1].code, 0x002AA004u);
        // The plug-in record is size 16, serial 1 and the target type (0 for Xbox 360, 2 for
        // DualShock 4), followed by zero vendor and product ids.
        Bytes plugin = le32s({16, 1, c.type});
        plugin.insert(plugin.end(), 4, 0);  // vendor and product id 0
        EXPECT_EQ(r[1].bytes, plugin);
        EXPECT_EQ(r[2].code, 0x002AA010u);
        EXPECT_EQ(r[2].bytes, le32s({8, 1}));
        const auto notifications = with_code(r, c.notification_code);
        ASSERT_EQ(notifications.size(), 1u);
        EXPECT_EQ(notifications[0].bytes.size(), c.notification_len);
        EXPECT_EQ(Bytes(notifications[0].bytes.begin(), notifications[0].bytes.begin() + kHeaderLen),
                  le32s({static_cast<std::uint32_t>(c.notification_len), 1}));
        const auto submits = with_code(r, c.submit_code);
        ASSERT_EQ(submits.size(), 1u);
        ASSERT_EQ(submits[0].bytes.size(), c.submit_len);
        EXPECT_EQ(Bytes(submits[0].bytes.begin(), submits[0].bytes.begin() + kHeaderLen),
                  le32s({static_cast<std::uint32_t>(c.submit_len), 1}));
        // The report follows the header at kSubmitReport, and a first DualShock 4 submit carries
        // packet counter 1.
        Bytes report(submits[0].bytes.begin() + kSubmitReport, submits[0].bytes.end());
        if (c.kind == VigemKind::Xbox360) {
            const auto expected = xusb_report(state);
            EXPECT_EQ(report, Bytes(expected.begin(), expected.end()));
        } else {
            const auto expected = ds4_report(state, 1);
            EXPECT_EQ(report, Bytes(expected.begin(), expected.end()));
        }
        EXPECT_EQ(r[5].code, 0x002AA008u);
        EXPECT_EQ(r[5].bytes, le32s({8, 1}));
        EXPECT_EQ(dev->events(), (std::vector<std::string>{"plug 1", "unplug 1"}));
    }
}

TEST_F(BusTest, TakenSerialsArePassedOverAndEachPlugInTakesOneTicket) {
    auto bus = open();
    device->taken = {1, 2, 3};
    auto first = bus->plug_in(VigemKind::Xbox360);
    ASSERT_TRUE(first);
    // Serials 1 to 3 are refused as taken, so the walk from the first ticket ends at 4.
    EXPECT_EQ(static_cast<VigemTarget&>(**first).serial(), 4u);
    // The next ticket is 2: 2 and 3 are taken, 4 is plugged in already.
    auto second = bus->plug_in(VigemKind::DualShock4);
    ASSERT_TRUE(second);
    // Each plug-in moves the ticket counter by one, not past the serial it found. The walk from
    // ticket 2 skips 2 and 3 (taken) and 4 (plugged in), and ends at 5.
    EXPECT_EQ(static_cast<VigemTarget&>(**second).serial(), 5u);
    EXPECT_EQ(bus->take_serial_ticket(), 3u);
}

TEST_F(BusTest, SixtyFourRefusalsAndTheCounterWrap) {
    auto bus = open();
    bus->set_next_serial(0xFFFFFFFF);
    device->refuse_all_plugins = true;
    auto target = bus->plug_in(VigemKind::Xbox360);
    ASSERT_FALSE(target);
    EXPECT_EQ(target.error(), VirtualTargetError::no_free_serial());
    EXPECT_EQ(target.error().to_string(), "no free ViGEmBus target serial slot");
    const auto plugins = with_code(device->requests(), 0x002AA004);
    // Every attempt is refused, and the search stops after 64 tries.
    ASSERT_EQ(plugins.size(), 64u);
    const std::uint32_t first[] = {0xFFFFFFFF, 1, 1, 2, 3};
    // Starting at 0xFFFFFFFF, the counter wraps without ever sending serial 0. By the 64th attempt
    // it has reached 62.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(serial_of(plugins[i]), first[i]) << i;
    EXPECT_EQ(serial_of(plugins[63]), 62u);
    // Since nothing was plugged in, neither a wait-ready nor an unplug request is sent.
    EXPECT_TRUE(with_code(device->requests(), 0x002AA008).empty());  // nothing to unplug
    EXPECT_TRUE(with_code(device->requests(), 0x002AA010).empty());
}

TEST_F(BusTest, SubmitFailuresNameTheirStage) {
    using Stage = platform::OverlappedFailure::Stage;
    const std::pair<platform::OverlappedFailure, std::string> cases[] = {
        {{Stage::Refused, 5}, "OS error in DeviceIoControl: code 5"},
        {{Stage::Wait, 0xFFFFFFFF}, "OS error in WaitForSingleObject(IOCTL): code 4294967295"},
        {{Stage::Completion, 0x1F}, "Win32 API GetOverlappedResult(IOCTL) failed with code 0x8007001F"},
    };
    auto bus = open();
    auto target = bus->plug_in(VigemKind::Xbox360);
    ASSERT_TRUE(target);
    // The same target is reused and only the failure changes. Refusal and wait errors keep the raw
    // OS code, while a completion error uses the HRESULT form.
    for (const auto& [failure, text] : cases) {
        device->submit_failure = failure;
        auto submitted = (*target)->submit_state({});
        ASSERT_FALSE(submitted);
        EXPECT_EQ(submitted.error().to_string(), text);
    }
}

// A bus that does not answer: each request is cancelled at the bus's limit and fails with the
// wait's time-out; a plug-in gives up at the first serial instead of trying 64.
TEST_F(BusTest, RequestsTheBusNeverAnswersEndAtTheLimit) {
    const std::string timed_out = "OS error in WaitForSingleObject(IOCTL): code 258";
    auto bus = VigemBus::open(access, std::chrono::milliseconds(5));
    ASSERT_TRUE(bus);
    EXPECT_EQ((*bus)->request_limit(), std::chrono::milliseconds(5));
    // Hanging the plug-in code makes the fake bus hold that request unanswered until it is
    // cancelled.
    device->hang({kIoctlPluginTarget});
    auto target = (*bus)->plug_in(VigemKind::Xbox360);
    ASSERT_FALSE(target);
    EXPECT_EQ(target.error().to_string(), timed_out);
    EXPECT_EQ(device->hung(), std::vector<std::uint32_t>{kIoctlPluginTarget});

    // The plug-in now goes through, but the submit and the later unplug are held.
    device->hang({kIoctlXusbSubmitReport, kIoctlUnplugTarget});
    target = (*bus)->plug_in(VigemKind::Xbox360);
    ASSERT_TRUE(target);
    auto submitted = (*target)->submit_state({});
    ASSERT_FALSE(submitted);
    EXPECT_EQ(submitted.error().to_string(), timed_out);
    target->reset();  // the unplug hangs and is given up
    EXPECT_EQ(device->hung(),
              (std::vector<std::uint32_t>{kIoctlPluginTarget, kIoctlXusbSubmitReport, kIoctlUnplugTarget}));
    // Without an explicit limit, the bus uses kRequestLimit.
    EXPECT_EQ(open()->request_limit(), kRequestLimit);
}

TEST_F(BusTest, FeedbackFromTheNotificationThreadIsTakenOnce) {
    auto bus = open();
    auto x360 = bus->plug_in(VigemKind::Xbox360);
    auto ds4 = bus->plug_in(VigemKind::DualShock4);
    ASSERT_TRUE(x360 && ds4);
    // Serial 1 is the Xbox 360 target and serial 2 the DualShock 4. Both must have their first
    // notification request pending before answers are sent.
    device->wait_for_requests(1, 1);
    device->wait_for_requests(2, 1);
    EXPECT_FALSE((*x360)->take_feedback());

    // An Xbox 360 answer gives the two motor bytes and no lightbar.
    device->answer(1, {0x40, 0x80, 0x02, 0x00});
    device->wait_for_requests(1, 2);  // published before it asks again
    auto f = (*x360)->take_feedback();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->rumble, (engine::TargetFeedback::Motors{0x40, 0x80}));
    EXPECT_FALSE(f->lightbar);
    EXPECT_FALSE((*x360)->take_feedback());

    // Two answers before a take: only the later one reaches the pad. Black is still an answer.
    device->answer(2, {0x01, 0x02, 0xAA, 0xBB, 0xCC, 0, 0, 0});
    // Waiting for the next request after each answer ensures the first answer was published before
    // the second replaces it.
    device->wait_for_requests(2, 2);
    device->answer(2, {0x00, 0x00, 0x00, 0x00, 0x00, 0, 0, 0});
    device->wait_for_requests(2, 3);
    f = (*ds4)->take_feedback();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->rumble, (engine::TargetFeedback::Motors{0, 0}));
    EXPECT_EQ(f->lightbar, (std::array<std::uint8_t, 3>{0, 0, 0}));
    EXPECT_FALSE((*ds4)->take_feedback());

    // Each notification request repeats the header and keeps the last answer's bytes after it.
    const auto requests = with_code(device->requests(), 0x002AA810);
    ASSERT_EQ(requests.size(), 3u);
    // The second request carries header {16, 2} and the first DualShock 4 answer's bytes.
    EXPECT_EQ(requests[1].bytes, (Bytes{16, 0, 0, 0, 2, 0, 0, 0, 0x01, 0x02, 0xAA, 0xBB, 0xCC, 0, 0, 0}));
}

TEST_F(BusTest, ANotificationFailureEndsTheThreadButNotTheTarget) {
    auto bus = open();
    device->fail_notifications = true;
    auto target = bus->plug_in(VigemKind::DualShock4);
    ASSERT_TRUE(target);
    // Submitting still works after the notification thread has ended, and no feedback arrives.
    EXPECT_TRUE((*target)->submit_state({}));
    EXPECT_FALSE((*target)->take_feedback());
    target->reset();
    EXPECT_EQ(device->events(), (std::vector<std::string>{"plug 1", "unplug 1"}));
}

TEST_F(BusTest, Ds4PacketCounterStartsAtOneAndWraps) {
    auto bus = open();
    auto target = bus->plug_in(VigemKind::DualShock4);
    ASSERT_TRUE(target);
    for (int i = 0; i < 257; ++i) ASSERT_TRUE((*target)->submit_state({}));
    const auto submits = with_code(device->requests(), 0x002AA80C);
    ASSERT_EQ(submits.size(), 257u);
    constexpr std::size_t kCounter = kSubmitReport + ds4_input::kPacketCounter;
    // The counter is the submit index plus one, modulo 256, so unlike serials it does pass through
    // 0.
    EXPECT_EQ(submits[0].bytes[kCounter], 1);
    EXPECT_EQ(submits[254].bytes[kCounter], 255);
    EXPECT_EQ(submits[255].bytes[kCounter], 0);
    EXPECT_EQ(submits[256].bytes[kCounter], 1);
}

// The target switch over the fake bus.
struct SwitchRig : BusRig {
    config::EmulationMode apply(config::EmulationMode mode) {
        // Returns the mode actually in effect, and replaces or clears the target in place.
        return engine::session::apply_emulation_target(mode, backends, device_info, std::nullopt, nullptr, target);
    }
    EmulationBackends backends;
    hid::DeviceInfo device_info;
    std::unique_ptr<engine::VirtualTarget> target;
};

class SwitchTest : public testing::Test, public SwitchRig {};

TEST_F(SwitchTest, AModeChangeUnplugsBeforeItPlugs) {
    backends.vigem = open();
    EXPECT_EQ(apply(config::EmulationMode::Xbox360), config::EmulationMode::Xbox360);
    EXPECT_EQ(apply(config::EmulationMode::DualShock4), config::EmulationMode::DualShock4);
    // Even the same kind is unplugged and plugged in again, under a new serial.
    EXPECT_EQ(apply(config::EmulationMode::DualShock4), config::EmulationMode::DualShock4);  // same kind: a new pad
    EXPECT_EQ(apply(config::EmulationMode::None), config::EmulationMode::None);
    EXPECT_FALSE(target);
    EXPECT_EQ(device->events(), (std::vector<std::string>{"plug 1", "unplug 1", "plug 2", "unplug 2", "plug 3", "unplug 3"}));
    // The second plug-in record is the first DualShock 4.
    EXPECT_EQ(with_code(device->requests(), 0x002AA004)[1].bytes[plugin::kTargetType], 2);  // a DualShock 4
}

TEST_F(SwitchTest, FailuresAreLoggedAndLeaveNoTarget) {
    struct Case {
        const char* name;
        config::EmulationMode mode;
        std::function<void(SwitchRig&)> setup;
        std::string line;
    };
    const Case cases[] = {
        {"no bus", config::EmulationMode::Xbox360, [](SwitchRig&) {},
         "WARN tindrale::engine::session: Xbox 360 emulation requested, but ViGEmBus is unavailable\n"},
        {"no bus", config::EmulationMode::DualShock4, [](SwitchRig&) {},
         "WARN tindrale::engine::session: DualShock 4 emulation requested, but ViGEmBus is unavailable\n"},
        {"64 refused", config::EmulationMode::Xbox360,
         [](SwitchRig& t) {
             t.backends.vigem = t.open();
             t.device->refuse_all_plugins = true;
         },
         "WARN tindrale::engine::session: Failed to plug in Xbox 360 virtual target error=\"no free ViGEmBus target "
         "serial slot\"\n"},
        {"no event", config::EmulationMode::DualShock4,
         [](SwitchRig& t) {
             t.backends.vigem = t.open();
             t.device->channel_error = 1450;
         },
         "WARN tindrale::engine::session: Failed to plug in DualShock 4 virtual target error=\"Win32 API CreateEventW "
         "failed with code 0x800705AA\"\n"},
        {"no DualSense backend", config::EmulationMode::DualSense, [](SwitchRig&) {},
         "WARN tindrale::engine::session: Failed to plug in Virtual DualSense target error=\"virtual DualSense backend "
         "error: virtual DualSense is not available\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwitchRig t;
        // A target from before is released whatever happens next.
        t.backends.vigem = t.open();
        ASSERT_EQ(t.apply(config::EmulationMode::Xbox360), config::EmulationMode::Xbox360);
        t.backends.vigem.reset();
        c.setup(t);
        config::EmulationMode mode = c.mode;
        const std::string out = warnings_of("tindrale::engine::session", [&] { mode = t.apply(c.mode); });
        EXPECT_EQ(mode, config::EmulationMode::None);
        EXPECT_FALSE(t.target);
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        // Whatever the failure, the earlier target is unplugged and the mode falls back to None.
        EXPECT_EQ(t.device->plugged(), std::set<std::uint32_t>{});
    }
}

TEST(VirtualDualSenseIdentity, DerivedFromTheInstanceIdOrThePath) {
    struct Case {
        const char* instance_id;
        const char* path;
        std::uint16_t id;
    };
    const Case cases[] = {
        {R"(USB\VID_054C&PID_0CE6\6&1A2B3C&0&0000)", "ignored", 0xBAFA},
        {R"(usb\vid_054c&pid_0ce6\6&1a2b3c&0&0000)", "", 0xBAFA},  // letter case does not matter
        {"", R"(\\?\hid#vid_054c&pid_0ce6#7&abc#{4d1e55b2})", 0xAD3B},
        {"", "", 0x1CD9},          // the offset basis itself
        {"pad-80300", "", 0x0001},  // folds to 0
    };
    for (const Case& c : cases) {
        hid::DeviceInfo info;
        info.instance_id = c.instance_id;
        info.path = c.path;
        const auto identity = engine::session::virtual_dualsense_identity(info);
        EXPECT_EQ(identity.id, c.id) << c.instance_id << c.path;
        EXPECT_EQ(identity.serial, fmt::format("TINDRALE-VDS-{:04X}", c.id));
        // The id's high and low bytes end both the serial text and the address.
        EXPECT_EQ(identity.mac, (std::array<std::uint8_t, 6>{0x02, 0x4B, 0x56, 0x58, static_cast<std::uint8_t>(c.id >> 8),
                                                            static_cast<std::uint8_t>(c.id)}));
    }
    hid::DeviceInfo zero;
    zero.instance_id = "pad-80300";
    // A fold to 0 is turned into id 1, so no identity ends in 0000.
    EXPECT_EQ(engine::session::virtual_dualsense_identity(zero).serial, "TINDRALE-VDS-0001");
}

}  // namespace
}  // namespace tindrale::vigem
