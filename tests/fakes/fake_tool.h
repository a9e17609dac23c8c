/*
 * Keeps a rules file and a log file in the given folder and, while the object lives, publishes
 * their UTF-8 paths through two EnvGuard members. The constructor empties the rules file, each
 * rule() call appends one line to it, and invocations() parses whatever the tool has written to
 * the log. rules_ and log_ are declared before the guards, so both paths are set before the guards
 * read them.
 */
#pragma once
// Drives tests/fakes/fake_tool.cpp: writes its rules, points it at a log and reads back every
// argument vector it was started with.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/utf.h"
#include "platform/system_paths.h"
#include "test_support/env_guard.h"

namespace tindrale::test_support {

class FakeTool {
public:
    explicit FakeTool(const std::filesystem::path& folder)
        : rules_(folder / "fake-rules.txt"),
          log_(folder / "fake-log.txt"),
          rules_env_("TINDRALE_FAKE_TOOL_RULES", common::path_to_utf8(rules_)),
          log_env_("TINDRALE_FAKE_TOOL_LOG", common::path_to_utf8(log_)) {
        // Creates or empties the rules file, so no rules left in the same folder by an earlier
        // test apply.
        std::ofstream(rules_, std::ios::binary | std::ios::trunc);
    }

    // Built in tests/fakes beside the test's own folder, with the test's own file extension.
    static std::filesystem::path program() {
        const std::filesystem::path test = platform::current_exe_path().value();
        // Two levels up from the test, e.g. build/tests/gui/x gives build/tests/fakes/fake_tool.
        std::filesystem::path tool = test.parent_path().parent_path() / "fakes" / "fake_tool";
        tool += test.extension();
        return tool;
    }

    // Answers an invocation whose last argument is `key` ("*": any).
    void rule(const std::string& key, int exit_code, const std::filesystem::path& body = {},
              const std::string& standard_error = {}) {
        // Opens in append mode, so earlier rules stay in the file in the order they were added.
        std::ofstream(rules_, std::ios::binary | std::ios::app)
            << key << '\t' << exit_code << '\t' << common::path_to_utf8(body) << '\t' << standard_error << '\n';
    }

    void clear_rules() { std::ofstream(rules_, std::ios::binary | std::ios::trunc); }

    std::vector<std::vector<std::string>> invocations() const {
        std::ifstream in(log_, std::ios::binary);
        // A missing log reads as an empty string, which gives no invocations.
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::vector<std::string>> out;
        std::size_t start = 0;
        while (start < all.size()) {
            // end is npos for the last record, and substr then takes the rest of the text.
            const std::size_t end = all.find('\x1e', start);
            const std::string record = all.substr(start, end - start);
            std::vector<std::string> args;
            std::size_t a = 0;
            for (;;) {
                const std::size_t sep = record.find('\x1f', a);
                // "a\x1fb" gives "a" then "b"; a record with no '\x1f' is a single argument.
                args.push_back(record.substr(a, sep - a));
                if (sep == std::string::npos) break;
                a = sep + 1;
            }
            // An empty record is an invocation with no arguments, not one empty argument.
            if (record.empty()) args.clear();
            out.push_back(args);
            // A trailing '\x1e' sets start to the size, so the loop ends without adding an empty
            // record.
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return out;
    }

private:
    std::filesystem::path rules_;
    std::filesystem::path log_;
    EnvGuard rules_env_;
    EnvGuard log_env_;
};

}  // namespace tindrale::test_support
