#pragma once
// Stands in for the process's X error handler while it lives, and puts back the one that was
// there. Kept apart so that Xlib's macros stay out of the tests.

namespace tindrale::gui::test {

class XErrorHandlerSwap {
public:
    enum class Kind { XlibDefault, Counting };
    // XlibDefault: Xlib's own, which ends the process at the first error. Counting: one that
    // counts the errors it is handed.
    explicit XErrorHandlerSwap(Kind kind);
    ~XErrorHandlerSwap();
    XErrorHandlerSwap(const XErrorHandlerSwap&) = delete;
    XErrorHandlerSwap& operator=(const XErrorHandlerSwap&) = delete;

    // Whether the process's handler is still the one installed here.
    bool installed() const;
    // The errors the counting handler was handed.
    static int errors();

private:
    using AnyHandler = void (*)();  // an XErrorHandler, kept without Xlib's types
    AnyHandler previous_;
    AnyHandler mine_;
};

}  // namespace tindrale::gui::test
