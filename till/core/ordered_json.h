#pragma once
// Writing JSON whose member order is fixed (request bodies, stored texts): QJsonObject sorts its
// keys, these keep the order in which members were put. Values are written exactly as Qt writes
// them; reading stays with QJsonDocument.

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <utility>

namespace tolvu {

class OrderedJsonArray;

class OrderedJsonObject {
public:
    // Puts a member at the end; a member already there keeps its place and takes the new value.
    OrderedJsonObject &insert(const QString &key, const QJsonValue &value);
    OrderedJsonObject &insert(const QString &key, const OrderedJsonObject &value);
    OrderedJsonObject &insert(const QString &key, const OrderedJsonArray &value);

    bool contains(const QString &key) const;
    bool isEmpty() const { return members_.isEmpty(); }

    QByteArray toJson() const;  // compact, UTF-8
    QString toString() const { return QString::fromUtf8(toJson()); }

private:
    OrderedJsonObject &put(const QString &key, QByteArray json);
    QList<std::pair<QString, QByteArray>> members_;  // key, compact text of the value
};

class OrderedJsonArray {
public:
    OrderedJsonArray &append(const QJsonValue &value);
    OrderedJsonArray &append(const OrderedJsonObject &value);
    OrderedJsonArray &append(const OrderedJsonArray &value);

    bool isEmpty() const { return elements_.isEmpty(); }
    QByteArray toJson() const;  // compact, UTF-8

private:
    QList<QByteArray> elements_;  // compact text of each element
};

}  // namespace tolvu
