/*
 * Places items left to right and starts a new line when the next one no longer fits. One pass,
 * arrange, serves both of Qt's questions: heightForWidth runs it without moving anything, and
 * setGeometry runs it again to place the items, so both break the lines alike for the same width.
 * The layout owns its items and deletes them when it goes, while the widgets belong to their
 * parent.
 */
#include "ui_kit/widgets/kaldro_flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace kaldro {

KaldroFlowLayout::KaldroFlowLayout(QWidget *parent, int gap, int lineGap)
    : QLayout(parent), gap_(gap), lineGap_(lineGap) {
    setContentsMargins(0, 0, 0, 0);
}

KaldroFlowLayout::~KaldroFlowLayout() {
    while (QLayoutItem *item = takeAt(0)) delete item;
}

void KaldroFlowLayout::addItem(QLayoutItem *item) { items_.append(item); }

// An index outside the list is clamped: -1 puts the widget first, a number past the end puts it
// last.
void KaldroFlowLayout::insertWidget(int index, QWidget *widget) {
    addChildWidget(widget);
    items_.insert(std::clamp<qsizetype>(index, 0, items_.size()), new QWidgetItem(widget));
    invalidate();
}

// Out of range gives null, which is what ends the destructor's loop; otherwise the item passes to
// the caller.
QLayoutItem *KaldroFlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

int KaldroFlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize KaldroFlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem *item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize KaldroFlowLayout::sizeHint() const {
    // One line of everything: what the row asks when it has room.
    int width = 0, height = 0;
    for (const QLayoutItem *item : items_) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        width += (width ? gap_ : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void KaldroFlowLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Returns the height used, margins included. With width 100, no margins, gaps of 6 and items 40,
// 40 and 30 wide, all 20 high, the second ends at 86; the third would end at 122, so it goes to y
// 26 and the height is 46.
int KaldroFlowLayout::arrange(const QRect &rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x(), y = area.y(), lineHeight = 0;
    bool lineEmpty = true;
    for (QLayoutItem *item : items_) {
        if (item->isEmpty()) continue;
        QSize hint = item->sizeHint().boundedTo(QSize(std::max(area.width(), 1), QWIDGETSIZE_MAX));
        // right() is the last pixel inside the area, so the + 1 lets an item that ends exactly at
        // the edge stay. The first item of a line never wraps, which avoids blank lines.
        if (!lineEmpty && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + lineGap_;
            lineHeight = 0;
            lineEmpty = true;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + gap_;
        lineHeight = std::max(lineHeight, hint.height());
        lineEmpty = false;
    }
    const QMargins m = contentsMargins();
    return y + lineHeight - rect.y() + m.bottom();
}

}  // namespace kaldro
