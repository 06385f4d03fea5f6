/*
 * Places items left to right and starts a new row when the next one no longer fits. The wrapping
 * is all in arrange(): heightForWidth() runs it without moving anything and setGeometry() lets it
 * move the items, so measured and placed heights agree. Empty items take neither room nor a gap.
 */
#include "ui_kit/widgets/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace kaldro {

FlowLayout::FlowLayout(QWidget *parent, int horizontalGap, int verticalGap)
    : QLayout(parent), horizontalGap_(horizontalGap), verticalGap_(verticalGap) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() { qDeleteAll(items_); }

void FlowLayout::addItem(QLayoutItem *item) { items_.append(item); }

QLayoutItem *FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

// Asks for one single row: all widths plus the gaps between them.
QSize FlowLayout::sizeHint() const {
    int w = 0, h = 0;
    for (QLayoutItem *item : items_) {
        if (item->isEmpty()) continue;
        w += (w > 0 ? horizontalGap_ : 0) + item->sizeHint().width();
        h = std::max(h, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(w + m.left() + m.right(), h + m.top() + m.bottom());
}

// The widest single item is enough, as rows can wrap down to one item each.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (QLayoutItem *item : items_)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x(), y = area.y(), rowHeight = 0;
    for (QLayoutItem *item : items_) {
        if (item->isEmpty()) continue;
        const QSize size = item->sizeHint();
        // The first test keeps an item wider than the area from leaving an empty row above it.
        // QRect::right() is x + width - 1, hence the + 1: with 100 px, a gap of 10 and items of 40
        // and 50, the second ends at exactly 100 and stays.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + verticalGap_;
            rowHeight = 0;
        }
        if (place) item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + horizontalGap_;
        rowHeight = std::max(rowHeight, size.height());
    }
    const QMargins m = contentsMargins();
    return y + rowHeight - rect.y() + m.bottom();
}

}  // namespace kaldro
