/*
 * Keeps one set of innings counters per thread and redraws the score line when runs or wickets are
 * set; setting the balls alone redraws nothing.
 */
#include "client/game/match/score_manager.h"

#include <string>

#include "client/engine/text.h"
#include "client/game/match/ui_manager.h"

namespace wickspin::game {

thread_local int ScoreManager::score = 0;
thread_local int ScoreManager::wickets = 0;
thread_local int ScoreManager::balls = 0;

void ScoreManager::Score(int value) {
    score = value;
    RefreshScoreLine();
}

void ScoreManager::Wickets(int value) {
    wickets = value;
    RefreshScoreLine();
}

void ScoreManager::ResetInnings() {
    Score(0);
    balls = 0;
    Wickets(0);
}

// Without the UI manager or its text the counters keep their new values and nothing is drawn.
void ScoreManager::RefreshScoreLine() {
    UIManager* ui = UIManager::_instance.get();
    if (!ui) return;
    if (auto* line = ui->ScoreTextForMyPlayer.get())
        line->text = "Score :" + std::to_string(score) + "/" + std::to_string(wickets);
}

} // namespace wickspin::game
