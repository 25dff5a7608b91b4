/*
 * Keeps one entry for each started routine and resumes it when the wait of its innermost awaited
 * child is over. Start and Walk both reach Advance, which runs routine code until the chain
 * suspends again or ends. While such code is on the stack, stopping only marks entries, and their
 * frames are destroyed later by Start, Walk or Sweep. BeginFrame has to come before ResumeDue,
 * since next-frame waits are measured by the frame counter.
 */
#include "client/engine/scheduler.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <string>

#include "client/engine/log.h"

namespace wickspin::engine {

namespace {
// Waits of whole seconds are summed from frame deltas; allow for the rounding of that sum.
constexpr double kTimeTolerance = 1e-9;

// Only the last routine in a chain of awaits is suspended on a real wait, so it is the one to
// examine and resume.
Routine::Handle Innermost(Routine::Handle handle) {
    while (handle.promise().child) handle = handle.promise().child;
    return handle;
}

// Promises link only downwards, so the parent is found by walking from the root. `child` must be
// in the chain and must not be the root itself.
Routine::Handle ParentOf(Routine::Handle root, Routine::Handle child) {
    while (root.promise().child != child) root = root.promise().child;
    return root;
}
} // namespace

Scheduler::~Scheduler() {
    for (auto& entry : entries_) {
        // Destroying the root is enough: each promise destroys the child it owns.
        if (entry.handle) entry.handle.destroy();
    }
    for (auto& entry : started_during_walk_) {
        if (entry.handle) entry.handle.destroy();
    }
}

void Scheduler::Start(std::uint64_t owner, Routine routine) {
    auto handle = routine.release();
    if (!handle) return;
    // During a walk new routines go to a side list, so `entries_` does not grow while Walk holds a
    // reference into it.
    auto& list = walking_ ? started_during_walk_ : entries_;
    list.push_back(Entry{owner, handle, false});
    // The position stays good while the routine runs, because nested calls see `running_` above
    // zero and do not sweep.
    const std::size_t index = list.size() - 1;
    const bool running = Advance(handle, now_);
    // The routine may have started others, so find it again by position.
    auto& entry = (walking_ ? started_during_walk_ : entries_)[index];
    if (!running || entry.cancelled) {
        entry.handle.destroy();
        entry.handle = {};
        sweep_due_ = true;
    }
    if (!walking_ && running_ == 0) Sweep();
}

void Scheduler::StopOwnedBy(std::uint64_t owner) {
    for (auto* list : {&entries_, &started_during_walk_}) {
        for (auto& entry : *list) {
            if (entry.owner != owner || !entry.handle) continue;
            // A routine may stop its own owner's routines while it runs: end it once it suspends.
            entry.cancelled = true;
            sweep_due_ = true;
            if (!walking_ && running_ == 0) {
                entry.handle.destroy();
                entry.handle = {};
            }
        }
    }
    if (!walking_ && running_ == 0) Sweep();
}

// Returns true once the chain is suspended on an armed wait, false when the root has finished; the
// root's frame is then left for the caller to destroy.
bool Scheduler::Advance(Routine::Handle root, double now) {
    ++running_;
    Innermost(root).resume();
    for (;;) {
        // Looked up afresh each time round, since the code just run may have awaited a new child.
        auto inner = Innermost(root);
        if (!inner.done()) {
            Arm(inner, now);
            --running_;
            return true;
        }
        // A child's exception stops here: it is logged, and the parent resumes as after a normal
        // end.
        if (inner.promise().failure) {
            try {
                std::rethrow_exception(inner.promise().failure);
            } catch (const std::exception& error) {
                log_.Error(std::string("timed routine ended by an exception: ") + error.what());
            } catch (...) {
                log_.Error("timed routine ended by an unknown exception");
            }
        }
        if (inner == root) {
            --running_;
            return false;
        }
        auto parent = ParentOf(root, inner);
        // Unlinked before the destroy, or the parent's promise would later destroy the same frame
        // again.
        parent.promise().child = {};
        inner.destroy();
        parent.promise().wait = Wait{};
        parent.resume();
    }
}

void Scheduler::Arm(Routine::Handle handle, double now) {
    auto& wait = handle.promise().wait;
    // A negative `wake_at` means not yet armed; an armed wait keeps its time.
    if (wait.wake_at >= 0) return;
    switch (wait.kind) {
    case Wait::Kind::Seconds:
        wait.wake_at = now + wait.seconds;
        break;
    case Wait::Kind::NextFrame:
    case Wait::Kind::EndOfFrame:
        // For these kinds `wake_at` holds a frame number, not a time.
        wait.wake_at = static_cast<double>(frame_);
        break;
    default:
        wait.wake_at = 0;
        break;
    }
}

bool Scheduler::Step(Entry& entry, double now, Pass pass) {
    auto inner = Innermost(entry.handle);
    auto& wait = inner.promise().wait;
    bool due = false;
    switch (wait.kind) {
    case Wait::Kind::Ready:
        due = pass == Pass::Frame;
        break;
    case Wait::Kind::Seconds:
        // Frame times that sum to 0.9999999999999999 still satisfy a wait due at 1.0.
        due = pass == Pass::Frame && now + kTimeTolerance >= wait.wake_at;
        break;
    case Wait::Kind::NextFrame:
        // A wait armed in frame 5 is due from frame 6, so a routine cannot resume twice in one
        // frame's step.
        due = pass == Pass::Frame && static_cast<double>(frame_) > wait.wake_at;
        break;
    case Wait::Kind::EndOfFrame:
        due = pass == Pass::EndOfFrame;
        break;
    case Wait::Kind::Until:
        due = pass == Pass::Frame && wait.until && wait.until();
        break;
    case Wait::Kind::Child:
        due = false;
        break;
    }
    if (!due) return true;
    wait = Wait{};
    return Advance(entry.handle, now);
}

std::optional<double> Scheduler::NextWake() const {
    double first = std::numeric_limits<double>::infinity();
    for (const auto* list : {&entries_, &started_during_walk_}) {
        for (const auto& entry : *list) {
            if (!entry.handle || entry.cancelled) continue;
            const auto& wait = Innermost(entry.handle).promise().wait;
            if (wait.kind != Wait::Kind::Seconds) return std::nullopt;
            first = std::min(first, wait.wake_at);
        }
    }
    return first;
}

void Scheduler::ResumeDue(double now) { Walk(now, Pass::Frame); }

void Scheduler::ResumeEndOfFrame(double now) { Walk(now, Pass::EndOfFrame); }

void Scheduler::Walk(double now, Pass pass) {
    now_ = now;
    walking_ = true;
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count; ++i) {
        auto& entry = entries_[i];
        if (!entry.handle || entry.cancelled) continue;
        const bool running = Step(entry, now, pass);
        // Re-read: Step may have appended to started_during_walk_, never to entries_.
        auto& same = entries_[i];
        // The routine may have stopped its own owner while running; now that it has suspended, its
        // frame can go.
        if (!running || same.cancelled) {
            same.handle.destroy();
            same.handle = {};
            sweep_due_ = true;
        }
    }
    walking_ = false;
    // Routines started during the walk have already run to their first wait, so they only join the
    // list here, unless they were cancelled meanwhile.
    for (auto& entry : started_during_walk_) {
        if (entry.handle && entry.cancelled) {
            entry.handle.destroy();
            entry.handle = {};
        }
        if (entry.handle) entries_.push_back(entry);
    }
    started_during_walk_.clear();
    Sweep();
}

void Scheduler::Sweep() {
    if (!sweep_due_) return;
    sweep_due_ = false;
    for (auto& entry : entries_) {
        if (entry.handle && entry.cancelled) {
            entry.handle.destroy();
            entry.handle = {};
        }
    }
    // The order of the remaining entries is kept, so routines go on resuming in the order they
    // were started.
    std::erase_if(entries_, [](const Entry& entry) { return !entry.handle; });
}

} // namespace wickspin::engine
