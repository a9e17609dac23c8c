/*
 * Tests the usbip tool layer: the parsers for port numbers, attach output and port listings, the
 * argument builders, the usbip.exe search order, and attach_with and detach_with running
 * FakeTool's program. The fixture's reply registers a rule keyed by the bus id, the port number or
 * "port", and invocations shows the argument vectors that were received. When the attach output
 * yields no port, attach_with runs "usbip port" and searches the listing, so its failures carry
 * both outputs.
 */
#include "emu/dualsense/driver.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/utf.h"
#include "fakes/fake_tool.h"
#include "test_support/temp_dir.h"

namespace tindrale::emu::dualsense::driver {
namespace {

// Leading whitespace, ':' and '=' are skipped and digits are read up to the first non-digit. Text
// that does not start with a digit gives nullopt, and so does a value above 4294967295.
TEST(UsbipPortNumber, ReadsDigitsAfterSeparators) {
    const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> cases = {
        {": 3", 3u},         {"=12", 12u},       {" \t\r\n\f:= 007", 7u}, {"4294967295", 4294967295u},
        {"4294967296", {}},  {"a3", {}},         {"", {}},                {"-3", {}},
        {"12abc", 12u},      {"  ", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_port_number(text), expected) << text;
}

TEST(UsbipAttachOutput, FindsThePortByMarkerThenByWord) {
    // A marker such as "attached to port" or "vhci port" is matched case-insensitively, and a
    // marker without a number moves the search on. After that comes the word "port" followed by a
    // number, but not "tcp port" and not "port" inside "Transport".
    const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> cases = {
        {"Attached to port 2.", 2u},
        {"vhci port: 5", 5u},
        {"rhport=3", 3u},
        {"attached to port ?\nvhci port 4", 4u},
        {"Port: 7", 7u},
        {"import port 9", 9u},
        {"listening on tcp port 3240", {}},
        {"Transport 1", {}},
        {"port 99999999999", {}},
        {"listening on tcp port 3240\r\nsucceeded, port 6\r\n", 6u},
        {"ATTACHED TO PORT 11", 11u},
        {"", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(port_from_attach_output(text), expected) << text;
}

// Bus ids must match whole: "1-1" must not pick up the Port 00 block naming 1-1.5 or the Port 01
// block naming 1-10. An indented header with CRLF endings still counts.
TEST(UsbipPortListing, FindsTheBlockNamingTheBusId) {
    const std::string listing =
        "Imported USB devices\n"
        "====================\n"
        "Port 00: <Port in Use> at Full Speed(12Mbps)\n"
        "       unknown vendor : unknown product (054c:0ce6)\n"
        "       1-1.5 -> usbip://127.0.0.1:3240/1-1.5\n"
        "Port 01: <Port in Use> at Full Speed(12Mbps)\n"
        "       1-10\n"
        "  Port 02: <Port in Use>\r\n"
        "       -> usbip://127.0.0.1:3240/1-1\r\n";
    EXPECT_EQ(port_from_listing(listing, "1-1"), 2u);
    EXPECT_EQ(port_from_listing(listing, "1-10"), 1u);
    EXPECT_EQ(port_from_listing(listing, "1-1.5"), 0u);
    EXPECT_EQ(port_from_listing(listing, "1-2"), std::nullopt);
    EXPECT_EQ(port_from_listing(listing, ""), std::nullopt);
    EXPECT_EQ(port_from_listing("1-1\nPort 01:\n", "1-1"), std::nullopt);  // no port known yet
}

TEST(UsbipCommandLines, AttachNamesThePortOnlyWhenNotDefault) {
    // Only a port other than 3240 adds --tcp-port, and it goes before the subcommand.
    EXPECT_EQ(attach_arguments(3240, "1-1"), (std::vector<std::string>{"attach", "-r", "127.0.0.1", "-b", "1-1"}));
    EXPECT_EQ(attach_arguments(50123, "1-2"),
              (std::vector<std::string>{"--tcp-port", "50123", "attach", "-r", "127.0.0.1", "-b", "1-2"}));
    EXPECT_EQ(detach_arguments(3), (std::vector<std::string>{"detach", "-p", "3"}));
}

TEST(UsbipSearch, CandidatesInOrder) {
    SearchEnvironment env;
    env.program_w6432 = "W";
    env.path = "";
    auto candidates = usbip_exe_candidates(env);
    // An empty PATH leaves four fixed places, two under program_w6432 and then Program Files. Each
    // non-empty PATH entry adds one more, so the empty entry between the separators adds nothing
    // and gives six.
    ASSERT_EQ(candidates.size(), 4u);
    EXPECT_EQ(candidates[0], std::filesystem::path("W") / "USBip" / "usbip.exe");
    EXPECT_EQ(candidates[1], std::filesystem::path("W") / "usbip-win2" / "usbip.exe");
    EXPECT_EQ(common::path_to_utf8(candidates[2]), "C:\\Program Files\\USBip\\usbip.exe");
#ifdef _WIN32
    env.path = "C:\\a;;C:\\b";
#else
    env.path = "/a::/b";
#endif
    candidates = usbip_exe_candidates(env);
    ASSERT_EQ(candidates.size(), 6u);
    EXPECT_EQ(candidates[5].filename(), "usbip.exe");
    EXPECT_NE(candidates[4].parent_path(), candidates[5].parent_path());
}

TEST(UsbipSearch, NotInstalledWithoutTheServiceKeys) {
    // Linux has no registry, and the test machines have no usbip-win2 services.
    EXPECT_FALSE(is_installed());
}

class UsbipTool : public ::testing::Test {
protected:
    // Each reply gets its own numbered body file, so rules in one test never share an output.
    void reply(const std::string& key, int exit_code, const std::string& output, const std::string& error = {}) {
        const auto body = dir_.path() / (std::to_string(bodies_++) + ".txt");
        std::ofstream(body, std::ios::binary) << output;
        tool_.rule(key, exit_code, body, error);
    }

    test_support::TempDir dir_;
    test_support::FakeTool tool_{dir_.path()};
    std::filesystem::path exe_ = test_support::FakeTool::program();
    int bodies_ = 0;
};

TEST_F(UsbipTool, AttachReadsThePortFromItsOutput) {
    reply("1-1", 0, "usbip: info: device attached to port 3\n");
    const auto attached = attach_with(exe_, 50000, "1-1");
    ASSERT_TRUE(attached) << attached.error().to_string();
    EXPECT_EQ(*attached, 3u);
    // The argument vector as the started program splits its command line (CommandLineToArgvW on
    // Windows).
    ASSERT_EQ(tool_.invocations().size(), 1u);
    EXPECT_EQ(tool_.invocations()[0], attach_arguments(50000, "1-1"));
}

TEST_F(UsbipTool, AttachFallsBackToThePortListing) {
    reply("1-2", 0, "done\n");
    reply("port", 0, "Port 04: <Port in Use>\n   -> usbip://127.0.0.1:3240/1-2\n");
    // The attach output "done" holds no port, so the "port" listing run second supplies 4.
    const auto attached = attach_with(exe_, 3240, "1-2");
    ASSERT_TRUE(attached) << attached.error().to_string();
    EXPECT_EQ(*attached, 4u);
    const auto calls = tool_.invocations();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], std::vector<std::string>{"port"});
}

TEST_F(UsbipTool, AttachFailures) {
    reply("1-3", 2, "  nope \n", "bad bus");
    auto failed = attach_with(exe_, 3240, "1-3");
    ASSERT_FALSE(failed);
    // Leading whitespace of the output is dropped and its trailing newline kept, and one more
    // newline comes before the error text.
    EXPECT_EQ(failed.error().to_string(), "usbip attach failed (exit 2): nope \n\nbad bus");
    reply("1-4", 0, "ok\n");
    reply("port", 0, "nothing\n");
    failed = attach_with(exe_, 3240, "1-4");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string(),
              "usbip attach succeeded but VHCI port number could not be parsed (attach: ok, port: nothing)");
    failed = attach_with(dir_.path() / "missing.exe", 3240, "1-1");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().to_string().starts_with("failed to execute ")) << failed.error().to_string();
}

TEST_F(UsbipTool, DetachReportsTheToolsOutput) {
    reply("3", 1, "", "error");
    auto failed = detach_with(exe_, 3);
    ASSERT_FALSE(failed);
    // With empty output the message still keeps the space before the error text, which gives two
    // spaces.
    EXPECT_EQ(failed.error().to_string(), "usbip detach -p 3 failed (exit 1):  error");
    reply("4", 0, "");
    EXPECT_TRUE(detach_with(exe_, 4));
    EXPECT_EQ(tool_.invocations().back(), detach_arguments(4));
}

// A tool stuck on its driver: each run is ended at the time limit and the failure carries what
// the tool wrote. The limit leaves a slow start time to write; the tool itself would wait a minute.
TEST_F(UsbipTool, AToolThatNeverFinishesIsEndedAtTheTimeLimit) {
    constexpr std::chrono::milliseconds kLimit{2000};
    tool_.rule("1-5", 0, "@hang", "connecting to 127.0.0.1");
    auto attached = attach_with(exe_, 3240, "1-5", kLimit);
    ASSERT_FALSE(attached);
    EXPECT_EQ(attached.error().to_string(),
              "usbip attach did not finish within 2000 ms and was ended: connecting to 127.0.0.1");

    // The attach answers without a port and the listing hangs.
    reply("1-6", 0, "done\n");
    tool_.rule("port", 0, "@hang", "listing");
    attached = attach_with(exe_, 3240, "1-6", kLimit);
    ASSERT_FALSE(attached);
    // The attach output "done" loses its trailing newline here, and the hung listing contributes
    // nothing.
    EXPECT_EQ(attached.error().to_string(),
              "usbip port did not finish within 2000 ms and was ended (attach: done, port: )");

    tool_.rule("5", 0, "@hang", "detaching");
    const auto detached = detach_with(exe_, 5, kLimit);
    ASSERT_FALSE(detached);
    EXPECT_EQ(detached.error().to_string(),
              "usbip detach -p 5 did not finish within 2000 ms and was ended:  detaching");
    // The four runs are the hung attach, the answering attach, the hung listing and the hung
    // detach.
    EXPECT_EQ(tool_.invocations().size(), 4u);
}

}  // namespace
}  // namespace tindrale::emu::dualsense::driver
