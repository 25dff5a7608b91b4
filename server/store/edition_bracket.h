#pragma once

#include <optional>
#include <vector>

#include "server/store/tournament_store.h"

namespace wickspin::store {

// The schedule of one edition: four league matches (league places 2k and 2k+1 play league slot k),
// two semifinals (the winners of league slots 2k and 2k+1 play semifinal slot k) and the final (the
// two semifinal winners). A match is open once the edition plays and every match feeding it has its
// result. A side whose feeder was won by the computer, or whose league place stayed empty, has no
// player: its opponent plays the computer, and a match with no player at all goes to the computer
// at once. Pure rules over the loaded rows; the store reads and writes them.
class EditionBracket {
public:
    static constexpr int league_slots = 4;
    static constexpr int semifinal_slots = 2;
    static std::vector<MatchSlot> all_slots();

    // `matches` holds the edition's seven matches in any order; `playing` is the edition's state.
    EditionBracket(std::vector<EditionMatch> matches, bool playing);

    EditionMatch* find(MatchSlot slot);
    EditionMatch* find_id(std::int64_t match_id);
    const std::vector<EditionMatch>& matches() const { return matches_; }

    bool is_open(const EditionMatch& match) const;
    std::vector<AccountId> players(const EditionMatch& match) const;

    // A new entry takes league place `place`.
    void seat(int place, AccountId account);
    // A join-league claim of `match` for `first` against `second` (either may be the computer);
    // on acceptance the match records how it is played.
    PlayOutcome claim(EditionMatch& match, AccountId first, AccountId second);
    // A winner report of `reporter`; checks only, record() applies it.
    PlayOutcome check_report(const EditionMatch& match, AccountId reporter, AccountId winner) const;
    // An operator's result: any side's player, or the computer.
    PlayOutcome check_decision(const EditionMatch& match, AccountId winner) const;

    // Records the result, moves a winning player on, and settles every match that then opens with
    // no player in it.
    void record(EditionMatch& match, AccountId winner, DecidedBy by, std::optional<AccountId> reporter, TimeMs now);
    // The edition starts: matches that have no player are settled at once.
    void start(TimeMs now);

    // The final's result, once there is one: the champion (the computer when it won the final).
    std::optional<AccountId> champion() const;
    bool complete() const;

    // Where the player got in this edition.
    Standing standing_of(AccountId account, int place) const;

    // The ids of the matches changed since the bracket was loaded.
    std::vector<const EditionMatch*> changed() const;

private:
    std::vector<MatchSlot> feeders(MatchSlot slot) const;
    void settle_empty_matches(TimeMs now);

    std::vector<EditionMatch> matches_;
    std::vector<bool> changed_;
    bool playing_;
};

} // namespace wickspin::store
