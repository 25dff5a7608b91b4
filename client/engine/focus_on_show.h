#pragma once

#include "client/engine/component.h"
#include "client/engine/engine.h"
#include "client/engine/ref.h"

namespace wickspin::engine {

// Gives the keyboard to a field whenever its object (a form, a panel) is shown, so typing goes
// there at once.
class FocusOnShow final : public Component {
public:
    Ref<GameObject> field;
    void OnEnable() override {
        if (auto* target = field.get()) engine().SetSelected(target);
    }
};

} // namespace wickspin::engine
