/*
 * Ticks an engine that has no window and writes a line of text when a visible label appears or
 * changes. RunUntil repeats Step, which runs one frame and then compares the cached labels with
 * what they last showed; between steps the loop either sleeps to hold its pace or counts idle
 * frames without running them. The cache is rebuilt when the engine's tree revision moves, and the
 * remembered texts are carried over by object id, so a rebuild does not print unchanged labels
 * again.
 */
#include "client/frontend/headless/headless_driver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

namespace wickspin::frontend {

namespace {
bool IsGenericName(const std::string& name) { return name == "Label" || name == "Text" || name == "Message"; }

// "SpinButton.Label" rather than a bare "Label": the nearest ancestor with a name of its own.
std::string DisplayName(const engine::GameObject& object) {
    if (!IsGenericName(object.name())) return object.name();
    // An object without a parent is a root and lends no name, so a label with only generic names
    // between it and the root keeps its bare name.
    for (const auto* up = object.parent(); up && up->parent(); up = up->parent()) {
        if (!IsGenericName(up->name())) return up->name() + "." + object.name();
    }
    return object.name();
}
// Every label is compared in every frame, and almost all are as they were: a short loop beats a
// library call for the few bytes a label holds.
bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    const char* x = a.data();
    const char* y = b.data();
    for (std::size_t i = 0, n = a.size(); i < n; ++i) {
        if (x[i] != y[i]) return false;
    }
    return true;
}
} // namespace

HeadlessDriver::HeadlessDriver(engine::Engine& engine, std::ostream& out, Settings settings)
    : engine_(engine), out_(out), settings_(settings) {}

void HeadlessDriver::Step() {
    engine_.Tick(settings_.frame_seconds);
    ++frames_run_;
    PrintChangedLabels();
}

bool HeadlessDriver::RunUntil(const std::function<bool()>& done) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const double first_time = engine_.time();
    // The limit counts game time and is tested before each step, so a limit of zero returns false
    // without running a frame or asking `done`.
    while (engine_.time() - first_time < settings_.max_game_seconds) {
        Step();
        if (done() || engine_.quit_requested()) return true;
        // The due time is reckoned from the start of the run, so late wake-ups do not add up: at
        // speed 2, game second 10 is due 5 real seconds after the start.
        if (settings_.speed > 0) {
            // Keep game time at `speed` times real time.
            const auto due = start + std::chrono::duration<double>((engine_.time() - first_time) / settings_.speed);
            std::this_thread::sleep_until(due);
        } else if (settings_.leave_out_idle_frames) {
            LeaveOutIdleFrames(first_time);
        }
    }
    return false;
}

void HeadlessDriver::LeaveOutIdleFrames(double first_time) {
    const auto until = engine_.IdleUntil();
    if (!until) return;
    // Nothing changes in these frames, so no label does either; the time limit counts them as run.
    while (engine_.time() - first_time < settings_.max_game_seconds && engine_.SkipIdleFrame(settings_.frame_seconds, *until))
        ++frames_left_out_;
}

void HeadlessDriver::FindLabels() {
    auto previous = std::exchange(labels_, {});
    // Sorted by id for the binary search below; `labels_` itself stays in tree order, which is the
    // order of printing.
    std::sort(previous.begin(), previous.end(), [](const Label& a, const Label& b) { return a.id < b.id; });
    for (const auto* root : {&engine_.scene_root(), &engine_.persistent_root()}) {
        stack_.assign(1, root);
        while (!stack_.empty()) {
            const auto* object = stack_.back();
            stack_.pop_back();
            // An inactive object hides its whole subtree. Its labels drop out of the list along
            // with their remembered text, so they print again when a later search finds them.
            if (!object->activeSelf()) continue;
            if (const auto* text = object->GetComponent<engine::Text>()) {
                Label label{object->id(), text, {}, false};
                const auto it = std::lower_bound(previous.begin(), previous.end(), label.id,
                                                 [](const Label& known, engine::ObjectId id) { return known.id < id; });
                if (it != previous.end() && it->id == label.id) {
                    label.shown = std::move(it->shown);
                    label.visible = it->visible;
                }
                labels_.push_back(std::move(label));
            }
            // Pushed last to first, so the first child is popped first and parents come before
            // their children.
            for (auto it = object->children().rbegin(); it != object->children().rend(); ++it) stack_.push_back(it->get());
        }
    }
    labels_revision_ = engine_.treeRevision();
}

void HeadlessDriver::PrintChangedLabels() {
    // The list holds raw pointers to Text components, so it must match the current tree before any
    // of them is read.
    if (labels_revision_ != engine_.treeRevision()) FindLabels();
    bool printed = false;
    for (auto& label : labels_) {
        const std::string& text = label.text->text;
        // An empty text counts as hidden but keeps `shown`: a label going from "Go" to empty and
        // back to "Go" prints twice.
        if (text.empty()) {
            label.visible = false;
            continue;
        }
        if (!label.visible || !SameText(label.shown, text)) {
            label.shown = text;
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "[%7.2fs] ", engine_.time());
            const auto* object = engine_.Get(label.id);
            out_ << stamp << DisplayName(*object) << ": " << text << '\n';
            printed = true;
        }
        label.visible = true;
    }
    if (printed) out_.flush();
}

} // namespace wickspin::frontend
