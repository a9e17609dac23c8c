/*
 * Tests the logging module. Filter::parse reads a comma-separated spec of bare levels and
 * target=level directives. level_for returns the level of the most specific directive whose target
 * matches on a :: boundary, falling back to the bare level and then to Error, and enabled compares
 * an event's level with that threshold. format_event renders one line holding the level, target,
 * message and key=value fields. options_for_process chooses the filter spec and mirror file, and
 * after init each event that passes the filter is written to stdout and copied to that file.
 */
#include "common/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace tindrale::log {
namespace {

// One spec, a target to look up, and the threshold expected for it.
struct FilterCase {
    const char* spec;
    const char* target;
    Level expected;
};

TEST(LogFilter, DirectivesPickTheMostSpecificTarget) {
    // Entries with an unknown word, an empty target or an unknown level are ignored. Level names
    // match in any case, and spaces around entries and around = are trimmed. A target directive
    // beats a bare level wherever the bare level sits in the spec, and "tindrale::engineer" is not
    // under "tindrale::engine" because a match must end at a :: boundary.
    const FilterCase cases[] = {
        {"", "tindrale::config", Level::Error},
        {"   ", "tindrale::config", Level::Error},
        {"nonsense,=info,x=loud", "tindrale::config", Level::Error},  // nothing valid
        {"info", "tindrale::engine::session", Level::Info},
        {"DEBUG", "tindrale::config", Level::Debug},
        {"tindrale::engine=debug", "tindrale::engine::session", Level::Debug},
        {"tindrale::engine=debug", "tindrale::engineer", Level::Error},  // not a sub-target
        {"tindrale::engine=debug", "tindrale::config", Level::Error},
        {"warn,tindrale::engine=trace,tindrale::engine::session=off", "tindrale::engine::session", Level::Off},
        {"warn,tindrale::engine=trace,tindrale::engine::session=off", "tindrale::engine::manager", Level::Trace},
        {"warn,tindrale::engine=trace,tindrale::engine::session=off", "tindrale::dsu", Level::Warn},
        {" tindrale::config = info , error ", "tindrale::config", Level::Info},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.spec) + " / " + c.target);
        EXPECT_EQ(Filter::parse(c.spec).level_for(c.target), c.expected);
    }
}

TEST(LogFilter, EnabledComparesAgainstThreshold) {
    // An event is enabled when it is at least as severe as the threshold, so warn admits Error and
    // Warn but not Info, and off rejects even Error.
    const Filter f = Filter::parse("tindrale::config=warn,tindrale::dsu=off");
    EXPECT_TRUE(f.enabled(Level::Error, "tindrale::config"));
    EXPECT_TRUE(f.enabled(Level::Warn, "tindrale::config"));
    EXPECT_FALSE(f.enabled(Level::Info, "tindrale::config"));
    EXPECT_FALSE(f.enabled(Level::Error, "tindrale::dsu"));
}

TEST(LogFormat, LineCarriesLevelTargetMessageAndFields) {
    // Strings are quoted even without spaces, while integers and booleans are bare, and the fields
    // keep their given order.
    EXPECT_EQ(format_event(Level::Warn, "tindrale::config", "Settings file unreadable",
                           {{"path", "/tmp/a b/profiles.toml"}, {"line", 12}, {"ok", false}}),
              "WARN tindrale::config: Settings file unreadable path=\"/tmp/a b/profiles.toml\" line=12 ok=false");
    // Quotes inside a value are escaped with a backslash.
    EXPECT_EQ(format_event(Level::Info, "t", "m", {{"quote", "say \"hi\""}}), "INFO t: m quote=\"say \\\"hi\\\"\"");
}

}  // namespace
}  // namespace tindrale::log

namespace tindrale::log {
namespace {

// With standard output, the given spec is used and nothing is mirrored. Without it, a missing spec
// becomes empty and events go to tindrale.log in the settings folder, or to no file when there is
// no folder.
TEST(LogOptions, FileOnlyWithoutStandardOutput) {
    const std::filesystem::path folder = "settings";
    const Options console = options_for_process(std::string("info"), true, folder);
    EXPECT_EQ(console.filter_spec, "info");
    EXPECT_FALSE(console.mirror_file.has_value());
    const Options gui = options_for_process(std::nullopt, false, folder);
    EXPECT_EQ(gui.filter_spec, "");
    EXPECT_EQ(gui.mirror_file, folder / "tindrale.log");
    EXPECT_FALSE(options_for_process(std::nullopt, false, std::nullopt).mirror_file.has_value());
}

TEST(LogOutput, OneLinePerEventToStdoutAndFile) {
    const auto file = std::filesystem::temp_directory_path() / "tindrale-log-test.log";
    // Removes any file left from an earlier run, so the read below sees only this run's lines.
    std::filesystem::remove(file);
    testing::internal::CaptureStdout();
    // Only tindrale::config is lowered to info. tindrale::engine keeps the Error fallback, so its
    // error shows and its warn does not, and the debug event stays below info.
    init(Options{"tindrale::config=info", file});
    info("tindrale::config", "Settings saved", {{"profiles", 3}});
    debug("tindrale::config", "hidden");
    error("tindrale::engine", "Engine failed");
    warn("tindrale::engine", "filtered out");
    const std::string out = testing::internal::GetCapturedStdout();
    init(Options{});  // release the file
    // regex_match must cover the whole output, so exactly these two lines appear, each led by a
    // UTC timestamp with microseconds and ending in a newline.
    const std::regex line(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z INFO tindrale::config: Settings saved profiles=3\n)"
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z ERROR tindrale::engine: Engine failed\n)");
    EXPECT_TRUE(std::regex_match(out, line)) << out;
    std::ifstream in(file);
    const std::string mirrored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file holds a byte-for-byte copy of what went to stdout.
    EXPECT_EQ(mirrored, out);
    in.close();
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace tindrale::log
