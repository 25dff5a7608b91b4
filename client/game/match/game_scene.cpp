/*
 * Builds the whole object tree of a match in code, at fixed places on a 1280 by 720 canvas, and
 * wires it to the components that run the match. BuildGameScene creates the root with its
 * components first, then stores the widgets they work on in the UIManager and the wheel
 * controller. Clicks flow back through lambdas to the wheel controller, MatchExit or the
 * SoundManager. Creation order matters: popup children have fixed indexes, later siblings lie over
 * earlier ones, and the later of two buttons sharing a key takes it.
 */
#include "client/game/match/game_scene.h"

#include <array>
#include <cmath>
#include <functional>
#include <numbers>

#include "client/engine/row_layout.h"
#include "client/engine/widgets.h"
#include "client/game/match/ball_outcome.h"
#include "client/game/match/fortune_wheel_manager.h"
#include "client/game/match/match_exit.h"
#include "client/game/match/score_manager.h"
#include "client/game/match/ui_manager.h"
#include "client/game/menu/sound_manager.h"
#include "client/game/platform/palette.h"
#include "client/game/tournament/tournament_screens.h"

namespace wickspin::game {

namespace {
using engine::Color;
using engine::Rect;

// Label radius, wheel middle and pointer place are all worked out from this side length, so a
// change here moves them together.
constexpr float kWheelSize = 440;
constexpr Rect kWheelRect{80, 170, kWheelSize, kWheelSize};

// Entry i pairs with kSectorAngles[i], so the order must not change on its own: a swapped pair
// would show one outcome under the pointer while another is scored. The size is tied to
// kSectorCount, and a missing entry would still compile, as a null pointer.
constexpr std::array<const char*, kSectorCount> kSectorLabels{"BYE", "6", "2", "1", "WIDE", "NO BALL",
                                                              "6",   "4", "3", "1", "0",    "OUT"};

// Each label sits on its sector's middle, so it is under the pointer when the wheel rests there.
void AddSectorLabels(engine::Engine& engine, engine::GameObject& wheel) {
    // 0.36 of 440 is 158.4, well inside the wheel's half width of 220, which leaves room for the
    // text before the rim.
    constexpr float radius = kWheelSize * 0.36F;
    constexpr float label_w = 110;
    constexpr float label_h = 36;
    for (std::size_t i = 0; i < kSectorLabels.size(); ++i) {
        const float degrees = kSectorAngles[i];
        const float radians = degrees * std::numbers::pi_v<float> / 180.0F;
        // Angles run anticlockwise from the top, with y growing downwards. At 0 degrees the box
        // starts at x 165, y 43.6, in the middle of the top; at 90 degrees at x 6.6, y 202, on the
        // left. Taking off half the box size turns its middle into its corner.
        const float x = kWheelSize / 2 - radius * std::sin(radians) - label_w / 2;
        const float y = kWheelSize / 2 - radius * std::cos(radians) - label_h / 2;
        auto& label = engine::MakeLabel(engine, &wheel, std::string("Sector") + std::to_string(i), {x, y, label_w, label_h},
                                        kSectorLabels[i], 26, palette::kWhite);
        label.bold = true;
        // Tilting the text by its sector's angle cancels the wheel's own turn: with the wheel at
        // rest at -330, the label at 330 reads upright.
        label.gameObject().transform().rotation_z = degrees;
    }
}

engine::GameObject& BuildMarkerTemplate(engine::Engine& engine, engine::GameObject* parent) {
    auto& marker = engine.CreateObject("BallMarker", parent);
    marker.transform() = {{0, 0}, {46, 46}, 0};
    // Fully transparent and deaf to the pointer, so the disc and label inside are all the player
    // sees.
    marker.AddComponent<engine::Image>(Color{0, 0, 0, 0}).raycast_target = false;
    engine::MakePanel(engine, &marker, "Ball", {0, 0, 46, 46}, palette::kWhite, "disc");
    engine::MakeLabel(engine, &marker, "Label", {0, 0, 46, 46}, "", 20, Color{20, 20, 20, 255});
    // Left inactive so the pattern itself is not drawn in the root's corner.
    marker.SetActive(false);
    return marker;
}

// Children at fixed positions: 0 backdrop, 1 panels (0 frame, 1 title, 2 win, 3 loss, 4 exit,
// 5 way to the semifinal, 6 way to the final, 7 leave the match, 8 next level, 9 both innings).
engine::GameObject& BuildResultPopup(engine::Engine& engine, engine::GameObject* parent, MatchExit& exit) {
    auto& popup = engine.CreateObject("winlosspop", parent);
    engine::MakePanel(engine, &popup, "Backdrop", {0, 0, 1280, 720}, Color{0, 0, 0, 150});
    auto& panels = engine.CreateObject("Panels", &popup);
    // Centred: 340 + 600 + 340 is 1280 and 150 + 420 + 150 is 720. The panels' children are placed
    // relative to this corner.
    panels.transform() = {{340, 150}, {600, 420}, 0};
    engine::MakePanel(engine, &panels, "Frame", {0, 0, 600, 420}, Color{250, 246, 232, 255}, "panel");
    engine::MakeLabel(engine, &panels, "Title", {0, 20, 600, 50}, "Match over", 34, Color{40, 40, 40, 255});
    // Each call appends one hidden panel, so the order of the two calls gives the win panel index
    // 2 and the loss panel index 3. The text sits two levels down, inside Message, and code that
    // reaches for it depends on that nesting.
    auto result_panel = [&](const char* name, const char* message, Color color) {
        auto& panel = engine::MakePanel(engine, &panels, name, {40, 80, 520, 130}, color);
        auto& holder = engine.CreateObject("Message", &panel);
        holder.transform() = {{10, 10}, {500, 110}, 0};
        engine::MakeLabel(engine, &holder, "Text", {0, 0, 500, 110}, message, 30, palette::kWhite).bold = true;
        panel.SetActive(false);
    };
    result_panel("WinPanel", "You won the match!", Color{40, 150, 80, 255});
    result_panel("LossPanel", "You lost the match", Color{170, 50, 50, 255});
    // Adds a hidden button to the row at y 330. At x 215 a width of 170 is centred in the 600 wide
    // panel, since 215 + 170 + 215 is 600.
    auto hidden_button = [&](const char* name, const char* label, float x, std::function<void()> action = {}) {
        auto& button = engine::MakeButton(engine, &panels, name, {x, 330, 170, 60}, label, palette::kBlue, std::move(action));
        button.gameObject().SetActive(false);
        return &button;
    };
    // The ways on belong to the wheel controller that decided the match: the first one, kept alive.
    // Exit shows only where no way on does, under Continue: in the middle too.
    hidden_button("Exit", "Exit", 215, [&exit] { exit.LeaveMatchScene(); });
    // The controller is looked up at click time rather than captured, so the click does nothing if
    // it is already gone.
    hidden_button("ToSemifinal", "Semifinal", 215, [] {
        if (auto* wheel = FortuneWheelManager::_instance.get()) wheel->GoToSemiFinalRoundSheduled();
    });
    // Only one way on shows at a time (after the league, or after a semifinal), so both stand in the middle.
    hidden_button("ToFinal", "Final", 215, [] {
        if (auto* wheel = FortuneWheelManager::_instance.get()) wheel->GoToFinalmatch();
    });
    // Starts visible, unlike the buttons around it, so the popup opens with a way out. It ends at
    // y 316, clear of the row at 330.
    engine::MakeButton(engine, &panels, "LeaveMatch", {215, 260, 170, 56}, "Continue", palette::kRed, [&exit] {
        exit.LeaveMatchScene();
    }).hotkey = engine::Key::Enter;
    // Made with no action of its own. It has to follow LeaveMatch to keep index 8.
    hidden_button("NextLevel", "Next", 390);
    // Both innings, under the verdict.
    engine::MakeLabel(engine, &panels, "Innings", {40, 214, 520, 40}, "", 26, palette::kInk).bold = true;
    popup.SetActive(false);
    return popup;
}
// The way out of a match still being played, under the result popup: Quit asks first.
engine::Button& BuildQuitButton(engine::Engine& engine, engine::GameObject& root) {
    // Gets no listener here: BuildQuitDialog adds it, because the click opens a dialog that is
    // built later.
    auto& quit = engine::MakeButton(engine, &root, kQuitButton, {20, 650, 120, 50}, "Quit", palette::kGrey);
    quit.hotkey = engine::Key::Escape;
    return quit;
}

// The question Quit asks, over everything; Escape, which both answer to, closes it once it shows
// (the later button in the tree takes the key).
void BuildQuitDialog(engine::Engine& engine, engine::GameObject& root, engine::Button& quit, MatchExit& exit) {
    // The lambdas below hold a reference to this object. That works because dialog and buttons
    // hang under the same root and go away with it.
    auto& dialog = engine.CreateObject(kQuitDialogName, &root);
    auto& shade = engine::MakePanel(engine, &dialog, "Shade", {0, 0, 1280, 720}, Color{0, 0, 0, 150});
    // Square corners, so the shade also covers the corners of the window.
    shade.GetComponent<engine::Image>()->corner_radius = 0;
    auto& card = engine::MakePanel(engine, &dialog, "Card", {390, 230, 500, 260}, palette::kCard, "panel");
    engine::MakeLabel(engine, &card, "Title", {20, 20, 460, 50}, "Leave the match?", 34, palette::kInk).bold = true;
    engine::MakeLabel(engine, &card, "Message", {30, 76, 440, 80}, "Your opponent wins it, and it counts as a loss.", 24,
                      palette::kInk);
    engine::MakeButton(engine, &card, "StayButton", {60, 180, 170, 56}, "Stay", palette::kBlue, [&dialog] {
        dialog.SetActive(false);
    }).hotkey = engine::Key::Escape;
    // Goes through QuitMatch rather than LeaveMatchScene, so the loss is counted before the scene
    // is left.
    engine::MakeButton(engine, &card, kConfirmQuitButton, {270, 180, 170, 56}, "Leave", palette::kRed,
                       [&exit] { exit.QuitMatch(); });
    dialog.SetActive(false);
    quit.AddListener([&dialog] {
        const auto* wheel = FortuneWheelManager::_instance.get();
        // A decided match is left from its result popup.
        if (!wheel || !wheel->matchDecided()) dialog.SetActive(true);
    });
}
} // namespace

// An index past 11 throws std::out_of_range instead of reading beyond the table; sector 7 gives
// "4".
const char* SectorLabel(std::size_t sector) { return kSectorLabels.at(sector); }

void BuildGameScene(engine::Engine& engine) {
    auto& root = engine.CreateObject(kMatchRootName);
    auto& ui = root.AddComponent<UIManager>();
    root.AddComponent<ScoreManager>();
    // Made before the result popup and the quit dialog, whose buttons keep a reference to it.
    auto& exit = root.AddComponent<MatchExit>();

    // Added before the other visible objects, so they all lie on top of it.
    engine::MakePanel(engine, &root, "Field", {0, 0, 1280, 720}, palette::kField).GetComponent<engine::Image>()->corner_radius =
        0;

    auto& wheel_controller = engine.CreateObject(kWheelControllerName, &root).AddComponent<FortuneWheelManager>();
    // The two names mirror each other: this one starts 40 from the left edge, the opponent's ends
    // at 1240, 40 from the right.
    wheel_controller.myplayername =
        &engine::MakeLabel(engine, &root, "MyName", {40, 20, 420, 44}, "", 30, palette::kGold, engine::TextAlign::Left);
    wheel_controller.opponentName =
        &engine::MakeLabel(engine, &root, "OpponentName", {820, 20, 420, 44}, "", 30, palette::kGold, engine::TextAlign::Right);
    engine::MakeLabel(engine, &root, "Versus", {590, 20, 100, 44}, "vs", 26, palette::kWhite);

    auto& wheel = engine::MakePanel(engine, &root, kWheelName, kWheelRect, palette::kWhite, std::string(kWheelArt));
    auto& wheel_image = *wheel.GetComponent<engine::Image>();
    wheel_image.raycast_target = false;
    // The front-end draws the sectors the outcomes are read from.
    wheel_image.sectors.assign(kSectorAngles.begin(), kSectorAngles.end());
    AddSectorLabels(engine, wheel);
    // Its middle is at x 300, like the wheel's: 80 + 220 - 22 is 278, plus half of 44. It spans y
    // 140 to 192, so its tip reaches 22 into the wheel. As a child of the root it stays still
    // while the wheel turns.
    engine::MakePanel(engine, &root, "Pointer", {kWheelRect.x + kWheelSize / 2 - 22, kWheelRect.y - 30, 44, 52}, palette::kGold,
                      "pointer");
    ui._circle = &wheel;

    ui.ScoreTextForMyPlayer =
        &engine::MakeLabel(engine, &root, "ScoreLine", {620, 180, 600, 70}, "Score :0/0", 54, palette::kWhite);
    ui.ScoreTextForMyPlayer->bold = true;
    wheel_controller.targetscoretext =
        &engine::MakeLabel(engine, &root, "TargetLine", {620, 255, 600, 44}, "", 32, palette::kGold);
    wheel_controller.awaretext = &engine::MakeLabel(engine, &root, "StatusLine", {620, 100, 600, 60}, "", 30, palette::kWhite);
    ui.Popuptext = &engine::MakeLabel(engine, &root, "Popuptext", {620, 320, 600, 80}, "", 60, palette::kGold);
    ui.Popuptext->bold = true;
    ui.Popuptext->gameObject().SetActive(false);

    auto& spin = engine::MakeButton(engine, &root, kSpinButtonName, {770, 560, 300, 96}, "SPIN", palette::kRed,
                                    [&wheel_controller] { wheel_controller.Btnplayclick(); });
    spin.hotkey = engine::Key::Space;
    // Starts hidden, so neither a click nor Space can ask for a spin before the match code shows
    // it.
    spin.gameObject().SetActive(false);
    ui._playbutton = &spin;

    auto& row = engine.CreateObject("BallRow", &root);
    row.transform() = {{640, 430}, {600, 50}, 0};
    row.AddComponent<engine::RowLayout>(10);
    ui.Parentobject = &row;
    // The pattern hangs under the root, not in the row, so it takes no place among the balls.
    ui.statics = &BuildMarkerTemplate(engine, &root);

    auto& countdown = engine::MakePanel(engine, &root, "CountdownPanel", {340, 260, 600, 200}, palette::kPanel, "panel");
    wheel_controller.countdownPanel = &countdown;
    wheel_controller.coundownDisplay =
        &engine::MakeLabel(engine, &countdown, "Countdown", {0, 0, 600, 200}, "", 44, palette::kWhite);

    // Over the wheel while a connection is being mended, this device's or the opponent's; the spin
    // button stays clear of it.
    auto& banner = engine::MakePanel(engine, &root, "ConnectionBanner", {340, 96, 600, 64}, palette::kPanel, "panel");
    banner.GetComponent<engine::Image>()->raycast_target = false;
    // The UIManager gets the text, but the object hidden below is its parent panel, so showing the
    // banner means activating the parent.
    ui.connectionBanner = &engine::MakeLabel(engine, &banner, "ConnectionText", {0, 0, 600, 64}, "", 30, palette::kWhite);
    banner.SetActive(false);

    auto& music = engine::MakeButton(engine, &root, "MusicButton", {1140, 650, 120, 50}, "Music", palette::kBlue, [] {
        if (auto* sound = SoundManager::instance.get()) sound->ToggleMusic();
    });
    auto& quit = BuildQuitButton(engine, root);

    // Built after the spin and quit buttons so that it covers them.
    auto& popup = BuildResultPopup(engine, &root, exit);
    ui.winlosspop = &popup;
    // Found by name and used without a null check, so renaming either child in BuildResultPopup
    // has to be matched here.
    ui._gotonextLevel = popup.GetChild(UIManager::kPanels).FindChild("NextLevel")->GetComponent<engine::Button>();
    ui.inningsText = popup.GetChild(UIManager::kPanels).FindChild("Innings")->GetComponent<engine::Text>();

    ui._audioSource = &root.AddComponent<engine::AudioSource>();

    // An existing SoundManager is reused. A new one gets no parent, so removing the match root
    // does not take it away.
    SoundManager* sound = SoundManager::instance.get();
    if (!sound) {
        auto& sound_object = engine.CreateObject("SoundManager");
        sound = &sound_object.AddComponent<SoundManager>();
        sound->_audioSources = &sound_object.AddComponent<engine::AudioSource>();
        sound->_audioClips = {"runs1", "runs2", "runs3", "runs4", "runs6", "noball", "wide", "legbye", "music"};
    }
    // Needed on each build: the music button is new even when the SoundManager is not.
    sound->BindMusicButton(music);
    // Comes after the quit button so that Stay is later in the tree and takes Escape while the
    // dialog shows.
    BuildQuitDialog(engine, root, quit, exit);
    BuildStagePanels(engine, ui);
}

} // namespace wickspin::game
