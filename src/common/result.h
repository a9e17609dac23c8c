#pragma once
// Failures are values: a Result holds either the value or the module's error.

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace tindrale {

template <class E>
struct Err {
    E error;
};

// `return err(ConfigError{...});` converts to any Result<T, ConfigError>.
template <class E>
Err<std::decay_t<E>> err(E&& e) {
    return Err<std::decay_t<E>>{std::forward<E>(e)};
}

template <class T, class E>
class Result;

namespace detail {
template <class R>
struct IsResult : std::false_type {};
template <class T, class E>
struct IsResult<Result<T, E>> : std::true_type {};
}  // namespace detail

template <class T, class E>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    Result(const T& value) : v_(std::in_place_index<0>, value) {}
    Result(T&& value) : v_(std::in_place_index<0>, std::move(value)) {}
    template <class U>
        requires(std::is_constructible_v<E, U>)
    Result(Err<U> e) : v_(std::in_place_index<1>, std::move(e.error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { assert(ok()); return std::get<0>(v_); }
    const T& value() const& { assert(ok()); return std::get<0>(v_); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() & { assert(!ok()); return std::get<1>(v_); }
    const E& error() const& { assert(!ok()); return std::get<1>(v_); }
    E&& error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

    T value_or(T fallback) const& { return ok() ? std::get<0>(v_) : std::move(fallback); }
    T value_or(T fallback) && { return ok() ? std::get<0>(std::move(v_)) : std::move(fallback); }

    // f(value) -> Result<U, E>: runs only on a value; an error passes through unchanged.
    template <class F>
    auto and_then(F&& f) && {
        using R = std::invoke_result_t<F, T&&>;
        static_assert(detail::IsResult<R>::value, "and_then needs a function returning a Result");
        if (!ok()) return R(Err<E>{std::get<1>(std::move(v_))});
        return std::forward<F>(f)(std::get<0>(std::move(v_)));
    }
    template <class F>
    auto and_then(F&& f) const& { return Result(*this).and_then(std::forward<F>(f)); }

    // f(value) -> U: the value mapped, the error kept.
    template <class F>
    auto transform(F&& f) && {
        using U = std::invoke_result_t<F, T&&>;
        if (!ok()) return Result<U, E>(Err<E>{std::get<1>(std::move(v_))});
        if constexpr (std::is_void_v<U>) {
            std::forward<F>(f)(std::get<0>(std::move(v_)));
            return Result<void, E>();
        } else {
            return Result<U, E>(std::forward<F>(f)(std::get<0>(std::move(v_))));
        }
    }
    template <class F>
    auto transform(F&& f) const& { return Result(*this).transform(std::forward<F>(f)); }

    // f(error) -> G: the error mapped, the value kept.
    template <class F>
    auto map_error(F&& f) && {
        using G = std::decay_t<std::invoke_result_t<F, E&&>>;
        if (ok()) return Result<T, G>(std::get<0>(std::move(v_)));
        return Result<T, G>(Err<G>{std::forward<F>(f)(std::get<1>(std::move(v_)))});
    }
    template <class F>
    auto map_error(F&& f) const& { return Result(*this).map_error(std::forward<F>(f)); }

private:
    std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    using value_type = void;
    using error_type = E;

    Result() = default;
    template <class U>
        requires(std::is_constructible_v<E, U>)
    Result(Err<U> e) : error_(std::move(e.error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }

    E& error() & { assert(!ok()); return *error_; }
    const E& error() const& { assert(!ok()); return *error_; }
    E&& error() && { assert(!ok()); return std::move(*error_); }

    // f() -> Result<U, E>: runs only on success; an error passes through unchanged.
    template <class F>
    auto and_then(F&& f) && {
        using R = std::invoke_result_t<F>;
        static_assert(detail::IsResult<R>::value, "and_then needs a function returning a Result");
        if (!ok()) return R(Err<E>{std::move(*error_)});
        return std::forward<F>(f)();
    }
    template <class F>
    auto and_then(F&& f) const& { return Result(*this).and_then(std::forward<F>(f)); }

    // f() -> U: a value made on success, the error kept.
    template <class F>
    auto transform(F&& f) && {
        using U = std::invoke_result_t<F>;
        if (!ok()) return Result<U, E>(Err<E>{std::move(*error_)});
        if constexpr (std::is_void_v<U>) {
            std::forward<F>(f)();
            return Result<void, E>();
        } else {
            return Result<U, E>(std::forward<F>(f)());
        }
    }
    template <class F>
    auto transform(F&& f) const& { return Result(*this).transform(std::forward<F>(f)); }

    // f(error) -> G: the error mapped.
    template <class F>
    auto map_error(F&& f) && {
        using G = std::decay_t<std::invoke_result_t<F, E&&>>;
        if (ok()) return Result<void, G>();
        return Result<void, G>(Err<G>{std::forward<F>(f)(std::move(*error_))});
    }
    template <class F>
    auto map_error(F&& f) const& { return Result(*this).map_error(std::forward<F>(f)); }

private:
    std::optional<E> error_;
};

}  // namespace tindrale

// The one way a failure travels up. TINDRALE_TRY(expression): when the Result failed, returns its
// error from the enclosing function (whose error type must be constructible from it); a value is
// dropped. TINDRALE_TRY_ASSIGN(target, expression): the same, else moves the value into `target`,
// which is an lvalue or a declaration (`auto name`). TINDRALE_TRY_ASSIGN is several statements:
// write it only where a statement list may stand, never as the body of an unbraced if or loop.
#define TINDRALE_TRY(...)                                                    \
    do {                                                                     \
        if (auto tindrale_try_result_ = (__VA_ARGS__); !tindrale_try_result_) \
            return ::tindrale::err(std::move(tindrale_try_result_).error()); \
    } while (false)

#define TINDRALE_TRY_ASSIGN(target, ...) TINDRALE_TRY_ASSIGN_(target, TINDRALE_TRY_NAME_(__COUNTER__), __VA_ARGS__)
#define TINDRALE_TRY_NAME_(n) TINDRALE_TRY_CAT_(tindrale_try_assign_, n)
#define TINDRALE_TRY_CAT_(a, b) a##b
#define TINDRALE_TRY_ASSIGN_(target, temporary, ...)                  \
    auto temporary = (__VA_ARGS__);                                   \
    if (!temporary) return ::tindrale::err(std::move(temporary).error()); \
    target = std::move(temporary).value()
