/*
 * Implements the nodes of the object tree: renaming, showing and hiding, looking up a direct
 * child, and teardown. The setters and the destroy mark report through TreeChanged, so that walks
 * the engine keeps between changes do not go stale.
 */
#include "client/engine/game_object.h"

#include "client/engine/engine.h"

namespace wickspin::engine {

GameObject::GameObject(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}

GameObject::~GameObject() {
    // Children first, then own components, then the slot: ids of a dying tree never resolve.
    children_.clear();
    components_.clear();
    engine_->Unregister(*this);
}

bool GameObject::activeInHierarchy() const {
    for (const GameObject* object = this; object; object = object->parent_) {
        if (!object->active_) return false;
    }
    return true;
}

void GameObject::set_name(std::string name) {
    name_ = std::move(name);
    engine_->TreeChanged();
}

void GameObject::SetActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    engine_->TreeChanged();
    // Shown under a hidden parent, the object gets no OnEnable yet; that comes when the parent is
    // shown and NotifyEnabled descends.
    if (active && activeInHierarchy()) NotifyEnabled();
}

void GameObject::NotifyEnabled() {
    // Indexed, because an OnEnable that adds to the vector could invalidate iterators.
    for (std::size_t i = 0; i < components_.size(); ++i) components_[i]->OnEnable();
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (children_[i]->active_) children_[i]->NotifyEnabled();
    }
}

void GameObject::MarkPendingDestroy() {
    pending_destroy_ = true;
    engine_->TreeChanged();
    for (auto& child : children_) child->MarkPendingDestroy();
}

GameObject* GameObject::FindChild(std::string_view name) const {
    for (const auto& child : children_) {
        if (child->name_ == name) return child.get();
    }
    return nullptr;
}

void GameObject::Attach(std::unique_ptr<Component> component) { engine_->AttachComponent(*this, std::move(component)); }

} // namespace wickspin::engine
