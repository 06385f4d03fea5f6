/*
 * Builds JSON by turning each value into compact text as it is added and joining those texts with
 * commas in toJson. A nested object or array is stored as its finished text, so changing it after
 * the insert does not alter the parent. Objects keep one entry per key through put, which the
 * insert overloads share; arrays simply append.
 */
#include "till/core/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tolvu {

namespace {
// Qt's own compact text of one value: written inside a one-element array, brackets cut off.
QByteArray compact(const QJsonValue &value) {
    // QJsonDocument takes only an array or object at the top, hence the wrapping: the number 5 is
    // written as [5], and dropping the first and last byte leaves 5.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.sliced(1, wrapped.size() - 2);
}

QByteArray joined(char open, const QList<QByteArray> &parts, char close) {
    QByteArray out;
    out.append(open);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) out.append(',');
        out.append(parts[i]);
    }
    out.append(close);
    return out;
}
}  // namespace

OrderedJsonObject &OrderedJsonObject::put(const QString &key, QByteArray json) {
    // A linear search keeps keys unique and places stable: with a, b present, putting a again
    // still writes a first.
    for (auto &member : members_) {
        if (member.first == key) {
            member.second = std::move(json);
            return *this;
        }
    }
    members_.append({key, std::move(json)});
    return *this;
}

OrderedJsonObject &OrderedJsonObject::insert(const QString &key, const QJsonValue &value) {
    return put(key, compact(value));
}

OrderedJsonObject &OrderedJsonObject::insert(const QString &key, const OrderedJsonObject &value) {
    return put(key, value.toJson());
}

OrderedJsonObject &OrderedJsonObject::insert(const QString &key, const OrderedJsonArray &value) {
    return put(key, value.toJson());
}

bool OrderedJsonObject::contains(const QString &key) const {
    for (const auto &member : members_)
        if (member.first == key) return true;
    return false;
}

QByteArray OrderedJsonObject::toJson() const {
    QList<QByteArray> parts;
    parts.reserve(members_.size());
    // The key goes through compact as well, which adds its quotes and escapes; json is finished
    // text and must not be escaped again.
    for (const auto &[key, json] : members_) parts.append(compact(key) + ':' + json);
    return joined('{', parts, '}');
}

OrderedJsonArray &OrderedJsonArray::append(const QJsonValue &value) {
    elements_.append(compact(value));
    return *this;
}

OrderedJsonArray &OrderedJsonArray::append(const OrderedJsonObject &value) {
    elements_.append(value.toJson());
    return *this;
}

OrderedJsonArray &OrderedJsonArray::append(const OrderedJsonArray &value) {
    elements_.append(value.toJson());
    return *this;
}

QByteArray OrderedJsonArray::toJson() const {
    return joined('[', elements_, ']');
}

}  // namespace tolvu
