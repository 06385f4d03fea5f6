/*
 * Makes altered copies of JSON objects by path and turns them into rows of a QTest table. A path
 * is split into steps, then a recursive copy goes down to the last step and rebuilds each
 * container on the way back, so the fixture passed in stays as it was. addRequired and addOptional
 * each give three rows per member and differ in whether absent and null should fail. The columns
 * must be added before the rows.
 */
#include "tests/support/json_mutation.h"

#include "till/core/exceptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

namespace tolvu::test {

namespace {

// "items[1].name" → "items", 1, "name"; a step is a member name or an element index.
struct Step {
    QString name;
    // -1 marks a step by name; 0 or more is an element index, and the name is then empty.
    qsizetype index = -1;
};
QList<Step> stepsOf(const QString &path) {
    // Group 1 takes a run without dots or brackets, group 2 the digits in brackets:
    // "polygon[0][1]" gives "polygon", 0, 1. A member whose own name holds a dot cannot be
    // reached.
    static const QRegularExpression part(QStringLiteral(R"(([^.\[\]]+)|\[(\d+)\])"));
    QList<Step> steps;
    auto it = part.globalMatch(path);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.hasCaptured(1)) {
            steps.append({m.captured(1)});
        } else {
            steps.append({QString(), m.captured(2).toLongLong()});
        }
    }
    return steps;
}

// Qt's JSON containers are values, so a changed child has to be put back into its parent. For
// "items[1].name" the name is set in a copy of element 1, that copy replaces element 1, and the
// new array replaces "items". The steps must not be empty.
QJsonValue put(const QJsonValue &at, const QList<Step> &steps, qsizetype i, const std::optional<QJsonValue> &value) {
    const Step &step = steps[i];
    const bool last = i + 1 == steps.size();
    if (step.index < 0) {
        // A missing or non-object value becomes an empty object here, so parents named in the path
        // come into being on the way.
        QJsonObject o = at.toObject();
        if (last) {
            if (value) {
                o.insert(step.name, *value);
            } else {
                o.remove(step.name);
            }
        } else {
            o.insert(step.name, put(o.value(step.name), steps, i + 1, value));
        }
        return o;
    }
    QJsonArray a = at.toArray();
    if (last) {
        if (value) {
            // The index must exist already: replacing does not lengthen the array.
            a.replace(step.index, *value);
        } else {
            a.removeAt(step.index);
        }
    } else {
        a.replace(step.index, put(a.at(step.index), steps, i + 1, value));
    }
    return a;
}

}  // namespace

QJsonObject jsonObject(const QByteArray &text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // A text that fails to parse gives a document that is no object either, so this one check
    // covers both cases.
    if (!doc.isObject()) qFatal("not a JSON object (%s): %s", qPrintable(error.errorString()), text.constData());
    return doc.object();
}

QJsonObject withMember(const QJsonObject &root, const QString &path, const std::optional<QJsonValue> &value) {
    return put(root, stepsOf(path), 0, value).toObject();
}

QJsonObject withMembers(const QJsonObject &root, const QJsonObject &overrides) {
    QJsonObject out = root;
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        const QJsonValue v = it.value();
        // Overrides apply one after another in key order, each to the result of the last. Removing
        // "items[0]" therefore shifts the elements that a later "items[1]" counts.
        out = withMember(out, it.key(), v.isNull() ? std::nullopt : std::optional<QJsonValue>(v));
    }
    return out;
}

QString failedKey(const std::function<void(const QJsonObject &)> &read, const QJsonObject &o) {
    try {
        read(o);
    } catch (const JsonReadError &e) {
        return e.key();
    }
    return {};
}

void addReaderColumns() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("fails");
}

void addReadRow(const QString &record, const QString &what, const QJsonObject &json, const QString &fails) {
    // The values must follow the column order set in addReaderColumns.
    QTest::addRow("%s %s", qPrintable(record), qPrintable(what)) << record << json << fails;
}

void addRequired(const QString &record, const QJsonObject &valid, std::initializer_list<Member> members) {
    for (const Member &m : members) {
        const QString path = QString::fromLatin1(m.path);
        // The path both finds the member and is the expected key, so it must be spelled as the
        // reader reports it.
        addReadRow(record, path + QStringLiteral(" absent"), withMember(valid, path, std::nullopt), path);
        // This puts a JSON null in place; only std::nullopt removes the member.
        addReadRow(record, path + QStringLiteral(" null"), withMember(valid, path, QJsonValue::Null), path);
        addReadRow(record, path + QStringLiteral(" wrong"), withMember(valid, path, m.wrong), path);
    }
}

void addOptional(const QString &record, const QJsonObject &valid, std::initializer_list<Member> members) {
    for (const Member &m : members) {
        const QString path = QString::fromLatin1(m.path);
        addReadRow(record, path + QStringLiteral(" absent"), withMember(valid, path, std::nullopt), QString());
        addReadRow(record, path + QStringLiteral(" null"), withMember(valid, path, QJsonValue::Null), QString());
        addReadRow(record, path + QStringLiteral(" wrong"), withMember(valid, path, m.wrong), path);
    }
}

}  // namespace tolvu::test
