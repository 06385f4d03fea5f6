/*
 * Turns a described row, column or grid into real Qt layouts. Each Item records what it stands
 * for, and nothing is created until build() or attachTo() calls fill(), which makes the layout,
 * sets its margins and spacing and asks the items in turn to add themselves. A nested description
 * builds its own layout at that moment, through the function stored in the Item, so the whole tree
 * is made from the outside in.
 */
#include "ui_kit/widgets/kaldro_layouting.h"

#include <QSpacerItem>

#include <cmath>

namespace kaldro::layouting {

Margins Margins::of(const QMarginsF &theme) {
    const auto px = [](double v) { return int(std::lround(v)); };
    return {px(theme.left()), px(theme.top()), px(theme.right()), px(theme.bottom())};
}

// A null widget becomes an empty item, so an optional part can be passed without a test.
Item::Item(QWidget *widget) : kind_(widget ? Kind::widget : Kind::empty), widget_(widget) {}
// This returns the same ready layout on each call, so such an item can be placed only once, unlike
// a nested description, which builds a new layout each time.
Item::Item(QLayout *layout) : kind_(Kind::layout), layout_([layout] { return layout; }) {}
Item::Item(Stretch stretch) : kind_(Kind::stretch), amount_(stretch.factor) {}
Item::Item(Space space) : kind_(Kind::space), amount_(space.size) {}
Item::Item(Empty) : kind_(Kind::empty) {}
// The grid is captured by value, so the description may be a temporary that is gone before the
// layout is built.
Item::Item(const Grid &grid) : kind_(Kind::layout), layout_([grid]() -> QLayout * { return grid.build(); }) {}

Item::Item(const When &when)
    : kind_(Kind::group),
      group_(std::make_shared<const std::vector<Item>>(when.shown ? when.items : std::vector<Item>{})) {}

// Copies the wrapped item and then sets how it sits. Around a When group these settings have no
// effect, since addTo() hands over to the members, which use their own.
Item::Item(const Cell &cell) : Item(cell.item) {
    stretch_ = cell.stretch;
    align_ = cell.align;
    rowSpan_ = cell.rowSpan;
    columnSpan_ = cell.columnSpan;
}

void Item::addTo(QBoxLayout *box) const {
    switch (kind_) {
        case Kind::widget:
            box->addWidget(widget_, stretch_, align_);
            break;
        case Kind::layout:
            box->addLayout(layout_(), stretch_);
            break;
        case Kind::stretch:
            box->addStretch(amount_);
            break;
        case Kind::space:
            box->addSpacing(amount_);
            break;
        case Kind::empty:
            break;
        case Kind::group:
            for (const Item &item : *group_) item.addTo(box);
            break;
    }
}

// Works as a cursor along the row: an item at column 1 with a column span of 2 returns 3, the
// place for the next one.
int Item::addTo(QGridLayout *grid, int row, int column) const {
    switch (kind_) {
        case Kind::widget:
            grid->addWidget(widget_, row, column, rowSpan_, columnSpan_, align_);
            break;
        case Kind::layout:
            grid->addLayout(layout_(), row, column, rowSpan_, columnSpan_, align_);
            break;
        case Kind::stretch:
            grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding), row, column, rowSpan_,
                          columnSpan_, align_);
            break;
        case Kind::space:
            grid->addItem(new QSpacerItem(amount_, amount_, QSizePolicy::Fixed, QSizePolicy::Fixed), row, column,
                          rowSpan_, columnSpan_, align_);
            break;
        // Nothing is added, but the column still moves on, so Empty or a null widget leaves a hole
        // in a grid, while in a row or column it takes no place at all.
        case Kind::empty:
            break;
        case Kind::group:
            // Members take successive columns. A group that is not shown returns the column
            // unchanged, so the items after it move to the left.
            for (const Item &item : *group_) column = item.addTo(grid, row, column);
            return column;
    }
    return column + columnSpan_;
}

namespace {
// The widget, when there is one, holds the layout before anything is added, as a hand-made
// `new QHBoxLayout(this)` does.
template <Qt::Orientation O>
QBoxLayout *fill(const Box<O> &box, QWidget *widget) {
    QBoxLayout *layout = nullptr;
    if constexpr (O == Qt::Horizontal)
        layout = new QHBoxLayout(widget);
    else
        layout = new QVBoxLayout(widget);
    layout->setContentsMargins(box.margins.toQMargins());
    layout->setSpacing(box.spacing);
    if (box.align) layout->setAlignment(box.align);
    for (const Item &item : box.items) item.addTo(layout);
    return layout;
}

QGridLayout *fill(const Grid &grid, QWidget *widget) {
    auto *layout = new QGridLayout(widget);
    layout->setContentsMargins(grid.margins.toQMargins());
    layout->setHorizontalSpacing(grid.columnSpacing);
    layout->setVerticalSpacing(grid.rowSpacing);
    // Columns are counted for each row alone. A row span from above is not taken into account, so
    // the row below needs an Empty at that place to avoid an overlap.
    for (int r = 0; r < int(grid.rows.size()); ++r) {
        int column = 0;
        for (const Item &item : grid.rows[r]) column = item.addTo(layout, r, column);
    }
    for (int c = 0; c < int(grid.columnStretch.size()); ++c) layout->setColumnStretch(c, grid.columnStretch[c]);
    return layout;
}
}  // namespace

template <Qt::Orientation O>
QBoxLayout *Box<O>::build() const {
    return fill(*this, nullptr);
}

template <Qt::Orientation O>
QBoxLayout *Box<O>::attachTo(QWidget *widget) const {
    return fill(*this, widget);
}

// The header declares these two instantiations extern and the member bodies are here, so other
// files link against this code; another orientation would need its own line.
template struct Box<Qt::Horizontal>;
template struct Box<Qt::Vertical>;

QGridLayout *Grid::build() const { return fill(*this, nullptr); }
QGridLayout *Grid::attachTo(QWidget *widget) const { return fill(*this, widget); }

}  // namespace kaldro::layouting
