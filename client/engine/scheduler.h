#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "client/engine/routine.h"

namespace wickspin::engine {

class Log;

// Owns every running routine with the serial of the component that started it, and walks them by
// index once per frame step, so a routine started during a walk first runs on the next walk.
class Scheduler {
public:
    explicit Scheduler(Log& log) : log_(log) {}
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;
    ~Scheduler();

    // Runs the routine up to its first wait, then keeps it until it ends or its owner goes.
    void Start(std::uint64_t owner, Routine routine);
    void StopOwnedBy(std::uint64_t owner);

    // The frame's routine step: resumes every routine whose wait is over at scheduler time `now`.
    void ResumeDue(double now);
    // The end-of-frame step: resumes the routines that wait for the end of the frame.
    void ResumeEndOfFrame(double now);

    // Time that routines started outside a walk measure their waits from.
    void set_now(double now) { now_ = now; }
    // Called as a frame begins: routines waiting for the next frame are due from here on.
    void BeginFrame() { ++frame_; }
    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    // The scheduler time at which the first timed wait is due (infinity when none), or nothing when a
    // routine waits for a frame, the end of a frame or a condition, which every frame must look at.
    [[nodiscard]] std::optional<double> NextWake() const;

private:
    struct Entry {
        std::uint64_t owner;
        Routine::Handle handle;
        bool cancelled;
    };
    enum class Pass { Frame, EndOfFrame };
    // Resumes the innermost routine of the chain if its wait is over; returns false when the chain
    // has finished.
    bool Step(Entry& entry, double now, Pass pass);
    bool Advance(Routine::Handle root, double now);
    void Arm(Routine::Handle handle, double now);
    void Walk(double now, Pass pass);
    void Sweep();

    Log& log_;
    std::vector<Entry> entries_;
    std::vector<Entry> started_during_walk_;
    bool walking_ = false;
    bool sweep_due_ = false; // an entry has ended or been cancelled since the last sweep
    int running_ = 0;        // depth of routine code on the stack; frames are never destroyed under it
    std::uint64_t frame_ = 0;
    double now_ = 0;
};

} // namespace wickspin::engine
