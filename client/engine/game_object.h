#pragma once

#include <cassert>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "client/engine/component.h"
#include "client/engine/object_id.h"
#include "client/engine/transform.h"

namespace wickspin::engine {

class Engine;

// A node of the object tree: a name, an active flag, a transform, components, and ordered children
// that it owns. Made and destroyed only through Engine.
class GameObject {
public:
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    [[nodiscard]] const std::string& name() const { return name_; }
    void set_name(std::string name);
    [[nodiscard]] ObjectId id() const { return id_; }
    [[nodiscard]] Engine& engine() const { return *engine_; }
    // Destroy was called on it or on a parent; it goes at the end of the frame.
    [[nodiscard]] bool pendingDestroy() const { return pending_destroy_; }
    // Made by Engine::Instantiate as the copy of a template.
    [[nodiscard]] bool isCopy() const { return is_copy_; }

    [[nodiscard]] bool activeSelf() const { return active_; }
    [[nodiscard]] bool activeInHierarchy() const;
    // Shows or hides the object; components of objects that become active in the hierarchy get
    // OnEnable.
    void SetActive(bool active);

    [[nodiscard]] Transform& transform() { return transform_; }
    [[nodiscard]] const Transform& transform() const { return transform_; }

    [[nodiscard]] GameObject* parent() const { return parent_; }
    [[nodiscard]] std::size_t childCount() const { return children_.size(); }
    // Child by position; a position out of range is a programming error.
    [[nodiscard]] GameObject& GetChild(std::size_t index) const {
        assert(index < children_.size() && "child index out of range");
        return *children_[index];
    }
    [[nodiscard]] GameObject* FindChild(std::string_view name) const;

    template <class T, class... Args> T& AddComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        component->own_update_ = !std::is_same_v<decltype(&T::Update), void (Component::*)(double)>;
        component->own_start_ = !std::is_same_v<decltype(&T::Start), void (Component::*)()>;
        T& ref = *component;
        Attach(std::move(component));
        return ref;
    }
    template <class T> [[nodiscard]] T* GetComponent() const {
        for (const auto& component : components_) {
            if (auto* typed = dynamic_cast<T*>(component.get())) return typed;
        }
        return nullptr;
    }
    template <class T> [[nodiscard]] T* GetComponentInChildren() const {
        if (auto* own = GetComponent<T>()) return own;
        for (const auto& child : children_) {
            if (auto* found = child->GetComponentInChildren<T>()) return found;
        }
        return nullptr;
    }
    [[nodiscard]] const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    [[nodiscard]] const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }

private:
    friend class Engine;
    GameObject(Engine& engine, std::string name);
    void Attach(std::unique_ptr<Component> component);
    void NotifyEnabled();
    void MarkPendingDestroy();

    Engine* engine_;
    std::string name_;
    ObjectId id_;
    bool active_ = true;
    bool pending_destroy_ = false;
    bool is_copy_ = false;
    Transform transform_;
    GameObject* parent_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    std::vector<std::unique_ptr<GameObject>> children_;
};

} // namespace wickspin::engine
