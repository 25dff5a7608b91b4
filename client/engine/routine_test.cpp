/*
 * Runs timed routines inside a real Engine and checks when they resume, in what order and when
 * their frames are destroyed. Owner's coroutines append to a trace as they pass each point; the
 * tests tick the engine with chosen frame lengths and then compare the trace, the clock or the
 * number of scheduled routines.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/engine/engine.h"
#include "client/engine/routine.h"

namespace wickspin::engine {
namespace {

// Counts live instances, to prove a routine's frame (and its locals) is destroyed.
struct Counted {
    // Shared by all instances, so tests can compare it directly; copies count too, or the
    // destructor would take it below zero.
    static inline int alive = 0;
    Counted() { ++alive; }
    Counted(const Counted&) { ++alive; }
    ~Counted() { --alive; }
};

struct Owner : Component {
    std::vector<std::string> trace;

    // `mark` is taken by value so that it lives in the coroutine's frame; a reference could dangle
    // by the time the wait is over.
    Routine WaitThenMark(double seconds, std::string mark) {
        Counted local;
        co_await WaitForSeconds(seconds);
        trace.push_back(mark + "@" + std::to_string(engine().time()));
    }
    Routine Child() {
        trace.push_back("child start");
        co_await WaitForSeconds(1);
        trace.push_back("child end");
    }
    Routine Parent() {
        trace.push_back("parent start");
        co_await Child();
        trace.push_back("parent end");
    }
    Routine EndOfFrame() {
        co_await WaitForEndOfFrame();
        trace.push_back("end of frame, scene " + engine().ActiveSceneName());
    }
    Routine Throws() {
        co_await NextFrame();
        throw std::runtime_error("boom");
    }
    Routine StopsItself() {
        co_await NextFrame();
        // This cancels the running routine as well. Its frame lasts until it next suspends, so the
        // following line still runs but the one after the wait does not.
        StopAllCoroutines();
        trace.push_back("after stop, same step");
        co_await NextFrame();
        trace.push_back("never");
    }
};

struct RoutineFixture : ::testing::Test {
    Engine engine;
    Owner* owner = nullptr;
    void SetUp() override {
        engine.log().set_console(false);
        owner = &engine.CreateObject("owner").AddComponent<Owner>();
    }
    void Run(double seconds, double frame) {
        // The small margin stops rounding from adding a frame: ten steps of 0.1 sum to just under
        // 1.0, which would otherwise allow an eleventh tick.
        for (double t = 0; t < seconds - 1e-9; t += frame) engine.Tick(frame);
    }
};

TEST_F(RoutineFixture, wait_for_seconds_resumes_in_the_first_frame_that_reaches_the_time) {
    struct Case {
        double frame;
        double expected_time;
    };
    // Frames of 0.3 pass 0.9 and first reach the wait at 1.2. Frames of 0.1 sum to slightly less
    // than 1.0 and must still count as reaching it.
    for (const Case c : {Case{0.25, 1.0}, Case{0.3, 1.2}, Case{0.1, 1.0}, Case{1.0 / 60, 1.0}}) {
        Engine local;
        auto& o = local.CreateObject("o").AddComponent<Owner>();
        o.StartCoroutine(o.WaitThenMark(1.0, "done"));
        while (o.trace.empty()) local.Tick(c.frame);
        EXPECT_NEAR(local.time(), c.expected_time, 1e-6) << "frame " << c.frame;
    }
}

TEST_F(RoutineFixture, a_routine_ends_with_its_owner_and_never_resumes) {
    owner->StartCoroutine(owner->WaitThenMark(1.0, "late"));
    // StartCoroutine has already run the routine to its first wait, so its local exists before any
    // tick.
    EXPECT_EQ(Counted::alive, 1);
    engine.Tick(0.5);
    engine.Destroy(owner->gameObject());
    engine.Tick(0.1);
    EXPECT_EQ(Counted::alive, 0) << "the frame and its locals are gone with the owner";
    EXPECT_EQ(engine.scheduler().size(), 0U);
    Run(2, 0.1);
}

TEST_F(RoutineFixture, awaiting_a_routine_runs_it_as_a_child) {
    owner->StartCoroutine(owner->Parent());
    // Both start marks are there before the first tick, because an awaited child begins at once.
    EXPECT_EQ(owner->trace, (std::vector<std::string>{"parent start", "child start"}));
    Run(1.0, 0.25);
    EXPECT_EQ(owner->trace, (std::vector<std::string>{"parent start", "child start", "child end", "parent end"}));
}

TEST_F(RoutineFixture, end_of_frame_routines_run_after_the_scene_change) {
    engine.RegisterScene("Next", [](Engine&) {});
    // Keeps the owner, and with it the waiting routine, through the scene change.
    engine.DontDestroyOnLoad(owner->gameObject());
    owner->StartCoroutine(owner->EndOfFrame());
    engine.LoadScene("Next");
    engine.Tick(0.1);
    EXPECT_EQ(owner->trace, (std::vector<std::string>{"end of frame, scene Next"}));
}

TEST_F(RoutineFixture, an_exception_ends_only_that_routine_and_is_logged) {
    owner->StartCoroutine(owner->Throws());
    owner->StartCoroutine(owner->WaitThenMark(0.2, "other"));
    Run(0.3, 0.1);
    EXPECT_EQ(owner->trace.size(), 1U);
    ASSERT_FALSE(engine.log().lines().empty());
    EXPECT_NE(engine.log().lines()[0].text.find("boom"), std::string::npos);
}

TEST_F(RoutineFixture, a_routine_may_stop_its_owner_routines_while_it_runs) {
    owner->StartCoroutine(owner->StopsItself());
    owner->StartCoroutine(owner->WaitThenMark(5, "stopped too"));
    Run(1, 0.1);
    EXPECT_EQ(owner->trace, (std::vector<std::string>{"after stop, same step"}));
    // The second routine was cancelled before its wait ended, and both entries are gone, not
    // merely idle.
    EXPECT_EQ(engine.scheduler().size(), 0U);
}

TEST_F(RoutineFixture, a_routine_started_by_a_routine_first_runs_on_the_next_walk) {
    struct Starter : Component {
        int inner_steps = 0;
        Routine Inner() {
            for (;;) {
                ++inner_steps;
                co_await NextFrame();
            }
        }
        Routine Outer() {
            co_await NextFrame();
            StartCoroutine(Inner());
        }
    };
    auto& starter = engine.CreateObject("starter").AddComponent<Starter>();
    starter.StartCoroutine(starter.Outer());
    engine.Tick(0.1); // Outer resumes and starts Inner, which runs to its first wait
    EXPECT_EQ(starter.inner_steps, 1);
    engine.Tick(0.1);
    // One more step per tick shows that Inner was neither skipped nor resumed twice.
    EXPECT_EQ(starter.inner_steps, 2);
}

TEST_F(RoutineFixture, invoke_repeating_calls_after_the_delay_and_every_interval_until_cancelled) {
    int calls = 0;
    owner->InvokeRepeating([&] { ++calls; }, 0, 10);
    EXPECT_EQ(calls, 1) << "a zero delay calls at once";
    Run(25, 0.5);
    // Calls fall at 0, 10 and 20 seconds; the next would be at 30, after the cancel.
    EXPECT_EQ(calls, 3);
    owner->CancelInvoke();
    Run(20, 0.5);
    EXPECT_EQ(calls, 3);
}

} // namespace
} // namespace wickspin::engine
