/*
 * Works out which rows of a vertical list fit its view and keeps scrolling within the list. The
 * position is a whole row index, `first`, limited by the row counts taken from the children. Both
 * counts divide by row_step, so it must be above zero.
 */
#include "client/engine/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "client/engine/game_object.h"

namespace wickspin::engine {

namespace {
constexpr float kRowSlack = 0.5F;
} // namespace

// Counts up to the lowest active child, gaps included: with a step of 40, a child at y 120 gives 3
// + 1 = 4 rows.
int ScrollView::Rows() const {
    int rows = 0;
    for (const auto& child : gameObject().children()) {
        if (child->activeSelf())
            rows = std::max(rows, static_cast<int>(std::lround(child->transform().position.y / row_step)) + 1);
    }
    return rows;
}

// `first` is limited on each read, as the list may have shrunk since it was set.
int ScrollView::ShownFirst() const { return std::clamp(first, 0, std::max(0, Rows() - VisibleRows())); }

int ScrollView::VisibleRows() const {
    float row_height = row_step;
    for (const auto& child : gameObject().children()) row_height = std::min(row_height, child->transform().size.y);
    const float view = gameObject().transform().size.y;
    // The last row needs only its own height, not a full step: a view of 100, step 30 and height
    // 20 give floor(80.5 / 30) + 1 = 3.
    return std::max(1, static_cast<int>(std::floor((view - row_height + kRowSlack) / row_step)) + 1);
}

void ScrollView::ScrollBy(int rows) {
    const int last_first = std::max(0, Rows() - VisibleRows());
    // Starts from the row actually shown, so a stale `first` does not swallow the first steps
    // back.
    first = std::clamp(ShownFirst() + rows, 0, last_first);
}

bool ScrollView::Shows(const Transform& placed) const {
    const float top = placed.position.y - Offset();
    return top >= -kRowSlack && top + placed.size.y <= gameObject().transform().size.y + kRowSlack;
}

} // namespace wickspin::engine
