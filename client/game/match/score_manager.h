#pragma once

#include "client/engine/component.h"

namespace wickspin::game {

// The score of the innings in progress, shared by the whole device. Setting the runs or the wickets
// rewrites the score line of the match scene ("Score :14/1").
class ScoreManager : public engine::Component {
public:
    static thread_local int score;
    static thread_local int wickets;
    static thread_local int balls;

    static int Score() { return score; }
    static void Score(int value);
    static int Wickets() { return wickets; }
    static void Wickets(int value);
    static int Balls() { return balls; }
    static void Balls(int value) { balls = value; }

    // Ends an innings: runs, legal balls and wickets back to 0, in that order.
    static void ResetInnings();

private:
    static void RefreshScoreLine();
};

} // namespace wickspin::game
