/*
 * Stores a widget's keys on the widget itself and finds widgets by them. The first key lives in
 * the object name and later ones in a dynamic property, and lookups read both places. Searches by
 * key walk the widget tree from a root, which the window-wide search takes from the route stack.
 */
#include "ui_kit/widgets/widget_keys.h"

#include "ui_kit/widgets/route_stack.h"

#include <functional>

#include <QQueue>
#include <QVariant>
#include <QWidget>

namespace kaldro {

namespace {
constexpr char kKeysProperty[] = "kaldroKeys";
}  // namespace

void addKey(QWidget *widget, const QString &key) {
    // A null widget, an empty key or one already carried changes nothing, so adding twice is
    // harmless.
    if (!widget || key.isEmpty() || hasKey(widget, key)) return;
    if (widget->objectName().isEmpty()) {
        widget->setObjectName(key);
        return;
    }
    QStringList more = widget->property(kKeysProperty).toStringList();
    more.append(key);
    widget->setProperty(kKeysProperty, more);
}

QStringList keysOf(const QWidget *widget) {
    QStringList keys;
    if (!widget) return keys;
    if (!widget->objectName().isEmpty()) keys.append(widget->objectName());
    keys += widget->property(kKeysProperty).toStringList();
    return keys;
}

bool hasKey(const QWidget *widget, const QString &key) {
    return widget && (widget->objectName() == key || widget->property(kKeysProperty).toStringList().contains(key));
}

// The root is tested without a visibility check; below it, skipping a child skips its whole
// subtree.
QList<QWidget *> findAllByKeyIn(QWidget *root, const QString &key) {
    QList<QWidget *> found;
    if (!root) return found;
    // Depth first in child order, so the result reads like the screen's tree.
    std::function<void(QWidget *)> visit = [&](QWidget *w) {
        if (hasKey(w, key)) found.append(w);
        for (QObject *child : w->children()) {
            auto *cw = qobject_cast<QWidget *>(child);
            // Visibility is judged relative to root, so the search also works before root itself
            // is shown.
            if (!cw || cw->isWindow() || !cw->isVisibleTo(root)) continue;
            if (qobject_cast<KaldroRoute *>(cw)) continue;
            visit(cw);
        }
    };
    visit(root);
    return found;
}

// A parent wins over its descendant when both carry the key.
QWidget *findByKeyIn(QWidget *root, const QString &key) {
    const QList<QWidget *> all = findAllByKeyIn(root, key);
    return all.isEmpty() ? nullptr : all.constFirst();
}

QWidget *findByKey(const QWidget *anyWidget, const QString &key) {
    RouteStack *stack = RouteStack::of(anyWidget);
    if (!stack) return nullptr;
    QWidget *top = stack->top();
    // With a route open, widgets of the window beneath it are not found.
    return findByKeyIn(top ? top : stack->window(), key);
}

}  // namespace kaldro
