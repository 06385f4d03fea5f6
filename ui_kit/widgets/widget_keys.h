#pragma once
// Stable keys: every control is found by its objectName; a control that carries a key of
// its own and one its screen gives it (the close button's "kaldroClose" and "closePayment")
// keeps the further ones in the "kaldroKeys" property, so that either finds it.

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace kaldro {

// Gives the widget one more key; the first key a widget gets becomes its objectName.
void addKey(QWidget *widget, const QString &key);
QStringList keysOf(const QWidget *widget);
bool hasKey(const QWidget *widget, const QString &key);

// The visible widgets below root (root included) that carry the key, in tree order.
// Routes other than root itself are skipped: they stand over root and are not part of it.
QList<QWidget *> findAllByKeyIn(QWidget *root, const QString &key);
QWidget *findByKeyIn(QWidget *root, const QString &key);

// The first visible widget with the key on the top-most route of anyWidget's window:
// the top dialog, sheet, menu or page, or the window itself when no route is open.
QWidget *findByKey(const QWidget *anyWidget, const QString &key);

}  // namespace kaldro
