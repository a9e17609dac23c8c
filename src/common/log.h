#pragma once
// Structured logging: an event has a level, a target (the module path, such as
// "tindrale::engine::session"), a short message and optional fields.

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tindrale::log {

enum class Level : std::uint8_t { Trace, Debug, Info, Warn, Error, Off };

// Which levels pass for which targets. Built from directives separated by commas: `target=level`
// applies to the target and its sub-targets (`tindrale::engine` covers
// `tindrale::engine::session`), a bare `level` sets the default. The most specific target wins.
// Without any valid directive only errors pass.
class Filter {
public:
    static Filter parse(std::string_view spec);
    Level level_for(std::string_view target) const;
    bool enabled(Level level, std::string_view target) const;

private:
    Level default_level_ = Level::Error;
    std::vector<std::pair<std::string, Level>> directives_;
};

struct Options {
    std::string filter_spec;  // the value of TINDRALE_LOG, empty when absent
    // A file that receives the same lines (a Windows GUI process has no standard output).
    std::optional<std::filesystem::path> mirror_file;
};

// The options a process starts logging with: the filter from TINDRALE_LOG, and the log file in
// the settings folder when the process has no standard output to write to.
Options options_for_process(std::optional<std::string> filter_env, bool has_standard_output,
                            const std::optional<std::filesystem::path>& settings_folder);

inline constexpr const char* kLogFileName = "tindrale.log";
inline constexpr const char* kFilterVariable = "TINDRALE_LOG";

struct Field {
    template <class V>
        requires(std::integral<V> && !std::same_as<V, bool>)
    Field(std::string_view k, V v) : key(k), value(std::to_string(v)) {}
    Field(std::string_view k, bool v) : key(k), value(v ? "true" : "false") {}
    Field(std::string_view k, double v);
    Field(std::string_view k, std::string_view v) : key(k), value(v) {}
    Field(std::string_view k, const char* v) : key(k), value(v) {}
    Field(std::string_view k, const std::string& v) : key(k), value(v) {}

    std::string_view key;
    std::string value;
};

using Fields = std::initializer_list<Field>;

// Sets the filter and the outputs; events before init use the default (errors only, stdout).
void init(const Options& options);

bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string_view message, Fields fields = {});

// The line written for an event, without the timestamp prefix: "LEVEL target: message k=v".
std::string format_event(Level level, std::string_view target, std::string_view message, Fields fields);

inline void trace(std::string_view t, std::string_view m, Fields f = {}) { write(Level::Trace, t, m, f); }
inline void debug(std::string_view t, std::string_view m, Fields f = {}) { write(Level::Debug, t, m, f); }
inline void info(std::string_view t, std::string_view m, Fields f = {}) { write(Level::Info, t, m, f); }
inline void warn(std::string_view t, std::string_view m, Fields f = {}) { write(Level::Warn, t, m, f); }
inline void error(std::string_view t, std::string_view m, Fields f = {}) { write(Level::Error, t, m, f); }

}  // namespace tindrale::log
