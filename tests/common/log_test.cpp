#include "common/log.h"

#include <gtest/gtest.h>

namespace tindrale::log {
namespace {

struct FilterCase {
    const char* spec;
    const char* target;
    Level expected;
};

TEST(LogFilter, DirectivesPickTheMostSpecificTarget) {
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
    const Filter f = Filter::parse("tindrale::config=warn,tindrale::dsu=off");
    EXPECT_TRUE(f.enabled(Level::Error, "tindrale::config"));
    EXPECT_TRUE(f.enabled(Level::Warn, "tindrale::config"));
    EXPECT_FALSE(f.enabled(Level::Info, "tindrale::config"));
    EXPECT_FALSE(f.enabled(Level::Error, "tindrale::dsu"));
}

TEST(LogFormat, LineCarriesLevelTargetMessageAndFields) {
    EXPECT_EQ(format_event(Level::Warn, "tindrale::config", "Settings file unreadable",
                           {{"path", "/tmp/a b/profiles.toml"}, {"line", 12}, {"ok", false}}),
              "WARN tindrale::config: Settings file unreadable path=\"/tmp/a b/profiles.toml\" line=12 ok=false");
    EXPECT_EQ(format_event(Level::Info, "t", "m", {{"quote", "say \"hi\""}}), "INFO t: m quote=\"say \\\"hi\\\"\"");
}

}  // namespace
}  // namespace tindrale::log
