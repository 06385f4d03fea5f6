#pragma once
// Qt's read of a JSON text for benchmarks to measure against: the parse, and every value visited
// with one QString per text (what a reader on QJsonObject does at the least).

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace tolvu::test {

inline qsizetype qtWalk(const QJsonValue &v) {
    if (v.isString()) return v.toString().size();
    qsizetype n = 1;
    if (v.isArray())
        for (const QJsonValue &e : v.toArray()) n += qtWalk(e);
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) n += it.key().size() + qtWalk(it.value());
    }
    return n;
}

inline qsizetype qtRead(const QByteArray &text) { return qtWalk(QJsonDocument::fromJson(text).object()); }

}  // namespace tolvu::test
