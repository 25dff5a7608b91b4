/*
 * Builds the menu's dialogs from one base card: MakeDialog lays out the shade, title, message and
 * close button, and the other builders resize that card, move its parts and add their own rows and
 * buttons. They find the parts by child position and by name, so both belong to the contract
 * between these functions. A dialog that serves as a template has buttons that look up their
 * dialog from the clicked button, because a captured reference would still point at the template
 * when a copy is clicked.
 */
#include "client/game/menu/dialogs.h"

#include <array>

#include "client/engine/widgets.h"
#include "client/game/account/show_profile_info.h"
#include "client/game/menu/out_of_coins_notice.h"
#include "client/game/menu/shop_panel.h"
#include "client/game/platform/palette.h"

namespace wickspin::game {

engine::GameObject& MakeDialog(engine::Engine& engine, engine::GameObject& parent, const char* name, const char* title,
                               const char* message) {
    auto& dialog = engine.CreateObject(name, &parent);
    // The shade has to be created before the card: the builders below take the card as child 1 of
    // the dialog.
    engine::MakePanel(engine, &dialog, "Shade", {0, 0, 1280, 720}, engine::Color{0, 0, 0, 140})
        .GetComponent<engine::Image>()
        ->corner_radius = 0;
    auto& card = engine::MakePanel(engine, &dialog, "Card", {390, 200, 500, 320}, palette::kCard, "panel");
    engine::MakeLabel(engine, &card, "Title", {0, 20, 500, 50}, title, 34, palette::kInk).bold = true;
    engine::MakeLabel(engine, &card, "Message", {30, 80, 440, 140}, message, 24, palette::kInk);
    engine::MakeButton(engine, &card, "Close", {175, 240, 150, 56}, "Close", palette::kBlue)
        .AddListener([](engine::Button& close) {
            // The button sits on the card and the card on the dialog, so two steps up is the
            // dialog this button belongs to, be it the original or a copy. Putting the button
            // deeper in the card would make this close the wrong object.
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

engine::GameObject& MakeShopDialog(engine::Engine& engine, engine::GameObject& parent) {
    auto& dialog = MakeDialog(engine, parent, "ShopDialog", "Shop", "");
    auto& card = dialog.GetChild(1);
    // The larger card stays centred on the 1280 by 720 canvas: 340 + 600 / 2 is 640 and 90 + 540 /
    // 2 is 360. The title was made for a 500-wide card and is widened to match.
    card.transform() = {{340, 90}, {600, 540}, 0};
    card.FindChild("Title")->transform().size.x = 600;
    engine::MakeLabel(engine, &card, ShopPanel::kWalletLabel, {0, 74, 600, 40}, "", 28, palette::kInk).bold = true;
    card.FindChild("Message")->transform() = {{30, 124}, {540, 40}, 0};
    engine::MakeButton(engine, &card, ShopPanel::kClaimButton, {170, 170, 260, 60}, "Claim daily gift", palette::kRed)
        .AddListener([](engine::Button& claim) {
            // Climbs from the clicked button until it meets an object with a ShopPanel, so a claim
            // in a copy goes to that copy's panel. If none is found the click does nothing.
            for (auto* up = claim.gameObject().parent(); up; up = up->parent()) {
                if (auto* shop = up->GetComponent<ShopPanel>()) return shop->Claim();
            }
        });
    engine::MakeLabel(engine, &card, ShopPanel::kResultLabel, {30, 236, 540, 36}, "", 24, palette::kInk);
    engine::MakeLabel(engine, &card, "PacksTitle", {0, 282, 600, 36}, "Coin packs", 26, palette::kInk).bold = true;
    const std::array<const char*, 3> packs{"1000 coins", "2500 coins", "6000 coins"};
    // Rows start at 324, 378 and 432; the last one is 44 high and ends at 476, just where the
    // close button is moved to. A fourth pack would run into that button.
    float y = 324;
    for (const char* pack : packs) {
        engine::MakeLabel(engine, &card, std::string("Pack ") + pack, {60, y, 240, 44}, pack, 24, palette::kInk,
                          engine::TextAlign::Left);
        auto& button =
            engine::MakeButton(engine, &card, std::string("Buy ") + pack, {330, y, 210, 44}, "Not on sale", palette::kGrey);
        button.interactable = false;
        y += 54;
    }
    auto* close = card.FindChild("Close");
    close->transform().position = {225, 476};
    // Sits on the dialog's root, above the card, where the claim button's climb finds it.
    dialog.AddComponent<ShopPanel>();
    return dialog;
}

engine::GameObject& MakeOutOfCoinsDialog(engine::Engine& engine, engine::GameObject& parent, std::function<void()> open_shop) {
    auto& dialog = MakeDialog(engine, parent, "InsufficientCoins", "Not enough coins", OutOfCoinsNotice::kNeeds);
    auto& card = dialog.GetChild(1);
    card.FindChild("Close")->transform().position = {80, 240};
    // Capturing the dialog itself is right only because this one is shown in place and not copied.
    // It is hidden before `open_shop` runs, so the notice is gone by the time the shop opens, and
    // an empty `open_shop` just closes it.
    engine::MakeButton(engine, &card, "OpenShopButton", {270, 240, 150, 56}, "Shop", palette::kRed,
                       [&dialog, open_shop = std::move(open_shop)] {
                           dialog.SetActive(false);
                           if (open_shop) open_shop();
                       });
    dialog.AddComponent<OutOfCoinsNotice>();
    return dialog;
}

engine::GameObject& MakeProfileDialog(engine::Engine& engine, engine::GameObject& parent) {
    auto& dialog = MakeDialog(engine, parent, "ProfileDialog", "Profile", "");
    auto& card = dialog.GetChild(1);
    card.transform() = {{390, 120}, {500, 480}, 0};
    card.FindChild("Close")->transform().position = {60, 400};
    // In each pair the first string is both the caption's text and its object name; the second
    // names the value label, which starts empty.
    const std::array<std::pair<const char*, const char*>, 6> rows{{{"Name", "NameValue"},
                                                                   {"Matches played", "PlayedValue"},
                                                                   {"Wins", "WinsValue"},
                                                                   {"Losses", "LossesValue"},
                                                                   {"Coins", "CoinsValue"},
                                                                   {"Earnings", "EarningsValue"}}};
    // Six rows 50 apart run from 80 to 330 and end at 370, which leaves 30 above the buttons at
    // 400.
    float y = 80;
    for (const auto& [caption, value] : rows) {
        engine::MakeLabel(engine, &card, caption, {40, y, 200, 40}, caption, 24, palette::kInk, engine::TextAlign::Left);
        engine::MakeLabel(engine, &card, value, {240, y, 220, 40}, "", 24, palette::kInk, engine::TextAlign::Right).bold = true;
        y += 50;
    }
    engine::MakeButton(engine, &card, "LogoutButton", {290, 400, 150, 56}, "Log out", palette::kRed)
        .AddListener([](engine::Button& logout) {
            // The same climb as the claim button's, stopping at the first panel so that one click
            // logs out once.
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
