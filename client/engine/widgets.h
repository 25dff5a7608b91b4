#pragma once

#include <functional>
#include <string>

#include "client/engine/button.h"
#include "client/engine/engine.h"
#include "client/engine/image.h"
#include "client/engine/text.h"
#include "client/engine/text_input.h"

namespace wickspin::engine {

// Small helpers for scene builders: each makes one object with its components under `parent`.
// `rect` is the position (top-left, relative to the parent) and size in canvas units.
GameObject& MakePanel(Engine& engine, GameObject* parent, std::string name, Rect rect, Color color, std::string sprite = {});
Text& MakeLabel(Engine& engine, GameObject* parent, std::string name, Rect rect, std::string text, int size,
                Color color = {255, 255, 255, 255}, TextAlign align = TextAlign::Center);
// A button with a background and a centred label as child 0.
Button& MakeButton(Engine& engine, GameObject* parent, std::string name, Rect rect, std::string label, Color color,
                   std::function<void()> on_click = {});
TextInput& MakeInput(Engine& engine, GameObject* parent, std::string name, Rect rect, std::string placeholder,
                     bool password = false);

} // namespace wickspin::engine
