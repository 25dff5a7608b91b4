#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/engine/audio.h"
#include "client/engine/draw_list.h"
#include "client/engine/game_object.h"
#include "client/engine/input.h"
#include "client/engine/log.h"
#include "client/engine/preferences.h"
#include "client/engine/scheduler.h"

namespace wickspin::engine {

class Engine;
class Button;
class ScrollView;

// Fills the root of a freshly loaded scene.
using SceneBuilder = std::function<void(Engine&)>;

// Draws a frame; the SDL front-end implements it, headless runs have none.
class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void Render(const Engine& engine) = 0;
};

struct EngineSettings {
    std::string device_name = "wickspin";
    std::filesystem::path preferences_file; // empty: preferences kept in memory only
    Vec2 canvas_size{1280, 720};
    // Set: the preferences are kept there (it outlives the engine) in place of a file.
    PreferencesStorage* preferences_storage = nullptr;
};

// One device's world: the object tree, the scenes, the frame loop, the routines, the preferences and
// the log. Everything runs on the thread that ticks it. Several engines may live in one process (a
// test standing in for two devices), each on its own thread.
class Engine {
public:
    explicit Engine(EngineSettings settings = {});
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine();

    // The engine of the calling thread: the one most recently made current there.
    [[nodiscard]] static Engine& Current();
    [[nodiscard]] static Engine* CurrentOrNull();
    void MakeCurrent();

    // --- objects ---
    // A new object under `parent`, or at the root of the active scene.
    GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
    // A copy of `original` and all its children and copyable components, placed under `parent`.
    GameObject& Instantiate(const GameObject& original, GameObject& parent);
    // Queues the object for destruction at the end of the frame; already gone objects are skipped.
    void Destroy(GameObject& object);
    void Destroy(ObjectId id);
    [[nodiscard]] GameObject* Get(ObjectId id) const;
    // First object with this name, active or not, in the kept-alive objects and then the scene. What
    // it found is kept until the tree changes, so looking again each frame costs no walk.
    [[nodiscard]] GameObject* Find(std::string_view name) const;
    // Keeps a root object (or the root above `object`) across scene changes.
    void DontDestroyOnLoad(GameObject& object);
    [[nodiscard]] const GameObject& scene_root() const { return *scene_root_; }
    [[nodiscard]] const GameObject& persistent_root() const { return *persistent_root_; }

    // --- scenes ---
    void RegisterScene(std::string name, SceneBuilder builder);
    [[nodiscard]] bool HasScene(std::string_view name) const;
    // Loads the scene at this frame's scene-change step; an unknown name is logged and ignored.
    void LoadScene(std::string_view name);
    [[nodiscard]] const std::string& ActiveSceneName() const { return active_scene_; }

    // --- frame loop ---
    // One frame of `delta_seconds` real time; the game sees it multiplied by the time scale.
    void Tick(double delta_seconds);
    [[nodiscard]] double time() const { return time_; }
    [[nodiscard]] double deltaTime() const { return delta_time_; }
    [[nodiscard]] double timeScale() const { return time_scale_; }
    void set_timeScale(double scale) { time_scale_ = scale < 0 ? 0 : scale; }
    [[nodiscard]] std::uint64_t frameCount() const { return frame_count_; }
    [[nodiscard]] Scheduler& scheduler() { return scheduler_; }
    // Counts the changes of the object tree: objects made, destroyed, moved, shown, hidden or renamed,
    // components added. What a walk of the tree found holds while the count stays.
    [[nodiscard]] std::uint64_t treeRevision() const { return tree_revision_; }

    // --- a clock that runs as fast as it can ---
    // Frames in which nothing would happen but the counting of time can be left out. IdleUntil gives
    // the game time up to which the coming frames are such frames: the earliest timed wait or asked-for
    // frame (infinity when none), or nothing when the next frame has work (input, an inbox with work
    // or one that cannot tell, a component that needs its Update, a component not yet started, a
    // routine waiting for a frame or a condition, a scene change, deletions, a renderer).
    [[nodiscard]] std::optional<double> IdleUntil();
    // Counts one frame of `delta_seconds` as Tick would, without running it; false, and nothing
    // counted, when that frame reaches `until` or an inbox has work by now (then it has work: Tick
    // it). Only right after IdleUntil, with nothing done to the engine in between but other threads
    // queueing work.
    bool SkipIdleFrame(double delta_seconds, double until);
    // Something outside the engine (a bot, a run's stop condition) looks at the game again at this
    // game time, so no frame from then on is left out.
    void RequestFrameAt(double game_time);
    // For a window: the real seconds the front-end may wait for input before the next frame has
    // work. 0 when it has work now (as for IdleUntil, a renderer aside); else until the earliest
    // timed wait or asked-for frame, at the time scale (infinity when nothing is due), and at most
    // `inbox_poll_seconds` while an inbox cannot tell whether work came.
    [[nodiscard]] double SecondsUntilWork(double inbox_poll_seconds);

    // --- input and selection ---
    void PostInput(InputEvent event) { input_.push_back(std::move(event)); }
    [[nodiscard]] GameObject* selected() const { return Get(selected_); }
    // The control under the pointer, and the one a pointer press holds down (while over it), for
    // their looks.
    [[nodiscard]] GameObject* hovered() const { return Get(hovered_); }
    [[nodiscard]] GameObject* held() const { return pressed_ == hovered_ ? Get(pressed_) : nullptr; }
    void SetSelected(GameObject* object) { selected_ = object ? object->id() : ObjectId{}; }
    // The control (a button or a text field) a press at this canvas point goes to, or null.
    [[nodiscard]] GameObject* HitTest(Vec2 point) const;
    // Work the platform queues from other threads (network, HTTP) is delivered here each frame.
    // `has_work` tells whether anything is queued or can still arrive; a pump without it is taken to
    // have work in every frame, so no frame is left out.
    void AddInboxPump(std::function<void()> pump, std::function<bool()> has_work = {}) {
        inbox_pumps_.push_back(InboxPump{std::move(pump), std::move(has_work)});
    }

    // --- services ---
    [[nodiscard]] Log& log() { return log_; }
    [[nodiscard]] Preferences& prefs() { return *prefs_; }
    [[nodiscard]] AudioDevice& audio() { return *audio_; }
    void set_audio(AudioDevice* device) { audio_ = device ? device : &silent_audio_; }
    void set_renderer(Renderer* renderer) { renderer_ = renderer; }
    [[nodiscard]] Vec2 canvas_size() const { return settings_.canvas_size; }
    [[nodiscard]] const std::vector<DrawItem>& draw_list() const { return draw_list_; }

    void Quit() { quit_requested_ = true; }
    [[nodiscard]] bool quit_requested() const { return quit_requested_; }

private:
    friend class GameObject;
    friend class Component;
    struct Slot {
        GameObject* object = nullptr;
        std::uint32_t generation = 1;
    };
    struct InboxPump {
        std::function<void()> pump;
        std::function<bool()> has_work;
    };

    std::unique_ptr<GameObject> MakeObject(std::string name);
    void Register(GameObject& object);
    void Unregister(GameObject& object);
    void AttachComponent(GameObject& object, std::unique_ptr<Component> component);
    void Awaken(Component& component);
    GameObject& CopyTree(const GameObject& original, GameObject& parent);
    void DestroyNow(GameObject& object);
    void NotifyDestroyTree(GameObject& object);
    void ProcessInput();
    void UpdateComponents(double delta);
    void ChangeScene();
    void FlushDestroyed();
    [[nodiscard]] Button* HotkeyButton(Key key) const;
    [[nodiscard]] ScrollView* ScrollViewAt(Vec2 point) const;
    void CollectUpdatable(GameObject& object);
    void RefreshUpdatable();
    // What the next frame waits for, a renderer aside: work now, or the game time of the earliest
    // timed wait or asked-for frame (infinity when none), and whether an inbox cannot tell.
    struct LookAhead {
        bool work_now = false;
        double due = 0;
        bool inbox_cannot_tell = false;
    };
    [[nodiscard]] LookAhead LookForWork();
    void TreeChanged() { ++tree_revision_; }

    EngineSettings settings_;
    Log log_;
    Scheduler scheduler_;
    std::unique_ptr<Preferences> prefs_;
    SilentAudio silent_audio_;
    AudioDevice* audio_ = &silent_audio_;
    Renderer* renderer_ = nullptr;

    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_slots_;
    std::unique_ptr<GameObject> persistent_root_;
    std::unique_ptr<GameObject> scene_root_;
    std::vector<ObjectId> destroy_queue_;
    std::uint64_t next_serial_ = 1;
    // Components made while a scene or a copy is being built wake together once it is whole.
    int building_ = 0;
    std::vector<Component*> waiting_to_wake_;

    std::map<std::string, SceneBuilder, std::less<>> scenes_;
    std::optional<std::string> pending_scene_;
    std::string active_scene_;

    std::vector<InputEvent> input_;
    std::vector<InboxPump> inbox_pumps_;
    ObjectId pressed_;
    ObjectId selected_;
    ObjectId hovered_;
    // The components of active objects with an Update or a Start of their own, in tree order, as
    // found at tree revision `updatable_revision_`.
    std::vector<std::pair<ObjectId, Component*>> updatable_;
    std::uint64_t updatable_revision_ = 0;
    std::uint64_t tree_revision_ = 1;
    std::vector<double> frame_requests_;
    // Find's answers, by name, as found at tree revision `found_revision_`.
    mutable std::map<std::string, ObjectId, std::less<>> found_;
    mutable std::uint64_t found_revision_ = 0;
    mutable std::vector<const GameObject*> find_stack_;
    std::vector<DrawItem> draw_list_;

    double time_ = 0;
    double delta_time_ = 0;
    double time_scale_ = 1;
    std::uint64_t frame_count_ = 0;
    bool quit_requested_ = false;
};

} // namespace wickspin::engine
