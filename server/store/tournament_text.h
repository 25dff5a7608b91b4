/*
 * Turns tournament enums into words with one to_text overload per enum, and turns words back by
 * searching for the value whose to_text gives that word. Both directions therefore share one
 * spelling. The words are stored, so changing one here leaves rows already written with a word
 * that no longer parses. PlayOutcome goes outward only and has no parser.
 */
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>

#include "server/store/tournament_store.h"

// The words for tournament states, as the database keeps them and as answers and the operator show them.
namespace wickspin::store {

constexpr std::string_view to_text(EditionState state) {
    switch (state) {
    case EditionState::open:
        return "open";
    case EditionState::playing:
        return "playing";
    case EditionState::complete:
        return "complete";
    // The enumerator is voided because void is a C++ keyword; the word itself is "void", as the
    // migration's SQL writes it.
    case EditionState::voided:
        return "void";
    }
    // Reached only by a value outside the enumerators, such as a bad cast. With no default case in
    // the switch, a compiler can warn when a new enumerator has no word.
    return "open";
}

constexpr std::string_view to_text(Stage stage) {
    switch (stage) {
    case Stage::league:
        return "league";
    case Stage::semifinal:
        return "semifinal";
    case Stage::final:
        return "final";
    }
    return "league";
}

constexpr std::string_view to_text(PlayedAs played_as) {
    switch (played_as) {
    case PlayedAs::unclaimed:
        return "unclaimed";
    case PlayedAs::players:
        return "players";
    case PlayedAs::computer:
        return "computer";
    }
    return "unclaimed";
}

constexpr std::string_view to_text(DecidedBy by) {
    switch (by) {
    case DecidedBy::report:
        return "report";
    case DecidedBy::schedule:
        return "schedule";
    // The word is shorter than the enumerator, since operator is a keyword too.
    case DecidedBy::operator_decision:
        return "operator";
    }
    return "report";
}

// The reason code a refusal carries in answers and in the kept refused reports.
constexpr std::string_view to_text(PlayOutcome outcome) {
    switch (outcome) {
    case PlayOutcome::accepted:
        return "accepted";
    case PlayOutcome::no_such_tournament:
        return "no_such_tournament";
    case PlayOutcome::not_entrant:
        return "not_entrant";
    case PlayOutcome::no_such_match:
        return "no_such_match";
    case PlayOutcome::edition_over:
        return "edition_over";
    case PlayOutcome::stage_not_open:
        return "stage_not_open";
    case PlayOutcome::already_decided:
        return "already_decided";
    case PlayOutcome::reporter_not_in_match:
        return "reporter_not_in_match";
    case PlayOutcome::not_scheduled:
        return "not_scheduled";
    case PlayOutcome::opponent_came:
        return "opponent_came";
    case PlayOutcome::played_against_computer:
        return "played_against_computer";
    case PlayOutcome::winner_not_in_match:
        return "winner_not_in_match";
    case PlayOutcome::computer_not_in_match:
        return "computer_not_in_match";
    }
    // This fallback is a word that no outcome above uses, so it can't be mistaken for a real one,
    // "accepted" least of all.
    return "refused";
}

// The match is exact and case-sensitive: "void" gives EditionState::voided, while "Void", "voided"
// and an empty text give nullopt, which the caller must handle.
template <class Enum> std::optional<Enum> parse_text(std::string_view text, std::initializer_list<Enum> values) {
    for (const auto value : values) {
        if (to_text(value) == text) return value;
    }
    return std::nullopt;
}

// The lists in these helpers are kept by hand. An enumerator added to to_text but not here would
// be written as a word and then read back as nullopt.
inline std::optional<EditionState> edition_state_from(std::string_view text) {
    return parse_text(text, {EditionState::open, EditionState::playing, EditionState::complete, EditionState::voided});
}
inline std::optional<Stage> stage_from(std::string_view text) {
    return parse_text(text, {Stage::league, Stage::semifinal, Stage::final});
}
inline std::optional<PlayedAs> played_as_from(std::string_view text) {
    return parse_text(text, {PlayedAs::unclaimed, PlayedAs::players, PlayedAs::computer});
}
inline std::optional<DecidedBy> decided_by_from(std::string_view text) {
    return parse_text(text, {DecidedBy::report, DecidedBy::schedule, DecidedBy::operator_decision});
}

} // namespace wickspin::store
