// A clock that runs as fast as it can leaves out the frames in which nothing would happen.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/engine/engine.h"
#include "client/engine/text.h"

namespace wickspin::engine {
namespace {

constexpr double kFrame = 1.0 / 60;

// When something happened: the frame and the game time, compared exactly.
using Moment = std::pair<std::uint64_t, double>;

// Waits of every kind and a wheel that turns for a while, each noting the moments it acts.
struct Scripted : Component {
    // Assigned only after AddComponent has returned, so nothing may call Note while the component
    // is being attached. Both scripts begun in Awake wait before their first note.
    std::vector<std::pair<std::string, Moment>>* log = nullptr;
    // Game time at which the wheel stops; negative while it is at rest.
    double turning_until = -1;

    void Note(const std::string& what) { log->emplace_back(what, Moment{engine().frameCount(), engine().time()}); }
    void Awake() override {
        StartCoroutine(Waits());
        InvokeRepeating([this] { Note("every 0.7 s"); }, 0.25, 0.7);
    }
    Routine Waits() {
        // The waits run in sequence: 1.5 s, then three frames to about 1.55 s, where the wheel
        // starts and is due to stop near 2.05 s. The 2 s wait ends near 3.55 s, so the condition
        // after it already holds. The last wait of 0.05 s spans only about three frames.
        co_await WaitForSeconds(1.5);
        Note("after 1.5 s");
        for (int i = 0; i < 3; ++i) co_await NextFrame();
        Note("three frames on");
        turning_until = engine().time() + 0.5;
        co_await WaitForSeconds(2);
        Note("2 s on");
        co_await WaitUntil([this] { return turning_until < 0; });
        Note("after the turn");
        co_await WaitForSeconds(0.05);
        Note("0.05 s on");
    }
    void Update(double /*delta*/) override {
        if (turning_until < 0) return;
        Note("turning");
        // Checked after the note, so the frame that reaches the end is still logged as turning.
        if (engine().time() >= turning_until) turning_until = -1;
    }
    // Must agree with the early return in Update: a frame may be left out only if Update would
    // have done nothing in it.
    [[nodiscard]] bool NeedsUpdate() const override { return turning_until >= 0; }
};

// Plays ten seconds; with `leave_out` the idle frames are counted without being run. Returns the
// moments and the frames run.
std::pair<std::vector<std::pair<std::string, Moment>>, int> Play(bool leave_out) {
    std::vector<std::pair<std::string, Moment>> log;
    Engine engine;
    engine.CreateObject("script").AddComponent<Scripted>().log = &log;
    int run = 0;
    while (engine.time() < 10) {
        engine.Tick(kFrame);
        ++run;
        if (!leave_out) continue;
        // Empty while the next frame has to run, for example while the wheel turns. Otherwise it
        // holds the game time up to which frames may be left out.
        if (const auto until = engine.IdleUntil()) {
            // Goes one frame at a time, so the clock adds up the same steps, with the same
            // rounding, as a full run. When the skip is refused, the outer loop runs that frame
            // with Tick.
            while (engine.time() < 10 && engine.SkipIdleFrame(kFrame, *until)) {
            }
        }
    }
    // Records the final count and clock as well, so a drift after the last note still makes the
    // two logs differ.
    log.emplace_back("end", Moment{engine.frameCount(), engine.time()});
    return {log, run};
}

TEST(IdleFrames, leaving_them_out_every_wait_and_update_happens_at_the_frame_and_time_of_a_run_of_every_frame) {
    const auto [every, every_run] = Play(false);
    const auto [left_out, left_out_run] = Play(true);
    EXPECT_EQ(left_out, every);
    // Ten seconds are about 600 frames, so fewer than about 150 may be run. The wheel needs some
    // 30 of them and the 0.7 s repeat 14.
    EXPECT_LT(left_out_run, every_run / 4) << "most frames of the ten seconds are idle";
    ASSERT_FALSE(every.empty());
}

// A component whose Update has work until told otherwise.
struct Busy : Component {
    // Public, so a test can switch the work off after adding the component.
    bool busy = true;
    void Update(double /*delta*/) override {}
    [[nodiscard]] bool NeedsUpdate() const override { return busy; }
};
// Overrides Update but not NeedsUpdate, so it never tells the engine that a frame can go without
// it.
struct UpdatesAlways : Component {
    void Update(double /*delta*/) override {}
};
// Declaring its own Start changes the type of &T::Start, which is how AddComponent sets
// own_start_. The empty body is enough to leave a start outstanding.
struct StartsLater : Component {
    void Start() override {}
};
struct Waiter : Component {
    explicit Waiter(std::function<Routine()> make) : routine(std::move(make)) {}
    // Kept as a member because a coroutine made by a capturing lambda reads its captures from the
    // lambda object, which therefore has to outlive the routine.
    std::function<Routine()> routine;
    void Awake() override { StartCoroutine(routine()); }
};
// Draws nothing; having a renderer set at all is what the test needs.
struct NoRenderer : Renderer {
    void Render(const Engine& /*engine*/) override {}
};

// An engine that has run a frame and has nothing due until a timed wait ends at 5 s.
struct IdleEngine {
    Engine engine;
    IdleEngine() {
        // Carries the 5 s wait, and is also the object that the deletion case looks up by name and
        // destroys.
        auto& holder = engine.CreateObject("holder");
        holder.AddComponent<Waiter>([]() -> Routine { co_await WaitForSeconds(5); });
        holder.AddComponent<Text>("a label");
        engine.RegisterScene("Other", [](Engine& /*engine*/) {});
        // Runs one frame so that work left over from creating the objects does not hold up the
        // idle state the tests start from.
        engine.Tick(kFrame);
    }
};

// Each case gets a fresh idle engine, makes one change to it and expects IdleUntil to turn empty,
// so no case can pass because of what an earlier one left behind.
TEST(IdleFrames, what_keeps_the_next_frame) {
    struct Case {
        const char* what;
        std::function<void(Engine&)> make;
    };
    NoRenderer renderer;
    const std::vector<Case> cases = {
        {"input",
         [](Engine& e) {
             e.PostInput(InputEvent{InputEvent::Kind::KeyDown, {}, Key::Space, {}});
         }},
        {"an Update that does not say when it has work", [](Engine& e) { e.CreateObject("x").AddComponent<UpdatesAlways>(); }},
        {"an Update with work", [](Engine& e) { e.CreateObject("x").AddComponent<Busy>(); }},
        {"a component not yet started", [](Engine& e) { e.CreateObject("x").AddComponent<StartsLater>(); }},
        {"a routine waiting for the next frame",
         [](Engine& e) { e.CreateObject("x").AddComponent<Waiter>([]() -> Routine { co_await NextFrame(); }); }},
        {"a routine waiting for the end of the frame",
         [](Engine& e) { e.CreateObject("x").AddComponent<Waiter>([]() -> Routine { co_await WaitForEndOfFrame(); }); }},
        {"a routine waiting for a condition",
         [](Engine& e) {
             // The engine can learn that a condition has changed only by asking it again, so no
             // frame can be left out, even though this one stays false.
             e.CreateObject("x").AddComponent<Waiter>([]() -> Routine { co_await WaitUntil([] { return false; }); });
         }},
        {"an inbox that cannot tell", [](Engine& e) { e.AddInboxPump([] {}); }},
        {"an inbox with work", [](Engine& e) { e.AddInboxPump([] {}, [] { return true; }); }},
        {"a scene change", [](Engine& e) { e.LoadScene("Other"); }},
        {"a deletion", [](Engine& e) { e.Destroy(*e.Find("holder")); }},
        {"a renderer", [&renderer](Engine& e) { e.set_renderer(&renderer); }},
    };
    for (const auto& c : cases) {
        IdleEngine idle;
        // Without this check, an engine that was busy from the start would pass every case for the
        // wrong reason.
        ASSERT_TRUE(idle.engine.IdleUntil().has_value()) << c.what;
        c.make(idle.engine);
        EXPECT_FALSE(idle.engine.IdleUntil().has_value()) << c.what;
        idle.engine.set_renderer(nullptr);
    }
}

TEST(IdleFrames, idle_until_the_earliest_timed_wait_or_asked_for_frame) {
    IdleEngine idle;
    Engine& engine = idle.engine;
    auto& plain = engine.CreateObject("plain");
    plain.AddComponent<Text>("no Update of its own");
    // With its work switched off, an Update of its own does not hold the next frame.
    plain.AddComponent<Busy>().busy = false;
    auto& hidden = engine.CreateObject("hidden");
    hidden.AddComponent<UpdatesAlways>();
    hidden.SetActive(false);
    engine.AddInboxPump([] {}, [] { return false; });
    engine.Tick(kFrame);
    EXPECT_DOUBLE_EQ(engine.IdleUntil().value_or(-1), 5) << "the wait started before the first frame";

    engine.RequestFrameAt(2);
    engine.RequestFrameAt(0.01); // already passed: nothing to keep
    EXPECT_DOUBLE_EQ(engine.IdleUntil().value_or(-1), 2);
    while (engine.SkipIdleFrame(kFrame, 2)) {
    }
    // Two frames have run, so skipping goes from 2/60 s to about 119/60 s, or 1.983 s, and stops
    // because one more step would reach 2 s. The 1e-6 below allows for rounding in the summed
    // sixtieths.
    EXPECT_LT(engine.time(), 2);
    EXPECT_GT(engine.time() + kFrame, 2 - 1e-6) << "the next frame is the one asked for";
    while (engine.time() < 2) engine.Tick(kFrame);
    EXPECT_DOUBLE_EQ(engine.IdleUntil().value_or(-1), 5) << "an asked-for frame counts once reached";

    hidden.SetActive(true);
    EXPECT_FALSE(engine.IdleUntil().has_value()) << "shown, its Update runs again";
}

TEST(IdleFrames, nothing_pending_is_idle_for_ever_and_a_stopped_clock_is_never_skipped) {
    Engine engine;
    engine.Tick(kFrame);
    // Infinity means that nothing is due at any time, unlike an empty result, which means the very
    // next frame must run.
    EXPECT_EQ(engine.IdleUntil().value_or(-1), std::numeric_limits<double>::infinity());
    engine.set_timeScale(0);
    // At time scale 0 game time stands still, so leaving out frames would never bring the clock
    // nearer to any limit.
    EXPECT_FALSE(engine.SkipIdleFrame(kFrame, std::numeric_limits<double>::infinity()));
    engine.set_timeScale(1);
    const auto frames = engine.frameCount();
    EXPECT_TRUE(engine.SkipIdleFrame(kFrame, std::numeric_limits<double>::infinity()));
    EXPECT_EQ(engine.frameCount(), frames + 1);
    // One frame run and one left out: a skipped frame moves the clock and the frame count just as
    // a run one does.
    EXPECT_DOUBLE_EQ(engine.time(), 2 * kFrame);
}

// An HTTP answer or a relay report that another thread queues while frames are left out (the
// inbox said it had nothing) is delivered by the very next frame, however far off the next timed
// wait is.
TEST(IdleFrames, work_another_thread_queues_meanwhile_ends_the_leaving_out) {
    IdleEngine idle;
    Engine& engine = idle.engine;
    std::atomic<bool> queued{false};
    std::uint64_t delivered_in = 0;
    engine.AddInboxPump(
        [&] {
            // The exchange takes the flag as it reads it, so one queued item is delivered once and
            // a later pump does not overwrite the frame noted.
            if (queued.exchange(false)) delivered_in = engine.frameCount();
        },
        [&] { return queued.load(); });
    engine.Tick(kFrame);
    const auto until = engine.IdleUntil();
    ASSERT_TRUE(until.has_value());
    // This skip has to succeed first, to show that the refusal below comes from the queued work
    // and not from the clock.
    ASSERT_TRUE(engine.SkipIdleFrame(kFrame, *until));
    // Joining at once makes the store visible before the next call, so the outcome does not depend
    // on thread timing.
    std::thread([&] { queued = true; }).join();
    EXPECT_FALSE(engine.SkipIdleFrame(kFrame, *until)) << "a frame with work to deliver was left out";
    engine.Tick(kFrame);
    EXPECT_EQ(delivered_in, engine.frameCount());
}

// The walks the frame keeps between changes of the tree: the update pass and Find.
TEST(KeptWalks, find_sees_renames_new_objects_and_deletions) {
    Engine engine;
    auto& first = engine.CreateObject("ball");
    // This lookup comes before the changes, so the later ones would expose a walk kept from here
    // and not renewed.
    EXPECT_EQ(engine.Find("ball"), &first);
    EXPECT_EQ(engine.Find("bat"), nullptr);
    first.set_name("bat");
    EXPECT_EQ(engine.Find("ball"), nullptr);
    EXPECT_EQ(engine.Find("bat"), &first);
    auto& second = engine.CreateObject("ball");
    EXPECT_EQ(engine.Find("ball"), &second);
    // No Tick follows, so the object is only marked for destruction when Find is asked again.
    engine.Destroy(second);
    EXPECT_EQ(engine.Find("ball"), nullptr) << "queued for destruction is gone for Find";
}

TEST(KeptWalks, a_hidden_object_is_not_updated_and_is_again_once_shown) {
    struct Counting : Component {
        int updates = 0;
        void Update(double /*delta*/) override { ++updates; }
    };
    Engine engine;
    auto& object = engine.CreateObject("counted");
    auto& counting = object.AddComponent<Counting>();
    engine.Tick(kFrame);
    object.SetActive(false);
    engine.Tick(kFrame);
    engine.Tick(kFrame);
    object.SetActive(true);
    engine.Tick(kFrame);
    // One update before hiding, none in the two hidden frames and one after showing.
    EXPECT_EQ(counting.updates, 2);
}

// A window's loop waits for input as long as the engine allows: until its next timed wait at the
// time scale, not at all while something needs every frame, and never past the poll of an inbox
// that cannot tell when work comes.
TEST(WindowWait, the_engine_tells_how_long_a_still_screen_may_wait) {
    Engine engine;
    std::vector<std::pair<std::string, Moment>> log;
    auto& script = engine.CreateObject("script").AddComponent<Scripted>();
    script.log = &log;
    engine.Tick(kFrame); // starts it: the repeating call is due at 0.25 s
    EXPECT_NEAR(engine.SecondsUntilWork(1), 0.25 - kFrame, 1e-9);
    engine.set_timeScale(2);
    EXPECT_NEAR(engine.SecondsUntilWork(1), (0.25 - kFrame) / 2, 1e-9) << "real seconds, at the time scale";
    engine.set_timeScale(0);
    EXPECT_EQ(engine.SecondsUntilWork(1), std::numeric_limits<double>::infinity()) << "a stopped clock brings nothing due";
    engine.set_timeScale(1);
    script.turning_until = 5;
    EXPECT_EQ(engine.SecondsUntilWork(1), 0) << "a component that needs its update";
    script.turning_until = -1;
    engine.PostInput({});
    EXPECT_EQ(engine.SecondsUntilWork(1), 0) << "input waiting";
    engine.Tick(kFrame);
    bool queued = false;
    engine.AddInboxPump([] {}, [&] { return queued; });
    EXPECT_GT(engine.SecondsUntilWork(1), 0);
    queued = true;
    EXPECT_EQ(engine.SecondsUntilWork(1), 0) << "an inbox with work";
    engine.AddInboxPump([] {});
    queued = false;
    EXPECT_DOUBLE_EQ(engine.SecondsUntilWork(1.0 / 30), 1.0 / 30) << "an inbox that cannot tell is looked at again";
}

} // namespace
} // namespace wickspin::engine
