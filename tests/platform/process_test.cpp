#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "fakes/fake_tool.h"
#include "test_support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tindrale::platform {
namespace {

using test_support::FakeTool;
using namespace std::chrono_literals;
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
    // Beyond 64 KiB: its beginning and end are kept.
    EXPECT_EQ(run->standard_error.size(), 65536u);
    EXPECT_TRUE(run->standard_error.starts_with("err-line-0\nerr-line-1\n"));
    EXPECT_TRUE(run->standard_error.ends_with("err-line-19998\nerr-line-19999\n"));
    EXPECT_EQ(fake.invocations(), std::vector<std::vector<std::string>>{args});
}

// Standard error made of numbered lines between a first and a last line, `size` bytes in all.
std::string error_text(std::size_t size) {
    std::string text = "first: the cause\n";
    for (int i = 0; text.size() < size; ++i) text += "line " + std::to_string(i) + "\n";
    text.resize(size - 18);
    return text + "\nlast: the verdict";
}

// The text as a rule of the fake tool writes it.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

TEST(Process, StandardErrorKeepsItsBeginningAndEndUpTo64KiBAndIsReadToItsEnd) {
    const std::string marker = "\n[...]\n";
    for (const std::size_t size : {std::size_t{100}, std::size_t{65536}, std::size_t{65537}, std::size_t{2} << 20}) {
        const std::string text = error_text(size);
        // Independently: the first 32 KiB and the last 32 KiB less the marker.
        const std::string expected =
            size <= 65536 ? text : text.substr(0, 32768) + marker + text.substr(text.size() - (32768 - marker.size()));

        test_support::TempDir dir;
        FakeTool fake(dir.path());
        fake.rule("*", 3, {}, escaped(text));
        // A child blocked on a full pipe would be ended at the limit and read as timed out.
        auto run = run_process(FakeTool::program(), {"x"}, static_cast<std::size_t>(-1), 120s);
        ASSERT_TRUE(run.ok()) << run.error().to_string();
        EXPECT_FALSE(run->timed_out) << size;
        EXPECT_EQ(run->exit_code, 3) << size;  // the child wrote everything and ended on its own
        EXPECT_LE(run->standard_error.size(), 65536u) << size;
        EXPECT_TRUE(run->standard_error == expected) << size << ": " << run->standard_error.size();

        // The same text arriving in pieces of any size is kept alike.
        if (size > 200000) continue;
        for (const std::size_t piece : {std::size_t{1}, std::size_t{4093}}) {
            StandardErrorCapture capture;
            for (std::size_t at = 0; at < text.size(); at += piece) capture.append(std::string_view(text).substr(at, piece));
            EXPECT_TRUE(capture.take() == expected) << size << " in pieces of " << piece;
        }
    }
}

TEST(Process, OutputBeyondTheLimitEndsTheProgram) {
    test_support::TempDir dir;
    FakeTool fake(dir.path());
    fake.rule("*", 0, write_file(dir.path() / "body.bin", std::string(1 << 20, 'b')));
    auto run = run_process(FakeTool::program(), {"x"}, 1000);
    ASSERT_TRUE(run.ok());
    EXPECT_TRUE(run->output_limit_hit);
    EXPECT_EQ(run->standard_output, std::string(1000, 'b'));
    run = run_process(FakeTool::program(), {"x"}, 1 << 20);  // exactly the limit is fine
    ASSERT_TRUE(run.ok());
    EXPECT_FALSE(run->output_limit_hit);
    EXPECT_EQ(run->standard_output.size(), 1u << 20);
}

TEST(Process, StreamedOutputReachesTheSinkInOrderAndARefusalEndsTheProgram) {
    test_support::TempDir dir;
    FakeTool fake(dir.path());
    std::string big(32 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 13 + (i >> 11));
    fake.rule("*", 5, write_file(dir.path() / "body.bin", big), "done\\n");

    std::string seen;
    auto run = run_process_streaming(FakeTool::program(), {"all"}, [&](std::string_view piece) {
        seen.append(piece);
        return true;
    });
    ASSERT_TRUE(run.ok()) << run.error().to_string();
    EXPECT_FALSE(run->output_limit_hit);
    EXPECT_EQ(run->exit_code, 5);
    EXPECT_TRUE(run->standard_output.empty());
    EXPECT_EQ(run->standard_error, "done\n");
    EXPECT_TRUE(seen == big) << seen.size();

    // Refused after 100 kB: the program is ended long before it could write its 32 MiB.
    seen.clear();
    int pieces_after_refusal = 0;
    bool refused = false;
    run = run_process_streaming(FakeTool::program(), {"some"}, [&](std::string_view piece) {
        if (refused) ++pieces_after_refusal;
        seen.append(piece);
        refused = seen.size() > 100000;
        return !refused;
    });
    ASSERT_TRUE(run.ok());
    EXPECT_TRUE(run->output_limit_hit);
    EXPECT_NE(run->exit_code, 5);
    EXPECT_EQ(pieces_after_refusal, 0);
    EXPECT_LT(seen.size(), 100000u + 65536u);
    EXPECT_TRUE(std::string_view(big).starts_with(seen));
}

TEST(Process, AProgramStillRunningAtTheTimeLimitIsEnded) {
    test_support::TempDir dir;
    FakeTool fake(dir.path());
    fake.rule("hang", 0, "@hang", "waiting for the driver\\n");
    fake.rule("quick", 5, {}, "done");
    // Long enough for a slow start to write its text first; the tool itself would wait a minute.
    auto run = run_process(FakeTool::program(), {"hang"}, static_cast<std::size_t>(-1), 2000ms);
    ASSERT_TRUE(run.ok());
    EXPECT_TRUE(run->timed_out);
    EXPECT_EQ(run->standard_error, "waiting for the driver\n");
    EXPECT_NE(run->exit_code, 0);

    run = run_process(FakeTool::program(), {"quick"}, static_cast<std::size_t>(-1), 60000ms);
    ASSERT_TRUE(run.ok());
    EXPECT_FALSE(run->timed_out);
    EXPECT_EQ(run->exit_code, 5);
    EXPECT_EQ(run->standard_error, "done");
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
    const auto started = start_process(FakeTool::program(), {"--wait-pid", "1234"});
    ASSERT_TRUE(started.ok()) << started.error().to_string();
    for (int i = 0; i < 500 && fake.invocations().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(fake.invocations(), (std::vector<std::vector<std::string>>{{"--wait-pid", "1234"}}));
}

// Points this process's standard output at a file for as long as it lives.
class StdoutToFile {
public:
    explicit StdoutToFile(const fs::path& file) {
#ifdef _WIN32
        saved_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
        file_ = ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        ::SetStdHandle(STD_OUTPUT_HANDLE, file_);
#else
        std::fflush(stdout);
        saved_ = ::dup(1);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, 1);
        ::close(fd);
#endif
    }
    ~StdoutToFile() {
#ifdef _WIN32
        ::SetStdHandle(STD_OUTPUT_HANDLE, saved_);
        ::CloseHandle(file_);
#else
        ::dup2(saved_, 1);
        ::close(saved_);
#endif
    }

private:
#ifdef _WIN32
    HANDLE saved_ = nullptr;
    HANDLE file_ = nullptr;
#else
    int saved_ = -1;
#endif
};

TEST(Process, StartedProcessInheritsStandardOutput) {
    test_support::TempDir dir;
    FakeTool fake(dir.path());
    fake.rule("*", 0, write_file(dir.path() / "body.txt", "from the child"));
    const fs::path out = dir.path() / "stdout.txt";
    {
        StdoutToFile redirect(out);
        ASSERT_TRUE(start_process(FakeTool::program(), {"x"}).ok());
    }
    std::string seen;
    for (int i = 0; i < 500 && seen != "from the child"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(out, std::ios::binary);
        seen.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(seen, "from the child");
}

}  // namespace
}  // namespace tindrale::platform
