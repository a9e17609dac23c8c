/*
 * Turns a comma-separated filter spec into a Filter, and routes events through one process-wide
 * Registry that holds that filter, the output sinks and one spdlog logger per target, all guarded
 * by one mutex. `write` formats an event only if the filter passes it, then the Registry checks
 * the filter again under its lock and logs the line with a logger made on first use for that
 * target. `init` swaps in a new filter and new sinks and drops every cached logger, so loggers
 * made afterwards use the new outputs and levels.
 */
#include "common/log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace tindrale::log {
namespace {

// The `unsigned char` casts are needed because `isspace` on a negative `char` is undefined.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Matching ignores case, so "WARN" and "Warn" both give Warn; any other word, such as "warning",
// gives nullopt.
std::optional<Level> parse_level(std::string_view s) {
    std::string lower(s);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::pair<const char*, Level> kLevels[] = {
        {"trace", Level::Trace}, {"debug", Level::Debug}, {"info", Level::Info},
        {"warn", Level::Warn},   {"error", Level::Error}, {"off", Level::Off},
    };
    for (const auto& [name, level] : kLevels) {
        if (lower == name) return level;
    }
    return std::nullopt;
}

// A directive covers its own target and the targets below it at a "::" boundary.
// "tindrale::engine" covers "tindrale::engine::session", but "tindrale::eng" does not cover
// "tindrale::engine", because the rest after the prefix is "ine", not "::…".
bool covers(std::string_view directive, std::string_view target) {
    if (!target.starts_with(directive)) return false;
    return target.size() == directive.size() || target.substr(directive.size()).starts_with("::");
}

spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
        case Level::Trace: return spdlog::level::trace;
        case Level::Debug: return spdlog::level::debug;
        case Level::Info: return spdlog::level::info;
        case Level::Warn: return spdlog::level::warn;
        case Level::Error: return spdlog::level::err;
        case Level::Off: break;
    }
    return spdlog::level::off;
}

const char* level_name(Level level) {
    switch (level) {
        case Level::Trace: return "TRACE";
        case Level::Debug: return "DEBUG";
        case Level::Info: return "INFO";
        case Level::Warn: return "WARN";
        case Level::Error: return "ERROR";
        case Level::Off: break;
    }
    return "OFF";
}

// UTC timestamp, then the formatted event.
void use_line_format(spdlog::sinks::sink& sink) {
    // Both the timestamp and the date in it are in UTC, to match the "Z" suffix written in the
    // pattern.
    sink.set_formatter(std::make_unique<spdlog::pattern_formatter>("%Y-%m-%dT%H:%M:%S.%fZ %v",
                                                                   spdlog::pattern_time_type::utc));
}

// One spdlog logger per target, all sharing the configured sinks.
class Registry {
public:
    void configure(const Options& options) {
        std::lock_guard lock(mutex_);
        filter_ = Filter::parse(options.filter_spec);
        sinks_.clear();
        sinks_.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
        if (options.mirror_file) {
            try {
                // The second argument is false, so an existing file is appended to, not truncated.
                sinks_.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>(
                    options.mirror_file->string(), false));
            } catch (const spdlog::spdlog_ex& e) {
                // If the file cannot be opened, logging goes on with stdout alone.
                std::fprintf(stderr, "cannot open log file: %s\n", e.what());
            }
        }
        for (auto& sink : sinks_) use_line_format(*sink);
        // Cached loggers still point at the old sinks and levels, so they are dropped and rebuilt
        // on the next write.
        loggers_.clear();
    }

    bool enabled(Level level, std::string_view target) {
        std::lock_guard lock(mutex_);
        return filter_.enabled(level, target);
    }

    void write(Level level, std::string_view target, const std::string& line) {
        std::shared_ptr<spdlog::logger> logger;
        {
            std::lock_guard lock(mutex_);
            if (!filter_.enabled(level, target)) return;
            // Before `init`, no sinks exist, so the first write adds stdout.
            if (sinks_.empty()) {
                sinks_.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
                use_line_format(*sinks_.back());
            }
            auto it = loggers_.find(target);
            if (it == loggers_.end()) {
                auto created = std::make_shared<spdlog::logger>(std::string(target), sinks_.begin(), sinks_.end());
                // The filter is checked first anyway, so this level is a second gate set when the
                // logger is made. `configure` clears the loggers, so the level stays in step with
                // the filter.
                created->set_level(to_spdlog(filter_.level_for(target)));
                // Flushing at trace flushes after every line, so the mirror file is current even
                // after a crash.
                created->flush_on(spdlog::level::trace);
                it = loggers_.emplace(std::string(target), std::move(created)).first;
            }
            logger = it->second;
        }
        // The copied shared_ptr keeps the logger alive if `configure` clears the map meanwhile,
        // and the output is written outside the mutex.
        logger->log(to_spdlog(level), "{}", line);
    }

private:
    std::mutex mutex_;
    Filter filter_ = Filter::parse("");
    std::vector<spdlog::sink_ptr> sinks_;
    std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers_;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

Filter Filter::parse(std::string_view spec) {
    Filter filter;
    std::optional<Level> bare;
    while (!spec.empty()) {
        const auto comma = spec.find(',');
        const std::string_view item = trim(spec.substr(0, comma));
        spec = comma == std::string_view::npos ? std::string_view{} : spec.substr(comma + 1);
        if (item.empty()) continue;
        const auto eq = item.find('=');
        if (eq == std::string_view::npos) {
            // When several bare levels appear, the last valid one wins; an unknown word is
            // skipped.
            if (auto level = parse_level(item)) bare = level;
            continue;
        }
        const std::string_view target = trim(item.substr(0, eq));
        const auto level = parse_level(trim(item.substr(eq + 1)));
        // An item such as "=debug" or "a=bogus" is skipped. Example: "warn, a=bogus, b=debug"
        // gives default Warn and one directive for b.
        if (target.empty() || !level) continue;
        filter.directives_.emplace_back(std::string(target), *level);
    }
    if (bare) filter.default_level_ = *bare;
    return filter;
}

Level Filter::level_for(std::string_view target) const {
    Level level = default_level_;
    std::size_t best = 0;
    bool matched = false;
    for (const auto& [name, lvl] : directives_) {
        // Later directives for the same target replace earlier ones.
        if (covers(name, target) && (!matched || name.size() >= best)) {
            level = lvl;
            best = name.size();
            matched = true;
        }
    }
    return level;
}

bool Filter::enabled(Level level, std::string_view target) const {
    const Level threshold = level_for(target);
    // Since Off is the highest value, Off as either the threshold or the event level suppresses
    // the event.
    return level != Level::Off && threshold != Level::Off && level >= threshold;
}

Field::Field(std::string_view k, double v) : key(k) {
    char buf[64];
    // "%g" keeps six significant digits: 0.5 gives "0.5", and 1e20 gives "1e+20".
    std::snprintf(buf, sizeof buf, "%g", v);
    value = buf;
}

std::string format_event(Level level, std::string_view target, std::string_view message, Fields fields) {
    std::string line = level_name(level);
    line += ' ';
    line += target;
    line += ": ";
    line += message;
    for (const Field& f : fields) {
        line += ' ';
        line += f.key;
        line += '=';
        // A value is quoted when it is empty or holds a space, tab, quote or "=": `a b` becomes "a
        // b". Backslashes and quotes are escaped only inside quotes.
        const bool quote = f.value.empty() || f.value.find_first_of(" \t\"=") != std::string::npos;
        if (quote) line += '"';
        for (char c : f.value) {
            if (quote && (c == '"' || c == '\\')) line += '\\';
            line += c;
        }
        if (quote) line += '"';
    }
    return line;
}

Options options_for_process(std::optional<std::string> filter_env, bool has_standard_output,
                            const std::optional<std::filesystem::path>& settings_folder) {
    Options options;
    options.filter_spec = filter_env.value_or("");
    if (!has_standard_output && settings_folder) options.mirror_file = *settings_folder / kLogFileName;
    return options;
}

void init(const Options& options) { registry().configure(options); }

bool enabled(Level level, std::string_view target) { return registry().enabled(level, target); }

void write(Level level, std::string_view target, std::string_view message, Fields fields) {
    // This checks before formatting so filtered events cost no string building. The registry
    // checks again under its lock because `init` may change the filter in between.
    if (!registry().enabled(level, target)) return;
    registry().write(level, target, format_event(level, target, message, fields));
}

}  // namespace tindrale::log
