#pragma once

#include <string>

#include "client/engine/component.h"
#include "client/engine/ref.h"
#include "client/engine/text.h"
#include "client/game/platform/local_clock.h"

namespace wickspin::game {

// The league clock: the time left until the next local midnight, shown on its own label and copied to
// the league screen's four clock labels. The newest clock registers.
class TimeManager : public engine::Component {
public:
    static thread_local engine::Ref<TimeManager> instance;

    engine::Ref<engine::Text> TextIndicator;

    void Awake() override { instance = this; }
    void Update(double delta_seconds) override;
    // Sets each clock label of the registered league screen to "Start in " and the time left.
    void Startmatchtime();

private:
    std::string time;
};

// "HH:mm:ss" left from `now` to the start of the next day; fractions of a second are dropped and a
// whole day left (midnight itself) reads 00:00:00.
std::string TimeLeftUntilMidnight(const LocalDateTime& now);

} // namespace wickspin::game
