/*
 * Lays out the opening scene in code: a canvas carrying the controller and the shop component,
 * then full-size screens, forms and dialogs beneath it. Each part is built, hidden unless it is
 * the opening screen, and stored in the controller's references, which other code uses to show it.
 * Button callbacks either switch those screens or pass the press to the login manager, the shop or
 * the social script. Creation order matters: some objects are reached by child index, and panels
 * meant to cover others are created after them.
 */
#include "client/game/menu/login_scene.h"

#include "client/engine/focus_on_show.h"
#include "client/engine/widgets.h"
#include "client/game/account/facebook_script.h"
#include "client/game/account/guest_sign_in.h"
#include "client/game/account/sign_in_user.h"
#include "client/game/match/match_stake.h"
#include "client/game/match/static_string.h"
#include "client/game/menu/coins_purchase.h"
#include "client/game/menu/dialogs.h"
#include "client/game/menu/menu_holders.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/menu/start_second_screen.h"
#include "client/game/online/login_manager.h"
#include "client/game/platform/palette.h"
#include "client/game/platform/services.h"
#include "client/game/tournament/tournament_screens.h"

namespace wickspin::game {

namespace {
using engine::Color;
using engine::GameObject;
using engine::MakeButton;
using engine::MakeLabel;
using engine::MakePanel;

// The rectangle is the whole 1280 by 720 layout, so the rounded corners of a panel are set to 0;
// otherwise the scene behind would show at the four corners. The Image is used without a check,
// which relies on MakePanel having added one.
GameObject& Screen(engine::Engine& engine, GameObject& parent, const char* name, bool shown) {
    auto& screen = MakePanel(engine, &parent, name, {0, 0, 1280, 720}, palette::kBackdrop);
    screen.GetComponent<engine::Image>()->corner_radius = 0;
    screen.SetActive(shown);
    return screen;
}

// A form card with labelled inputs, a warning line and a loading bar, hidden until shown.
GameObject& Form(engine::Engine& engine, GameObject& parent, const char* name, const char* title) {
    auto& form = Screen(engine, parent, name, false);
    // Rectangles are x, y, width, height, with y growing downwards. The card is centred: (1280 -
    // 600) / 2 = 340 and (720 - 540) / 2 = 90. The form starts at 0, 0, so positions inside it are
    // also positions on the screen.
    MakePanel(engine, &form, "Card", {340, 90, 600, 540}, palette::kCard, "panel");
    MakeLabel(engine, &form, "Title", {340, 110, 600, 50}, title, 36, palette::kInk).bold = true;
    // Back hides only this form, so whatever was active beneath it is seen again. The capture
    // refers to the object the engine holds, not to the local name, and stays valid after this
    // function returns.
    MakeButton(engine, &form, "Back", {370, 560, 160, 52}, "Back", palette::kGrey, [&form] { form.SetActive(false); });
    return form;
}
} // namespace

// The references taken here are to objects and components held by the engine. The callbacks
// capture them by reference, so the canvas must live as long as any button that uses it.
void BuildLoginScene(engine::Engine& engine) {
    auto& root = engine.CreateObject("LoginCanvas");
    auto& menus = root.AddComponent<StartScriptController>();
    root.AddComponent<AdsManager>();
    // The shop component exists before its dialog does: `_shopdiag` is filled near the end.
    // Buttons built in between capture the component and reach the dialog only when pressed.
    auto& shop = root.AddComponent<CoinsPurchase>();

    // A form's loader carries its text on child 0, a warning its message on child 1. The loader
    // covers the whole card: nothing on the form can be pressed while it runs.
    auto loader = [&](GameObject& form) -> GameObject& {
        // Same rectangle as the form's card, so the Back button at y 560 to 612 lies under it too.
        // It has to be created after the form's buttons to cover them. The text inside is placed
        // relative to the cover: 40 + 520 leaves 40 free on the right.
        auto& cover = MakePanel(engine, &form, "Loader", {340, 90, 600, 540}, Color{10, 40, 24, 240}, "panel");
        MakeLabel(engine, &cover, "Text", {40, 200, 520, 140}, "", 30, palette::kGold).bold = true;
        cover.SetActive(false);
        return cover;
    };
    auto warning = [&](GameObject& form, float y) -> GameObject& {
        auto& box = MakePanel(engine, &form, "Warning", {390, y, 500, 50}, Color{170, 50, 50, 255});
        // An empty object that holds child index 0, so that the message becomes child 1. Removing
        // it would shift the message to the wrong index.
        engine.CreateObject("Icon", &box);
        MakeLabel(engine, &box, "Message", {0, 0, 500, 50}, "", 22, palette::kWhite);
        box.SetActive(false);
        return box;
    };

    // Opening screen: child 0 the connection status, then a control to try again.
    auto& first = Screen(engine, root, "FirstScreen", true);
    // Made before the logo, although it is lower on the screen, because the status label must be
    // child 0.
    MakeLabel(engine, &first, "Status", {0, 420, 1280, 60}, "", 34, palette::kWhite);
    MakeLabel(engine, &first, "Logo", {0, 200, 1280, 120}, "WICKSPIN", 96, palette::kGold).bold = true;
    // The manager is looked up at each press instead of being captured: on the first load it does
    // not exist until the last line of this function. With no manager registered, the press does
    // nothing. The button itself starts hidden.
    MakeButton(engine, &first, kTryAgainButton, {540, 520, 200, 64}, "Try again", palette::kRed,
               [] {
                   if (auto* manager = LoginManager::_instance.get()) manager->ConnectToPhoton();
               })
        .gameObject()
        .SetActive(false);
    menus.firstscreen = &first;

    // Login screen: child 0 the login choices, child 1 a status panel.
    auto& second = Screen(engine, root, "SecondScreen", false);
    second.AddComponent<StartSecondScreen>();
    // An empty object that groups the title and the login buttons, so they can be shown or hidden
    // together as child 0 of the screen.
    auto& choices = engine.CreateObject("LoginChoices", &second);
    MakeLabel(engine, &choices, "Title", {0, 120, 1280, 80}, "Welcome to Wickspin", 54, palette::kGold).bold = true;
    // `_signupScreen` is still unset at this point and is filled further down, so the callback
    // reads it through the controller when pressed.
    MakeButton(engine, &choices, "CreateAccountButton", {490, 530, 300, 60}, "Create an account", palette::kGrey, [&menus] {
        if (menus._signupScreen) menus._signupScreen->SetActive(true);
    });
    MakeButton(engine, &choices, "GuestButton", {490, 260, 300, 70}, "Play as guest", palette::kBlue, [] {
        if (auto* manager = LoginManager::_instance.get()) manager->Onguest();
    });
    // The handler names are easy to mix up: `OnGuestclick_buttonClick` belongs to "Sign in", while
    // "Play as guest" calls `Onguest`.
    MakeButton(engine, &choices, "SignInButton", {490, 350, 300, 70}, "Sign in", palette::kRed, [] {
        if (auto* manager = LoginManager::_instance.get()) manager->OnGuestclick_buttonClick();
    });
    MakeButton(engine, &choices, kFacebookButton, {490, 440, 300, 70}, "Facebook", palette::kGrey, [] {
        if (auto* manager = LoginManager::_instance.get()) manager->OnFacebooklogin_buttonClick();
    });
    // The status panel covers the choices: a card with the status text, and the guest form, where a
    // guest gives the name to play under.
    auto& status = MakePanel(engine, &second, "StatusPanel", {0, 0, 1280, 720}, Color{0, 0, 0, 170});
    // This panel has to be the second object created under the screen to be child 1. Its own
    // children follow the same rule: the card is 0, the text 1 and the guest form 2.
    status.GetComponent<engine::Image>()->corner_radius = 0;
    MakePanel(engine, &status, "Card", {340, 210, 600, 380}, palette::kCard, "panel");
    MakeLabel(engine, &status, "Text", {340, 230, 600, 50}, "", 30, palette::kInk).bold = true;
    // The guest controls have their own parent, so the panel can show a plain status text with
    // only the Back button, or the name form as well.
    auto& guest = engine.CreateObject("GuestName", &status);
    auto& guest_sign_in = guest.AddComponent<GuestSignIn>();
    MakeLabel(engine, &guest, "Caption", {370, 290, 540, 30}, "The name the other players will see", 22, palette::kInk);
    menus._guestnameinput = &engine::MakeInput(engine, &guest, "Name", {420, 330, 440, 56}, "Your name");
    menus._guestnameinput->max_length = 16;
    guest.AddComponent<engine::FocusOnShow>().field = &menus._guestnameinput->gameObject();
    menus._guestnameinput->on_value_changed = [&guest_sign_in] { guest_sign_in.OnvalueChangedNameField(); };
    // The warning's y is the bottom of the last field plus 14: 330 + 56 + 14 = 400. It ends at
    // 450, above the buttons at 490.
    menus._guestwarning = &warning(guest, 400);
    MakeButton(engine, &guest, "PlayAsGuest", {660, 490, 200, 60}, "Play", palette::kRed, [&guest_sign_in] {
        guest_sign_in.ClickPlayButton();
    }).hotkey = engine::Key::Enter;
    guest.SetActive(false);
    menus._guestscreen = &guest;
    MakeButton(engine, &status, "StatusBack", {420, 490, 200, 60}, "Back", palette::kGrey, [&status, &guest, &menus] {
        status.SetActive(false);
        // The form is switched off separately from the panel. Its own active state would otherwise
        // stay on, and the form would return with the next plain status message.
        guest.SetActive(false);
        // Back to the game only for a player still signed in: one who logged out leaves the name behind.
        const auto& services = CurrentServices();
        // Either kind of session counts. After a logout `playername` may still hold a name, but
        // with both flags false the login choices stay in view; a session without a name also
        // stays there.
        const bool signed_in = services.signed_in || services.account_session;
        if (menus.gameModeScreen && signed_in && !StaticString::playername.empty()) menus.gameModeScreen->SetActive(true);
    });
    status.SetActive(false);
    menus.secondscreen = &second;

    // Game mode screen.
    auto& modes = Screen(engine, root, kGameModeScreen, false);
    MakeLabel(engine, &modes, "Title", {0, 80, 1280, 80}, "Choose a game", 54, palette::kGold).bold = true;
    // The "0" is only a starting text; the controller keeps the label so the wallet can be written
    // to it later.
    menus.uppershowcoinstext =
        &MakeLabel(engine, &modes, "Coins", {980, 24, 180, 44}, "0", 30, palette::kGold, engine::TextAlign::Right);
    MakeLabel(engine, &modes, "CoinsCaption", {880, 24, 100, 44}, "Coins", 24, palette::kWhite, engine::TextAlign::Right);
    MakeButton(engine, &modes, "PlusButton", {1170, 24, 48, 44}, "+", palette::kBlue, [&shop] { shop.OnClickPlusButton(); });
    MakeButton(engine, &modes, "ProfileButton", {40, 24, 160, 48}, "Profile", palette::kBlue,
               [&menus] { menus.ShowProfileDiagOnGameModeScreen(); });
    MakeButton(engine, &modes, kRandomMatchButton, {340, 260, 280, 200}, "Random match", palette::kRed,
               [&menus] { menus.SelectMode(0); });
    MakeButton(engine, &modes, "TournamentButton", {660, 260, 280, 200}, "Tournament", palette::kBlue,
               [&menus] { menus.SelectMode(1); });
    // The text is put together once, while the scene is built. A later change of `bidvalue` does
    // not reach this label until the scene is built again.
    MakeLabel(engine, &modes, "Stake", {340, 480, 600, 40},
              "A random match needs " + std::to_string(kRandomMatchMinimumCoins) + " coins and costs " +
                  std::to_string(StaticString::bidvalue),
              24, palette::kWhite);
    MakeButton(engine, &modes, kShareButton, {340, 560, 280, 56}, "Share", palette::kGrey, [] {
        if (auto* social = FacebookScript::instance.get()) social->FacebookShare();
    });
    MakeButton(engine, &modes, kGameRequestButton, {660, 560, 280, 56}, "Invite friends", palette::kGrey, [] {
        if (auto* social = FacebookScript::instance.get()) social->FacebookGameRequest();
    });
    menus.gameModeScreen = &modes;
    menus._parents = &modes;

    // Comes after the game mode screen and before the matchmaking panel, which has to cover the
    // screens made here as well.
    BuildTournamentScreens(engine, root, menus, shop);

    // What matchmaking says, over the game mode and tournament screens it is started from.
    auto& room_status = MakePanel(engine, &root, "RoomStatus", {0, 0, 1280, 720}, Color{0, 0, 0, 150});
    room_status.GetComponent<engine::Image>()->corner_radius = 0;
    // The card is child 0 of the panel, its text child 0 of the card and the Back button child 1,
    // the order the controller's `roomStatus` promises. Positions are relative to the card: 175 +
    // 150 + 175 = 500 centres the button.
    auto& room_card = MakePanel(engine, &room_status, "Card", {390, 250, 500, 220}, palette::kCard, "panel");
    MakeLabel(engine, &room_card, "Text", {30, 30, 440, 90}, "", 30, palette::kInk).bold = true;
    MakeButton(engine, &room_card, "Back", {175, 140, 150, 56}, "Back", palette::kGrey,
               [&room_status] { room_status.SetActive(false); });
    room_status.SetActive(false);
    menus.roomStatus = &room_status;

    // The forms.
    auto& sign_in = Form(engine, root, "SignInScreen", "Sign in");
    auto& sign_in_user = sign_in.AddComponent<SignInUser>();
    menus._emailisignin = &engine::MakeInput(engine, &sign_in, "Email", {420, 190, 440, 56}, "E-mail");
    menus._passwordsignin = &engine::MakeInput(engine, &sign_in, "Password", {420, 266, 440, 56}, "Password", true);
    // Two fields put the warning at 266 + 56 + 14 = 336.
    menus._signinwarning = &warning(sign_in, 336);
    MakeButton(engine, &sign_in, "Submit", {540, 400, 200, 60}, "Sign in", palette::kRed, [&sign_in_user] {
        sign_in_user.ClickLoginButton();
    }).hotkey = engine::Key::Enter;
    // Opens the sign-up form without closing this one, so Back on that form leads here again.
    // Opened from the login choices, it leads back to them.
    MakeButton(engine, &sign_in, "ToSignUp", {560, 560, 180, 52}, "New account", palette::kBlue, [&menus] {
        if (menus._signupScreen) menus._signupScreen->SetActive(true);
    });
    MakeButton(engine, &sign_in, "ToReset", {750, 560, 170, 52}, "Forgot?", palette::kGrey, [&menus] {
        if (menus._forpasswordscreen) menus._forpasswordscreen->SetActive(true);
    });
    // Made after the three lower buttons and the submit button, so that it covers them all.
    menus._signloadbar = &loader(sign_in);
    sign_in.AddComponent<engine::FocusOnShow>().field = &menus._emailisignin->gameObject();
    menus._signincreen = &sign_in;

    auto& sign_up = Form(engine, root, "SignUpScreen", "Create an account");
    auto& sigh_up_user = sign_up.AddComponent<SighUpUser>();
    menus._nameInput = &engine::MakeInput(engine, &sign_up, "Name", {420, 180, 440, 56}, "Name");
    menus._email = &engine::MakeInput(engine, &sign_up, "Email", {420, 250, 440, 56}, "E-mail");
    menus._Password = &engine::MakeInput(engine, &sign_up, "Password", {420, 320, 440, 56}, "Password", true);
    // Each field reports its changes to its own handler. The sign-in and reset forms have no such
    // callbacks and act only on their submit button.
    menus._nameInput->on_value_changed = [&sigh_up_user] { sigh_up_user.OnvalueChangedNameField(); };
    menus._email->on_value_changed = [&sigh_up_user] { sigh_up_user.OnvalueChangedEmailField(); };
    menus._Password->on_value_changed = [&sigh_up_user] { sigh_up_user.OnvalueChangedPasswordFiels(); };
    // A third field moves everything down: 320 + 56 + 14 = 390 for the warning, and the submit
    // button goes from 400 to 460.
    menus._warningDiag = &warning(sign_up, 390);
    MakeButton(engine, &sign_up, "Submit", {540, 460, 200, 60}, "Create", palette::kRed, [&sigh_up_user] {
        sigh_up_user.CreateButton();
    }).hotkey = engine::Key::Enter;
    menus._loadbarDiag = &loader(sign_up);
    sign_up.AddComponent<engine::FocusOnShow>().field = &menus._nameInput->gameObject();
    menus._signupScreen = &sign_up;

    auto& reset = Form(engine, root, "ResetPasswordScreen", "Reset the password");
    auto& forget = reset.AddComponent<ForgetPassword>();
    // Despite its name, `_nameInputfield` is the e-mail box of this form, and `_passwordfield`
    // takes the new password.
    menus._nameInputfield = &engine::MakeInput(engine, &reset, "Email", {420, 190, 440, 56}, "E-mail");
    menus._passwordfield = &engine::MakeInput(engine, &reset, "Password", {420, 266, 440, 56}, "New password", true);
    menus._fgwarningDiag = &warning(reset, 336);
    MakeButton(engine, &reset, "Submit", {540, 400, 200, 60}, "Reset", palette::kRed, [&forget] {
        forget.Forgotpassword();
    }).hotkey = engine::Key::Enter;
    menus._fgloadbarDiag = &loader(reset);
    reset.AddComponent<engine::FocusOnShow>().field = &menus._nameInputfield->gameObject();
    menus._forpasswordscreen = &reset;

    // Dialogs.
    shop._shopdiag = &MakeShopDialog(engine, root);
    // Runs the same shop handler as the "+" button, so both ways into the shop behave alike.
    menus.insufficiantcoindiag = &MakeOutOfCoinsDialog(engine, root, [&shop] { shop.OnClickPlusButton(); });
    menus._showProfilediag = &MakeProfileDialog(engine, root);

    // Every copy of the scene initialises the social client; the first script stays registered.
    engine.CreateObject("FacebookScript").AddComponent<FacebookScript>();
    // Made on its own object, not under the canvas, and only when none is registered. A reload of
    // the scene therefore keeps the existing manager instead of adding a second one.
    if (!LoginManager::_instance) engine.CreateObject("LoginManager").AddComponent<LoginManager>();
}

} // namespace wickspin::game
