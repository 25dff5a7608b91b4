/*
 * Keeps one banner that tells the player the servers cannot answer, and takes it down again. Show
 * finds the banner by its object name or builds it on first use, writes the text and starts a
 * countdown on the banner's own component. Hide only deactivates it, so the same object can serve
 * the next call.
 */
#include "client/game/account/server_notice.h"

#include <algorithm>

#include "client/engine/engine.h"
#include "client/engine/widgets.h"
#include "client/game/platform/palette.h"

namespace wickspin::game {

namespace {

// The least time the notice stays, so a player sees it even when no time was given.
constexpr double kShortestShowSeconds = 6;

engine::GameObject* Existing() { return engine::Engine::Current().Find(ServerNotice::kObjectName); }

} // namespace

std::string ServerNotice::Message(long retry_after_seconds) {
    if (retry_after_seconds <= 0) return "The servers cannot answer just now. Please try again.";
    return "The servers cannot answer just now. Please try again in " + std::to_string(retry_after_seconds) +
           (retry_after_seconds == 1 ? " second." : " seconds.");
}

void ServerNotice::Show(long retry_after_seconds) {
    auto& engine = engine::Engine::Current();
    auto* notice = Existing();
    if (!notice) {
        // A banner at the top, kept across scenes: it is drawn over every screen.
        notice = &engine::MakePanel(engine, nullptr, kObjectName, {190, 10, 900, 60}, engine::Color{170, 50, 50, 240});
        engine::MakeLabel(engine, notice, "Text", {0, 0, 900, 60}, "", 24, palette::kWhite);
        notice->AddComponent<ServerNotice>();
        engine.DontDestroyOnLoad(*notice);
    }
    if (auto* label = notice->GetComponentInChildren<engine::Text>()) label->text = Message(retry_after_seconds);
    notice->SetActive(true);
    auto* self = notice->GetComponent<ServerNotice>();
    // An earlier countdown must end first, or it would cut the new one short: with 30 seconds
    // shown at 0 and again at 20, the old one would hide the banner at 30 instead of 50.
    self->StopAllCoroutines();
    // A wait of 0 or 3 seconds shows for 6, a wait of 30 for 30.
    self->StartCoroutine(self->HideAfter(std::max(kShortestShowSeconds, static_cast<double>(retry_after_seconds))));
}

void ServerNotice::Hide() {
    if (auto* notice = Existing(); notice && notice->activeSelf()) notice->SetActive(false);
}

engine::Routine ServerNotice::HideAfter(double seconds) {
    co_await engine::WaitForSeconds(seconds);
    gameObject().SetActive(false);
}

} // namespace wickspin::game
