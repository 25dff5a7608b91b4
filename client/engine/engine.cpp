/*
 * Keeps one device's object tree and runs its frames. Parents own their children, while the rest
 * of the engine refers to objects by slot index and generation, so an id that has outlived its
 * object looks up to null. Changes to the tree raise a revision number, against which the cached
 * name lookups and the cached list of components to update are checked. Tick runs the steps of a
 * frame in a fixed order, and Destroy only queues, so objects stay usable until the flush near the
 * frame's end. The idle functions share one look-ahead that decides whether coming frames may be
 * skipped or waited out.
 */
#include "client/engine/engine.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "client/engine/button.h"
#include "client/engine/image.h"
#include "client/engine/scroll_view.h"
#include "client/engine/text_input.h"

namespace wickspin::engine {

namespace {
// Each thread has its own value, so engines on different threads do not displace each other.
thread_local Engine* current_engine = nullptr;
// A frame is left out only when it ends this far before anything due: more than the routines'
// allowance for summed frame deltas, so a due wait is never passed over.
constexpr double kIdleMargin = 1e-6;
} // namespace

// Members are built in the order the class declares them: the settings are moved in before the log
// reads the device name, and the log exists before the scheduler and preferences take it. A given
// storage wins over the preferences file.
Engine::Engine(EngineSettings settings)
    : settings_(std::move(settings)), log_(settings_.device_name), scheduler_(log_),
      prefs_(settings_.preferences_storage ? std::make_unique<Preferences>(*settings_.preferences_storage, log_)
                                           : std::make_unique<Preferences>(settings_.preferences_file, log_)) {
    persistent_root_ = MakeObject("kept alive");
    scene_root_ = MakeObject("scene");
    // Only the first engine on a thread becomes current by being built; a later one has to call
    // MakeCurrent or be ticked.
    if (!current_engine) current_engine = this;
}

Engine::~Engine() {
    // Both trees are notified before either is freed, and the preferences go last, so an OnDestroy
    // handler can still reach objects of both trees and the preferences.
    NotifyDestroyTree(*scene_root_);
    NotifyDestroyTree(*persistent_root_);
    scene_root_.reset();
    persistent_root_.reset();
    prefs_.reset();
    if (current_engine == this) current_engine = nullptr;
}

Engine& Engine::Current() {
    assert(current_engine && "no engine on this thread: make one before using the game");
    return *current_engine;
}

Engine* Engine::CurrentOrNull() { return current_engine; }

void Engine::MakeCurrent() { current_engine = this; }

// --- objects ---

std::unique_ptr<GameObject> Engine::MakeObject(std::string name) {
    TreeChanged();
    std::unique_ptr<GameObject> object(new GameObject(*this, std::move(name)));
    Register(*object);
    return object;
}

// Takes the most recently freed slot before growing the table. Unregister has already raised that
// slot's generation: if id {5, 1} is freed, the next object there gets {5, 2}, and Get rejects the
// old id.
void Engine::Register(GameObject& object) {
    std::uint32_t index = 0;
    if (!free_slots_.empty()) {
        index = free_slots_.back();
        free_slots_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.push_back(Slot{});
    }
    slots_[index].object = &object;
    object.id_ = ObjectId{index, slots_[index].generation};
}

void Engine::Unregister(GameObject& object) {
    auto& slot = slots_[object.id_.index];
    // A slot that no longer holds this object is left alone, so its index cannot enter the free
    // list twice.
    if (slot.object != &object) return;
    slot.object = nullptr;
    // When the 32-bit count wraps round to 0 it moves on to 1, so a slot's generation is never 0.
    if (++slot.generation == 0) slot.generation = 1;
    free_slots_.push_back(object.id_.index);
}

GameObject* Engine::Get(ObjectId id) const {
    if (!id.valid() || id.index >= slots_.size()) return nullptr;
    const auto& slot = slots_[id.index];
    return slot.generation == id.generation ? slot.object : nullptr;
}

GameObject& Engine::CreateObject(std::string name, GameObject* parent) {
    GameObject& under = parent ? *parent : *scene_root_;
    auto object = MakeObject(std::move(name));
    object->parent_ = &under;
    under.children_.push_back(std::move(object));
    // The reference stays good when the child list grows, because the list holds pointers and the
    // object itself does not move.
    return *under.children_.back();
}

// Outside a build the component wakes before this returns. While building_ is above zero it is
// only queued, and whoever brings the count back to zero wakes it.
void Engine::AttachComponent(GameObject& object, std::unique_ptr<Component> component) {
    component->owner_ = &object;
    component->serial_ = next_serial_++;
    TreeChanged();
    Component& ref = *component;
    object.components_.push_back(std::move(component));
    if (building_ > 0) {
        waiting_to_wake_.push_back(&ref);
    } else {
        Awaken(ref);
    }
}

void Engine::Awaken(Component& component) {
    component.Awake();
    // Activity is read after Awake, so a component whose Awake switches its object off gets no
    // OnEnable here.
    if (component.gameObject().activeInHierarchy()) component.OnEnable();
}

GameObject& Engine::CopyTree(const GameObject& original, GameObject& parent) {
    GameObject& copy = CreateObject(original.name_, &parent);
    copy.active_ = original.active_;
    copy.transform_ = original.transform_;
    for (const auto& component : original.components_) {
        // A component whose Clone gives null is left out of the copy.
        if (auto clone = component->Clone()) AttachComponent(copy, std::move(clone));
    }
    for (const auto& child : original.children_) CopyTree(*child, copy);
    return copy;
}

GameObject& Engine::Instantiate(const GameObject& original, GameObject& parent) {
    // A count rather than a flag, since builds nest: a scene builder that calls Instantiate takes
    // it from 1 to 2 and back to 1, so nothing wakes until the whole scene stands and the count
    // reaches 0.
    ++building_;
    GameObject& copy = CopyTree(original, parent);
    copy.is_copy_ = true;
    if (--building_ == 0) {
        // The queue is moved to a local first because Awake may itself instantiate, which fills
        // and empties waiting_to_wake_ again during this loop.
        auto waking = std::move(waiting_to_wake_);
        waiting_to_wake_.clear();
        for (auto* component : waking) Awaken(*component);
    }
    return copy;
}

void Engine::Destroy(GameObject& object) { Destroy(object.id()); }

void Engine::Destroy(ObjectId id) {
    // The two roots sit in no parent's child list, which DestroyNow relies on, so they cannot be
    // queued.
    if (id == scene_root_->id() || id == persistent_root_->id()) return;
    GameObject* object = Get(id);
    if (!object || object->pending_destroy_) return;
    object->MarkPendingDestroy();
    destroy_queue_.push_back(id);
}

// Children hear of it before their parent. Routines and invokes are stopped after OnDestroy, so
// those it starts on its own component are stopped too. Nothing is freed here; that is left to the
// caller.
void Engine::NotifyDestroyTree(GameObject& object) {
    for (std::size_t i = 0; i < object.children_.size(); ++i) NotifyDestroyTree(*object.children_[i]);
    for (auto& component : object.components_) {
        component->OnDestroy();
        component->StopAllCoroutines();
        component->CancelInvoke();
    }
}

void Engine::DestroyNow(GameObject& object) {
    TreeChanged();
    NotifyDestroyTree(object);
    auto& siblings = object.parent_->children_;
    const auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& child) { return child.get() == &object; });
    assert(it != siblings.end() && "an object is always among its parent's children");
    // Move out first: destroying the object may look at its parent's child list.
    auto doomed = std::move(*it);
    siblings.erase(it);
    doomed.reset();
}

void Engine::FlushDestroyed() {
    // Goes by index and reads the size again each time, because an OnDestroy handler may queue
    // more objects; they go in this same flush. An id whose object went earlier, for instance
    // along with its parent, is skipped.
    for (std::size_t i = 0; i < destroy_queue_.size(); ++i) {
        if (auto* object = Get(destroy_queue_[i])) DestroyNow(*object);
    }
    destroy_queue_.clear();
}

GameObject* Engine::Find(std::string_view name) const {
    // The cache is dropped lazily, on the first lookup after the tree has changed.
    if (found_revision_ != tree_revision_) {
        found_.clear();
        found_revision_ = tree_revision_;
    }
    if (const auto known = found_.find(name); known != found_.end()) return Get(known->second);
    GameObject* found = nullptr;
    for (const GameObject* root : {persistent_root_.get(), scene_root_.get()}) {
        find_stack_.assign(1, root);
        while (!found && !find_stack_.empty()) {
            const GameObject* object = find_stack_.back();
            find_stack_.pop_back();
            // The roots themselves never match, nor does an object already queued for destruction.
            if (object != root && object->name_ == name && !object->pending_destroy_) found = const_cast<GameObject*>(object);
            // Children are pushed last to first so that the first is popped next: with children A
            // and B, all of A's subtree is searched before B.
            for (auto it = object->children_.rbegin(); it != object->children_.rend(); ++it) find_stack_.push_back(it->get());
        }
        if (found) break;
    }
    // A miss is stored as well, as an empty id, so asking again for an absent name costs no walk
    // either.
    found_.emplace(std::string(name), found ? found->id() : ObjectId{});
    return found;
}

void Engine::DontDestroyOnLoad(GameObject& object) {
    GameObject* root = &object;
    while (root->parent_ && root->parent_ != scene_root_.get() && root->parent_ != persistent_root_.get()) root = root->parent_;
    // Leaves when the top object is already kept alive or hangs under neither root. Otherwise the
    // whole top-level branch moves: for B inside A inside the scene, A is moved with B in it.
    if (root->parent_ != scene_root_.get()) return;
    TreeChanged();
    auto& siblings = scene_root_->children_;
    const auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& child) { return child.get() == root; });
    // Only ownership changes hands, so the object keeps its address, id and components.
    auto moved = std::move(*it);
    siblings.erase(it);
    moved->parent_ = persistent_root_.get();
    persistent_root_->children_.push_back(std::move(moved));
}

// --- scenes ---

void Engine::RegisterScene(std::string name, SceneBuilder builder) {
    scenes_.insert_or_assign(std::move(name), std::move(builder));
}

bool Engine::HasScene(std::string_view name) const { return scenes_.find(name) != scenes_.end(); }

void Engine::LoadScene(std::string_view name) {
    if (!HasScene(name)) {
        log_.Error("no scene named '" + std::string(name) + "'; register it before loading it");
        return;
    }
    // A later request in the same frame replaces an earlier one; an unknown name above leaves the
    // earlier one standing.
    pending_scene_ = std::string(name);
}

void Engine::ChangeScene() {
    const auto name = std::move(*pending_scene_);
    // Cleared before anything is built, so a LoadScene call from the builder or an Awake is kept
    // and carried out in the next frame.
    pending_scene_.reset();
    NotifyDestroyTree(*scene_root_);
    scene_root_ = MakeObject("scene");
    // MakeObject raised the revision while the old tree still existed. Raising it again after the
    // old tree is freed drops anything cached in between.
    TreeChanged();
    active_scene_ = name;
    ++building_;
    // The lookup needs no check: LoadScene accepts only registered names, and scenes are replaced
    // but never removed.
    scenes_.find(name)->second(*this);
    if (--building_ == 0) {
        auto waking = std::move(waiting_to_wake_);
        waiting_to_wake_.clear();
        for (auto* component : waking) Awaken(*component);
    }
}

// --- frame loop ---

void Engine::Tick(double delta_seconds) {
    MakeCurrent();
    // With a time scale of 0.5, a real step of 0.016 s advances the game by 0.008 s. The clock
    // moves before any step runs, so all of them see the new time.
    delta_time_ = delta_seconds * time_scale_;
    time_ += delta_time_;
    ++frame_count_;
    scheduler_.set_now(time_);
    scheduler_.BeginFrame();
    std::erase_if(frame_requests_, [this](double at) { return time_ >= at; });

    // 1. Input from the front-end.
    ProcessInput();
    // 2. What network and HTTP threads delivered since the last frame.
    for (std::size_t i = 0; i < inbox_pumps_.size(); ++i) inbox_pumps_[i].pump();
    // 3. Per-frame updates of every active component.
    UpdateComponents(delta_time_);
    // 4. Timed routines whose wait is over.
    scheduler_.ResumeDue(time_);
    // 5. A scene change asked for during this frame.
    if (pending_scene_) ChangeScene();
    // 6. Routines waiting for the end of the frame.
    scheduler_.ResumeEndOfFrame(time_);
    // 7. Drawing.
    if (renderer_) {
        BuildDrawList(*this, draw_list_);
        renderer_->Render(*this);
        // Its text pointers would dangle once this frame's deletions are flushed.
        draw_list_.clear();
    }
    // 8. Flush last, so objects destroyed by this frame's routines are gone before the next frame.
    FlushDestroyed();
    // Saves at most once a frame, and after the flush, so that preferences changed by OnDestroy
    // handlers are included.
    if (prefs_->dirty()) prefs_->Save();
}

void Engine::CollectUpdatable(GameObject& object) {
    // An inactive object hides its whole subtree, so the walk need not go further down.
    if (!object.active_) return;
    for (auto& component : object.components_) {
        if (component->own_update_ || (component->own_start_ && !component->started_))
            updatable_.emplace_back(object.id_, component.get());
    }
    for (auto& child : object.children_) CollectUpdatable(*child);
}

void Engine::RefreshUpdatable() {
    // Components that start in this pass stay listed until the tree next changes; that is harmless.
    if (updatable_revision_ == tree_revision_) return;
    updatable_.clear();
    // Kept-alive objects come first, so they update before those of the scene.
    CollectUpdatable(*persistent_root_);
    CollectUpdatable(*scene_root_);
    updatable_revision_ = tree_revision_;
}

void Engine::UpdateComponents(double delta) {
    // The list is settled before the loop; a component attached by one of these updates gets its
    // Start and first Update in a later frame.
    RefreshUpdatable();
    for (std::size_t i = 0; i < updatable_.size(); ++i) {
        auto [id, component] = updatable_[i];
        // Until an update changes the tree, every listed object is still there and active.
        if (tree_revision_ != updatable_revision_) {
            GameObject* object = Get(id);
            if (!object || !object->activeInHierarchy()) continue;
        }
        if (!component->started_) {
            // Set before the call, so Start runs once; the first Update follows in the same frame.
            component->started_ = true;
            component->Start();
        }
        component->Update(delta);
    }
}

// --- a clock that runs as fast as it can ---

Engine::LookAhead Engine::LookForWork() {
    LookAhead ahead;
    // These are work for the next frame whatever the clock says, so the due time is not worked
    // out.
    if (!input_.empty() || pending_scene_ || !destroy_queue_.empty() || prefs_->dirty()) return {true, 0, false};
    for (const auto& inbox : inbox_pumps_) {
        if (!inbox.has_work) {
            // Does not end the search, since the callers treat it differently: IdleUntil gives up,
            // while SecondsUntilWork limits the wait to its polling interval.
            ahead.inbox_cannot_tell = true;
        } else if (inbox.has_work()) {
            return {true, 0, false};
        }
    }
    RefreshUpdatable();
    for (const auto& [id, component] : updatable_) {
        if (!component->started_ || component->NeedsUpdate()) return {true, 0, false};
    }
    const auto until = scheduler_.NextWake();
    // No answer from the scheduler, unlike an infinite one, means that a routine needs the very
    // next frame.
    if (!until) return {true, 0, false};
    ahead.due = *until;
    for (double at : frame_requests_) ahead.due = std::min(ahead.due, at);
    return ahead;
}

std::optional<double> Engine::IdleUntil() {
    if (renderer_) return std::nullopt;
    const LookAhead ahead = LookForWork();
    if (ahead.work_now || ahead.inbox_cannot_tell) return std::nullopt;
    return ahead.due;
}

// Turns game time into real time: at time 10 with work due at 13 and a time scale of 2, the wait
// is 1.5 s. With an inbox that cannot tell and a polling interval of 0.05, it becomes 0.05 s.
// Overdue work gives 0.
double Engine::SecondsUntilWork(double inbox_poll_seconds) {
    const LookAhead ahead = LookForWork();
    if (ahead.work_now) return 0;
    double seconds = std::numeric_limits<double>::infinity();
    // A stopped clock (the social login's pages over the game) brings no timed wait nearer.
    if (time_scale_ > 0 && ahead.due < std::numeric_limits<double>::infinity())
        seconds = std::max(0.0, (ahead.due - time_) / time_scale_);
    if (ahead.inbox_cannot_tell) seconds = std::min(seconds, inbox_poll_seconds);
    return seconds;
}

bool Engine::SkipIdleFrame(double delta_seconds, double until) {
    // With `until` at 5 and steps of 0.5, the frame from 4 to 4.5 is skipped, but the one reaching
    // 5 is refused and has to be ticked.
    const double delta = delta_seconds * time_scale_;
    const double next = time_ + delta;
    // A stopped clock would never reach anything: it is ticked.
    if (delta <= 0 || next + kIdleMargin >= until) return false;
    // Work another thread queued since (an HTTP answer, a relay report) is delivered by the frame.
    for (const auto& inbox : inbox_pumps_) {
        if (!inbox.has_work || inbox.has_work()) return false;
    }
    MakeCurrent();
    // Mirrors the bookkeeping at the start of Tick, and the two must stay in step. Frame requests
    // need no pruning here, because `until` is no later than the earliest of them.
    delta_time_ = delta;
    time_ = next;
    ++frame_count_;
    scheduler_.set_now(time_);
    scheduler_.BeginFrame();
    return true;
}

void Engine::RequestFrameAt(double game_time) {
    // Times already reached are ignored, and equal times are stored once. Tick removes a request
    // when the clock gets there.
    if (game_time <= time_ || std::find(frame_requests_.begin(), frame_requests_.end(), game_time) != frame_requests_.end())
        return;
    frame_requests_.push_back(game_time);
}

// --- input ---

GameObject* Engine::HitTest(Vec2 point) const {
    // Rebuilt for each test, so the answer follows the tree as earlier events of the same frame
    // left it.
    BuildDrawList(*this, const_cast<Engine*>(this)->draw_list_);
    // Backwards through the painting order, so the topmost item is tried first. Text is passed
    // over, and what lies behind it is tested instead.
    for (auto it = draw_list_.rbegin(); it != draw_list_.rend(); ++it) {
        if (it->kind == DrawItem::Kind::Text) continue;
        GameObject* object = Get(it->object);
        if (!object || !Contains(it->placement, point)) continue;
        const auto* image = object->GetComponent<Image>();
        // An image that is no raycast target lets the press through to what is below, unless its
        // own object is a button or text field.
        if (image && !image->raycast_target && !object->GetComponent<Button>() && !object->GetComponent<TextInput>()) continue;
        // The press goes to the nearest control at or above what was hit.
        for (GameObject* up = object; up && up != scene_root_.get() && up != persistent_root_.get(); up = up->parent_) {
            if (up->GetComponent<Button>() || up->GetComponent<TextInput>()) return up;
        }
        // Something without a control was on top: it swallows the press, and controls underneath
        // do not get it.
        return nullptr;
    }
    return nullptr;
}

ScrollView* Engine::ScrollViewAt(Vec2 point) const {
    BuildDrawList(*this, const_cast<Engine*>(this)->draw_list_);
    // The list the topmost thing drawn there belongs to; a dialog over the list catches the wheel.
    for (auto it = draw_list_.rbegin(); it != draw_list_.rend(); ++it) {
        if (it->kind == DrawItem::Kind::Text || !Contains(it->placement, point)) continue;
        for (GameObject* up = Get(it->object); up && up != scene_root_.get() && up != persistent_root_.get(); up = up->parent_) {
            if (auto* list = up->GetComponent<ScrollView>()) return list;
        }
        return nullptr;
    }
    return nullptr;
}

// The walk does not stop at a match, so the last one wins: a kept-alive button beats one in the
// scene, and a later sibling beats an earlier one. Inactive branches are skipped.
Button* Engine::HotkeyButton(Key key) const {
    Button* found = nullptr;
    for (const GameObject* root : {scene_root_.get(), persistent_root_.get()}) {
        std::vector<const GameObject*> stack{root};
        while (!stack.empty()) {
            const GameObject* object = stack.back();
            stack.pop_back();
            if (!object->active_) continue;
            if (auto* button = object->GetComponent<Button>(); button && button->hotkey == key && button->interactable)
                found = button;
            for (auto it = object->children_.rbegin(); it != object->children_.rend(); ++it) stack.push_back(it->get());
        }
    }
    return found;
}

void Engine::ProcessInput() {
    if (input_.empty()) return;
    // Taken out first, so input posted by a handler during this loop waits for the next frame.
    auto events = std::move(input_);
    input_.clear();
    for (const auto& event : events) {
        switch (event.kind) {
        case InputEvent::Kind::PointerDown: {
            GameObject* hit = HitTest(event.position);
            pressed_ = hit ? hit->id() : ObjectId{};
            // A press on no control yields an empty id and so clears the selection as well.
            selected_ = pressed_;
            hovered_ = pressed_; // a finger is over what it presses
            break;
        }
        case InputEvent::Kind::PointerUp: {
            GameObject* hit = HitTest(event.position);
            // A button fires only when the release lands on the control that was pressed; sliding
            // off to another one before lifting cancels it.
            if (hit && hit->id() == pressed_) {
                if (auto* button = hit->GetComponent<Button>()) button->Press();
            }
            pressed_ = {};
            hovered_ = {}; // a finger lifted hovers nowhere; a mouse hovers again as soon as it moves
            break;
        }
        case InputEvent::Kind::PointerMove: {
            GameObject* hit = HitTest(event.position);
            // pressed_ is left as it is, so held() gives null while the pointer is off the pressed
            // control and gives it again on return.
            hovered_ = hit ? hit->id() : ObjectId{};
            break;
        }
        case InputEvent::Kind::Scroll:
            if (auto* list = ScrollViewAt(event.position)) list->ScrollBy(event.rows);
            break;
        case InputEvent::Kind::Text:
            if (GameObject* object = selected(); object && object->activeInHierarchy()) {
                if (auto* input = object->GetComponent<TextInput>()) input->Type(event.text);
            }
            break;
        case InputEvent::Kind::KeyDown: {
            GameObject* object = selected();
            auto* input = object && object->activeInHierarchy() ? object->GetComponent<TextInput>() : nullptr;
            if (input && event.key == Key::Backspace) {
                input->Backspace();
            } else if (input && event.key == Key::Tab) {
                // Move to the next visible text input of the screen, wrapping round.
                BuildDrawList(*this, draw_list_);
                std::vector<GameObject*> inputs;
                for (const auto& item : draw_list_) {
                    auto* candidate = Get(item.object);
                    if (candidate && candidate->GetComponent<TextInput>() &&
                        std::find(inputs.begin(), inputs.end(), candidate) == inputs.end()) {
                        inputs.push_back(candidate);
                    }
                }
                const auto it = std::find(inputs.begin(), inputs.end(), object);
                // With fields A, B and C in painting order, Tab goes from A to B and from C back
                // to A. If the selected field is not drawn, the selection stays.
                if (it != inputs.end()) selected_ = (std::next(it) == inputs.end() ? inputs.front() : *std::next(it))->id();
            } else if (!input || event.key == Key::Enter || event.key == Key::Escape) {
                // While a field is selected only Enter and Escape get through to hotkeys, so
                // typing does not press buttons. With no active field selected, any key may, Tab
                // and Backspace included.
                if (auto* button = HotkeyButton(event.key)) button->Press();
            }
            break;
        }
        }
    }
}

} // namespace wickspin::engine
