/*
 * Owns one COM reference: adopting a raw pointer takes its reference without AddRef, a move passes
 * it on, copying is refused, and reset or destruction releases it once.
 */
#pragma once
// An owned COM interface pointer, released when it goes out of scope.

#include <utility>

namespace tindrale::platform::win32 {

template <class T>
class ComRef {
public:
    ComRef() = default;
    explicit ComRef(T* p) : p_(p) {}
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ComRef(ComRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComRef& operator=(ComRef&& o) noexcept {
        if (this != &o) {
            reset();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    ~ComRef() { reset(); }
    T* get() const { return p_; }
    // Used for out-parameters; a held pointer is not released first, so pass only an empty ComRef.
    T** out() { return &p_; }
    T* operator->() const { return p_; }
    void reset() {
        if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
    }

private:
    T* p_ = nullptr;
};

}  // namespace tindrale::platform::win32
