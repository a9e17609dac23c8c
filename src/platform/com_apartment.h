#pragma once
// Joins the calling thread to the multithreaded COM apartment for its lifetime (the Core Audio
// calls need it) and leaves it again when it had joined. Linux has no COM; the scope does nothing.

namespace tindrale::platform {

class ComApartmentScope {
public:
    ComApartmentScope();
    ~ComApartmentScope();
    ComApartmentScope(const ComApartmentScope&) = delete;
    ComApartmentScope& operator=(const ComApartmentScope&) = delete;

private:
    [[maybe_unused]] bool joined_ = false;  // Windows only
};

}  // namespace tindrale::platform
