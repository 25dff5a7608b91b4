/*
 * Builds the lobby as one tree of widgets under a single root that also carries the two components
 * driving it. Widgets that change later are handed to the lobby component as pointers, while the
 * buttons work the other way and call the components through captured references. What depends on
 * the state of the match starts inactive, so the scene opens with only its fixed parts showing.
 */
#include "client/game/online/menu_scene.h"

#include "client/engine/widgets.h"
#include "client/game/menu/coins_purchase.h"
#include "client/game/menu/dialogs.h"
#include "client/game/online/game_connection.h"
#include "client/game/online/scene_names.h"
#include "client/game/platform/palette.h"

namespace wickspin::game {

namespace {
using engine::Color;
using engine::MakeButton;
using engine::MakeLabel;
using engine::MakePanel;

} // namespace

void BuildMenuScene(engine::Engine& engine) {
    auto& root = engine.CreateObject(kLobbyRootName);
    auto& lobby = root.AddComponent<GameConnection>();
    auto& shop = root.AddComponent<CoinsPurchase>();
    // The backdrop covers the whole 1280 by 720 layout, so its corners must be square or the edges
    // of the screen would show through.
    MakePanel(engine, &root, "Backdrop", {0, 0, 1280, 720}, palette::kBackdrop).GetComponent<engine::Image>()->corner_radius = 0;
    MakeLabel(engine, &root, "Title", {0, 40, 1280, 70}, "Match lobby", 50, palette::kGold).bold = true;

    lobby.textontotalcoibns =
        &MakeLabel(engine, &root, "Coins", {980, 24, 180, 44}, "", 30, palette::kGold, engine::TextAlign::Right);
    MakeButton(engine, &root, "PlusButton", {1170, 24, 48, 44}, "+", palette::kBlue, [&shop] { shop.OnClickPlusButton(); });

    auto& banner = MakePanel(engine, &root, "TournamentBanner", {440, 120, 400, 60}, palette::kPanel);
    // Two empty objects are created ahead of the label, which makes the label the banner's third
    // child.
    engine.CreateObject("Spacer0", &banner);
    engine.CreateObject("Spacer1", &banner);
    MakeLabel(engine, &banner, "Name", {0, 0, 400, 60}, "", 28, palette::kGold);
    banner.SetActive(false);
    lobby.ShowTournamentbanner = &banner;

    // Both panels get children with the same names, "Name" and "Caption", so code that fills one
    // panel works on the other. At x 120 and 740 with a width of 420 they leave 120 free on either
    // side.
    auto name_panel = [&](const char* name, float x, const char* caption) -> engine::GameObject& {
        auto& panel = MakePanel(engine, &root, name, {x, 220, 420, 180}, palette::kPanel, "panel");
        MakeLabel(engine, &panel, "Name", {0, 60, 420, 70}, "", 40, palette::kWhite).bold = true;
        MakeLabel(engine, &panel, "Caption", {0, 14, 420, 40}, caption, 24, palette::kGold);
        return panel;
    };
    lobby.MyPlayerPanel = &name_panel("MyPlayerPanel", 120, "You");
    lobby.OpponentPanel = &name_panel("OpponentPanel", 740, "Opponent");
    MakeLabel(engine, &root, "Versus", {560, 280, 160, 60}, "vs", 40, palette::kGold);

    auto& loader = MakePanel(engine, &root, "Loader", {290, 440, 700, 70}, palette::kPanel);
    MakeLabel(engine, &loader, "Text", {0, 0, 700, 70}, "Waiting for opponent Player!...", 28, palette::kWhite);
    loader.SetActive(false);
    lobby.loaderobject = &loader;

    auto& timer = MakePanel(engine, &root, "OpponentTimer", {440, 530, 400, 56}, palette::kPanel);
    lobby.timertext = &MakeLabel(engine, &timer, "Text", {0, 0, 400, 56}, "", 26, palette::kGold);
    timer.SetActive(false);
    lobby.TimerstojoinPlayer = &timer;

    // This button and the next one lie over each other, share the Enter key and call the same
    // handler, so showing both at once would make them compete for the tap.
    auto& start = MakeButton(engine, &root, kStartMatchButton, {490, 610, 300, 80}, "Start match", palette::kRed,
                             [&lobby] { lobby.onbuttonConnect(); });
    start.hotkey = engine::Key::Enter;
    start.gameObject().SetActive(false);
    lobby.Connectbutton = &start.gameObject();
    auto& computer = MakeButton(engine, &root, kPlayComputerButton, {440, 610, 400, 80}, "Play the computer", palette::kBlue,
                                [&lobby] { lobby.onbuttonConnect(); });
    computer.hotkey = engine::Key::Enter;
    computer.gameObject().SetActive(false);
    // The lobby keeps the button component here, but the game object for the start button above.
    lobby.playButtoon = &computer;

    MakeButton(engine, &root, kLeaveLobbyButton, {40, 630, 160, 60}, "Leave", palette::kGrey, [&lobby] { lobby.LeaveLobby(); });

    auto& dialogs = engine.CreateObject("Dialogs", &root);
    lobby.Parent = &dialogs;
    shop._shopdiag = &MakeShopDialog(engine, root);
    lobby.Profileinfoobj = &MakeProfileDialog(engine, root);
    MakeButton(engine, &root, "ProfileButton", {40, 24, 160, 48}, "Profile", palette::kBlue,
               [&lobby] { lobby.ShowProfileInfo(); });
}

} // namespace wickspin::game
