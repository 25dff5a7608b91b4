#include "client/game/menu/dialogs.h"

#include <array>

#include "client/game/platform/palette.h"
#include "client/engine/widgets.h"
#include "client/game/account/show_profile_info.h"

namespace wickspin::game {

engine::GameObject& MakeDialog(engine::Engine& engine, engine::GameObject& parent, const char* name, const char* title,
                               const char* message) {
    auto& dialog = engine.CreateObject(name, &parent);
    engine::MakePanel(engine, &dialog, "Shade", {0, 0, 1280, 720}, engine::Color{0, 0, 0, 140}).GetComponent<engine::Image>()->corner_radius = 0;
    auto& card = engine::MakePanel(engine, &dialog, "Card", {390, 200, 500, 320}, palette::kCard, "panel");
    engine::MakeLabel(engine, &card, "Title", {0, 20, 500, 50}, title, 34, palette::kInk).bold = true;
    engine::MakeLabel(engine, &card, "Message", {30, 80, 440, 140}, message, 24, palette::kInk);
    engine::MakeButton(engine, &card, "Close", {175, 240, 150, 56}, "Close", palette::kBlue).AddListener([](engine::Button& close) {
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

engine::GameObject& MakeProfileDialog(engine::Engine& engine, engine::GameObject& parent) {
    auto& dialog = MakeDialog(engine, parent, "ProfileDialog", "Profile", "");
    auto& card = dialog.GetChild(1);
    card.transform() = {{390, 120}, {500, 480}, 0};
    card.FindChild("Close")->transform().position = {60, 400};
    const std::array<std::pair<const char*, const char*>, 6> rows{{{"Name", "NameValue"},
                                                                   {"Matches played", "PlayedValue"},
                                                                   {"Wins", "WinsValue"},
                                                                   {"Losses", "LossesValue"},
                                                                   {"Coins", "CoinsValue"},
                                                                   {"Earnings", "EarningsValue"}}};
    float y = 80;
    for (const auto& [caption, value] : rows) {
        engine::MakeLabel(engine, &card, caption, {40, y, 200, 40}, caption, 24, palette::kInk, engine::TextAlign::Left);
        engine::MakeLabel(engine, &card, value, {240, y, 220, 40}, "", 24, palette::kInk, engine::TextAlign::Right).bold = true;
        y += 50;
    }
    engine::MakeButton(engine, &card, "LogoutButton", {290, 400, 150, 56}, "Log out", palette::kRed).AddListener([](engine::Button& logout) {
        for (auto* up = logout.gameObject().parent(); up; up = up->parent()) {
            if (auto* panel = up->GetComponent<ShowProfileInfo>()) {
                panel->LogOut();
                return;
            }
        }
    });
    dialog.AddComponent<ShowProfileInfo>();
    return dialog;
}

} // namespace wickspin::game
