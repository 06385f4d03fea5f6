#pragma once
// Table-driven reader tests: a valid fixture, then rows that take one member away, make it
// null or give it another JSON type, each with the key path the failed read must name.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>

namespace tolvu::test {

// A JSON object text; the test fails when it is not one.
QJsonObject jsonObject(const QByteArray &text);

// The object with the member at `path` set to `value`, or removed when there is no value.
// Paths name members and array elements: "payment.due", "items[1].name", "polygon[0][1]".
QJsonObject withMember(const QJsonObject &root, const QString &path, const std::optional<QJsonValue> &value);

// Every member of `overrides` (keys are paths) put into `root`; JSON null removes the member.
QJsonObject withMembers(const QJsonObject &root, const QJsonObject &overrides);

// The key path a failed read names, "" when the read succeeds; any other failure is thrown on.
QString failedKey(const std::function<void(const QJsonObject &)> &read, const QJsonObject &o);

// Rows for a test whose data has the columns "record" (QString), "json" (QJsonObject) and
// "fails" (QString: the key path that must be named, "" for a read that succeeds).
struct Member {
    const char *path;
    QJsonValue wrong;  // a value of another JSON type, or one the reader must refuse
};
void addReaderColumns();
void addReadRow(const QString &record, const QString &what, const QJsonObject &json, const QString &fails);
// Absent, null and wrong all fail naming the member.
void addRequired(const QString &record, const QJsonObject &valid, std::initializer_list<Member> members);
// Absent and null read; wrong fails naming the member.
void addOptional(const QString &record, const QJsonObject &valid, std::initializer_list<Member> members);

}  // namespace tolvu::test
