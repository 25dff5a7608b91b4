/*
 * Builds ready-made interface objects by creating an object under a parent, placing it and adding
 * its components. Buttons and input fields start from a panel, and a button also gets a label as a
 * child object. The functions return references to what they created, so callers can adjust it
 * further.
 */
#include "client/engine/widgets.h"

#include <algorithm>

namespace wickspin::engine {

namespace {
// Replaces the whole transform, so any earlier rotation is reset to 0.
void Place(GameObject& object, Rect rect) { object.transform() = Transform{{rect.x, rect.y}, {rect.width, rect.height}, 0}; }
} // namespace

GameObject& MakePanel(Engine& engine, GameObject* parent, std::string name, Rect rect, Color color, std::string sprite) {
    auto& object = engine.CreateObject(std::move(name), parent);
    Place(object, rect);
    auto& image = object.AddComponent<Image>(color, std::move(sprite));
    image.corner_radius = 12;
    return object;
}

Text& MakeLabel(Engine& engine, GameObject* parent, std::string name, Rect rect, std::string text, int size, Color color,
                TextAlign align) {
    auto& object = engine.CreateObject(std::move(name), parent);
    Place(object, rect);
    auto& label = object.AddComponent<Text>(std::move(text), size, color);
    label.align = align;
    return label;
}

Button& MakeButton(Engine& engine, GameObject* parent, std::string name, Rect rect, std::string label, Color color,
                   std::function<void()> on_click) {
    auto& object = MakePanel(engine, parent, std::move(name), rect, color);
    auto& button = object.AddComponent<Button>();
    // An empty function is not added, so a button can be made without an action.
    if (on_click) button.AddListener(std::move(on_click));
    // The label starts at 0, 0 because positions are relative to the parent. Its size is 45% of
    // the button's height, at most 36: a height of 50 gives 22, and 100 gives 36.
    auto& text = MakeLabel(engine, &object, "Label", {0, 0, rect.width, rect.height}, std::move(label),
                           static_cast<int>(std::min(rect.height * 0.45F, 36.0F)), {255, 255, 255, 255});
    text.bold = true;
    return button;
}

TextInput& MakeInput(Engine& engine, GameObject* parent, std::string name, Rect rect, std::string placeholder, bool password) {
    auto& object = MakePanel(engine, parent, std::move(name), rect, {245, 245, 245, 255});
    auto& input = object.AddComponent<TextInput>();
    input.placeholder = std::move(placeholder);
    input.password = password;
    return input;
}

} // namespace wickspin::engine
