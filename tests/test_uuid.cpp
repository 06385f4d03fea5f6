// uuidV7: time in the first 48 bits, version and variant bits, secure random rest, text form.

#include "till/api/uuid.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using tolvu::uuidV7;

namespace {
// The time a key carries: its first 12 hex digits.
qint64 millisOf(const QString &uuid) {
    return QString(uuid).remove(u'-').left(12).toLongLong(nullptr, 16);
}
}  // namespace

class TestUuid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void carriesTheGivenTime_data();
    void carriesTheGivenTime();
    void hasTheVersionVariantAndForm();
    void carriesTheCurrentTime();
};

void TestUuid::carriesTheGivenTime_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("2025-01-01 UTC") << qint64(1735689600000) << QStringLiteral("01941f29-7c00-7");
    QTest::newRow("epoch") << qint64(0) << QStringLiteral("00000000-0000-7");
    QTest::newRow("largest 48-bit") << qint64(0xFFFFFFFFFFFF) << QStringLiteral("ffffffff-ffff-7");
}

void TestUuid::carriesTheGivenTime() {
    QFETCH(qint64, ms);
    QFETCH(QString, prefix);
    const QString id = uuidV7(ms);
    QVERIFY2(id.startsWith(prefix), qPrintable(id));
    QCOMPARE(millisOf(id), ms);
}

void TestUuid::hasTheVersionVariantAndForm() {
    static const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    QSet<QChar> variants;
    QSet<QString> tails;
    const qint64 ms = 1735689600000;
    for (int i = 0; i < 2000; ++i) {
        const QString id = uuidV7(ms);
        QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
        seen.insert(id);
        variants.insert(id.at(19));
        tails.insert(id.right(12));
    }
    // within one millisecond only the random bits tell keys apart: they must vary everywhere
    QCOMPARE(seen.size(), 2000);
    QCOMPARE(tails.size(), 2000);
    QCOMPARE(variants.size(), 4);  // 8, 9, a and b all occur
}

void TestUuid::carriesTheCurrentTime() {
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QString id = uuidV7();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(millisOf(id) >= before);
    QVERIFY(millisOf(id) <= after);
    QCOMPARE(id.size(), 36);
}

QTEST_GUILESS_MAIN(TestUuid)
#include "test_uuid.moc"
