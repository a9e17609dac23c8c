#pragma once
// A plain X client on the test's X server: one focused window that reports the keys it receives
// as "down Control_L", "up M" and so on. Kept apart so that Xlib's macros stay out of the tests.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tindrale::ui::test {

class XKeyClient {
public:
    // Null when no display can be opened.
    static std::unique_ptr<XKeyClient> open();
    ~XKeyClient();
    XKeyClient(const XKeyClient&) = delete;
    XKeyClient& operator=(const XKeyClient&) = delete;

    // The key events received, until `count` have arrived or the time is up.
    std::vector<std::string> keys(std::size_t count, std::chrono::milliseconds limit);

private:
    struct State;
    explicit XKeyClient(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace tindrale::ui::test
