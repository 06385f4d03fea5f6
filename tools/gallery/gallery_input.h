#pragma once
// What a shot does in its window as a cashier would: type into a field, press a control.

#include "ui_kit/widgets/widget_keys.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QTest>
#include <QWidget>

namespace tolvu::gallery {

inline void typeInto(QWidget *window, const char *key, const QString &text) {
    QWidget *field = kaldro::findByKey(window, QString::fromLatin1(key));
    if (auto *line = qobject_cast<QLineEdit *>(field)) line->setText(text);
    if (auto *lines = qobject_cast<QPlainTextEdit *>(field)) lines->setPlainText(text);
}

inline void press(QWidget *window, const char *key) {
    if (QWidget *w = kaldro::findByKey(window, QString::fromLatin1(key))) QTest::mouseClick(w, Qt::LeftButton);
}

}  // namespace tolvu::gallery
