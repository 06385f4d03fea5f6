#pragma once
// Layouts written as the picture they draw: one expression of rows, columns and grids with their
// spacing and margins named, attached to a widget at the end.
//
//   using namespace kaldro::layouting;
//   Row{.spacing = 8,
//       .margins = Margins::symmetric(12, 6),
//       .items = {dot, Cell{.item = text, .stretch = 1}, Stretch{}, close}}
//       .attachTo(this);
//
// Nothing takes the style's hidden defaults: spacing and margins are 0 unless named, top-level or
// nested alike, so a picture does not change with the platform's style.

#include <QBoxLayout>
#include <QGridLayout>
#include <QMargins>
#include <QMarginsF>

#include <functional>
#include <memory>
#include <vector>

namespace kaldro::layouting {

struct Margins {
    int left = 0, top = 0, right = 0, bottom = 0;

    static constexpr Margins all(int m) { return {m, m, m, m}; }
    static constexpr Margins symmetric(int horizontal, int vertical) {
        return {horizontal, vertical, horizontal, vertical};
    }
    // A theme's inset or padding, to the nearest pixel.
    static Margins of(const QMarginsF &theme);
    QMargins toQMargins() const { return {left, top, right, bottom}; }
};

struct Stretch {
    int factor = 1;
};
struct Space {
    int size = 0;
};
// A grid cell left free.
struct Empty {};

template <Qt::Orientation>
struct Box;
struct Grid;
struct Cell;
struct When;

// One thing a row, column or grid holds: a widget (none when null, for an optional part), a
// layout made elsewhere (a flow layout), a nested row, column or grid, a stretch, a fixed space,
// a Cell that says how it sits, or a When group.
class Item {
public:
    Item(QWidget *widget);
    Item(QLayout *layout);
    Item(Stretch stretch);
    Item(Space space);
    Item(Empty);
    template <Qt::Orientation O>
    Item(const Box<O> &box);
    Item(const Grid &grid);
    Item(const Cell &cell);
    Item(const When &when);

    void addTo(QBoxLayout *box) const;
    // Returns the column after the places the item took.
    int addTo(QGridLayout *grid, int row, int column) const;

private:
    enum class Kind { widget, layout, stretch, space, empty, group };
    Kind kind_;
    QWidget *widget_ = nullptr;
    // Nested builders make their layout only when placed, so an expression can be copied freely.
    std::function<QLayout *()> layout_;
    int amount_ = 0;  // the stretch's factor or the space's size
    int stretch_ = 0;
    Qt::Alignment align_;
    int rowSpan_ = 1;
    int columnSpan_ = 1;
    std::shared_ptr<const std::vector<Item>> group_;
};

// How an item sits: its stretch factor in a row or column, its alignment, its spans in a grid.
struct Cell {
    Item item;
    int stretch = 0;
    Qt::Alignment align = {};
    int rowSpan = 1;
    int columnSpan = 1;
};

// Items that take part only when shown: the optional parts of one expression. A group left out
// owns nothing: make its widgets only when it is shown (or give them a parent), or they leak.
struct When {
    bool shown = true;
    std::vector<Item> items = {};
};

template <Qt::Orientation O>
struct Box {
    int spacing = 0;
    Margins margins = {};
    Qt::Alignment align = {};  // of the items as a whole inside the layout's space
    std::vector<Item> items = {};

    // A new layout of no widget yet, for a holder that takes a ready layout.
    QBoxLayout *build() const;
    QBoxLayout *attachTo(QWidget *widget) const;
};
using Row = Box<Qt::Horizontal>;
using Column = Box<Qt::Vertical>;
extern template struct Box<Qt::Horizontal>;
extern template struct Box<Qt::Vertical>;

struct Grid {
    int columnSpacing = 0;  // between columns
    int rowSpacing = 0;     // between rows
    Margins margins = {};
    std::vector<int> columnStretch = {};  // per column from the first; the rest take 0
    // Each row from the left; an item with a column span takes that many places.
    std::vector<std::vector<Item>> rows = {};

    QGridLayout *build() const;
    QGridLayout *attachTo(QWidget *widget) const;
};

template <Qt::Orientation O>
Item::Item(const Box<O> &box) : kind_(Kind::layout), layout_([box]() -> QLayout * { return box.build(); }) {}

}  // namespace kaldro::layouting
