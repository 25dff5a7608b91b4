#include "client/game/account/sign_in_flow.h"

#include "client/engine/engine.h"
#include "client/engine/text.h"
#include "client/engine/text_input.h"
#include "client/game/account/request_envelope.h"
#include "client/game/match/static_string.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/platform/debug.h"
#include "client/game/platform/services.h"

namespace wickspin::game {

namespace {
void SetChildText(engine::GameObject& object, std::size_t child, const std::string& text) {
    // The index has to be checked before GetChild uses it. A missing child, like a child without a
    // Text, leaves the object as it was.
    if (child >= object.childCount()) return;
    if (auto* label = object.GetChild(child).GetComponentInChildren<engine::Text>()) label->text = text;
}

// The backend answers 429 while guessing is limited: too many wrong passwords for this account
// from here.
constexpr long kTooManyAttempts = 429;

// Every early exit of an automatic sign-in comes through here, as the player has no form in front
// of them to try again with.
void ShowLoginChoices() {
    auto* menus = StartScriptController::instance.get();
    if (!menus || !menus->secondscreen) return;
    menus->secondscreen->SetActive(true);
    if (menus->secondscreen->childCount() > 0) menus->secondscreen->GetChild(0).SetActive(true);
}
} // namespace

void Show(const engine::Ref<engine::GameObject>& object) {
    if (auto* target = object.get()) target->SetActive(true);
}

void Hide(const engine::Ref<engine::GameObject>& object) {
    if (auto* target = object.get()) target->SetActive(false);
}

void ShowLoader(const engine::Ref<engine::GameObject>& loader, const std::string& text) {
    if (auto* target = loader.get()) {
        target->SetActive(true);
        SetChildText(*target, 0, text);
    }
}

void ShowWarning(const engine::Ref<engine::GameObject>& warning, const std::string& text) {
    if (auto* target = warning.get()) {
        target->SetActive(true);
        SetChildText(*target, 1, text);
    }
}

std::string TryAgainMessage(std::int64_t seconds) {
    if (seconds <= 0) return "Too many attempts. Try again later.";
    const auto count = [](std::int64_t n, const char* unit) { return std::to_string(n) + " " + unit + (n == 1 ? "" : "s"); };
    const std::string when = seconds < 60 ? count(seconds, "second") : count((seconds + 59) / 60, "minute");
    return "Too many attempts. Try again in " + when + ".";
}

void EndBackendSession() {
    auto& services = CurrentServices();
    const std::string device_token = Remembered(kRememberedDeviceToken);
    if (!services.web || (!services.account_session && device_token.empty())) return;
    // Sent with the session token still set; the answer changes nothing here.
    WebForm form;
    form.emplace_back(std::string("device_token"), device_token);
    services.web->Post(services.api_base_url + "logout", form);
}

// What every sign-in that the backend accepted does: the session everywhere, the remembered
// sign-in (the e-mail after a form, and the device token the answer gave, which the next start
// sends; never the password), the two-step loader and the game mode screen.
engine::Routine SignedIn(std::string session_token, std::string device_token, SignInKind kind, std::string email) {
    const bool from_form = kind == SignInKind::Form;
    auto* menus = StartScriptController::instance.get();
    if (auto* web = CurrentServices().web) web->SetSessionToken(session_token);
    CurrentServices().account_session = !session_token.empty();
    // The room service shows this account to the others once the backend vouches for the token.
    if (CurrentServices().multiplayer) Network().SetAuthValues(StaticString::user_ID, session_token);
    auto& engine = engine::Engine::Current();
    // The device shows the backend's wallet, the only one an account has.
    engine.prefs().SetInt64("Coins", StaticString::totalCoins);
    if (auto* credentials = CurrentServices().credentials) {
        if (from_form) credentials->Set(kRememberedEmail, menus && menus->_emailisignin ? menus->_emailisignin->text : email);
        // The device token replaces itself at each use: the one just given is what the next start sends,
        // in place of a password or a session token an older game remembered.
        if (!device_token.empty()) {
            credentials->Set(kRememberedDeviceToken, device_token);
            credentials->Set(kRememberedSession, "");
        }
        if (!credentials->Get(kRememberedPassword).empty()) credentials->Set(kRememberedPassword, "");
    }
    // The automatic sign-in shows the sign-in form's loader too, over the screen it starts from.
    if (menus && !from_form) Show(menus->_signincreen);
    if (menus) ShowLoader(menus->_signloadbar, "Please wait!...");
    co_await engine::WaitForSeconds(2);
    menus = StartScriptController::instance.get();
    if (menus) ShowLoader(menus->_signloadbar, "LoggedIn!...");
    co_await engine::WaitForSeconds(2);
    menus = StartScriptController::instance.get();
    if (menus) {
        Hide(menus->_signloadbar);
        if (menus->_emailisignin) menus->_emailisignin->text.clear();
        if (menus->_passwordsignin) menus->_passwordsignin->text.clear();
        Hide(menus->_signincreen);
        Show(menus->gameModeScreen);
        if (menus->uppershowcoinstext) menus->uppershowcoinstext->text = std::to_string(StaticString::totalCoins);
        if (!from_form && menus->tscreencoins) menus->tscreencoins->text = std::to_string(StaticString::totalCoins);
    }
    engine.prefs().SetString("PlayerName", StaticString::playername);
    Network().SetNickName(engine.prefs().GetString("PlayerName"));
    if (from_form) Debug::Log("Logged email" + (CurrentServices().credentials ? Remembered(kRememberedEmail) : email));
}

engine::Routine SignIn(std::string email, std::string password, std::string device_token, SignInKind kind) {
    const bool from_form = kind == SignInKind::Form;
    const bool by_device = !from_form && !device_token.empty();
    std::optional<BackendAnswer> answer;
    WebForm form;
    if (by_device) {
        form.emplace_back(std::string("device_token"), device_token);
    } else {
        form.emplace_back(std::string("email"), email);
        form.emplace_back(std::string("password"), password);
    }
    co_await SendBackendRequest(CurrentServices().api_base_url + (by_device ? "device_sign_in" : "login_api.php"),
                                std::move(form), answer, false, true, kTooManyAttempts);
    if (!answer) {
        if (!from_form) ShowLoginChoices();
        co_return;
    }
    const std::string status = answer->Text({"status"});
    StaticString::playername = answer->Text({"data", "name"});
    StaticString::totalCoins = answer->Int({"data", "wallet_coins"});
    StaticString::user_ID = answer->Text({"data", "tbl_users_id"});
    if (from_form) {
        Debug::Log("status" + status);
        Debug::Log("playerName is" + StaticString::playername);
    }
    auto* menus = StartScriptController::instance.get();
    if (answer->code() == kTooManyAttempts) {
        if (from_form && menus) ShowWarning(menus->_signinwarning, TryAgainMessage(answer->Int({"retry_after_seconds"})));
        if (!from_form) ShowLoginChoices();
        co_return;
    }
    if (status != "1") {
        if (from_form && status == "0" && menus) ShowWarning(menus->_signinwarning, "User doesn't exist");
        // A remembered account that no longer signs in leaves the player at the login choices.
        if (!from_form) ShowLoginChoices();
        co_return;
    }
    std::string session_token = answer->Text({"data", "session_token"});
    std::string device_token_given = answer->Text({"data", "device_token"});
    co_await SignedIn(std::move(session_token), std::move(device_token_given), kind, email);
}

engine::Routine ResumeSignIn(std::string token, std::string email, std::string password) {
    if (auto* web = CurrentServices().web) web->SetSessionToken(token);
    std::optional<BackendAnswer> answer;
    RequestEnd ended = RequestEnd::NetworkError;
    co_await SendBackendRequest(CurrentServices().api_base_url + "session", WebForm{}, answer, true, true, 0, &ended);
    if (answer && !answer->Text({"data", "tbl_users_id"}).empty()) {
        StaticString::playername = answer->Text({"data", "name"});
        StaticString::totalCoins = answer->Int({"data", "wallet_coins"});
        StaticString::user_ID = answer->Text({"data", "tbl_users_id"});
        co_await SignedIn(token, {}, SignInKind::Automatic, email);
        co_return;
    }
    if (auto* web = CurrentServices().web) web->SetSessionToken({});
    // A token the backend refused (expired, or ended by a new password) is of no more use; one that
    // could not be checked is kept for the next start.
    if (ended == RequestEnd::Refused && CurrentServices().credentials) CurrentServices().credentials->Set(kRememberedSession, "");
    if (!password.empty()) {
        co_await SignIn(std::move(email), std::move(password), {}, SignInKind::Automatic);
        co_return;
    }
    ShowLoginChoices();
}

} // namespace wickspin::game
