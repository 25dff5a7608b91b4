#pragma once

#include "client/engine/component.h"
#include "client/engine/transform.h"

namespace wickspin::engine {

// A list that shows as many of its children, rows laid out `row_step` apart from the top, as its
// object's height holds, from the `first` row on; the wheel over it, or ScrollBy, moves it by rows.
// A row not wholly inside is not drawn, so it cannot be pressed either.
class ScrollView final : public CloneableComponent<ScrollView> {
public:
    explicit ScrollView(float step = 110) : row_step(step) {}
    float row_step = 110;
    int first = 0;

    // Moves the list by `rows` (later rows for a positive count), no further than its ends.
    void ScrollBy(int rows);
    // The first row shown: `first`, or less once the list has fewer rows than it had.
    [[nodiscard]] int ShownFirst() const;
    // How far the rows are moved up.
    [[nodiscard]] float Offset() const { return static_cast<float>(ShownFirst()) * row_step; }
    // Whether a child placed at `placed` (before the offset) is wholly inside the view.
    [[nodiscard]] bool Shows(const Transform& placed) const;
    // The rows there are and the rows the view holds at once.
    [[nodiscard]] int Rows() const;
    [[nodiscard]] int VisibleRows() const;
};

} // namespace wickspin::engine
