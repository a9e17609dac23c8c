#pragma once
// Views: reference-counted objects that render an element tree. A view type T is a plain class
// with `Element render(Window& window, ViewContext<T>& cx)`. `App::new_view` makes a View<T>
// (strong handle); WeakView<T> reaches it from listeners and tasks without keeping it alive.
// notify() asks every window that showed the view to draw again.

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "common/result.h"
#include "gui/element.h"

namespace tindrale::gui {

class App;
class Window;

enum class ViewError : std::uint8_t {
    Gone,  // the view or the application no longer exists
    Busy,  // the view is already being updated or rendered further up the call stack
};
std::string to_string(ViewError error);

namespace detail {
struct AppLink {
    App* app = nullptr;
};
}  // namespace detail

class ViewBase {
public:
    virtual ~ViewBase() = default;
    void notify();
    bool busy() const { return busy_; }
    // The application, or null once it is gone.
    App* app() const;

    // Renders the view (marks it busy meanwhile).
    Element render(Window& window);

protected:
    virtual Element render_view(Window& window) = 0;

    friend class App;
    template <class T>
    friend class WeakView;
    std::weak_ptr<detail::AppLink> app_;
    bool busy_ = false;
};

using AnyView = std::shared_ptr<ViewBase>;

template <class T>
class WeakView;
template <class T>
class View;

template <class T>
class ViewCell final : public ViewBase {
public:
    template <class... A>
    explicit ViewCell(A&&... args) : value(std::forward<A>(args)...) {}
    T value;
    std::weak_ptr<ViewCell<T>> self;

protected:
    Element render_view(Window& window) override;
};

template <class T>
class ViewContext {
public:
    ViewContext(ViewCell<T>& cell, App& app, Window* window) : cell_(&cell), app_(&app), window_(window) {}

    App& app() const { return *app_; }
    // The window being rendered; null outside a render.
    Window* window() const { return window_; }
    WeakView<T> weak_view() const { return WeakView<T>(cell_->self); }
    void notify() { cell_->notify(); }

    // A listener bound to the view: `f(T&, const MouseEvent&, EventContext&, ViewContext<T>&)`
    // runs inside an update of the view, and does nothing once the view is gone.
    template <class F>
    MouseListener listener(F f) const {
        WeakView<T> weak = weak_view();
        return [weak, f = std::move(f)](const MouseEvent& event, EventContext& ecx) mutable {
            (void)weak.update([&](T& view, ViewContext<T>& cx) { f(view, event, ecx, cx); });
        };
    }

private:
    ViewCell<T>* cell_;
    App* app_;
    Window* window_;
};

template <class T>
class WeakView {
public:
    WeakView() = default;
    explicit WeakView(std::weak_ptr<ViewCell<T>> cell) : cell_(std::move(cell)) {}

    bool alive() const { return !cell_.expired(); }
    std::optional<View<T>> upgrade() const {
        if (auto c = cell_.lock()) return View<T>(std::move(c));
        return std::nullopt;
    }

    // Runs `f(T&, ViewContext<T>&)` and returns its result; fails when the view or the
    // application is gone, or when the view is already being updated or rendered.
    template <class F>
    auto update(F&& f) const -> Result<std::invoke_result_t<F&, T&, ViewContext<T>&>, ViewError> {
        using R = std::invoke_result_t<F&, T&, ViewContext<T>&>;
        auto cell = cell_.lock();
        if (!cell) return err(ViewError::Gone);
        auto link = cell->app_.lock();
        if (!link || !link->app) return err(ViewError::Gone);
        if (cell->busy_) return err(ViewError::Busy);
        cell->busy_ = true;
        struct Clear {
            bool* flag;
            ~Clear() { *flag = false; }
        } clear{&cell->busy_};
        ViewContext<T> cx(*cell, *link->app, nullptr);
        if constexpr (std::is_void_v<R>) {
            f(cell->value, cx);
            return {};
        } else {
            return f(cell->value, cx);
        }
    }

    // Reads the view without updating it.
    template <class F>
    auto read(F&& f) const -> Result<std::invoke_result_t<F&, const T&>, ViewError> {
        using R = std::invoke_result_t<F&, const T&>;
        auto cell = cell_.lock();
        if (!cell) return err(ViewError::Gone);
        if constexpr (std::is_void_v<R>) {
            f(std::as_const(cell->value));
            return {};
        } else {
            return f(std::as_const(cell->value));
        }
    }

private:
    std::weak_ptr<ViewCell<T>> cell_;
};

template <class T>
class View {
public:
    View() = default;
    explicit View(std::shared_ptr<ViewCell<T>> cell) : cell_(std::move(cell)) {}

    explicit operator bool() const { return cell_ != nullptr; }
    T& get() const { return cell_->value; }
    T* operator->() const { return &cell_->value; }
    WeakView<T> downgrade() const { return WeakView<T>(cell_); }
    AnyView any() const { return cell_; }
    void notify() const { cell_->notify(); }

    template <class F>
    auto update(F&& f) const {
        return downgrade().update(std::forward<F>(f));
    }

private:
    std::shared_ptr<ViewCell<T>> cell_;
};

template <class T>
Element ViewCell<T>::render_view(Window& window) {
    ViewContext<T> cx(*this, *app(), &window);
    return value.render(window, cx);
}

}  // namespace tindrale::gui
