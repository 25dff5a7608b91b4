/*
 * Queues the pointer, wheel, key and text events that the page sends through the exported
 * functions, until Take hands them over. Those functions reach the object through one file-wide
 * pointer and do nothing while it is null. Each queued event also runs on_event_ when that is set.
 * Pointer and FollowSelection share field_focused_, the record of whether the page's text field
 * has the focus.
 */
#include "client/frontend/web/web_input.h"

#include <emscripten/emscripten.h>

#include "client/engine/text_input.h"
#include "client/frontend/web/page_bridge.h"

namespace wickspin::frontend {

namespace {
WebInput* attached = nullptr;
} // namespace

WebInput::WebInput(engine::Engine& engine, const WebRenderer& renderer) : engine_(engine), renderer_(renderer) {
    // The newest object receives the events; the pointer is set before the page starts listening.
    attached = this;
    wickspin_input_attach();
}

WebInput::~WebInput() {
    // An older object destroyed after a newer one was made must not detach the newer one.
    if (attached == this) attached = nullptr;
}

std::vector<engine::InputEvent> WebInput::Take() {
    std::vector<engine::InputEvent> taken;
    // The swap leaves the queue empty, so each event is handed over once.
    taken.swap(events_);
    return taken;
}

bool WebInput::OnTextField(engine::Vec2 point) const {
    const auto* hit = engine_.HitTest(point);
    return hit && hit->GetComponent<engine::TextInput>();
}

bool WebInput::Pointer(engine::InputEvent::Kind kind, double x, double y) {
    const engine::Vec2 point = renderer_.letterbox().ToCanvas({static_cast<float>(x), static_cast<float>(y)});
    events_.push_back(engine::InputEvent{kind, point, engine::Key::None, {}});
    // The callback runs before the hit test below, which therefore sees anything the callback
    // changed.
    if (on_event_) on_event_();
    const bool on_field = kind == engine::InputEvent::Kind::PointerUp && OnTextField(point);
    // The focus changes inside the tap itself, which is when a phone lets a page open its keyboard.
    if (kind == engine::InputEvent::Kind::PointerUp) field_focused_ = on_field;
    // The result travels back to the page through wickspin_input_pointer; presses and moves give
    // false and leave field_focused_ alone.
    return on_field;
}

void WebInput::Scroll(double x, double y, int rows) {
    const engine::Vec2 point = renderer_.letterbox().ToCanvas({static_cast<float>(x), static_cast<float>(y)});
    engine::InputEvent scroll{engine::InputEvent::Kind::Scroll, point, engine::Key::None, {}};
    scroll.rows = rows;
    events_.push_back(std::move(scroll));
    if (on_event_) on_event_();
}

void WebInput::Key(engine::Key key) {
    events_.push_back(engine::InputEvent{engine::InputEvent::Kind::KeyDown, {}, key, {}});
    if (on_event_) on_event_();
}

void WebInput::Text(const char* utf8) {
    events_.push_back(engine::InputEvent{engine::InputEvent::Kind::Text, {}, engine::Key::None, utf8});
    if (on_event_) on_event_();
}

void WebInput::FollowSelection() {
    const auto* selected = engine_.selected();
    const bool want = selected && selected->activeInHierarchy() && selected->GetComponent<engine::TextInput>();
    // The page is called only on a change. After a release on a text field has set field_focused_,
    // a selected, active field gives the same value and no second call is made.
    if (want == field_focused_) return;
    field_focused_ = want;
    wickspin_text_field_focus(want ? 1 : 0);
}

} // namespace wickspin::frontend

// What page_bridge.js calls; kind 0 is a press, 1 a release, 2 a move, positions in the canvas's pixels.
extern "C" {
EMSCRIPTEN_KEEPALIVE int wickspin_input_pointer(int kind, double x, double y) {
    using Kind = wickspin::engine::InputEvent::Kind;
    // The order follows the page's kind numbers, and the range check keeps the index within the
    // three entries.
    const Kind kinds[] = {Kind::PointerDown, Kind::PointerUp, Kind::PointerMove};
    if (kind < 0 || kind > 2) return 0;
    return wickspin::frontend::attached && wickspin::frontend::attached->Pointer(kinds[kind], x, y) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void wickspin_input_scroll(double x, double y, int rows) {
    if (wickspin::frontend::attached && rows != 0) wickspin::frontend::attached->Scroll(x, y, rows);
}

// 1 Space, 2 Enter, 3 Escape, 4 Backspace, 5 Tab.
EMSCRIPTEN_KEEPALIVE void wickspin_input_key(int key) {
    using Key = wickspin::engine::Key;
    // The unused first entry lets the page's number index directly: 3 gives Escape, while 0 and 6
    // are ignored.
    constexpr Key keys[] = {Key::None, Key::Space, Key::Enter, Key::Escape, Key::Backspace, Key::Tab};
    if (wickspin::frontend::attached && key > 0 && key < 6) wickspin::frontend::attached->Key(keys[key]);
}

EMSCRIPTEN_KEEPALIVE void wickspin_input_text(const char* utf8) {
    if (wickspin::frontend::attached && utf8) wickspin::frontend::attached->Text(utf8);
}
}
