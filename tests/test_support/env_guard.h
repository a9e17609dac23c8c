#pragma once
// Sets or clears an environment variable for the lifetime of a test scope.

#include <cstdlib>
#include <optional>
#include <string>

#include "common/utf.h"

namespace tindrale::test_support {

inline void set_env(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // The wide form, so UTF-8 values arrive intact whatever the ANSI code page is.
    const std::u16string wname = common::utf8_to_utf16(name);
    const std::u16string wvalue = common::utf8_to_utf16(value.value_or(""));
    _wputenv_s(reinterpret_cast<const wchar_t*>(wname.c_str()), reinterpret_cast<const wchar_t*>(wvalue.c_str()));
#else
    if (value) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
#endif
}

class EnvGuard {
public:
    EnvGuard(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        set_env(name_, value);
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    ~EnvGuard() { set_env(name_, old_); }

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace tindrale::test_support
