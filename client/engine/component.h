#pragma once

#include <cstdint>
#include <memory>

#include "client/engine/routine.h"

namespace wickspin::engine {

class Engine;
class GameObject;

// Behaviour attached to a game object. It lives exactly as long as its object. Hooks, in order:
// Awake when added (or copied from a template), OnEnable whenever the object becomes active in the
// hierarchy, Start before its first Update, Update every frame while active, OnDestroy last.
class Component {
public:
    Component() = default;
    Component(const Component&);
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    [[nodiscard]] GameObject& gameObject() const { return *owner_; }
    [[nodiscard]] Engine& engine() const;
    [[nodiscard]] std::uint64_t serial() const { return serial_; }

    // Hands a timed routine to the scheduler; it runs at once up to its first wait and ends when it
    // finishes or when this component is destroyed, whichever comes first.
    void StartCoroutine(Routine routine);
    void StopAllCoroutines();
    // Calls `action` after `delay` seconds and then every `interval` seconds, until this component
    // is destroyed or CancelInvoke is called.
    void InvokeRepeating(std::function<void()> action, double delay, double interval);
    void CancelInvoke();

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update(double /*delta_seconds*/) {}
    virtual void OnDestroy() {}

    // Whether the next frame's Update would change anything (a wheel turning, a countdown counting).
    // A clock that runs as fast as it can leaves out frames in which no component's would and no
    // routine is due. A component that overrides Update is taken to need every frame unless it
    // overrides this too.
    [[nodiscard]] virtual bool NeedsUpdate() const { return own_update_; }

    // Copy for template instantiation. Components that cannot be copied return nullptr and are left
    // out of the copy.
    [[nodiscard]] virtual std::unique_ptr<Component> Clone() const { return nullptr; }

private:
    friend class GameObject;
    friend class Engine;
    GameObject* owner_ = nullptr;
    std::uint64_t serial_ = 0;
    bool started_ = false;
    // Whether the concrete class has an Update or a Start of its own (AddComponent tells); one that
    // has neither is left out of the update pass.
    bool own_update_ = true;
    bool own_start_ = true;
};

// Gives a copyable component its Clone.
template <class Derived> class CloneableComponent : public Component {
public:
    [[nodiscard]] std::unique_ptr<Component> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

} // namespace wickspin::engine
