/*
 * Stores layout items and sends both measuring and placing through the arrange() of a subclass,
 * which is the only part a new layout has to supply.
 */
#include "ui_kit/widgets/kaldro_layout.h"

#include <QWidget>

namespace kaldro {

KaldroLayout::KaldroLayout(QWidget *parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }

// Deletes the layout items only; the widgets they refer to belong to their parent widget.
KaldroLayout::~KaldroLayout() { qDeleteAll(items_); }

void KaldroLayout::addItem(QLayoutItem *item) { items_.append(item); }

int KaldroLayout::count() const { return int(items_.size()); }

// An index out of range gives null, which is how Qt's callers find the end of a layout.
QLayoutItem *KaldroLayout::itemAt(int index) const { return items_.value(index); }

// The caller owns the item taken out.
QLayoutItem *KaldroLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int KaldroLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

void KaldroLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

QList<QLayoutItem *> KaldroLayout::visibleItems() const {
    QList<QLayoutItem *> out;
    for (QLayoutItem *item : items_)
        if (!item->isEmpty()) out.append(item);
    return out;
}

void KaldroLayout::put(QLayoutItem *item, const QRect &rect) {
    if (QWidget *widget = item->widget())
        widget->setGeometry(rect);
    else
        item->setGeometry(rect);
}

}  // namespace kaldro
