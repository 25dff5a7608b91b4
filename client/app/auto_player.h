#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/app/shown_verdict.h"
#include "client/engine/button.h"
#include "client/engine/engine.h"
#include "client/engine/ref.h"

namespace wickspin::app {

// A player that presses every control it is offered, in the order given, once each time it is
// offered and after a moment's look (so a spin is not asked for before the last one has settled on
// the other device), and reads the verdict off the result popup. Used headless by bots and tests.
class AutoPlayer {
public:
    // One form a player fills once, in order: when `screen` shows, type into its fields and press.
    struct FormStep {
        std::string screen;
        std::vector<std::pair<std::string, std::string>> fields; // child name, text
        std::string press;                                       // child name of the button
        std::string waits_for_hidden;                            // a form over the screen that must close first
    };

    AutoPlayer(engine::Engine& engine, const std::vector<std::string>& controls, double reaction_seconds = 1.0);
    // Forms to fill first, in order, before the controls are pressed. They lead to the screen named
    // `leads_to`: once it shows (the device got there by itself, say with a remembered sign-in), the
    // forms not yet filled are left out, as a player would leave them.
    void set_forms(std::vector<FormStep> forms, std::string leads_to = {}) {
        forms_ = std::move(forms);
        forms_lead_to_ = std::move(leads_to);
    }
    [[nodiscard]] bool FormsDone() const { return next_form_ >= forms_.size(); }
    // The controls wait until `ready` holds (after the forms): a login still finishing, say.
    void set_ready(std::function<bool()> ready) { ready_ = std::move(ready); }
    // Looks at the screen once; call after every frame.
    void Act();
    // "win" or "loss" once the result popup shows one.
    [[nodiscard]] std::optional<std::string> Verdict() const { return ShownVerdict(); }
    // Whether the player is through with a decided match and may leave it: once the opponent has
    // left the room, or a moment after the verdict, so that the other device, whose clock runs a
    // little apart, lands the same last ball before this player's departure reaches it.
    [[nodiscard]] bool Finished() const;

    // How long a player stays in the room after the verdict, at most.
    static constexpr double kStayAfterVerdict = 3;

private:
    struct Control {
        std::string name;
        // The button found by that name, as the tree stood at `found_at` (its revision).
        engine::Ref<engine::Button> button;
        std::uint64_t found_at = 0;
        // While it is on offer: since when, and whether it was pressed.
        bool offered = false;
        double since = 0;
        bool pressed = false;
    };
    [[nodiscard]] engine::Button* Find(Control& control) const;

    engine::Engine& engine_;
    std::vector<Control> controls_;
    double reaction_seconds_;
    std::vector<FormStep> forms_;
    std::string forms_lead_to_;
    std::function<bool()> ready_;
    std::size_t next_form_ = 0;
    double form_seen_since_ = -1;
    double verdict_since_ = -1;
};

} // namespace wickspin::app
