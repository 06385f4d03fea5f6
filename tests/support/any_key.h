#pragma once
// A control by its key whether it is shown or not, for checks that it is hidden.

#include "ui_kit/widgets/widget_keys.h"

#include <QString>
#include <QWidget>

namespace tolvu::test {

inline QWidget *anyByKey(const QWidget *root, const QString &key) {
    for (QWidget *w : root->findChildren<QWidget *>())
        if (kaldro::hasKey(w, key)) return w;
    return nullptr;
}

}  // namespace tolvu::test
