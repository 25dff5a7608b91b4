#pragma once

#include "client/engine/engine.h"

namespace wickspin::game {

class StartScriptController;
class CoinsPurchase;
class UIManager;

// Lays out the tournament screens of "LoginScene" under `root`: the tournament browser with its
// three tabs, load bar and join dialog, and over it the league schedule screen with its clock. Sets
// the references `menus` keeps to them; the browser's plus button opens `shop`.
void BuildTournamentScreens(engine::Engine& engine, engine::GameObject& root, StartScriptController& menus, CoinsPurchase& shop);

// Lays out the semifinal and final schedule panel templates of the match scene, under a root of
// their own (so removing the match objects when a panel opens leaves the panel be), and sets the
// references `ui` keeps to them.
void BuildStagePanels(engine::Engine& engine, UIManager& ui);

// Names the screens' parts are found by.
inline constexpr const char* kTournamentScreenName = "TournamentScreen";
inline constexpr const char* kScheduleScreenName = "ScheduleScreen";
inline constexpr const char* kTournamentLoadBarName = "LoadBar";
inline constexpr const char* kJoinDialogName = "JoinDialog";
inline constexpr const char* kTournamentTabName = "Tab";           // followed by the tab index
inline constexpr const char* kLeaguePlayButtonName = "PlayLeague"; // followed by the league match, 1 to 4
inline constexpr const char* kStagePanelsRootName = "StagePanels";
inline constexpr const char* kSemifinalPanelName = "SemifinalPanel";
inline constexpr const char* kFinalPanelName = "FinalPanel";
// The browser's lists show their entries top to bottom, this far apart.
inline constexpr float kTournamentRowStep = 110;

} // namespace wickspin::game
