#pragma once

#include <string>
#include <vector>

#include "client/engine/button.h"
#include "client/engine/component.h"
#include "client/engine/ref.h"
#include "client/engine/routine.h"
#include "client/engine/text.h"
#include "client/game/tournament/tournament_requests.h"

namespace wickspin::game {

// The tournament browser: the tournaments the backend offers (an open one is joined by tapping it),
// the tournaments the player joined (one is entered by tapping it, which opens its league
// screen), and the player's finished tournaments. The first live browser registers.
class TournamentMode : public engine::Component {
public:
    static thread_local engine::Ref<TournamentMode> instance;

    engine::Ref<engine::GameObject> _parentOfTournamentsMode;
    // One tournament entry. Children: 0 name, 1 start date, 2 entry fee, 3 the mark of an open
    // tournament (hidden when full), 4 a holder whose child 0 is the status.
    engine::Ref<engine::GameObject> _tournamentsItem;
    // One row per tournament of the last list loaded, index for index.
    std::vector<std::string> tournamentId;
    std::vector<std::string> tournament_name;
    std::vector<std::string> entryFees;
    std::vector<std::string> startingDateList;
    std::vector<std::string> TournamentStatus;
    std::vector<engine::Ref<engine::GameObject>> ListOfTournaments;
    std::vector<engine::Ref<engine::GameObject>> ListOfMycontest;
    // Child 0 holds the progress element (child 0) and the result element (child 1, text first).
    engine::Ref<engine::GameObject> joinedTournamentDiag;
    std::vector<engine::Ref<engine::Button>> _taboptions;
    engine::Ref<engine::GameObject> tournamentDiag;
    engine::Ref<engine::GameObject> myContestDiag;
    engine::Ref<engine::GameObject> myContestDiagParent;
    // One joined tournament: children 0 name, 1 edition and status, 2 entry fee.
    engine::Ref<engine::GameObject> myContestitems;
    engine::Ref<engine::GameObject> myHistoryDiag;
    engine::Ref<engine::GameObject> myHistoryParent;
    // One finished tournament: children 0 name and edition, 1 how far the player got, 2 the champion.
    engine::Ref<engine::GameObject> myHistoryItems;
    // A line on a tab panel when it has nothing to list or could not be loaded.
    engine::Ref<engine::Text> myContestNotice;
    engine::Ref<engine::Text> myHistoryNotice;

    void Awake() override;
    void OnEnable() override;

    // Asks the backend for the tournaments, as each showing of the browser does.
    void LoadTournamentList();
    void HomeButton();
    void ClickOptions(int index);
    void ClearallList();
    // Click handlers of the entries: they act on the selected element, the tapped entry.
    void OnSeletedTournament();
    void OnEnterToPlayTourNaments();

    engine::Routine GetTournaments(std::string url);
    engine::Routine jointournamentAPI(std::string Tournament_ID, std::string User_ID, std::string Name);
    engine::Routine GetListMyContestAPI(std::string userid);
    engine::Routine GetHistoryAPI(std::string userid);

    // The tournament id of a name the game knows, or empty.
    [[nodiscard]] static std::string KnownTournamentId(const std::string& name);

private:
    void ReplaceTournaments(const std::vector<TournamentListing>& listings);
    void MarkFullEntries();
    void ShowJoinResult(const std::string& text);
    void ClearHistory();
    std::string requestURL;
    std::vector<engine::Ref<engine::GameObject>> history_rows_;
    std::vector<std::string> contest_editions_; // the edition of each entry of ListOfMycontest
};

// The load bar's child 1: a control that asks for the list again after it could not be loaded.
inline constexpr const char* kLoadBarRetry = "TryAgain";

} // namespace wickspin::game
