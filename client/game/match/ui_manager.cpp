/*
 * Keeps the first holder to wake registered across scene loads and reaches the popup's parts by
 * child position, so reordering the popup's children changes what these lookups return.
 */
#include "client/game/match/ui_manager.h"

#include "client/engine/engine.h"

namespace wickspin::game {

thread_local engine::Ref<UIManager> UIManager::_instance;

void UIManager::Awake() {
    if (_instance) return;
    _instance = this;
    engine().DontDestroyOnLoad(gameObject());
}

engine::GameObject& UIManager::PopupElement(std::size_t index) const { return winlosspop->GetChild(kPanels).GetChild(index); }

engine::Text* UIManager::PanelText(std::size_t panel) const {
    return PopupElement(panel).GetChild(0).GetChild(0).GetComponent<engine::Text>();
}

} // namespace wickspin::game
