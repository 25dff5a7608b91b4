/*
 * Drives the tournament screen: the list of tournaments to join, the player's own contests and the
 * finished ones. Each tab asks the backend in a coroutine and then copies a row template per
 * result, while a notice or the load bar tells how the request went. A tapped row becomes the
 * engine's selected object, and its handler reads the tournament's name back from that object and
 * turns it into an id. The chosen tournament is passed on through StaticString and, when a contest
 * is entered, through TournamentSheduled. The loaded list also supplies names and fees that the
 * contest answer leaves out.
 */
#include "client/game/tournament/tournament_mode.h"

#include <algorithm>
#include <array>
#include <utility>

#include "client/engine/engine.h"
#include "client/engine/scroll_view.h"
#include "client/game/match/static_string.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/platform/debug.h"
#include "client/game/platform/services.h"
#include "client/game/tournament/tournament_screens.h"
#include "client/game/tournament/tournament_sheduled.h"

namespace wickspin::game {

thread_local engine::Ref<TournamentMode> TournamentMode::instance;

namespace {
constexpr const char* kOpen = "Status :Open";
// This text is also the mark of a full entry: MarkFullEntries compares the label with it, so the
// row must be written with this same constant.
constexpr const char* kEntryFull = "Status :Entry-full";

// The tournaments the game knows, by name and id.
constexpr std::array<std::pair<const char*, const char*>, 2> kKnownTournaments{{{"Asia Cup", "1"}, {"Champion League", "2"}}};

// The reverse of KnownTournamentId: "2" gives "Champion League", and an id not in the table gives
// an empty string.
std::string KnownTournamentName(const std::string& id) {
    for (const auto& [name, known_id] : kKnownTournaments) {
        if (id == known_id) return name;
    }
    return {};
}

// Null when the object has too few children or the child holds no text. SetLabel then does
// nothing, so a template that lacks a part is still filled as far as it goes.
engine::Text* LabelOf(engine::GameObject& object, std::size_t child) {
    return child < object.childCount() ? object.GetChild(child).GetComponentInChildren<engine::Text>() : nullptr;
}

void SetLabel(engine::GameObject& object, std::size_t child, const std::string& text) {
    if (auto* label = LabelOf(object, child)) label->text = text;
}

std::string FeeText(const std::string& fee) { return "Entry fee : " + fee + "Coins"; }

// An empty text hides the notice, so clearing it and removing it from the screen are one call.
void SetNotice(const engine::Ref<engine::Text>& notice, const std::string& text) {
    if (auto* label = notice.get()) {
        label->text = text;
        label->gameObject().SetActive(!text.empty());
    }
}

// A copy of a list template, placed as row `index` of `parent`.
engine::GameObject& NewRow(engine::Engine& engine, const engine::GameObject& original, engine::GameObject& parent,
                           std::size_t index) {
    auto& row = engine.Instantiate(original, parent);
    // The place depends only on the index: row 0 sits at height 0 and row 3 at three steps.
    // Callers pass the number of rows made so far, so a skipped result leaves no gap.
    row.transform().position = {0, static_cast<float>(index) * kTournamentRowStep};
    row.SetActive(true);
    return row;
}

// How far the player got, as the history tab says it.
std::string ReachedText(const std::string& reached) {
    if (reached == "league") return "Played the league";
    if (reached == "semifinal") return "Reached the semifinal";
    if (reached == "final") return "Reached the final";
    if (reached == "champion" || reached == "winner") return "Won the tournament";
    // A stage without wording of its own is passed through: "quarterfinal" reads "Reached:
    // quarterfinal". An empty one leaves the line blank.
    return reached.empty() ? std::string() : "Reached: " + reached;
}

StartScriptController* Menus() { return StartScriptController::instance.get(); }

engine::GameObject* LoadBar() {
    auto* menus = Menus();
    return menus ? menus->tournamentLoadBar.get() : nullptr;
}

// Without the menus or their bar this does nothing, so the loading routine runs the same with no
// bar to show.
void ShowLoadBar(bool shown, const std::string& text, bool offer_retry) {
    auto* bar = LoadBar();
    if (!bar) return;
    bar->SetActive(shown);
    SetLabel(*bar, 0, text);
    if (auto* retry = bar->FindChild(kLoadBarRetry)) retry->SetActive(offer_retry);
}
} // namespace

// The comparison is exact: "Asia Cup" gives "1", while "asia cup" gives an empty string, at which
// the tap handlers stop.
std::string TournamentMode::KnownTournamentId(const std::string& name) {
    for (const auto& [known_name, id] : kKnownTournaments) {
        if (name == known_name) return id;
    }
    return {};
}

void TournamentMode::Awake() {
    if (!instance) instance = this;
}

void TournamentMode::OnEnable() {
    if (auto* menus = Menus(); menus && menus->tscreencoins) menus->tscreencoins->text = std::to_string(StaticString::totalCoins);
    // Runs on every enabling, so a load has to cope with entries that an earlier one left.
    LoadTournamentList();
}

void TournamentMode::LoadTournamentList() {
    // The file name is appended as it is, so the base address has to end with its own slash.
    requestURL = CurrentServices().api_base_url + "tournament_list_api.php";
    StartCoroutine(GetTournaments(requestURL));
}

// --- the list of tournaments ---

engine::Routine TournamentMode::GetTournaments(std::string url) {
    ShowLoadBar(true, "Loading tournaments!...", false);
    std::vector<TournamentListing> listings;
    RequestEnd ended = RequestEnd::NetworkError;
    co_await RequestTournamentList(std::move(url), listings, &ended);
    // A refusal is treated like a lost connection here: both offer the retry button.
    if (ended != RequestEnd::Answered) {
        // The entries of an earlier load stay; the player can ask again.
        ShowLoadBar(true, "Could not load the tournaments. Check the connection and try again.", true);
        MarkFullEntries();
        co_return;
    }
    // The answer is held in the routine through these pauses, three seconds in all, and entries of
    // an earlier load stay in place until the bar is gone.
    co_await engine::WaitForSeconds(2);
    ShowLoadBar(true, "Tournaments loaded Successfully", false);
    co_await engine::WaitForSeconds(1);
    ShowLoadBar(false, "", false);
    ReplaceTournaments(listings);
    // Comes after the replacement because it recognises full entries by the status text just
    // written.
    MarkFullEntries();
}

void TournamentMode::ReplaceTournaments(const std::vector<TournamentListing>& listings) {
    // A load replaces what an earlier one listed, so each tournament has one entry and one handler.
    for (const auto& entry : ListOfTournaments) {
        if (auto* object = entry.get()) engine().Destroy(*object);
    }
    ListOfTournaments.clear();
    // The five lists are parallel, one element per listing, so they are emptied together and
    // filled together below.
    for (auto* list : {&tournamentId, &tournament_name, &entryFees, &startingDateList, &TournamentStatus}) list->clear();
    auto* original = _tournamentsItem.get();
    auto* parent = _parentOfTournamentsMode.get();
    for (const auto& listing : listings) {
        tournamentId.push_back(listing.tbl_tournament_id);
        tournament_name.push_back(listing.tournament_name);
        entryFees.push_back(listing.entry_fees);
        startingDateList.push_back(listing.start_date);
        TournamentStatus.push_back(listing.full ? "2" : "1");
        // The data is stored before this test. Even with no template or parent to draw rows, the
        // contest tab can still look up names and fees.
        if (!original || !parent) continue;
        auto& entry = NewRow(engine(), *original, *parent, ListOfTournaments.size());
        // The object's name is the key of the row: the tap handler has nothing else to tell which
        // tournament was chosen.
        entry.set_name(listing.tournament_name);
        SetLabel(entry, 0, listing.tournament_name);
        SetLabel(entry, 1, listing.start_date.empty() ? std::string() : "Starts " + listing.start_date);
        SetLabel(entry, 2, FeeText(listing.entry_fees));
        // The status label sits inside the fifth child, so the row needs at least five children
        // before index 4 may be used.
        if (entry.childCount() > 4) SetLabel(entry.GetChild(4), 0, listing.full ? kEntryFull : kOpen);
        // A full tournament gets no listener at all, so a tap on it joins nothing even before the
        // button is disabled.
        if (auto* button = entry.GetComponent<engine::Button>(); button && !listing.full) {
            button->AddListener([this](engine::Button& tapped) {
                // Must come before the handler, which takes no argument and reads the selected
                // object.
                engine().SetSelected(&tapped.gameObject());
                OnSeletedTournament();
            });
        }
        ListOfTournaments.emplace_back(&entry);
    }
}

void TournamentMode::MarkFullEntries() {
    for (const auto& ref : ListOfTournaments) {
        auto* entry = ref.get();
        // Index 4 is the highest child used in this loop, so this test covers child 3 below as
        // well. Running the method again over the same entries gives the same result.
        if (!entry || entry->childCount() <= 4) continue;
        auto* status = LabelOf(entry->GetChild(4), 0);
        if (!status || status->text != kEntryFull) continue;
        if (auto* button = entry->GetComponent<engine::Button>()) {
            button->interactable = false;
            button->tint = {215, 215, 215, 255};
        }
        status->color = {160, 40, 40, 255};
        entry->GetChild(3).SetActive(false);
    }
}

// --- joining ---

void TournamentMode::OnSeletedTournament() {
    auto* entry = engine().selected();
    if (!entry) return;
    const std::string name = entry->name();
    StaticString::tounamentname = name;
    Debug::Log("Selected Tounament Name is " + name);
    Debug::Log("StaticString.PlayerName is" + StaticString::playername);
    Debug::Log("StaticString.userID is" + StaticString::user_ID);
    const std::string id = KnownTournamentId(name);
    // A name the game does not know ends here, with no dialog and no request, and tournament_ID
    // keeps its earlier value.
    if (id.empty()) return;
    StaticString::tournament_ID = id;
    if (auto* dialog = joinedTournamentDiag.get(); dialog && dialog->childCount() > 0) {
        auto& card = dialog->GetChild(0);
        // The card's first child is the progress line and its second the result; ShowJoinResult
        // swaps them when the answer comes.
        card.GetChild(0).SetActive(true);
        SetLabel(card, 0, "Joining " + name + "...");
        card.GetChild(1).SetActive(false);
        dialog->SetActive(true);
    }
    StartCoroutine(jointournamentAPI(id, StaticString::user_ID, StaticString::playername));
    // The start date of the tournament tapped, wherever the backend lists it.
    const auto row = std::find(tournament_name.begin(), tournament_name.end(), name);
    // If the name is not listed, `row` is the end and the index equals the size of the list. The
    // bounds test below then leaves the start date as it was.
    const auto index = static_cast<std::size_t>(row - tournament_name.begin());
    if (index < startingDateList.size()) StaticString::tournament_StartDate = startingDateList[index];
}

void TournamentMode::ShowJoinResult(const std::string& text) {
    auto* dialog = joinedTournamentDiag.get();
    if (!dialog || dialog->childCount() == 0) return;
    auto& card = dialog->GetChild(0);
    card.GetChild(0).SetActive(false);
    card.GetChild(1).SetActive(true);
    SetLabel(card, 1, text);
}

engine::Routine TournamentMode::jointournamentAPI(std::string Tournament_ID, std::string User_ID, std::string Name) {
    std::string message;
    RequestEnd ended = RequestEnd::NetworkError;
    co_await RequestJoinTournament(std::move(Tournament_ID), std::move(User_ID), std::move(Name), &message, &ended);
    if (ended == RequestEnd::NetworkError) {
        ShowJoinResult("Could not reach the server. Please try again.");
    } else if (ended == RequestEnd::Refused || message.empty()) {
        ShowJoinResult("The tournament could not be joined.");
    } else {
        ShowJoinResult(message);
    }
}

// --- the tabs ---

void TournamentMode::ClickOptions(int index) {
    ClearallList();
    for (std::size_t i = 0; i < _taboptions.size(); ++i) {
        if (auto* tab = _taboptions[i].get()) {
            // The chosen tab cannot be pressed again while it is open, which also keeps it from
            // sending its request twice in a row.
            tab->interactable = static_cast<int>(i) != index;
            tab->tint = tab->interactable ? engine::Color{190, 190, 190, 255} : engine::Color{255, 255, 255, 255};
        }
    }
    // An index outside the three tabs, 5 for example, clears the contests and makes every tab
    // pressable, but leaves the panels as they were.
    if (index < 0 || index > 2) return;
    if (index == 1) StartCoroutine(GetListMyContestAPI(StaticString::user_ID));
    if (index == 2) StartCoroutine(GetHistoryAPI(StaticString::user_ID));
    const std::array<engine::GameObject*, 3> panels{tournamentDiag.get(), myContestDiag.get(), myHistoryDiag.get()};
    for (std::size_t i = 0; i < panels.size(); ++i) {
        if (panels[i]) panels[i]->SetActive(static_cast<int>(i) == index);
    }
}

// Removes only the contest rows and their editions; the tournament list and the history have their
// own clearing. The two go together because an edition is found by its row's index.
void TournamentMode::ClearallList() {
    for (const auto& entry : ListOfMycontest) {
        if (auto* object = entry.get()) engine().Destroy(*object);
    }
    ListOfMycontest.clear();
    contest_editions_.clear();
}

// --- my contests ---

engine::Routine TournamentMode::GetListMyContestAPI(std::string userid) {
    SetNotice(myContestNotice, "Loading your tournaments...");
    std::vector<JoinedTournament> joined;
    RequestEnd ended = RequestEnd::NetworkError;
    co_await RequestMyContests(std::move(userid), joined, &ended);
    if (ended == RequestEnd::NetworkError) {
        SetNotice(myContestNotice, "Could not load your tournaments. Check the connection and try again.");
        co_return;
    }
    if (auto* dialog = joinedTournamentDiag.get(); dialog && dialog->childCount() > 0) {
        dialog->GetChild(0).GetChild(0).SetActive(false);
        dialog->GetChild(0).GetChild(1).SetActive(true);
    }
    if (ended != RequestEnd::Answered) {
        SetNotice(myContestNotice, "Could not load your tournaments.");
        co_return;
    }
    Debug::Log("status" + std::to_string(joined.size()));
    // Two presses of the tab may have two answers under way: the last one is the list.
    ClearallList();
    auto* original = myContestitems.get();
    auto* parent = myContestDiagParent.get();
    for (const auto& tournament : joined) {
        // The answer names the tournament, or at least its id, which the list loaded here names.
        std::string name = tournament.tournament_name;
        std::string fee = tournament.entry_fees;
        // An empty id is excluded because it could match a listing whose id is empty too. For id
        // "2" with no name or fee, both come from the listed row; if it is not listed, the name
        // falls back to "Champion League" and the fee line stays blank.
        if (const auto listed = std::find(tournamentId.begin(), tournamentId.end(), tournament.tournament_id);
            listed != tournamentId.end() && !tournament.tournament_id.empty()) {
            const auto row = static_cast<std::size_t>(listed - tournamentId.begin());
            if (name.empty()) name = tournament_name[row];
            if (fee.empty()) fee = entryFees[row];
        }
        if (name.empty()) name = KnownTournamentName(tournament.tournament_id);
        if (name.empty() || !original || !parent) continue;
        auto& entry = NewRow(engine(), *original, *parent, ListOfMycontest.size());
        entry.set_name(name);
        SetLabel(entry, 0, name);
        SetLabel(entry, 1, tournament.edition.empty() ? std::string() : "Edition " + tournament.edition);
        SetLabel(entry, 2, fee.empty() ? std::string() : FeeText(fee));
        if (auto* button = entry.GetComponent<engine::Button>()) {
            button->AddListener([this](engine::Button& tapped) {
                engine().SetSelected(&tapped.gameObject());
                OnEnterToPlayTourNaments();
            });
        }
        ListOfMycontest.emplace_back(&entry);
        // Added right after its row, and only for rows that were drawn, so index i is the same
        // contest in both lists.
        contest_editions_.push_back(tournament.edition);
    }
    if (!ListOfMycontest.empty()) {
        SetNotice(myContestNotice, "");
    } else {
        // Contests that arrived but could not be named or drawn get a different line from having
        // joined none.
        SetNotice(myContestNotice,
                  joined.empty() ? "You have not joined a tournament yet." : "Your tournaments could not be shown.");
    }
}

void TournamentMode::OnEnterToPlayTourNaments() {
    auto* entry = engine().selected();
    if (!entry) return;
    const std::string id = KnownTournamentId(entry->name());
    if (id.empty()) return;
    StaticString::tournament_ID = id;
    // The row is found by the object itself and not by its name, since two editions of one
    // tournament share a name.
    const auto listed = std::find_if(ListOfMycontest.begin(), ListOfMycontest.end(),
                                     [entry](const engine::Ref<engine::GameObject>& row) { return row.get() == entry; });
    const auto row = static_cast<std::size_t>(listed - ListOfMycontest.begin());
    // A row that is no longer listed gives an index past the end and so an empty edition. The
    // edition is entered before the screen is switched on, so it is in place when the screen
    // shows.
    TournamentSheduled::EnterEdition(id, row < contest_editions_.size() ? contest_editions_[row] : std::string());
    // The league screen names the tournament entered, not the one last tapped in the list.
    StaticString::tounamentname = entry->name();
    if (auto* menus = Menus(); menus && menus->SheduledmatchScreen) menus->SheduledmatchScreen->SetActive(true);
    if (auto* league = TournamentSheduled::instance.get(); league && league->_tournamentNameDiag) {
        league->_tournamentNameDiag->SetActive(true);
        SetLabel(*league->_tournamentNameDiag, 2, StaticString::tounamentname);
    }
}

// --- history ---

void TournamentMode::ClearHistory() {
    for (const auto& row : history_rows_) {
        if (auto* object = row.get()) engine().Destroy(*object);
    }
    history_rows_.clear();
}

engine::Routine TournamentMode::GetHistoryAPI(std::string userid) {
    SetNotice(myHistoryNotice, "Loading your finished tournaments...");
    std::vector<FinishedTournament> finished;
    RequestEnd ended = RequestEnd::NetworkError;
    co_await RequestTournamentHistory(std::move(userid), finished, &ended);
    // Any failure leaves the rows of an earlier load on screen.
    if (ended != RequestEnd::Answered) {
        SetNotice(myHistoryNotice, "Could not load your finished tournaments.");
        co_return;
    }
    // Cleared after the wait and refilled without another one, so two answers under way replace
    // each other and do not add up.
    ClearHistory();
    auto* original = myHistoryItems.get();
    auto* parent = myHistoryParent.get();
    // A list loaded afresh starts at its top.
    if (auto* rows = parent ? parent->GetComponent<engine::ScrollView>() : nullptr) rows->first = 0;
    for (const auto& tournament : finished) {
        if (!original || !parent) break;
        auto& row = NewRow(engine(), *original, *parent, history_rows_.size());
        // For "Asia Cup" and edition "3" this reads "Asia Cup, edition 3"; without an edition only
        // the name is shown.
        SetLabel(row, 0, tournament.tournament_name + (tournament.edition.empty() ? "" : ", edition " + tournament.edition));
        SetLabel(row, 1, ReachedText(tournament.reached));
        SetLabel(row, 2, tournament.champion.empty() ? std::string() : "Champion: " + tournament.champion);
        history_rows_.emplace_back(&row);
    }
    SetNotice(myHistoryNotice, history_rows_.empty() ? "No finished tournaments yet." : "");
}

// --- home ---

void TournamentMode::HomeButton() {
    // The entries go together with the lists searched by name and id, so until the next load those
    // lookups find nothing. This happens even when the menus are absent and no screen is switched.
    for (const auto& entry : ListOfTournaments) {
        if (auto* object = entry.get()) engine().Destroy(*object);
    }
    ListOfTournaments.clear();
    for (auto* list : {&tournamentId, &tournament_name, &entryFees, &startingDateList}) list->clear();
    auto* menus = Menus();
    if (!menus) return;
    if (menus->tournamentScreen) menus->tournamentScreen->SetActive(false);
    if (menus->gameModeScreen) menus->gameModeScreen->SetActive(true);
}

} // namespace wickspin::game
