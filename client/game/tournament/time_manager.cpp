/*
 * Turns the local time of day into a countdown to midnight at each update and keeps the text, so
 * that Startmatchtime can copy it to the league screen's labels. Nothing is copied before the
 * first update that finds a clock.
 */
#include "client/game/tournament/time_manager.h"

#include <cstdio>

#include "client/game/platform/services.h"
#include "client/game/tournament/tournament_sheduled.h"

namespace wickspin::game {

thread_local engine::Ref<TimeManager> TimeManager::instance;

namespace {
constexpr long long kMillisecondsPerDay = 24LL * 60 * 60 * 1000;
} // namespace

std::string TimeLeftUntilMidnight(const LocalDateTime& now) {
    const long long since_midnight = ((now.hour * 60LL + now.minute) * 60 + now.second) * 1000 + now.millisecond;
    // Integer division drops the fraction: at 23:59:58.500 there are 1500 ms left, which gives 1
    // and reads 00:00:01.
    const long long seconds_left = (kMillisecondsPerDay - since_midnight) / 1000;
    char text[16];
    // At exact midnight 86400 seconds are left; 86400 / 3600 is 24, and % 24 turns it into 00.
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", (seconds_left / 3600) % 24, (seconds_left / 60) % 60,
                  seconds_left % 60);
    return text;
}

void TimeManager::Update(double /*delta_seconds*/) {
    const LocalClock* clock = CurrentServices().local_clock;
    if (!clock) return;
    time = TimeLeftUntilMidnight(clock->Now());
    if (auto* label = TextIndicator.get()) label->text = "Start in " + time;
}

void TimeManager::Startmatchtime() {
    auto* league = TournamentSheduled::instance.get();
    if (!league || time.empty()) return;
    for (const auto& label : league->_timerforleaguematch) {
        if (auto* text = label.get()) text->text = "Start in " + time;
    }
}

} // namespace wickspin::game
