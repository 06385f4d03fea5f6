#pragma once
// What the till's composed texts and code lists are built from; for the strings_*.cpp files
// only.

#include "ui_kit/i18n/code_list.h"
#include "ui_kit/i18n/kk_case.h"

#include <QString>
#include <QStringView>

namespace tolvu {

using kaldro::CodeText;
using kaldro::findCode;
using kaldro::kkCase;
using kaldro::KkCase;
using kaldro::kkListed;
using kaldro::kkText;
using kaldro::kkTextOrCode;
using kaldro::ruListed;
using kaldro::ruText;
using kaldro::ruTextOrCode;

// A name in the «» quotes the texts use.
inline QString quoted(const QString &name) { return u'«' + name + u'»'; }

// Fixed text, a whole number in plain digits (a hyphen-minus when negative), fixed text.
inline QString numbered(QStringView before, qint64 number, QStringView after = {}) {
    QString text = before.toString();
    text.append(QString::number(number)).append(after);
    return text;
}

}  // namespace tolvu
