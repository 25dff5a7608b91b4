/*
 * Signs a player in under a bare name and runs the form that asks for it. Opening the form fills
 * in the stored name, typing clears the warning, and the play button checks the name before
 * handing it to the login manager. The sign-in writes the name and wallet to the shared player
 * state and drops any session token or room credentials held before.
 */
#include "client/game/account/guest_sign_in.h"

#include "client/game/account/sign_in_flow.h"
#include "client/game/match/static_string.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/online/login_manager.h"
#include "client/game/platform/services.h"

namespace wickspin::game {

namespace {
// A text of blanks alone gives an empty string. For " Ann" and a tab, the first kept index is 1
// and the last 3, so 3 characters are copied.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
} // namespace

void SignInAsGuest(engine::Engine& engine, const std::string& name) {
    auto& services = CurrentServices();
    auto& prefs = engine.prefs();
    StaticString::playername = name;
    StaticString::user_ID.clear();
    // Asking for the key keeps a stored wallet of 0 at 0; only a device with none stored gets the
    // starting wallet.
    StaticString::totalCoins = prefs.HasKey("Coins") ? prefs.GetInt64("Coins") : services.starting_wallet;
    prefs.SetString("PlayerName", name);
    services.signed_in = true;
    // A guest is no account: nothing vouches for one with the backend or the room service.
    if (services.web) services.web->SetSessionToken({});
    if (services.multiplayer) {
        Network().SetAuthValues({}, {});
        Network().SetNickName(name);
    }
}

void GuestSignIn::OnEnable() {
    auto* menus = StartScriptController::instance.get();
    if (!menus) return;
    if (menus->secondscreen) StartScriptController::SetChildLabel(*menus->secondscreen, 1, "Play as guest");
    if (auto* field = menus->_guestnameinput.get()) field->text = engine().prefs().GetString("PlayerName");
    Hide(menus->_guestwarning);
}

void GuestSignIn::OnvalueChangedNameField() {
    if (auto* menus = StartScriptController::instance.get()) Hide(menus->_guestwarning);
}

void GuestSignIn::ClickPlayButton() {
    auto* menus = StartScriptController::instance.get();
    if (!menus || !menus->_guestnameinput) return;
    const std::string name = Trimmed(menus->_guestnameinput->text);
    // The limit counts bytes, not letters: 33 letters of two bytes each make 66 and are refused.
    // The form stays open on a refusal.
    if (name.empty() || name.size() > kMaxNameBytes) {
        ShowWarning(menus->_guestwarning, name.empty() ? kNoName : kLongName);
        return;
    }
    // The status panel closes with its form, so it comes up empty the next time it is shown.
    Hide(menus->_guestscreen);
    if (menus->secondscreen && menus->secondscreen->childCount() > 1) menus->secondscreen->GetChild(1).SetActive(false);
    if (auto* manager = LoginManager::_instance.get()) manager->PlayAsGuest(name);
}

} // namespace wickspin::game
