#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace wickspin::engine {

// What a suspended routine waits for before the scheduler resumes it.
struct Wait {
    enum class Kind { Ready, Seconds, NextFrame, EndOfFrame, Until, Child };
    Kind kind = Kind::Ready;
    double seconds = 0;  // Seconds: the length asked for
    double wake_at = -1; // Seconds: scheduler time at which it is due, set when armed
    std::function<bool()> until;
};

// A timed routine: a lazy, move-only coroutine that alone owns its frame. It does nothing until it
// is handed to Component::StartCoroutine (or awaited by another routine), and its frame is destroyed
// with it, so code after a co_await never runs once its owner is gone.
class [[nodiscard]] Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        Wait wait;
        Handle child;               // routine this one awaits, owned here
        std::exception_ptr failure; // an escaped exception ends the routine and is logged

        Routine get_return_object() { return Routine{Handle::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { failure = std::current_exception(); }
        ~promise_type() {
            if (child) child.destroy();
        }
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    [[nodiscard]] Handle release() { return std::exchange(handle_, {}); }
    [[nodiscard]] bool valid() const { return static_cast<bool>(handle_); }

    // Awaiting a routine runs it as a child: it starts at once and the parent resumes when it ends.
    auto operator co_await() && noexcept {
        struct ChildAwaiter {
            Handle child;
            bool await_ready() const noexcept { return !child; }
            std::coroutine_handle<> await_suspend(Handle parent) noexcept {
                parent.promise().wait = Wait{Wait::Kind::Child, 0, -1, {}};
                parent.promise().child = child;
                return child;
            }
            void await_resume() const noexcept {}
        };
        return ChildAwaiter{release()};
    }

private:
    explicit Routine(Handle handle) : handle_(handle) {}
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

namespace detail {
struct WaitAwaiter {
    Wait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle handle) noexcept { handle.promise().wait = std::move(wait); }
    void await_resume() const noexcept {}
};
} // namespace detail

// Resumes once `seconds` of game time (scaled by the time scale) have passed.
inline detail::WaitAwaiter WaitForSeconds(double seconds) { return {Wait{Wait::Kind::Seconds, seconds, -1, {}}}; }
// Resumes in the next frame's routine step.
inline detail::WaitAwaiter NextFrame() { return {Wait{Wait::Kind::NextFrame, 0, -1, {}}}; }
// Resumes at the end of the current frame, after the scene change and before rendering.
inline detail::WaitAwaiter WaitForEndOfFrame() { return {Wait{Wait::Kind::EndOfFrame, 0, -1, {}}}; }
// Resumes in the first routine step in which `condition` holds.
inline detail::WaitAwaiter WaitUntil(std::function<bool()> condition) {
    return {Wait{Wait::Kind::Until, 0, -1, std::move(condition)}};
}

} // namespace wickspin::engine
