/*
 * Runs the sign-in, sign-up and password reset forms, whose fields and screens all belong to the
 * shared StartScriptController. A button handler warns about a wholly empty form and otherwise
 * starts a routine that sends the request. Sign-in leaves the request and all that follows to
 * SignIn. The other two send it themselves, show a refusal in their own warning dialog, and on
 * success step through a loader to the login choices; with no answer they just end.
 */
#include "client/game/account/sign_in_user.h"

#include "client/engine/engine.h"
#include "client/game/account/request_envelope.h"
#include "client/game/account/sign_in_flow.h"
#include "client/game/match/static_string.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/platform/debug.h"
#include "client/game/platform/services.h"

namespace wickspin::game {

thread_local engine::Ref<SignInUser> SignInUser::instance;

namespace {
constexpr const char* kFillAllFields = "Please fill all the fields!...";
// The backend answers 429 while it limits sign-ups or reset requests from this address.
constexpr long kLimited = 429;
// The backend's message for a sign-up whose e-mail has an account already.
constexpr const char* kEmailTaken = "User already exists";

StartScriptController* Menus() { return StartScriptController::instance.get(); }

// A field that is not set reads as empty text, so it counts as blank in the checks below.
std::string TextOf(const engine::Ref<engine::TextInput>& field) { return field ? field->text : std::string(); }

void Clear(const engine::Ref<engine::TextInput>& field) {
    if (auto* input = field.get()) input->text.clear();
}
} // namespace

// --- sign-in ---

void SignInUser::ClickLoginButton() {
    auto* menus = Menus();
    if (!menus) return;
    if (TextOf(menus->_emailisignin).empty() && TextOf(menus->_passwordsignin).empty()) {
        ShowWarning(menus->_signinwarning, "Please enter your e-mail and password");
        return;
    }
    StartCoroutine(SignInAPI(menus->_emailisignin, menus->_passwordsignin));
}

// The empty device token and the Form kind make SignIn send the e-mail and password. It shows its
// own warnings, so there is no result to test here.
engine::Routine SignInUser::SignInAPI(engine::Ref<engine::TextInput> email, engine::Ref<engine::TextInput> password) {
    co_await SignIn(TextOf(email), TextOf(password), {}, SignInKind::Form);
}

// --- sign-up ---

void SighUpUser::OnEnable() {
    auto* menus = Menus();
    if (!menus) return;
    // The list holds pointers to the controller's own references. The last two are the fields of
    // the password reset form, which is emptied along with the sign-up form.
    for (auto* field : {&menus->_nameInput, &menus->_email, &menus->_Password, &menus->_nameInputfield, &menus->_passwordfield})
        Clear(*field);
    Hide(menus->_warningDiag);
    Hide(menus->_fgwarningDiag);
}

void SighUpUser::CreateButton() {
    Debug::Log("Click button");
    auto* menus = Menus();
    if (!menus) return;
    if (TextOf(menus->_nameInput).empty() && TextOf(menus->_email).empty() && TextOf(menus->_Password).empty()) {
        ShowWarning(menus->_warningDiag, kFillAllFields);
        return;
    }
    StartCoroutine(SignupAPI(menus->_nameInput, menus->_email, menus->_Password));
}

engine::Routine SighUpUser::SignupAPI(engine::Ref<engine::TextInput> name, engine::Ref<engine::TextInput> email,
                                      engine::Ref<engine::TextInput> password) {
    WebForm form;
    form.emplace_back(std::string("name"), TextOf(name));
    form.emplace_back(std::string("email"), TextOf(email));
    form.emplace_back(std::string("password"), TextOf(password));
    form.emplace_back(std::string("type"), std::string("NORMAL"));
    std::optional<BackendAnswer> answer;
    // Passing kLimited lets a 429 answer through to the code below. Without it the answer would be
    // left empty, and the routine would end before it could say how long to wait.
    co_await SendBackendRequest(CurrentServices().api_base_url + "signup_api.php", std::move(form), answer, false, true,
                                kLimited);
    if (!answer) co_return;
    const std::string status = answer->Text({"data", "status"});
    Debug::Log("status" + status);
    // Looked up only after the request, since the menus may have gone while it was under way.
    auto* menus = Menus();
    if (!menus) co_return;
    // Tested before the status: a 429 without a status or message would otherwise be shown as a
    // taken e-mail. A wait of 90 seconds rounds up to 2 minutes, and a missing one reads as 0,
    // which gives "Try again later."
    if (answer->code() == kLimited) {
        ShowWarning(menus->_warningDiag, TryAgainMessage(answer->Int({"retry_after_seconds"})));
        co_return;
    }
    if (status != "1") {
        // A taken e-mail is "User already exist!..."; any other refusal says what the backend found wrong.
        const std::string reason = answer->Text({"message"});
        // A refusal without any message also counts as a taken e-mail, so the dialog is never
        // blank. Any other message is shown as the backend worded it.
        const bool taken = answer->Text({"reason"}) == "email_taken" || reason.empty() || reason == kEmailTaken;
        ShowWarning(menus->_warningDiag, taken ? "User already exist!..." : reason);
        co_return;
    }
    ShowLoader(menus->_loadbarDiag, "Please wait!...");
    co_await engine::WaitForSeconds(2);
    ShowLoader(menus->_loadbarDiag, "Registered Succesfully!...");
    co_await engine::WaitForSeconds(1);
    Hide(menus->_loadbarDiag);
    // The name comes from the form, not from the answer. Signing up sets no session, so the player
    // still has to sign in from the screen shown next.
    StaticString::playername = TextOf(name);
    auto& prefs = engine().prefs();
    prefs.SetString("PlayerName", StaticString::playername);
    Network().SetNickName(prefs.GetString("PlayerName"));
    Show(menus->secondscreen);
    Hide(menus->_signupScreen);
}

void SighUpUser::OnvalueChangedNameField() {
    if (auto* menus = Menus()) Hide(menus->_warningDiag);
}
void SighUpUser::OnvalueChangedEmailField() { OnvalueChangedNameField(); }
void SighUpUser::OnvalueChangedPasswordFiels() { OnvalueChangedNameField(); }

// --- password reset ---

void ForgetPassword::Forgotpassword() {
    auto* menus = Menus();
    if (!menus) return;
    if (TextOf(menus->_nameInputfield).empty() && TextOf(menus->_passwordfield).empty()) {
        ShowWarning(menus->_fgwarningDiag, kFillAllFields);
        return;
    }
    // In this form _nameInputfield holds the e-mail, and it is sent as such.
    StartCoroutine(ForgotPasswordAPI(menus->_nameInputfield, menus->_passwordfield));
}

engine::Routine ForgetPassword::ForgotPasswordAPI(engine::Ref<engine::TextInput> email, engine::Ref<engine::TextInput> password) {
    std::optional<BackendAnswer> answer;
    WebForm form;
    form.emplace_back(std::string("email"), TextOf(email));
    form.emplace_back(std::string("password"), TextOf(password));
    co_await SendBackendRequest(CurrentServices().api_base_url + "reset_password_api.php", std::move(form), answer, false, true,
                                kLimited);
    auto* menus = Menus();
    if (!answer || !menus) co_return;
    // Limited (strangers' requests never are the owner's): when to ask again; refused: why.
    if (answer->code() == kLimited) {
        ShowWarning(menus->_fgwarningDiag, TryAgainMessage(answer->Int({"retry_after_seconds"})));
        co_return;
    }
    // Unlike the sign-up answer, this one has its status at the top level, not under "data". A
    // refusal without a message shows nothing.
    if (answer->Text({"status"}) != "1") {
        if (const std::string reason = answer->Text({"message"}); !reason.empty()) ShowWarning(menus->_fgwarningDiag, reason);
        co_return;
    }
    // Accepted: the new password takes effect once confirmed through the link sent by e-mail.
    ShowLoader(menus->_fgloadbarDiag, "Please wait!...");
    co_await engine::WaitForSeconds(2);
    ShowLoader(menus->_fgloadbarDiag, "Check your e-mail to confirm the new password");
    co_await engine::WaitForSeconds(2);
    Hide(menus->_fgloadbarDiag);
    Show(menus->secondscreen);
    if (menus->secondscreen && menus->secondscreen->childCount() > 0) menus->secondscreen->GetChild(0).SetActive(true);
    Hide(menus->_signincreen);
    Hide(menus->_forpasswordscreen);
}

void ForgetPassword::ResetData() {
    auto* menus = Menus();
    if (!menus) return;
    Clear(menus->_nameInputfield);
    Clear(menus->_passwordfield);
    // ShowLoader writes its text on child 0, so the text left from an earlier reset is cleared
    // there.
    if (auto* loader = menus->_fgloadbarDiag.get(); loader && loader->childCount() > 0) {
        if (auto* label = loader->GetChild(0).GetComponentInChildren<engine::Text>()) label->text.clear();
    }
    Hide(menus->_fgwarningDiag);
    Show(menus->_forpasswordscreen);
    if (auto* screen = menus->_forpasswordscreen.get(); screen && screen->childCount() > 0) screen->GetChild(0).SetActive(true);
    // Only the child is activated; whether the sign-in screen itself shows is left as it was.
    if (auto* screen = menus->_signincreen.get(); screen && screen->childCount() > 0) screen->GetChild(0).SetActive(true);
    Clear(menus->_emailisignin);
    Clear(menus->_passwordsignin);
    Hide(menus->_signinwarning);
    Hide(menus->_signloadbar);
}

} // namespace wickspin::game
