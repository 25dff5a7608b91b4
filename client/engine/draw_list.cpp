/*
 * Flattens the tree of active objects into a list of draw items with places on the canvas, parents
 * before their children. BuildDrawList walks the scene and then the persistent objects, and
 * DigestOf boils the list down to one number for comparing frames. PlacementOf finds one object's
 * place by climbing its parents, so its row and scroll rules must stay in step with those in Walk.
 * Items point at strings and sectors inside the components, so a list is good only while those
 * components stay in place.
 */
#include "client/engine/draw_list.h"

#include <cmath>
#include <numbers>

#include "client/engine/button.h"
#include "client/engine/engine.h"
#include "client/engine/image.h"
#include "client/engine/row_layout.h"
#include "client/engine/scroll_view.h"
#include "client/engine/text_input.h"

namespace wickspin::engine {

namespace {
constexpr float kDegrees = std::numbers::pi_v<float> / 180.0F;
constexpr Color kHeldShade{200, 200, 200, 255};
constexpr int kHoverLift = 18; // per cent of the way to white

// Rotates an offset counter-clockwise on a screen whose y axis points down.
Vec2 Rotate(Vec2 offset, float degrees) {
    const float c = std::cos(degrees * kDegrees);
    const float s = std::sin(degrees * kDegrees);
    // With y pointing down, 90 degrees takes (1, 0) to (0, -1), which is up on the screen.
    return {offset.x * c + offset.y * s, -offset.x * s + offset.y * c};
}

Placement ChildPlacement(const Placement& parent, const Transform& transform) {
    // A child of zero size takes the parent's whole box; its position is ignored and only its
    // rotation counts.
    if (transform.size.x == 0 && transform.size.y == 0) {
        return {parent.center, parent.size, parent.rotation + transform.rotation_z};
    }
    // Positions run from the parent's top left corner, while placements are kept by centre. A
    // 100x50 child at (0, 0) in a 400x200 parent has the offset (-150, -75).
    const Vec2 offset{transform.position.x + transform.size.x / 2 - parent.size.x / 2,
                      transform.position.y + transform.size.y / 2 - parent.size.y / 2};
    // Turning the offset by the parent's rotation carries the child round with it; the rotations
    // then add up.
    const Vec2 turned = Rotate(offset, parent.rotation);
    return {{parent.center.x + turned.x, parent.center.y + turned.y}, transform.size, parent.rotation + transform.rotation_z};
}

Color Multiply(Color a, Color b) {
    // Adding 127 rounds to the nearest value, and 255 leaves the other factor as it was, so a
    // white tint changes nothing.
    auto mul = [](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>((x * y + 127) / 255); };
    return {mul(a.r, b.r), mul(a.g, b.g), mul(a.b, b.b), mul(a.a, b.a)};
}

// A button's colour as the pointer finds it: darker while held down, lighter under the pointer.
Color ButtonLook(const Engine& engine, const GameObject& object, const Button& button, Color color) {
    color = Multiply(color, button.tint);
    // A button that cannot be pressed keeps its tint but does not react to the pointer.
    if (!button.interactable) return color;
    // Held is tested before hovered, because the pointer is usually over the button it holds down.
    if (engine.held() == &object) return Multiply(color, kHeldShade);
    if (engine.hovered() == &object) {
        // Integer steps towards white: 100 becomes 100 + 155 * 18 / 100 = 127, and 255 stays.
        // Alpha is left out, so hovering does not change how see-through the button is.
        auto lift = [](std::uint8_t x) { return static_cast<std::uint8_t>(x + (255 - x) * kHoverLift / 100); };
        return {lift(color.r), lift(color.g), lift(color.b), color.a};
    }
    return color;
}

void Walk(const Engine& engine, const GameObject& object, const Placement& placement, std::vector<DrawItem>& out) {
    // Returning here leaves out the object's children too, whatever their own state.
    if (!object.activeSelf()) return;
    const auto* image = object.GetComponent<Image>();
    if (image) {
        DrawItem item;
        item.kind = image->sprite.empty() && image->sectors.empty() ? DrawItem::Kind::Rect : DrawItem::Kind::Sprite;
        item.object = object.id();
        item.placement = placement;
        item.color = image->color;
        if (const auto* button = object.GetComponent<Button>()) item.color = ButtonLook(engine, object, *button, item.color);
        item.corner_radius = image->corner_radius;
        item.sprite = &image->sprite;
        if (!image->sectors.empty()) item.sectors = &image->sectors;
        out.push_back(std::move(item));
    }
    // Text comes after the image in the list, so a label on a button follows its background.
    if (const auto* text = object.GetComponent<Text>(); text && !text->text.empty()) {
        DrawItem item;
        item.kind = DrawItem::Kind::Text;
        item.object = object.id();
        item.placement = placement;
        item.color = text->color;
        item.text = &text->text;
        item.font_size = text->size;
        item.align = text->align;
        item.bold = text->bold;
        out.push_back(std::move(item));
    }
    if (const auto* input = object.GetComponent<TextInput>()) {
        DrawItem item;
        item.kind = DrawItem::Kind::Text;
        item.object = object.id();
        item.placement = placement;
        const bool selected = engine.selected() == &object;
        // This string is made here and exists in no component, so the item owns it. The bar marks
        // the selected input, and as it is part of the text, selecting an input changes the
        // digest.
        item.owned_text = input->Shown() + (selected ? "|" : "");
        item.color = input->text.empty() ? Color{150, 150, 150, 255} : Color{20, 20, 20, 255};
        // The letters follow the box: an input 60 high gets size 30.
        item.font_size = static_cast<int>(placement.size.y * 0.5F);
        item.align = TextAlign::Left;
        item.shows_end = true;
        out.push_back(std::move(item));
    }
    const auto* row = object.GetComponent<RowLayout>();
    const auto* list = object.GetComponent<ScrollView>();
    const float scrolled = list ? list->Offset() : 0;
    float next_x = 0;
    for (const auto& child : object.children()) {
        // The row and the scroll change this copy only; the child's own transform stays as it was
        // set.
        Transform placed = child->transform();
        // Inactive children take no room. With spacing 10 and widths 100, 50 (inactive) and 80,
        // the third child starts at 110.
        if (row && child->activeSelf()) {
            placed.position.x = next_x;
            next_x += placed.size.x + row->spacing;
        }
        if (list) {
            // The test uses the position before scrolling, so it must come before the subtraction.
            // A child skipped here has already taken its room in a row.
            if (!list->Shows(placed)) continue;
            placed.position.y -= scrolled;
        }
        Walk(engine, *child, ChildPlacement(placement, placed), out);
    }
}
// FNV-1a over the bytes of what a frame shows.
class Digest {
public:
    explicit Digest(std::uint64_t seed) : value_(seed) {}
    void Add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) value_ = (value_ ^ bytes[i]) * 1099511628211ULL;
    }
    // Hashes the raw bytes, so it suits only values without padding or pointers; sectors and
    // strings have overloads that follow them to their contents.
    template <class Plain> void Add(const Plain& value) { Add(&value, sizeof value); }
    // A wheel's sectors by their angles: they may change while the vector stays where it is.
    void Add(const std::vector<float>* sectors) {
        // The count goes in before the angles, to mark where they end. No sectors and an empty
        // vector both add 0 and digest alike.
        Add(sectors ? sectors->size() : 0);
        if (sectors && !sectors->empty()) Add(sectors->data(), sectors->size() * sizeof(float));
    }
    void Add(const std::string& text) {
        // With the length first, "ab" then "c" differs from "a" then "bc".
        Add(text.size());
        Add(text.data(), text.size());
    }
    [[nodiscard]] std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_;
};
} // namespace

std::uint64_t DigestOf(const std::vector<DrawItem>& items, std::uint64_t seed) {
    Digest digest(seed);
    for (const auto& item : items) {
        // Fields go in one by one, since an item's padding and addresses could differ while the
        // picture is the same. The object's id is left out because it shows nothing.
        digest.Add(item.kind);
        digest.Add(item.placement.center.x);
        digest.Add(item.placement.center.y);
        digest.Add(item.placement.size.x);
        digest.Add(item.placement.size.y);
        digest.Add(item.placement.rotation);
        digest.Add(item.color.r);
        digest.Add(item.color.g);
        digest.Add(item.color.b);
        digest.Add(item.color.a);
        digest.Add(item.corner_radius);
        digest.Add(item.sprite ? *item.sprite : std::string());
        digest.Add(item.sectors);
        // Either the component's text or, for an input, the item's own.
        digest.Add(item.text ? *item.text : item.owned_text);
        digest.Add(item.font_size);
        digest.Add(item.align);
        digest.Add(item.bold);
        digest.Add(item.shows_end);
    }
    return digest.value();
}

void BuildDrawList(const Engine& engine, std::vector<DrawItem>& out) {
    // Clearing keeps the vector's memory, so a caller that reuses it each frame seldom allocates.
    out.clear();
    const Vec2 canvas = engine.canvas_size();
    // Top-level objects are placed in the whole canvas; the transforms of the two roots are not
    // used.
    const Placement whole{{canvas.x / 2, canvas.y / 2}, canvas, 0};
    for (const GameObject* root : {&engine.scene_root(), &engine.persistent_root()}) {
        for (const auto& child : root->children()) Walk(engine, *child, ChildPlacement(whole, child->transform()), out);
    }
}

Placement PlacementOf(const GameObject& object, Vec2 canvas_size) {
    // A root gets the same box BuildDrawList starts from, which also ends the climb through the
    // parents.
    if (!object.parent()) return {{canvas_size.x / 2, canvas_size.y / 2}, canvas_size, 0};
    const GameObject& parent = *object.parent();
    Transform placed = object.transform();
    if (const auto* row = parent.GetComponent<RowLayout>()) {
        // In a row the object's own x is ignored: it is the sum of the active siblings before it,
        // as in Walk.
        placed.position.x = 0;
        for (const auto& sibling : parent.children()) {
            if (sibling.get() == &object) break;
            if (sibling->activeSelf()) placed.position.x += sibling->transform().size.x + row->spacing;
        }
    }
    // Only the offset is applied, without asking Shows, so an object scrolled out of view still
    // gets a placement.
    if (const auto* list = parent.GetComponent<ScrollView>()) placed.position.y -= list->Offset();
    return ChildPlacement(PlacementOf(parent, canvas_size), placed);
}

bool Contains(const Placement& placement, Vec2 point) {
    // Turning the point back lets it be compared with an upright box. For a 100x20 box turned 90
    // degrees, a point 40 above the centre becomes (40, 0), which is inside. Points on the edge
    // count as inside.
    const Vec2 local = Rotate({point.x - placement.center.x, point.y - placement.center.y}, -placement.rotation);
    return std::abs(local.x) <= placement.size.x / 2 && std::abs(local.y) <= placement.size.y / 2;
}

} // namespace wickspin::engine
