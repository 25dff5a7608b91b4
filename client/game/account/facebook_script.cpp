#include "client/game/account/facebook_script.h"

#include <nlohmann/json.hpp>

#include "client/engine/engine.h"
#include "client/engine/text.h"
#include "client/game/account/request_envelope.h"
#include "client/game/match/static_string.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/platform/debug.h"
#include "client/game/platform/services.h"

namespace wickspin::game {

// The registered script, used as a fallback when the one that made a request has gone. Each thread
// has its own.
thread_local engine::Ref<FacebookScript> FacebookScript::instance;

namespace {
// Looked up afresh on each use and may be null, so callers check it first.
SocialClient* Social() { return CurrentServices().social; }

// A missing key reads as an empty string, so callers cannot tell it from an empty value.
std::string Member(const SocialResult& result, const std::string& key) {
    const auto it = result.members.find(key);
    return it == result.members.end() ? std::string() : it->second;
}

// The login button hid the login choices: a login that does not finish brings them back, saying why.
void ShowLoginChoicesAgain(const std::string& message) {
    // The menu, its second screen and each child may be absent; whatever is missing is passed
    // over. Child 0 is shown again, and child 1 carries the message.
    auto* menus = StartScriptController::instance.get();
    if (!menus || !menus->secondscreen) return;
    auto& second = *menus->secondscreen;
    second.SetActive(true);
    if (second.childCount() > 0) second.GetChild(0).SetActive(true);
    if (second.childCount() > 1) {
        auto& status = second.GetChild(1);
        status.SetActive(true);
        if (auto* label = status.GetComponentInChildren<engine::Text>()) label->text = message;
    }
}

// The backend did not take the login (the token refused, the provider or the backend unreachable):
// the player is signed in to nothing, so the screens opened for the login close and the login
// choices come back, as after every failed login.
void SocialSignUpFailed() {
    if (auto* menus = StartScriptController::instance.get()) {
        for (auto* screen : {menus->gameModeScreen.get(), menus->tournamentScreen.get()}) {
            if (screen) screen->SetActive(false);
        }
    }
    ShowLoginChoicesAgain("Facebook login failed. Please try again.");
}

// What the player is told when the login did not come back: what kept it from starting, where that is known.
const char* LoginFailureMessage(SocialProblem problem) {
    switch (problem) {
    case SocialProblem::NotSetUp:
        return "Facebook login is not set up on this device.";
    case SocialProblem::NoBrowser:
        return "No browser could show the Facebook login page.";
    case SocialProblem::Other:
        break;
    }
    return "Facebook login failed. Please try again.";
}

// Runs `call` on the script that asked, or on the registered one when that has gone.
template <class Call> auto OnScript(engine::Ref<FacebookScript> asker, Call call) {
    // The reply may come after the asking script is destroyed, so the reference is captured by
    // value and checked when the call arrives. With no script left at all, the reply is dropped.
    return [asker, call](auto&&... arguments) {
        auto* script = asker.get();
        if (!script) script = FacebookScript::instance.get();
        if (script) call(*script, arguments...);
    };
}
} // namespace

void FacebookScript::Awake() {
    // The first script to wake registers itself and survives scene changes; later ones leave it in
    // place while it lives. The social client is initialised by each script that wakes, registered
    // or not.
    if (!instance) {
        instance = this;
        engine().DontDestroyOnLoad(gameObject());
    }
    if (auto* social = Social()) {
        engine::Ref<FacebookScript> self(this);
        social->Initialise(OnScript(self, [](FacebookScript& script) { script.SetInit(); }), [self](bool isGameShown) {
            auto* script = self.get();
            if (!script) script = instance.get();
            // With every script gone the game's clock still has to run again.
            if (script) {
                script->OnHideUtility(isGameShown);
            } else {
                // This goes through Engine::Current() because there is no script left whose
                // engine() could be asked. OnScript would drop the call here and could leave the
                // time scale at 0.
                engine::Engine::Current().set_timeScale(isGameShown ? 1 : 0);
            }
        });
    }
}

void FacebookScript::SetInit() { Debug::Log(Social() && Social()->IsLoggedIn() ? "Fb is logged In" : "Fb is not logged in"); }

// A time scale of 0 holds game time while the game is hidden, and 1 lets it run again.
void FacebookScript::OnHideUtility(bool isGameShown) { engine().set_timeScale(isGameShown ? 1 : 0); }

void FacebookScript::FacebookLogin() {
    if (!Social()) {
        Debug::LogError("no social client on this device");
        ShowLoginChoicesAgain("Facebook login is not available.");
        return;
    }
    // The reply arrives in AuthCallBack, whether the login worked or not.
    Social()->LogIn({"public_profile", "email", "user_friends"},
                    OnScript(engine::Ref<FacebookScript>(this),
                             [](FacebookScript& script, const SocialResult& result) { script.AuthCallBack(result); }));
}

void FacebookScript::AuthCallBack(const SocialResult& result) {
    if (!result.error.empty()) {
        Debug::Log(result.error);
        ShowLoginChoicesAgain(LoginFailureMessage(result.problem));
        return;
    }
    const bool logged_in = Social() && Social()->IsLoggedIn();
    Debug::Log(logged_in ? "Fb login" : "FB is not logged in");
    DealWithMenus(logged_in);
}

void FacebookScript::DealWithMenus(bool isLoggedIn) {
    if (!isLoggedIn) {
        Debug::Log("Logged out");
        ShowLoginChoicesAgain("Facebook login was cancelled.");
        return;
    }
    Debug::Log("Logged in");
    // The client is used without a null check because AuthCallBack passes true only when one
    // exists. Any other caller has to keep to that.
    Social()->GraphGet("/me?fields=first_name",
                       OnScript(engine::Ref<FacebookScript>(this),
                                [](FacebookScript& script, const SocialResult& result) { script.DisplayUsername(result); }));
}

void FacebookScript::DisplayUsername(const SocialResult& result) {
    if (!result.error.empty()) {
        Debug::Log(result.error);
        ShowLoginChoicesAgain("Your Facebook name could not be read. Please try again.");
        return;
    }
    // A reply without a first name is not treated as an error; the name is then empty and the
    // sign-up goes on with it.
    const std::string first_name = Member(result, "first_name");
    Debug::Log("Hi there " + first_name);
    myPlayerName = first_name;
    StaticString::playername = first_name;
    auto& prefs = engine().prefs();
    prefs.SetString("PlayerName", StaticString::playername);
    // The nickname is set only when a multiplayer service is present, since Network() is not
    // called without one.
    if (CurrentServices().multiplayer) Network().SetNickName(prefs.GetString("PlayerName"));
    prefs.SetString("LoggedType", "Fb");
    if (auto* menus = StartScriptController::instance.get(); menus && menus->gameModeScreen)
        menus->gameModeScreen->SetActive(true);
    const SocialToken token = Social() ? Social()->CurrentToken() : SocialToken{};
    Debug::Log(token.userId);
    for (const auto& permission : token.permissions) Debug::Log(permission);
    // The menus have already moved on at this point, so the backend's answer does not hold up the
    // game mode screen.
    StartCoroutine(SignupAPI(StaticString::playername, token.userId));
}

engine::Routine FacebookScript::SignupAPI(std::string Name, std::string SocialId) {
    WebForm form;
    form.emplace_back(std::string("name"), std::move(Name));
    form.emplace_back(std::string("type"), std::string("SOCIAL"));
    form.emplace_back(std::string("soacial_id"), std::move(SocialId));
    // Beside the fields the game reads back: the token the backend verifies with the provider.
    form.emplace_back(std::string("access_token"), Social() ? Social()->CurrentToken().token : std::string());
    std::optional<BackendAnswer> answer;
    co_await SendBackendRequest(CurrentServices().social_signup_url, std::move(form), answer);
    ++signupsAnswered;
    if (!answer) {
        SocialSignUpFailed();
        co_return;
    }
    const std::string status = answer->Text({"Status"});
    Debug::Log("status" + status);
    [[maybe_unused]] const std::string message = answer->Text({"Message"});
    StaticString::user_ID = answer->Text({"data", "tbl_users_id"});
    StaticString::socialMediaID = answer->Text({"data", "soacial_id"});
    // The wallet comes with the account, as at a sign-in, so the coin gates and stakes can be met.
    StaticString::totalCoins = answer->Int({"data", "wallet_coins"});
    if (auto* menus = StartScriptController::instance.get()) {
        if (menus->uppershowcoinstext) menus->uppershowcoinstext->text = std::to_string(StaticString::totalCoins);
        if (menus->tscreencoins) menus->tscreencoins->text = std::to_string(StaticString::totalCoins);
    }
    const std::string session_token = answer->Text({"data", "session_token"});
    if (status != "1" || session_token.empty()) {
        SocialSignUpFailed();
        co_return;
    }
    engine().prefs().SetInt64("Coins", StaticString::totalCoins);
    if (auto* web = CurrentServices().web) web->SetSessionToken(session_token);
    // The account's wallet is the backend's, which takes its match stakes.
    CurrentServices().account_session = true;
    // The room service shows this account to the others once the backend vouches for the token.
    if (CurrentServices().multiplayer) Network().SetAuthValues(StaticString::user_ID, session_token);
}

void FacebookScript::FacebookLogOut() {
    // Only the social client is logged out; the player name, coins and backend session set at
    // sign-up are left as they are.
    if (Social()) Social()->LogOut();
}

void FacebookScript::FacebookShare() {
    // Unlike the login, sharing does nothing and shows no message when there is no social client.
    if (!Social()) return;
    Social()->ShareLink({CurrentServices().share_link_url, "Check it out!", "Good programming tutorials lol!",
                         CurrentServices().share_picture_url});
}

void FacebookScript::FacebookGameRequest() {
    if (!Social()) return;
    Social()->SendGameRequest({"Hey! Come and play this awesome game!", "", "Wickspin"});
}

void FacebookScript::GetFriendsPlayingThisGame() {
    if (!Social()) return;
    // The callback touches no member of the script, so it needs no OnScript guard against the
    // script being gone.
    Social()->GraphGet("/me/friends", [](const SocialResult& result) {
        // The last argument turns parse exceptions off: malformed text gives a discarded value,
        // which fails the is_object() check. That check also matters for valid JSON, because
        // value() throws on anything but an object.
        const auto answer = nlohmann::json::parse(result.raw, nullptr, false);
        if (!answer.is_object()) return;
        [[maybe_unused]] const auto friends = answer.value("data", nlohmann::json::array());
    });
}

} // namespace wickspin::game
