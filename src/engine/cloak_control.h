#pragma once
// What the engine asks of the cloak, which hides the physical controllers from other programs
// (HidHide); the cloak module implements it, start-up plugs it in.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tindrale::engine {

struct CloakError {
    enum class Kind : std::uint8_t { NotInstalled, InvalidExePath, Win32, Os };
    Kind kind = Kind::NotInstalled;
    std::string path;        // InvalidExePath
    const char* api = "";    // Win32, Os: the failing call
    std::uint32_t code = 0;  // Win32: an HRESULT; Os: the raw number

    static CloakError not_installed() { return {Kind::NotInstalled, {}, "", 0}; }
    static CloakError invalid_exe_path(std::string path) { return {Kind::InvalidExePath, std::move(path), "", 0}; }
    static CloakError win32(const char* api, std::uint32_t hresult) { return {Kind::Win32, {}, api, hresult}; }
    static CloakError os(const char* api, std::uint32_t code) { return {Kind::Os, {}, api, code}; }

    std::string to_string() const;
    bool operator==(const CloakError& o) const {
        return kind == o.kind && path == o.path && std::string_view(api) == o.api && code == o.code;
    }
};

// One per engine; destroying it undoes what it did.
class CloakControl {
public:
    virtual ~CloakControl() = default;
    // Hides (enable) or shows the controllers with these instance ids.
    virtual Result<void, CloakError> apply(bool enable, const std::vector<std::string>& instance_ids) = 0;
};

// The cloak of a system without HidHide: every switch fails as not installed.
class UnavailableCloak final : public CloakControl {
public:
    Result<void, CloakError> apply(bool, const std::vector<std::string>&) override {
        return err(CloakError::not_installed());
    }
};

}  // namespace tindrale::engine
