#pragma once

#include <cassert>

#include "client/engine/engine.h"
#include "client/engine/game_object.h"

namespace wickspin::engine {

// A reference set in a scene to an object or to one of its components. It resolves to nothing once
// the object is destroyed (or queued for destruction), so a holder that outlives its objects never
// touches freed memory. A component lives exactly as long as its object, so while the object's id
// still resolves the pointer it was set with is good.
template <class T> class Ref {
public:
    Ref() = default;
    Ref(T* target) { *this = target; } // implicit: set like a plain pointer
    Ref& operator=(T* target) {
        target_ = target;
        if (!target) {
            engine_ = nullptr;
            id_ = {};
            return *this;
        }
        GameObject& object = ObjectOf(*target);
        engine_ = &object.engine();
        id_ = object.id();
        return *this;
    }

    [[nodiscard]] T* get() const {
        if (!engine_) return nullptr;
        GameObject* object = engine_->Get(id_);
        if (!object || object->pendingDestroy()) return nullptr;
        return target_;
    }
    [[nodiscard]] T* operator->() const {
        T* target = get();
        assert(target && "reference used after its object was destroyed; check it first");
        return target;
    }
    [[nodiscard]] T& operator*() const { return *operator->(); }
    explicit operator bool() const { return get() != nullptr; }
    [[nodiscard]] ObjectId id() const { return id_; }

private:
    static GameObject& ObjectOf(T& target) {
        if constexpr (std::is_same_v<T, GameObject>) {
            return target;
        } else {
            return target.gameObject();
        }
    }
    Engine* engine_ = nullptr;
    ObjectId id_;
    T* target_ = nullptr;
};

} // namespace wickspin::engine
