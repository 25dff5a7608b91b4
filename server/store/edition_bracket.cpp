/*
 * Runs the knockout rules of one edition in memory. The constructor sorts the matches by stage,
 * and much of the code rests on that order: the final is the last element, and feeders come before
 * the matches they feed. A result passes through check_report() or check_decision(), then record()
 * stores it, seats a winning player in the next match and settles matches left without players.
 * Each change also sets a flag in changed_, which shares its indexes with matches_, so that
 * changed() can list the rows to write back.
 */
#include "server/store/edition_bracket.h"

#include <algorithm>
#include <stdexcept>

namespace wickspin::store {

namespace {

bool contains(const std::vector<AccountId>& players, AccountId account) {
    return std::find(players.begin(), players.end(), account) != players.end();
}

// Gives league slots 0 to 3, semifinals 4 and 5, and the final 6, the same order all_slots()
// builds.
int order_of(MatchSlot slot) {
    switch (slot.stage) {
    case Stage::league:
        return slot.slot;
    case Stage::semifinal:
        return EditionBracket::league_slots + slot.slot;
    case Stage::final:
        return EditionBracket::league_slots + EditionBracket::semifinal_slots;
    }
    return 0;
}

// The match a winner of `slot` goes on to, and the side they take there.
std::optional<std::pair<MatchSlot, int>> next_of(MatchSlot slot) {
    switch (slot.stage) {
    case Stage::league:
        // League slot 3 leads to semifinal slot 1, side 1. This must stay the inverse of
        // feeders(), or a winner would be seated in a match that waits for other results.
        return std::pair{MatchSlot{Stage::semifinal, slot.slot / 2}, slot.slot % 2};
    case Stage::semifinal:
        return std::pair{MatchSlot{Stage::final, 0}, slot.slot};
    case Stage::final:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::vector<MatchSlot> EditionBracket::all_slots() {
    std::vector<MatchSlot> slots;
    for (int slot = 0; slot < league_slots; ++slot) slots.push_back({Stage::league, slot});
    for (int slot = 0; slot < semifinal_slots; ++slot) slots.push_back({Stage::semifinal, slot});
    slots.push_back({Stage::final, 0});
    return slots;
}

EditionBracket::EditionBracket(std::vector<EditionMatch> matches, bool playing)
    : matches_(std::move(matches)), changed_(matches_.size(), false), playing_(playing) {
    if (matches_.size() != all_slots().size()) throw std::logic_error("an edition has seven matches");
    // Sorting has to happen before any flag in changed_ is set, because the flags are tied to
    // positions and do not move with the matches.
    std::sort(matches_.begin(), matches_.end(),
              [](const EditionMatch& a, const EditionMatch& b) { return order_of(a.slot) < order_of(b.slot); });
}

EditionMatch* EditionBracket::find(MatchSlot slot) {
    for (auto& match : matches_) {
        if (match.slot == slot) return &match;
    }
    return nullptr;
}

EditionMatch* EditionBracket::find_id(std::int64_t match_id) {
    for (auto& match : matches_) {
        if (match.id == match_id) return &match;
    }
    return nullptr;
}

std::vector<MatchSlot> EditionBracket::feeders(MatchSlot slot) const {
    switch (slot.stage) {
    case Stage::league:
        return {};
    case Stage::semifinal:
        // Semifinal slot 1 waits for league slots 2 and 3.
        return {{Stage::league, 2 * slot.slot}, {Stage::league, 2 * slot.slot + 1}};
    case Stage::final:
        return {{Stage::semifinal, 0}, {Stage::semifinal, 1}};
    }
    return {};
}

// A league match has no feeders, so it opens as soon as the edition plays. A decided match still
// counts as open, which is why callers test `decided` separately.
bool EditionBracket::is_open(const EditionMatch& match) const {
    if (!playing_) return false;
    for (const auto feeder : feeders(match.slot)) {
        const auto found =
            std::find_if(matches_.begin(), matches_.end(), [&](const EditionMatch& other) { return other.slot == feeder; });
        if (found == matches_.end() || !found->decided) return false;
    }
    return true;
}

std::vector<AccountId> EditionBracket::players(const EditionMatch& match) const {
    std::vector<AccountId> players;
    for (const auto& side : match.sides) {
        if (side) players.push_back(*side);
    }
    return players;
}

void EditionBracket::seat(int place, AccountId account) {
    auto* match = find({Stage::league, place / 2});
    if (!match) throw std::logic_error("a league place is 0 to 7");
    // Place 5 becomes league slot 2, side 1.
    match->sides[static_cast<std::size_t>(place % 2)] = account;
    changed_[static_cast<std::size_t>(match - matches_.data())] = true;
}

// The first accepted claim fixes how the match is played, and later claims must agree with it.
// Repeating the same claim is accepted again without marking the match as changed.
PlayOutcome EditionBracket::claim(EditionMatch& match, AccountId first, AccountId second) {
    if (!is_open(match)) return PlayOutcome::stage_not_open;
    if (match.decided) return PlayOutcome::already_decided;
    if (first == second) return PlayOutcome::not_scheduled;
    const auto humans = players(match);
    const bool names_computer = first == computer_account_id || second == computer_account_id;
    if (names_computer) {
        const AccountId player = first == computer_account_id ? second : first;
        if (!contains(humans, player)) return PlayOutcome::not_scheduled;
        // With two players scheduled, the computer stands in only for an opponent who never came.
        if (humans.size() == 2 && match.played_as == PlayedAs::players) return PlayOutcome::opponent_came;
        // When two players are scheduled and one has already claimed the computer, the other is
        // refused here, since the match now belongs to the first claimant.
        if (match.played_as == PlayedAs::computer && match.computer_opponent_of != player) {
            return PlayOutcome::played_against_computer;
        }
        if (match.played_as != PlayedAs::computer) {
            match.played_as = PlayedAs::computer;
            match.computer_opponent_of = player;
            changed_[static_cast<std::size_t>(&match - matches_.data())] = true;
        }
        return PlayOutcome::accepted;
    }
    // A lone player cannot claim against another account: with one side empty, only a claim naming
    // the computer gets through.
    if (humans.size() != 2 || !contains(humans, first) || !contains(humans, second)) return PlayOutcome::not_scheduled;
    if (match.played_as == PlayedAs::computer) return PlayOutcome::played_against_computer;
    if (match.played_as != PlayedAs::players) {
        match.played_as = PlayedAs::players;
        changed_[static_cast<std::size_t>(&match - matches_.data())] = true;
    }
    return PlayOutcome::accepted;
}

PlayOutcome EditionBracket::check_report(const EditionMatch& match, AccountId reporter, AccountId winner) const {
    if (!is_open(match)) return PlayOutcome::stage_not_open;
    const auto humans = players(match);
    if (!contains(humans, reporter)) return PlayOutcome::reporter_not_in_match;
    if (match.decided) return PlayOutcome::already_decided;
    if (match.played_as == PlayedAs::computer) {
        // Once the match is played against the computer, only the player who claimed it may
        // report, even if a second player is scheduled.
        if (match.computer_opponent_of != reporter) return PlayOutcome::played_against_computer;
        return winner == reporter || winner == computer_account_id ? PlayOutcome::accepted : PlayOutcome::winner_not_in_match;
    }
    // A lone player's opponent is the computer by the schedule.
    if (humans.size() == 1) {
        return winner == reporter || winner == computer_account_id ? PlayOutcome::accepted : PlayOutcome::winner_not_in_match;
    }
    if (winner == computer_account_id) return PlayOutcome::computer_not_in_match;
    return contains(humans, winner) ? PlayOutcome::accepted : PlayOutcome::winner_not_in_match;
}

// Unlike check_report(), this ignores played_as, so an operator may name the computer or either
// scheduled player however the match was claimed.
PlayOutcome EditionBracket::check_decision(const EditionMatch& match, AccountId winner) const {
    if (!is_open(match)) return PlayOutcome::stage_not_open;
    if (match.decided) return PlayOutcome::already_decided;
    if (winner == computer_account_id || contains(players(match), winner)) return PlayOutcome::accepted;
    return PlayOutcome::winner_not_in_match;
}

// Makes no checks itself, so the matching check must have accepted the result first. `match` must
// be an element of this bracket's matches_, because its changed_ index comes from pointer
// subtraction.
void EditionBracket::record(EditionMatch& match, AccountId winner, DecidedBy by, std::optional<AccountId> reporter, TimeMs now) {
    const auto humans = players(match);
    // A report can arrive without an earlier claim; the number of players then tells how the match
    // was played. An operator's decision leaves played_as untouched.
    if (by == DecidedBy::report && match.played_as == PlayedAs::unclaimed) {
        if (humans.size() == 1) {
            match.played_as = PlayedAs::computer;
            match.computer_opponent_of = humans.front();
        } else {
            match.played_as = PlayedAs::players;
        }
    }
    match.decided = true;
    match.winner = winner;
    match.decided_by = by;
    match.reported_by = reporter;
    match.decided_at_ms = now;
    changed_[static_cast<std::size_t>(&match - matches_.data())] = true;
    // A computer win seats nobody, so the side in the next match stays empty and that match's
    // other player, if there is one, meets the computer.
    if (winner != computer_account_id) {
        if (const auto next = next_of(match.slot)) {
            auto* target = find(next->first);
            target->sides[static_cast<std::size_t>(next->second)] = winner;
            changed_[static_cast<std::size_t>(target - matches_.data())] = true;
        }
    }
    settle_empty_matches(now);
}

void EditionBracket::start(TimeMs now) {
    playing_ = true;
    settle_empty_matches(now);
}

void EditionBracket::settle_empty_matches(TimeMs now) {
    // Matches are in stage order, so one pass settles a whole chain of empty matches.
    for (auto& match : matches_) {
        // If league slots 0 and 1 both went to the computer, semifinal 0 is open and empty and is
        // settled here. The final follows in the same pass if semifinal 1 is also decided for the
        // computer.
        if (match.decided || !is_open(match) || !players(match).empty()) continue;
        match.decided = true;
        match.winner = computer_account_id;
        match.decided_by = DecidedBy::schedule;
        match.decided_at_ms = now;
        changed_[static_cast<std::size_t>(&match - matches_.data())] = true;
    }
}

std::optional<AccountId> EditionBracket::champion() const {
    const auto& final_match = matches_.back();
    if (!final_match.decided) return std::nullopt;
    return final_match.winner;
}

bool EditionBracket::complete() const { return matches_.back().decided; }

Standing EditionBracket::standing_of(AccountId account, int place) const {
    Standing standing;
    standing.place = place;
    for (const auto& match : matches_) {
        if (!contains(players(match), account)) continue;
        // Later stages overwrite earlier ones, so the last match holding the account gives the
        // furthest stage.
        standing.furthest = match.slot.stage;
        if (match.decided && match.winner != account) standing.out = true;
    }
    // While the final is undecided champion() is nullopt, which compares unequal to every account.
    standing.champion = champion() == account;
    return standing;
}

// The pointers refer into matches_, so they are valid only while this bracket lives.
std::vector<const EditionMatch*> EditionBracket::changed() const {
    std::vector<const EditionMatch*> changed;
    for (std::size_t i = 0; i < matches_.size(); ++i) {
        if (changed_[i]) changed.push_back(&matches_[i]);
    }
    return changed;
}

} // namespace wickspin::store
