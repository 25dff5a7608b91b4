#include "client/game/menu/dialogs.h"

#include "client/engine/widgets.h"

namespace wickspin::game {

engine::GameObject& MakeDialog(engine::Engine& engine, engine::GameObject& parent, const char* name, const char* title,
                               const char* message) {
    constexpr engine::Color kCard{250, 246, 232, 255};
    constexpr engine::Color kInk{40, 40, 40, 255};
    constexpr engine::Color kBlue{52, 110, 190, 255};
    auto& dialog = engine.CreateObject(name, &parent);
    engine::MakePanel(engine, &dialog, "Shade", {0, 0, 1280, 720}, engine::Color{0, 0, 0, 140}).GetComponent<engine::Image>()->corner_radius = 0;
    auto& card = engine::MakePanel(engine, &dialog, "Card", {390, 200, 500, 320}, kCard, "panel");
    engine::MakeLabel(engine, &card, "Title", {0, 20, 500, 50}, title, 34, kInk).bold = true;
    engine::MakeLabel(engine, &card, "Message", {30, 80, 440, 140}, message, 24, kInk);
    engine::MakeButton(engine, &card, "Close", {175, 240, 150, 56}, "Close", kBlue).AddListener([](engine::Button& close) {
        engine::GameObject& shown = *close.gameObject().parent()->parent();
        if (shown.isCopy()) {
            shown.engine().Destroy(shown);
        } else {
            shown.SetActive(false);
        }
    });
    dialog.SetActive(false);
    return dialog;
}

} // namespace wickspin::game
