#include <string>
#include <vector>

#include "client/engine/widgets.h"
#include "client/game/match/ui_manager.h"
#include "client/game/online/login_manager.h"
#include "client/game/online/scene_names.h"
#include "client/game/platform/palette.h"
#include "client/game/platform/services.h"
#include "client/game/tournament/stage_panels.h"
#include "client/game/tournament/stage_way_on.h"
#include "client/game/tournament/tournament_screens.h"

namespace wickspin::game {

namespace {
using engine::Button;
using engine::Color;
using engine::GameObject;
using engine::MakeButton;
using engine::MakeLabel;
using engine::MakePanel;
using engine::TextAlign;

// The panel controller a control of a panel copy belongs to.
template <class Panel> Panel* PanelOf(Button& control) {
    for (GameObject* up = &control.gameObject(); up; up = up->parent()) {
        if (auto* panel = up->GetComponent<Panel>()) return panel;
    }
    return nullptr;
}

// Once the opening scene is built, the network controller shows its menus as on a return from a room.
engine::Routine ShowMenusOnceLoaded(LoginManager& manager) {
    co_await engine::WaitUntil([&manager] { return manager.engine().ActiveSceneName() == kLoginScene; });
    manager.OnConnectedToMaster();
}

// Back to the menus from a panel. Leaving the room of the match just played brings the service's
// report that moves the menus on; outside a room the network controller is asked to do the same.
void ToTheMenus(Button& control) {
    auto& engine = control.gameObject().engine();
    if (!engine.HasScene(kLoginScene)) return;
    engine.LoadScene(kLoginScene);
    if (auto* network = CurrentServices().multiplayer; network && network->InRoom()) {
        network->LeaveRoom(false);
    } else if (auto* manager = LoginManager::_instance.get()) {
        manager->StartCoroutine(ShowMenusOnceLoaded(*manager));
    }
}

// The backdrop, title, status line and the two controls every panel has.
GameObject& PanelFrame(engine::Engine& engine, GameObject& parent, const char* name, const char* title) {
    auto& panel = MakePanel(engine, &parent, name, {0, 0, 1280, 720}, palette::kBackdrop);
    panel.GetComponent<engine::Image>()->corner_radius = 0;
    MakeLabel(engine, &panel, "Title", {0, 40, 1280, 80}, title, 54, palette::kGold).bold = true;
    MakeButton(engine, &panel, "Menu", {40, 36, 140, 52}, "Menu", palette::kGrey).AddListener([](Button& menu) {
        ToTheMenus(menu);
    });
    auto& status = MakeLabel(engine, &panel, kStageStatusLabel, {140, 520, 1000, 44}, "", 26, palette::kWhite);
    status.gameObject().SetActive(false);
    return panel;
}

// One match card: the two names of its places and its start button, hidden until the local player
// is found in it.
GameObject& MatchCard(engine::Engine& engine, GameObject& panel, const std::string& title, engine::Rect rect, int first_place,
                      const std::string& start_name, const char* start_label) {
    auto& card = MakePanel(engine, &panel, title, rect, palette::kCard, "panel");
    MakeLabel(engine, &card, "Title", {0, 16, rect.width, 44}, title, 28, palette::kFaint).bold = true;
    for (int side = 0; side < 2; ++side) {
        const float x = side == 0 ? 24.0F : rect.width / 2 + 36;
        MakeLabel(engine, &card, kStagePlayerLabel + std::to_string(first_place + side), {x, 90, rect.width / 2 - 60, 50}, "", 30,
                  palette::kInk, side == 0 ? TextAlign::Left : TextAlign::Right)
            .bold = true;
    }
    MakeLabel(engine, &card, "Versus", {rect.width / 2 - 36, 90, 72, 50}, "vs", 26, palette::kFaint);
    auto& start = MakeButton(engine, &card, start_name, {rect.width / 2 - 130, 190, 260, 66}, start_label, palette::kRed);
    start.gameObject().SetActive(false);
    return card;
}

// Where one match card of a stage panel goes and what it says.
struct CardLayout {
    std::string title;
    engine::Rect rect;
    int first_place;
    const char* start_label;
};

// A stage panel's template: the frame, a card per match whose start button calls `start` with the
// match's index, the retry button, and the panel's controller.
template <class Panel>
GameObject& StagePanelTemplate(engine::Engine& engine, GameObject& parent, const char* name, const char* title,
                               const std::vector<CardLayout>& cards, void (*start)(Panel&, int)) {
    auto& panel = PanelFrame(engine, parent, name, title);
    for (int match = 0; match < static_cast<int>(cards.size()); ++match) {
        const auto& layout = cards[static_cast<std::size_t>(match)];
        const std::string start_name = kStageStartButton + std::to_string(match);
        auto& card = MatchCard(engine, panel, layout.title, layout.rect, layout.first_place, start_name, layout.start_label);
        card.FindChild(start_name)->GetComponent<Button>()->AddListener([match, start](Button& button) {
            if (auto* controller = PanelOf<Panel>(button)) start(*controller, match);
        });
    }
    MakeButton(engine, &panel, kStageRetryButton, {540, 580, 200, 60}, "Try again", palette::kBlue)
        .AddListener([](Button& retry) {
            if (auto* controller = PanelOf<Panel>(retry)) controller->AskAgain();
        });
    panel.FindChild(kStageRetryButton)->SetActive(false);
    panel.AddComponent<Panel>();
    panel.SetActive(false);
    return panel;
}

GameObject& SemifinalTemplate(engine::Engine& engine, GameObject& parent) {
    return StagePanelTemplate<SheduledSemifinalMatches>(
        engine, parent, kSemifinalPanelName, "Semifinals",
        {{"Semifinal 1", {100, 170, 520, 300}, 0, "Play semifinal"}, {"Semifinal 2", {660, 170, 520, 300}, 2, "Play semifinal"}},
        [](SheduledSemifinalMatches& semifinals, int match) { semifinals.PlaySemiFialMatch(match); });
}

GameObject& FinalTemplate(engine::Engine& engine, GameObject& parent) {
    return StagePanelTemplate<SheduledFinalMatch>(
        engine, parent, kFinalPanelName, "Final", {{"The final", {340, 170, 600, 300}, 0, "Play the final"}},
        [](SheduledFinalMatch& final_match, int /*match*/) { final_match.PlayFinalMatch(); });
}
} // namespace

void BuildStagePanels(engine::Engine& engine, UIManager& ui) {
    auto& root = engine.CreateObject(kStagePanelsRootName);
    ui.ParentOfsemifinalSheduled = &root;
    ui.semifinalSheduled = &SemifinalTemplate(engine, root);
    ui.FinalmatchSheduled = &FinalTemplate(engine, root);
    // The result popup's ways on open these panels.
    BoundStageWaysOn() = StageWaysOn{[] { OpenSemifinalPanel(); }, [] { OpenFinalPanel(); }};
}

} // namespace wickspin::game
