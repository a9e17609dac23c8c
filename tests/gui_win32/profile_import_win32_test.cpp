// "Import clipboard" in the main window over the Win32 backend, read from the model and the
// settings file: a clipboard whose CF_UNICODETEXT is empty or blank imports nothing and says
// there is no text; a profile text imports.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "common/utf.h"
#include "config/store.h"
#include "fakes/fake_shell_services.h"
#include "gui/backends/win32_d2d/win32_backend.h"
#include "test_support/temp_dir.h"
#include "ui/pages/profile_actions.h"

namespace tindrale::ui {
namespace {

constexpr const char* kNoText = "Clipboard has no text to import";

// Puts `text` on the clipboard as another program would, as CF_UNICODETEXT alone.
bool put_clipboard_text(const std::string& text) {
    const std::u16string wide = common::utf8_to_utf16(text);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(char16_t));
    if (!memory) return false;
    std::memcpy(GlobalLock(memory), wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    GlobalUnlock(memory);
    if (!OpenClipboard(nullptr)) {
        GlobalFree(memory);
        return false;
    }
    EmptyClipboard();
    const bool put = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    if (!put) GlobalFree(memory);
    CloseClipboard();
    return put;
}

class ProfileImportWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = gui::backends::Win32Backend::create();
        ASSERT_TRUE(made.ok()) << made.error().to_string();
        backend_ = std::move(*made);
        app_ = std::make_unique<gui::App>(*backend_);
        // Hidden: Wine without a window manager waits for a shown window to be withdrawn.
        test::HarnessStart start;
        start.start_hidden = true;
        main_ = test::MainWindowWithSettingsFile::open(*app_, dir_.path() / "Tindrale" / "profiles.toml", std::move(start));
        ASSERT_TRUE(main_);
    }

    void TearDown() override {
        main_.reset();
        app_.reset();
        backend_.reset();
    }

    void import_now() {
        main_->update([](TindraleView& v, Cx& cx) { on_import_profile(v, cx); });
    }

    test_support::TempDir dir_;
    std::unique_ptr<gui::backends::Win32Backend> backend_;
    std::unique_ptr<gui::App> app_;
    std::optional<test::MainWindowWithSettingsFile> main_;
};

TEST_F(ProfileImportWin32, EmptyOrBlankTextImportsNothing) {
    for (const std::string text : {"", " \t\r\n\u00A0\u3000"}) {
        ASSERT_TRUE(put_clipboard_text(text));
        import_now();
        EXPECT_EQ(main_->view().toast, kNoText) << text.size();
        EXPECT_TRUE(main_->unchanged()) << text.size();
    }
    ASSERT_TRUE(put_clipboard_text("name = \"Race\"\n[settings]\n"));
    import_now();
    EXPECT_EQ(main_->view().toast, "Imported profile 'Race'");
    EXPECT_EQ(main_->view().config.active_profile, "Race");
    EXPECT_FALSE(main_->unchanged());
    EXPECT_EQ(main_->fake().saved.size(), 1u);
}

}  // namespace
}  // namespace tindrale::ui
