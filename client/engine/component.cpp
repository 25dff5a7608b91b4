#include "client/engine/component.h"

#include "client/engine/engine.h"
#include "client/engine/game_object.h"

namespace wickspin::engine {

namespace {
// Repeating timers are routines under a second owner key, so CancelInvoke leaves other routines be.
constexpr std::uint64_t kInvokeOwnerBit = 1ULL << 63U;

Routine Repeat(std::function<void()> action, double delay, double interval) {
    if (delay > 0) co_await WaitForSeconds(delay);
    for (;;) {
        action();
        co_await WaitForSeconds(interval);
    }
}
} // namespace

// A copy belongs to no object until attached, and has not started.
Component::Component(const Component& other) : own_update_(other.own_update_), own_start_(other.own_start_) {}

Component::~Component() {
    if (owner_) {
        auto& scheduler = owner_->engine().scheduler();
        scheduler.StopOwnedBy(serial_);
        scheduler.StopOwnedBy(serial_ | kInvokeOwnerBit);
    }
}

Engine& Component::engine() const { return owner_->engine(); }

void Component::StartCoroutine(Routine routine) {
    assert(owner_ && "a routine needs a component that is attached to an object");
    engine().scheduler().Start(serial_, std::move(routine));
}

void Component::StopAllCoroutines() { engine().scheduler().StopOwnedBy(serial_); }

void Component::InvokeRepeating(std::function<void()> action, double delay, double interval) {
    assert(interval > 0 && "a repeating timer needs a positive interval");
    engine().scheduler().Start(serial_ | kInvokeOwnerBit, Repeat(std::move(action), delay, interval));
}

void Component::CancelInvoke() { engine().scheduler().StopOwnedBy(serial_ | kInvokeOwnerBit); }

} // namespace wickspin::engine
