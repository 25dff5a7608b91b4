#pragma once

#include <string>
#include <vector>

#include "client/engine/component.h"
#include "client/engine/ref.h"
#include "client/engine/routine.h"
#include "client/engine/text.h"
#include "client/engine/text_input.h"
#include "client/game/match/game_mode.h"

namespace wickspin::game {

// The opening scene's controller: a reference to every screen, dialog and form of "LoginScene", and
// the choice of game mode. The newest controller registers. The chosen mode and the league player
// list outlive the scene (the lobby and the match read them), so they are kept per device.
class StartScriptController : public engine::Component {
public:
    static thread_local engine::Ref<StartScriptController> instance;
    static thread_local GameMode gameType;
    static thread_local std::vector<std::string> userid;
    static thread_local std::vector<std::string> Names;

    engine::Ref<engine::GameObject> firstscreen;  // child 0: connection status label
    engine::Ref<engine::GameObject> secondscreen; // child 0: login choices; child 1: status panel
    engine::Ref<engine::GameObject> gameModeScreen;
    engine::Ref<engine::GameObject> insufficiantcoindiag;
    engine::Ref<engine::Text> uppershowcoinstext;
    engine::Ref<engine::GameObject> tournamentScreen;
    engine::Ref<engine::GameObject> tournamentLoadBar;
    engine::Ref<engine::Text> tscreencoins;
    engine::Ref<engine::GameObject> _signupScreen;
    engine::Ref<engine::TextInput> _nameInput, _email, _Password;
    engine::Ref<engine::GameObject> _warningDiag, _loadbarDiag;
    engine::Ref<engine::GameObject> _forpasswordscreen;
    engine::Ref<engine::TextInput> _nameInputfield, _passwordfield;
    engine::Ref<engine::GameObject> _fgwarningDiag, _fgloadbarDiag;
    engine::Ref<engine::GameObject> _signincreen;
    engine::Ref<engine::TextInput> _emailisignin, _passwordsignin;
    engine::Ref<engine::GameObject> _signinwarning, _signloadbar;
    // The guest form on the status panel: its name field and its warning.
    engine::Ref<engine::GameObject> _guestscreen;
    engine::Ref<engine::TextInput> _guestnameinput;
    engine::Ref<engine::GameObject> _guestwarning;
    engine::Ref<engine::GameObject> _parents;
    engine::Ref<engine::GameObject> _showProfilediag;
    engine::Ref<engine::GameObject> SheduledmatchScreen;
    // Over every screen of the scene while a room is looked for: child 0 its card, with the text on
    // child 0 and, for a message the player must answer, the way back on child 1.
    engine::Ref<engine::GameObject> roomStatus;

    void Awake() override;

    // The game mode screen's choices: 0 the random match, anything else the tournaments.
    void SelectMode(int index);
    void ShowProfileDiagOnGameModeScreen();
    engine::Routine MoveToLoginScreen();

    // The text of the label on a screen's child 0 (the opening screen's status).
    static void SetChildLabel(engine::GameObject& screen, std::size_t child, const std::string& text);
};

} // namespace wickspin::game
