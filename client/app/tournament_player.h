#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "client/engine/engine.h"

namespace wickspin::app {

// A headless player of one tournament, acting on what the screens show: from the game mode screen
// to the tournament browser (join, then enter from my contests), the league screen until it lists
// all eight players, the player's own league match, and after each win the way on to the next
// stage's panel and its start button, once that panel says the player's match is ready. The match
// itself (lobby start, the computer's place, the spins) is the AutoPlayer's. It says on `out` what
// it does, a line "stage: ..." for every match decided.
class TournamentPlayer {
public:
    TournamentPlayer(engine::Engine& engine, std::ostream& out, std::string tournament, double reaction_seconds = 1.0);

    // Looks at the screen once; call after every frame.
    void Act();
    // How the tournament ended for this player: "champion", "out in league", "out in semifinal",
    // "out in final", or "not joined" when it could not take a place. None while it goes on.
    [[nodiscard]] const std::optional<std::string>& Outcome() const { return outcome_; }

    // Game seconds between two requests of a stage list that is not ready yet.
    static constexpr double kAskAgainSeconds = 3;
    // Game seconds the my-contests list may take before the tab is pressed again.
    static constexpr double kContestsPatience = 5;

private:
    enum class Step { ToBrowser, Join, JoinAnswer, ToContests, Enter, League, Match, WayOn, Panel };

    void ToStep(Step step);
    // Whether the step has been on for the player's reaction time.
    [[nodiscard]] bool Looked() const;
    [[nodiscard]] bool LookedFor(double seconds) const;
    [[nodiscard]] bool Shown(engine::GameObject* object) const;
    // Presses a button as a tap does, selecting it first; whether it took the press.
    bool Tap(engine::GameObject* object);

    void Browse();
    void Join();
    void JoinAnswer();
    void ToContests();
    void Enter();
    void League();
    void Match();
    [[nodiscard]] bool ToldTheOpponentStartedAlone() const;
    void WayOn();
    void Panel();
    void Say(const std::string& line);
    void Finish(std::string outcome);

    engine::Engine& engine_;
    std::ostream& out_;
    std::string tournament_;
    double reaction_seconds_;
    Step step_ = Step::ToBrowser;
    double step_since_ = 0;
    double last_ask_ = -1;
    int contests_asked_ = 0;
    // The stage being played or next to play: "league", "semifinal", "final".
    std::string stage_ = "league";
    std::optional<std::string> outcome_;
};

} // namespace wickspin::app
