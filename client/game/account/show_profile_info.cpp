/*
 * Fills the profile panel from the running game's name and coins and from the stored match counts,
 * and logs the player out. The labels are bound by name before the values are written, and a label
 * that was not found is skipped. Logout first tells the backend, then wipes what this device
 * remembers, and then either leaves the menu scene for the login scene or, in any other scene,
 * goes back to the login choices in place.
 */
#include "client/game/account/show_profile_info.h"

#include "client/engine/engine.h"
#include "client/game/account/sign_in_flow.h"
#include "client/game/match/game_scene.h"
#include "client/game/match/static_string.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/online/game_connection.h"
#include "client/game/online/login_manager.h"
#include "client/game/online/scene_names.h"
#include "client/game/platform/debug.h"
#include "client/game/platform/services.h"

namespace wickspin::game {

namespace {
// Searches the whole tree under root, root included, with a stack instead of recursion; siblings
// are visited last to first. The first object with the name ends the search, so one without a Text
// gives null even if a namesake further on has one.
engine::Text* LabelNamed(engine::GameObject& root, const char* name) {
    std::vector<engine::GameObject*> stack{&root};
    while (!stack.empty()) {
        auto* object = stack.back();
        stack.pop_back();
        if (object->name() == name) return object->GetComponent<engine::Text>();
        for (const auto& child : object->children()) stack.push_back(child.get());
    }
    return nullptr;
}
} // namespace

void ShowProfileInfo::BindLabels() {
    mynameInfo = LabelNamed(gameObject(), "NameValue");
    playCountText = LabelNamed(gameObject(), "PlayedValue");
    Wininfo = LabelNamed(gameObject(), "WinsValue");
    Lossinfo = LabelNamed(gameObject(), "LossesValue");
    TotalCoinsText = LabelNamed(gameObject(), "CoinsValue");
    earningText = LabelNamed(gameObject(), "EarningsValue");
}

void ShowProfileInfo::Updatedata() {
    auto& prefs = engine().prefs();
    auto set = [](const engine::Ref<engine::Text>& label, const std::string& text) {
        if (auto* target = label.get()) target->text = text;
    };
    set(mynameInfo, StaticString::playername);
    set(playCountText, std::to_string(prefs.GetInt("MatchPlayed")));
    set(Wininfo, std::to_string(prefs.GetInt("Win")));
    set(Lossinfo, std::to_string(prefs.GetInt("loss")));
    set(TotalCoinsText, std::to_string(StaticString::totalCoins));
    set(earningText, std::to_string(prefs.GetInt("EarningAmount")));
    // The coin total also stands outside the panel, so these labels are rewritten along with it to
    // stay in step.
    if (auto* menus = StartScriptController::instance.get(); menus && menus->uppershowcoinstext) {
        menus->uppershowcoinstext->text = std::to_string(StaticString::totalCoins);
    }
    if (engine().ActiveSceneName() == kMenuScene) {
        if (auto* lobby = GameConnection::instance.get(); lobby && lobby->textontotalcoibns) {
            lobby->textontotalcoibns->text = std::to_string(StaticString::totalCoins);
        }
    }
}

void ShowProfileInfo::DestroyAllPersistentObjects() {
    for (const char* name : {"GameManager", "LoginManager", kMatchRootName, kLobbyRootName}) {
        if (auto* object = engine().Find(name)) engine().Destroy(*object);
    }
}

// EndBackendSession must run before the wiping below: it reads the remembered device token and
// account_session, and its request goes out with the session token still set. With those cleared
// first, it would find nothing to end and return without sending.
void ShowProfileInfo::LogOut() {
    // The backend ends this device's session and device token, so neither signs anyone in afterwards.
    EndBackendSession();
    engine().prefs().DeleteAll();
    if (auto* credentials = CurrentServices().credentials) credentials->Clear();
    if (auto* web = CurrentServices().web) web->SetSessionToken({});
    CurrentServices().account_session = false;
    if (CurrentServices().multiplayer) Network().SetAuthValues({}, {});
    CurrentServices().signed_in = false;
    StartScriptController::gameType = GameMode::None;
    if (engine().ActiveSceneName() == kMenuScene) {
        if (auto* lobby = GameConnection::instance.get()) {
            if (lobby->ShowTournamentbanner) lobby->ShowTournamentbanner->SetActive(false);
        }
        DestroyAllPersistentObjects();
        // Announced before the room is left and the connection closed, so the disconnect that
        // follows is already expected.
        LoginManager::ExpectDisconnect();
        if (Network().InRoom()) Network().LeaveRoom(false);
        Network().Disconnect();
        engine().LoadScene(kLoginScene);
        return;
    }
    Debug::LogError("ClickButton");
    auto* menus = StartScriptController::instance.get();
    if (!menus) return;
    if (menus->tournamentScreen) menus->tournamentScreen->SetActive(false);
    if (menus->gameModeScreen) menus->gameModeScreen->SetActive(false);
    if (menus->secondscreen) {
        menus->secondscreen->SetActive(true);
        if (menus->secondscreen->childCount() > 0) menus->secondscreen->GetChild(0).SetActive(true);
    }
    // A copy of the panel closes with the logout.
    if (gameObject().isCopy()) engine().Destroy(gameObject());
}

} // namespace wickspin::game
