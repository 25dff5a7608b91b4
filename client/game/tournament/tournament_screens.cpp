/*
 * Builds the object trees of the tournament browser and of the league screen, and connects them to
 * the components that run them. BuildTournamentScreens makes the browser first and then hangs the
 * league screen beneath it as a child. Along the way the components' fields are pointed at the new
 * objects, and buttons get lambdas that call back into those components. Some children are later
 * found by their index, so the order of the Make calls is part of the contract with TournamentMode
 * and TournamentSheduled. The lambdas hold plain references, so the menus' shop and the components
 * have to live as long as the buttons.
 */
#include "client/game/tournament/tournament_screens.h"

#include <array>
#include <string>

#include "client/engine/scroll_view.h"
#include "client/engine/widgets.h"
#include "client/game/menu/coins_purchase.h"
#include "client/game/menu/start_script_controller.h"
#include "client/game/platform/palette.h"
#include "client/game/tournament/time_manager.h"
#include "client/game/tournament/tournament_mode.h"
#include "client/game/tournament/tournament_sheduled.h"

namespace wickspin::game {

namespace {
using engine::Color;
using engine::GameObject;
using engine::MakeButton;
using engine::MakeLabel;
using engine::MakePanel;
using engine::TextAlign;

// Covers the full 1280 by 720 area with square corners, since rounded ones would let what lies
// behind show at the edges. It starts inactive and has to be activated by whoever opens it.
GameObject& Screen(engine::Engine& engine, GameObject& parent, const char* name) {
    auto& screen = MakePanel(engine, &parent, name, {0, 0, 1280, 720}, palette::kBackdrop);
    screen.GetComponent<engine::Image>()->corner_radius = 0;
    screen.SetActive(false);
    return screen;
}

// An empty object that only places its children.
GameObject& Holder(engine::Engine& engine, GameObject& parent, const char* name, engine::Rect rect) {
    // Has no image of its own, so it groups children under one position and lets them be shown or
    // hidden together.
    auto& holder = engine.CreateObject(name, &parent);
    holder.transform() = {{rect.x, rect.y}, {rect.width, rect.height}, 0};
    return holder;
}

// A row card of a list; `tappable` rows carry a button.
GameObject& RowTemplate(engine::Engine& engine, GameObject& parent, const char* name, bool tappable) {
    auto& row = MakePanel(engine, &parent, name, {0, 0, 900, 96}, palette::kCard);
    // The button sits on the row object itself, so the whole card is the tap target and not just
    // its mark.
    if (tappable) row.AddComponent<engine::Button>();
    return row;
}

// --- the browser ---

void BuildTournamentTemplates(engine::Engine& engine, GameObject& screen, TournamentMode& browser) {
    // The parent is inactive, which keeps the patterns off the screen while each row template
    // itself stays active.
    auto& templates = engine.CreateObject("Templates", &screen);
    templates.SetActive(false);

    // Child indexes follow the order of the calls below, so a new element belongs at the end. The
    // status label sits one level deeper than the rest: child 0 of the holder, which is child 4.
    auto& item = RowTemplate(engine, templates, "TournamentItem", true);
    MakeLabel(engine, &item, "Name", {24, 8, 480, 46}, "", 32, palette::kInk, TextAlign::Left).bold = true;
    MakeLabel(engine, &item, "StartDate", {24, 56, 480, 32}, "", 20, palette::kFaint, TextAlign::Left);
    MakeLabel(engine, &item, "Fee", {500, 8, 260, 46}, "", 24, palette::kInk, TextAlign::Right);
    auto& open_mark = MakePanel(engine, &item, "JoinMark", {790, 24, 90, 48}, palette::kRed);
    MakeLabel(engine, &open_mark, "Label", {0, 0, 90, 48}, "Join", 22, palette::kWhite).bold = true;
    auto& status_holder = Holder(engine, item, "StatusHolder", {500, 56, 260, 32});
    MakeLabel(engine, &status_holder, "Status", {0, 0, 260, 32}, "", 20, palette::kFaint, TextAlign::Right);
    browser._tournamentsItem = &item;

    // The mark is added after the three labels, so name, edition and fee keep the indexes 0 to 2.
    auto& contest = RowTemplate(engine, templates, "MyContestItem", true);
    MakeLabel(engine, &contest, "Name", {24, 8, 480, 46}, "", 32, palette::kInk, TextAlign::Left).bold = true;
    MakeLabel(engine, &contest, "Edition", {24, 56, 480, 32}, "", 20, palette::kFaint, TextAlign::Left);
    MakeLabel(engine, &contest, "Fee", {500, 8, 260, 46}, "", 24, palette::kInk, TextAlign::Right);
    auto& enter_mark = MakePanel(engine, &contest, "EnterMark", {790, 24, 90, 48}, palette::kRed);
    MakeLabel(engine, &enter_mark, "Label", {0, 0, 90, 48}, "Play", 22, palette::kWhite).bold = true;
    browser.myContestitems = &contest;

    // Built without a button: a finished tournament is only there to be read.
    auto& history = RowTemplate(engine, templates, "HistoryItem", false);
    MakeLabel(engine, &history, "Name", {24, 8, 560, 46}, "", 30, palette::kInk, TextAlign::Left).bold = true;
    MakeLabel(engine, &history, "Reached", {24, 56, 560, 32}, "", 22, palette::kFaint, TextAlign::Left);
    MakeLabel(engine, &history, "Champion", {560, 8, 320, 80}, "", 22, palette::kInk, TextAlign::Right);
    browser.myHistoryItems = &history;
}

// A tab panel: the list parent, which scrolls by rows (the wheel over it, or its arrows), and a
// notice line for when there is nothing to list.
GameObject& TabPanel(engine::Engine& engine, GameObject& screen, const char* name, engine::Ref<GameObject>& list,
                     engine::Ref<engine::Text>* notice) {
    // The 960 units of width are 900 for the rows, a gap of 10 and 50 for the arrows. The height
    // of 426 is two arrows of 200 with 26 between them.
    auto& panel = Holder(engine, screen, name, {190, 186, 960, 426});
    auto& entries = Holder(engine, panel, "Entries", {0, 0, 900, 426});
    auto& rows = entries.AddComponent<engine::ScrollView>(kTournamentRowStep);
    // `list` is the browser's own field, set here to the object the rows belong under. The
    // function returns the panel around it, so hiding a tab takes arrows and notice along.
    list = &entries;
    // One press moves by one row, negative towards the top. `rows` is captured by reference, which
    // works because the scroll view belongs to the same panel as the arrows.
    MakeButton(engine, &panel, "ScrollUp", {910, 0, 50, 200}, "\u25B2", palette::kBlue, [&rows] { rows.ScrollBy(-1); });
    MakeButton(engine, &panel, "ScrollDown", {910, 226, 50, 200}, "\u25BC", palette::kBlue, [&rows] { rows.ScrollBy(1); });
    // The tournament list passes null, since its loading trouble is told on the load bar instead.
    if (notice) {
        auto& line = MakeLabel(engine, &panel, "Notice", {0, 150, 900, 50}, "", 26, palette::kWhite);
        line.gameObject().SetActive(false);
        *notice = &line;
    }
    return panel;
}

// Lays a translucent black sheet over the browser with a card on it. The card holds two
// alternatives in the same place, Progress as child 0 and Result as child 1, of which one is meant
// to show at a time.
GameObject& BuildJoinDialog(engine::Engine& engine, GameObject& screen) {
    auto& dialog = MakePanel(engine, &screen, kJoinDialogName, {0, 0, 1280, 720}, Color{0, 0, 0, 150});
    dialog.GetComponent<engine::Image>()->corner_radius = 0;
    auto& card = MakePanel(engine, &dialog, "Card", {390, 230, 500, 260}, palette::kCard, "panel");
    auto& progress = Holder(engine, card, "Progress", {0, 0, 500, 260});
    MakeLabel(engine, &progress, "Text", {20, 50, 460, 100}, "", 28, palette::kInk);
    // An answer that never comes does not hold the browser: the dialog can be closed meanwhile.
    MakeButton(engine, &progress, "Close", {175, 180, 150, 56}, "Close", palette::kGrey, [&dialog] { dialog.SetActive(false); });
    auto& result = Holder(engine, card, "Result", {0, 0, 500, 260});
    MakeLabel(engine, &result, "Text", {20, 50, 460, 100}, "", 28, palette::kInk);
    // Closing hides the dialog as a whole and leaves the choice between Progress and Result as it
    // was, so that choice has to be set again for the next join.
    MakeButton(engine, &result, "Close", {175, 180, 150, 56}, "OK", palette::kBlue, [&dialog] { dialog.SetActive(false); });
    // Leaves Progress as the visible half for the first time the dialog is opened.
    result.SetActive(false);
    dialog.SetActive(false);
    return dialog;
}

// Fills three owners at once: the browser component gets its panels, tabs and templates, `menus`
// gets the coin label and the load bar, and the plus button calls into `shop`.
GameObject& BuildBrowser(engine::Engine& engine, GameObject& root, StartScriptController& menus, CoinsPurchase& shop) {
    auto& screen = Screen(engine, root, kTournamentScreenName);
    auto& browser = screen.AddComponent<TournamentMode>();
    MakeLabel(engine, &screen, "Title", {0, 24, 1280, 70}, "Tournaments", 48, palette::kGold).bold = true;
    MakeButton(engine, &screen, "HomeButton", {40, 30, 140, 52}, "Home", palette::kGrey, [&browser] { browser.HomeButton(); });
    menus.tscreencoins = &MakeLabel(engine, &screen, "Coins", {980, 34, 180, 44}, "0", 30, palette::kGold, TextAlign::Right);
    MakeLabel(engine, &screen, "CoinsCaption", {880, 34, 100, 44}, "Coins", 24, palette::kWhite, TextAlign::Right);
    MakeButton(engine, &screen, "PlusButton", {1170, 34, 48, 44}, "+", palette::kBlue, [&shop] { shop.OnClickPlusButton(); });

    // The position in this array is the number given to ClickOptions, the index in _taboptions and
    // the suffix of the button's name, so reordering the captions changes what each tab opens.
    constexpr std::array<const char*, 3> kTabs{"Tournaments", "My contests", "History"};
    for (std::size_t i = 0; i < kTabs.size(); ++i) {
        // Captured by value below, because the loop variable is gone by the time a tab is tapped.
        const int index = static_cast<int>(i);
        // Tabs are 250 wide and start every 270 units, at 250, 520 and 790, which leaves 20
        // between them.
        auto& tab =
            MakeButton(engine, &screen, kTournamentTabName + std::to_string(i), {250 + 270 * static_cast<float>(i), 110, 250, 56},
                       kTabs[i], palette::kBlue, [&browser, index] { browser.ClickOptions(index); });
        // The list is the tab shown first.
        tab.interactable = i != 0;
        // The selected tab shows at full brightness and cannot be tapped again; the others are
        // dimmed but active.
        tab.tint = i == 0 ? palette::kWhite : palette::kDimTab;
        browser._taboptions.emplace_back(&tab);
    }
    browser.tournamentDiag = &TabPanel(engine, screen, "TournamentList", browser._parentOfTournamentsMode, nullptr);
    browser.myContestDiag = &TabPanel(engine, screen, "MyContests", browser.myContestDiagParent, &browser.myContestNotice);
    browser.myHistoryDiag = &TabPanel(engine, screen, "History", browser.myHistoryParent, &browser.myHistoryNotice);
    // Goes with the tab states set in the loop: tab 0 is the selected one, so only its panel may
    // start visible.
    browser.myContestDiag->SetActive(false);
    browser.myHistoryDiag->SetActive(false);
    BuildTournamentTemplates(engine, screen, browser);

    // The load bar: child 0 its text, child 1 the way to ask again when the list did not come.
    auto& bar = MakePanel(engine, &screen, kTournamentLoadBarName, {290, 626, 700, 80}, palette::kPanel);
    MakeLabel(engine, &bar, "Text", {16, 0, 480, 80}, "", 24, palette::kGold, TextAlign::Left);
    // Hidden apart from the bar, so that the bar can show its text while loading without offering
    // a retry.
    MakeButton(engine, &bar, kLoadBarRetry, {520, 14, 164, 52}, "Try again", palette::kRed,
               [&browser] { browser.LoadTournamentList(); })
        .gameObject()
        .SetActive(false);
    bar.SetActive(false);
    menus.tournamentLoadBar = &bar;

    browser.joinedTournamentDiag = &BuildJoinDialog(engine, screen);
    return screen;
}

// --- the league screen ---

GameObject& BuildLeagueScreen(engine::Engine& engine, GameObject& browser) {
    // As a child of the browser this screen is visible only while the browser is, and its Back
    // button hides just this one, which brings the browser back into view.
    auto& screen = Screen(engine, browser, kScheduleScreenName);
    // The clock first, so the league screen copies this frame's time.
    auto& clock = screen.AddComponent<TimeManager>();
    auto& league = screen.AddComponent<TournamentSheduled>();
    MakeLabel(engine, &screen, "Title", {0, 20, 1280, 60}, "League", 48, palette::kGold).bold = true;
    MakeButton(engine, &screen, "Back", {40, 26, 140, 52}, "Back", palette::kGrey, [&screen] { screen.SetActive(false); });
    clock.TextIndicator = &MakeLabel(engine, &screen, "Clock", {940, 30, 300, 44}, "", 28, palette::kGold, TextAlign::Right);

    // The tournament's name on child 2.
    auto& name_dialog = MakePanel(engine, &screen, "TournamentNameDialog", {340, 92, 600, 60}, palette::kPanel);
    // Badge and caption have to be made before the name label, or the name would not end up as
    // child 2.
    MakePanel(engine, &name_dialog, "Badge", {14, 14, 32, 32}, palette::kGold, "disc");
    MakeLabel(engine, &name_dialog, "Caption", {56, 0, 180, 60}, "Tournament", 24, palette::kWhite, TextAlign::Left);
    MakeLabel(engine, &name_dialog, "Name", {236, 0, 350, 60}, "", 30, palette::kGold, TextAlign::Left).bold = true;
    name_dialog.SetActive(false);
    league._tournamentNameDiag = &name_dialog;

    // Sized up front because the labels are stored by place number and not appended. kPlaces must
    // therefore be at least twice kLeagueMatches.
    league._Forleaguematch_PlayerName.resize(TournamentSheduled::kPlaces);
    for (int k = 0; k < TournamentSheduled::kLeagueMatches; ++k) {
        // Two cards to a row: k = 0 lands at 100, 170 and k = 3 at 660, 440, where the card ends
        // at 1180, 690 and still fits the screen.
        const float x = 100 + static_cast<float>(k % 2) * 560;
        const float y = 170 + static_cast<float>(k / 2) * 270;
        auto& card = MakePanel(engine, &screen, "LeagueMatch" + std::to_string(k + 1), {x, y, 520, 250}, palette::kCard, "panel");
        MakeLabel(engine, &card, "Title", {0, 10, 520, 40}, "League match " + std::to_string(k + 1), 26, palette::kFaint).bold =
            true;
        for (int side = 0; side < 2; ++side) {
            // Match k seats the places 2k and 2k + 1, so k = 1 has places 2 on the left and 3 on
            // the right.
            const int place = 2 * k + side;
            // The left name spans 20 to 220 and the right one 300 to 500, leaving the middle 80
            // units for "vs". "Open place" stands until a player's name is written over it.
            auto& name = MakeLabel(engine, &card, "Place" + std::to_string(place), {side == 0 ? 20.0F : 300.0F, 58, 200, 44},
                                   "Open place", 28, palette::kInk, side == 0 ? TextAlign::Left : TextAlign::Right);
            name.bold = true;
            league._Forleaguematch_PlayerName[static_cast<std::size_t>(place)] = &name;
        }
        MakeLabel(engine, &card, "Versus", {220, 58, 80, 44}, "vs", 24, palette::kFaint);
        league._timerforleaguematch.emplace_back(&MakeLabel(engine, &card, "Clock", {20, 112, 480, 36}, "", 24, palette::kInk));
        // Matches are numbered from 1 in the title, in the button's name and for PlayLeagueMatch,
        // while the clock and button vectors count from 0: the button at index 0 plays match 1.
        const int index = k + 1;
        auto& play = MakeButton(engine, &card, kLeaguePlayButtonName + std::to_string(index), {170, 170, 180, 60}, "Play",
                                palette::kRed, [&league, index] { league.PlayLeagueMatch(index); });
        // Starts hidden, so a match cannot be started from here before the league screen's logic
        // shows its button.
        play.gameObject().SetActive(false);
        league._Forleagurmatch_button.emplace_back(&play);
    }
    return screen;
}
} // namespace

// The browser has to exist before the league screen, which takes it as its parent. Both start
// inactive, and `menus` keeps the references through which they are opened.
void BuildTournamentScreens(engine::Engine& engine, GameObject& root, StartScriptController& menus, CoinsPurchase& shop) {
    auto& browser = BuildBrowser(engine, root, menus, shop);
    menus.tournamentScreen = &browser;
    // Over the browser, which stays beneath it; whatever hides the browser hides the league too.
    menus.SheduledmatchScreen = &BuildLeagueScreen(engine, browser);
}

} // namespace wickspin::game
