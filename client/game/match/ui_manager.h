#pragma once

#include "client/engine/audio.h"
#include "client/engine/button.h"
#include "client/engine/component.h"
#include "client/engine/ref.h"
#include "client/engine/text.h"

namespace wickspin::game {

// The match scene's reference holder. The first one made registers and is kept alive; a later one
// (the match scene loaded again) leaves the registration as it is.
class UIManager : public engine::Component {
public:
    static thread_local engine::Ref<UIManager> _instance;

    engine::Ref<engine::Button> _playbutton;                   // the spin button
    engine::Ref<engine::GameObject> _circle;                   // the wheel that turns
    engine::Ref<engine::Text> Popuptext;                       // outcome of the last ball
    engine::Ref<engine::Text> ScoreTextForMyPlayer;            // the score line
    engine::Ref<engine::GameObject> statics;                   // ball marker template; child 1 carries its label
    engine::Ref<engine::GameObject> Parentobject;              // row the ball markers are placed in
    engine::Ref<engine::GameObject> winlosspop;                // the result popup
    engine::Ref<engine::Text> inningsText;                     // its line of both innings' scores
    engine::Ref<engine::AudioSource> _audioSource;             // the wheel controller's audio source
    engine::Ref<engine::Button> _gotonextLevel;                // next-level button of the result popup
    engine::Ref<engine::GameObject> semifinalSheduled;         // the semifinal schedule panel template
    engine::Ref<engine::GameObject> FinalmatchSheduled;        // the final schedule panel template
    engine::Ref<engine::GameObject> ParentOfsemifinalSheduled; // where either panel is placed
    engine::Ref<engine::Text> connectionBanner;                // "Reconnecting...", "Opponent reconnecting..."

    void Awake() override;

    // Result popup elements, addressed by their positions under the popup's child 1.
    static constexpr std::size_t kPanels = 1;
    static constexpr std::size_t kWinPanel = 2;
    static constexpr std::size_t kLossPanel = 3;
    static constexpr std::size_t kExitElement = 4;
    static constexpr std::size_t kSemifinalWay = 5;
    static constexpr std::size_t kFinalWay = 6;
    [[nodiscard]] engine::GameObject& PopupElement(std::size_t index) const;
    // The text of the win or loss panel (child 0 of child 0 of the panel).
    [[nodiscard]] engine::Text* PanelText(std::size_t panel) const;
};

} // namespace wickspin::game
