#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "fakes/fake_tool.h"
#include "test_support/temp_dir.h"

namespace tindrale::platform {
namespace {

using test_support::FakeTool;
namespace fs = std::filesystem;

fs::path write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(Process, ArgumentsArriveExactlyAndOutputsAndExitCodeComeBack) {
    test_support::TempDir dir;
    FakeTool fake(dir.path());
    // Larger than any pipe buffer on both outputs at once: a runner that reads one output after
    // the other would deadlock here.
    std::string big(3 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + (i >> 9));
    const fs::path body = write_file(dir.path() / "body.bin", big);
    std::string noise;
    for (int i = 0; i < 20000; ++i) noise += "err-line-" + std::to_string(i) + "\\n";
    fake.rule("last one", 37, body, noise);

    const std::vector<std::string> args = {"-fsSL", "", "with space", "q\"uote", "trail\\", "C:\\a b\\", "last one"};
    auto run = run_process(FakeTool::program(), args);
    ASSERT_TRUE(run.ok()) << run.error().to_string();
    EXPECT_EQ(run->exit_code, 37);
    EXPECT_EQ(run->standard_output, big);
    EXPECT_EQ(run->standard_error.size(), noise.size() - 20000);  // "\n" escapes become one byte
    EXPECT_EQ(run->standard_error.substr(0, 11), "err-line-0\n");
    EXPECT_EQ(fake.invocations(), std::vector<std::vector<std::string>>{args});
}

TEST(Process, StandardInputIsEmpty) {
    test_support::TempDir dir;
    FakeTool fake(dir.path());
    fake.rule("*", 0, "@stdin");
    auto run = run_process(FakeTool::program(), {"read"});
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run->exit_code, 0);
    EXPECT_EQ(run->standard_output, "");
}

TEST(Process, AMissingProgramIsAStartError) {
    test_support::TempDir dir;
    auto run = run_process(dir.path() / "no-such-tool", {"x"});
    ASSERT_FALSE(run.ok());
    EXPECT_FALSE(run.error().system_message().empty());
    auto start = start_process(dir.path() / "no-such-tool", {"x"});
    EXPECT_FALSE(start.ok());
}

TEST(Process, StartedProcessRunsOnItsOwn) {
    test_support::TempDir dir;
    FakeTool fake(dir.path());
    fake.rule("*", 0);
    ASSERT_TRUE(start_process(FakeTool::program(), {"--wait-pid", "1234"}).ok());
    for (int i = 0; i < 500 && fake.invocations().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(fake.invocations(), (std::vector<std::vector<std::string>>{{"--wait-pid", "1234"}}));
}

}  // namespace
}  // namespace tindrale::platform
