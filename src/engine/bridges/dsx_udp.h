#pragma once
// DSX mod server: game mods on this machine send JSON instructions over UDP on 127.0.0.1 to drive
// the adaptive triggers, the lightbar colour, the player LEDs and the microphone LED of every
// connected controller. Reading and applying instructions are plain functions; `DsxServer` is the
// thread that receives, publishes the override and answers.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/result.h"
#include "engine/bridges/bridge_status.h"
#include "engine/session/dsx_override.h"
#include "engine/session/live_controllers.h"

namespace tindrale::engine::dsx_udp {

inline constexpr std::size_t kReceiveBufferSize = 4096;
inline constexpr auto kReceiveTimeout = std::chrono::milliseconds(50);

// One instruction parameter as the mod sent it. Only scalars are ever read; arrays and objects
// are kept as Composite so that indices stay right.
struct DsxParam {
    enum class Kind : std::uint8_t { Null, Bool, Integer, Number, String, Composite };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t integer = 0;  // whole numbers beyond 64 bits keep their sign at the limit
    double number = 0.0;       // a number written with a fraction or an exponent
    std::string text;

    bool operator==(const DsxParam&) const = default;
};

struct DsxInstruction {
    std::uint8_t type = 0;
    std::vector<DsxParam> parameters;

    bool operator==(const DsxInstruction&) const = default;
};

struct DsxPacket {
    std::vector<DsxInstruction> instructions;
};

enum class DsxReadError : std::uint8_t {
    NotUtf8,
    NotJson,          // not one JSON value with optional white space around it
    ExpectedPacket,   // the whole datagram is neither an object nor an array
    ExpectedList,     // "instructions" (or the array form's element) is not an array
    ExpectedInstruction,
    InvalidType,      // "type" is not a whole number from 0 to 255
    ExpectedParameters,
    DuplicateKey,     // a key twice in one object; the two spellings of a key count as one
    TooManyElements,  // an array form with more elements than its fields
};

std::string to_string(DsxReadError error);

// Reads one datagram's text (trailing NULs already removed) as a packet.
Result<DsxPacket, DsxReadError> read_packet(std::string_view text);

// Reads a whole received datagram: UTF-8, NULs at its end dropped, then one packet.
Result<DsxPacket, DsxReadError> read_datagram(std::string_view bytes);

// The parameter at `index` as a byte: booleans 1/0, integers clamped, other numbers rounded half
// away from zero then clamped, strings of decimal digits (optional "+") up to 255. Nothing for a
// missing parameter, null, arrays, objects and other strings.
std::optional<std::uint8_t> param_to_u8(std::span<const DsxParam> parameters, std::size_t index);

// Applies the instructions in order to `record`; true when anything was written.
bool apply_instructions(DsxOverride& record, const DsxPacket& packet);

// The JSON status sent back for every accepted datagram.
std::string reply_text(std::uint64_t seconds_since_1970, bool controller_connected, std::uint8_t battery_percent);

// Publishes the all-unset record (next generation) and, with a status, clears its
// `override_active`.
void clear_override(DsxOverrideSlot& slot, BridgeStatusCell* status);

// The engine's handle of the running server. Destroying it stops and joins the thread, clears
// the mod override and then `running`.
class DsxServer {
public:
    DsxServer(std::uint16_t port, std::shared_ptr<DsxOverrideSlot> dsx_override);
    DsxServer(const DsxServer&) = delete;
    DsxServer& operator=(const DsxServer&) = delete;
    ~DsxServer();

    const SharedBridgeStatus& status() const { return status_; }
    const std::shared_ptr<DsxOverrideSlot>& dsx_override() const { return dsx_override_; }

private:
    friend std::unique_ptr<DsxServer> start(std::uint16_t, std::shared_ptr<DsxOverrideSlot>, LiveControllerSource);

    std::atomic<bool> stop_{false};
    std::shared_ptr<DsxOverrideSlot> dsx_override_;
    SharedBridgeStatus status_;
    std::thread thread_;
};

// Binds 127.0.0.1:port and starts the thread "kv-dsx-udp". Always gives a handle: a failed bind
// (or thread start) leaves it without a thread, `running` false and the reason in `last_error`.
std::unique_ptr<DsxServer> start(std::uint16_t port, std::shared_ptr<DsxOverrideSlot> dsx_override,
                                 LiveControllerSource controllers);

}  // namespace tindrale::engine::dsx_udp
