// Reading records: the member helpers and their rules, instants and calendar days, and the
// ordered writer for bodies whose member order is fixed.

#include "till/core/instant.h"
#include "till/core/json_doc.h"
#include "till/core/json_read.h"
#include "till/core/ordered_json.h"
#include "till/core/slices.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

using namespace tolvu;

namespace {
QJsonObject parse(const QByteArray &text) { return QJsonDocument::fromJson(text).object(); }

QString orNone(const std::optional<QString> &v) { return v ? *v : QStringLiteral("<none>"); }
template <typename T>
QString numOrNone(const std::optional<T> &v) {
    return v ? QString::number(*v) : QStringLiteral("<none>");
}

// Each reader renders what it read as a text, so one table covers all of them.
const QHash<QString, std::function<QString(const QJsonObject &)>> &readers() {
    static const QHash<QString, std::function<QString(const QJsonObject &)>> table{
        {"text", [](const QJsonObject &o) { return json::text(o, "v"); }},
        {"optText", [](const QJsonObject &o) { return orNone(json::optText(o, "v")); }},
        {"integer", [](const QJsonObject &o) { return QString::number(json::integer(o, "v")); }},
        {"optInteger", [](const QJsonObject &o) { return numOrNone(json::optInteger(o, "v")); }},
        {"number", [](const QJsonObject &o) { return QString::number(json::number(o, "v")); }},
        {"wholeNumber", [](const QJsonObject &o) { return QString::number(json::wholeNumber(o, "v")); }},
        {"optWholeNumber", [](const QJsonObject &o) { return numOrNone(json::optWholeNumber(o, "v")); }},
        {"boolean", [](const QJsonObject &o) { return QString::number(json::boolean(o, "v")); }},
        {"optBoolean", [](const QJsonObject &o) { return numOrNone(json::optBoolean(o, "v")); }},
        {"flag", [](const QJsonObject &o) { return QString::number(json::flag(o, "v")); }},
        {"object", [](const QJsonObject &o) { return QString::number(json::object(o, "v").size()); }},
        {"optObject",
         [](const QJsonObject &o) {
             const auto v = json::optObject(o, "v");
             return v ? QString::number(v->size()) : QStringLiteral("<none>");
         }},
        {"array", [](const QJsonObject &o) { return QString::number(json::array(o, "v").size()); }},
        {"amount", [](const QJsonObject &o) { return QString::number(json::amount(o, "v").tiyn()); }},
        {"optAmount",
         [](const QJsonObject &o) {
             const auto v = json::optAmount(o, "v");
             return v ? QString::number(v->tiyn()) : QStringLiteral("<none>");
         }},
        {"instant", [](const QJsonObject &o) { return instantText(json::instant(o, "v")); }},
        {"optInstant",
         [](const QJsonObject &o) {
             const auto v = json::optInstant(o, "v");
             return v ? instantText(*v) : QStringLiteral("<none>");
         }},
        {"objects", [](const QJsonObject &o) { return QString::number(json::objects(o, "v").size()); }},
        {"texts", [](const QJsonObject &o) { return json::texts(o, "v").join(u'|'); }},
    };
    return table;
}

struct Line {
    QString id;
    Money price;
    static Line fromJson(const QJsonObject &o) { return {json::text(o, "id"), json::amount(o, "price")}; }
};
struct Ticket {
    QList<Line> lines;
    static Ticket fromJson(const QJsonObject &o) { return {json::list(o, "lines", Line::fromJson)}; }
};

// A big text to be parsed in pieces: an array of elements, each holding texts with brackets,
// quotes, commas and runs of backslashes (so that the cuts fall inside all of them), nested
// arrays and numbers, between a head and a tail.
struct BigText {
    QByteArray head = R"({"head":{"a":[1,[2]],"s":"[{"},"items":[)";
    QByteArrayList items;
    QByteArray tail = R"(],"tail":[{"x":"]}"},[]]})";
    QByteArray text() const { return head + items.join(',') + tail; }
    // The element that follows the cut at about `fraction` of the array.
    qsizetype at(double fraction) const {
        const qsizetype wanted = qsizetype(double(items.join(',').size()) * fraction);
        qsizetype offset = 0;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (offset >= wanted) return i;
            offset += items[i].size() + 1;
        }
        return items.size() - 1;
    }
};

BigText bigText(bool arrays) {
    // each a text's inside as written in JSON
    static const QByteArray tricky[] = {
        R"(],[{\"x\":1},)",          R"(\\\\\\\\\\\\\\)",      R"(a\\\"b\\)",
        R"(\u005d\u0022 \\)",         R"(Плов, \"узбекский\")", QByteArray(64, '\\'),
    };
    BigText big;
    if (arrays) {
        big.head = "[";
        big.tail = "]";
    }
    for (qsizetype i = 0, size = 0; size < (qsizetype(3) << 19); size += big.items.last().size() + 1, ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray &t = tricky[i % std::size(tricky)];
        if (arrays) {
            big.items << "[\"" + t + "\",[" + n + ",[-1e3,{\"k\":[true,false,null]}]],\"e" + n + "\"]";
        } else {
            big.items << R"({"id":"e)" + n + R"(","t":")" + t + R"(","n":[)" + n + R"(,[2.5,-1e3],{"k":[true,false,null]}],"u":"\\\\"})";
        }
    }
    return big;
}
}  // namespace

class TestJsonRead : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsMembersByTheRules_data();
    void readsMembersByTheRules();
    void failuresNameThePathInsideLists_data();
    void failuresNameThePathInsideLists();
    void readsInstants_data();
    void readsInstants();
    void writesInstantsInUtc();
    void readsAndWritesCalendarDays_data();
    void readsAndWritesCalendarDays();
    void writesMembersInTheirOrder();
    void malformedTextFailsAsAReadError_data();
    void malformedTextFailsAsAReadError();
    void readsFromParsedTextLikeQt();
    void fieldsFindWhatAWalkFinds_data();
    void fieldsFindWhatAWalkFinds();
    void fieldsFindEveryMemberOfABigObject();
    void membersTakeWhatALookupFinds_data();
    void membersTakeWhatALookupFinds();
    void membersReadByTheRules();
    void sharedTextsReadBackIntact();
    void readsReplyBytesLikeTexts_data();
    void readsReplyBytesLikeTexts();
    void sameContentTellsHowValuesAreWritten_data();
    void sameContentTellsHowValuesAreWritten();
    void readsInSlicesAsInOrder_data();
    void readsInSlicesAsInOrder();
    void runsEachPieceOnceOnItsWorkersThread();
    void keptBuffersDoNotGrowWithThreads();
    void bigTextBuffersAreNotKept();
    void workLeftForLaterIsDoneOnceBeforeTheWaitEnds();
    void bigTextsParseInPiecesAsWhole_data();
    void bigTextsParseInPiecesAsWhole();
};

void TestJsonRead::readsMembersByTheRules_data() {
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");  // "FAIL <key>" for a failed read
    auto row = [](const char *reader, const char *json, const QString &expected) {
        QTest::addRow("%s %s", reader, json) << QString::fromLatin1(reader) << QByteArray(json) << expected;
    };
    const QString fails = QStringLiteral("FAIL v");

    row("text", R"({"v":"a"})", "a");
    row("text", R"({"v":""})", "");
    row("text", R"({})", fails);
    row("text", R"({"v":null})", fails);
    row("text", R"({"v":5})", fails);
    row("optText", R"({})", "<none>");
    row("optText", R"({"v":null})", "<none>");
    row("optText", R"({"v":"x"})", "x");
    row("optText", R"({"v":5})", fails);  // present with another type still fails

    row("integer", R"({"v":5})", "5");
    row("integer", R"({"v":5.0})", "5");
    row("integer", R"({"v":-7})", "-7");
    row("integer", R"({"v":9223372036854775807})", "9223372036854775807");
    row("integer", R"({"v":5.5})", fails);
    row("integer", R"({"v":"5"})", fails);
    row("integer", R"({"v":true})", fails);
    row("integer", R"({"v":1e300})", fails);
    row("optInteger", R"({"v":null})", "<none>");
    row("optInteger", R"({"v":0.5})", fails);

    row("number", R"({"v":2.5})", "2.5");
    row("number", R"({"v":"2.5"})", fails);
    row("wholeNumber", R"({"v":2.9})", "2");
    row("wholeNumber", R"({"v":-2.9})", "-2");
    row("wholeNumber", R"({"v":15})", "15");
    row("wholeNumber", R"({"v":1e300})", fails);
    row("wholeNumber", R"({"v":"3"})", fails);
    row("optWholeNumber", R"({})", "<none>");
    row("optWholeNumber", R"({"v":7.99})", "7");

    row("boolean", R"({"v":true})", "1");
    row("boolean", R"({"v":false})", "0");
    row("boolean", R"({"v":1})", fails);
    row("boolean", R"({"v":"true"})", fails);
    row("optBoolean", R"({})", "<none>");
    row("optBoolean", R"({"v":"yes"})", fails);
    row("flag", R"({"v":true})", "1");
    row("flag", R"({"v":false})", "0");
    row("flag", R"({"v":"true"})", "0");
    row("flag", R"({"v":1})", "0");
    row("flag", R"({"v":null})", "0");
    row("flag", R"({})", "0");

    row("object", R"({"v":{"a":1}})", "1");
    row("object", R"({"v":[]})", fails);
    row("optObject", R"({"v":null})", "<none>");
    row("optObject", R"({"v":"x"})", fails);
    row("array", R"({"v":[1,2]})", "2");
    row("array", R"({})", fails);

    row("amount", R"({"v":"12.50"})", "1250");
    row("amount", R"({"v":""})", "0");
    row("amount", R"({"v":"-0.05"})", "-5");
    row("amount", R"({"v":12.5})", fails);  // amounts travel as texts
    row("amount", R"({"v":"1,5"})", fails);
    row("amount", R"({})", fails);
    row("amount", R"({"v":null})", fails);
    row("optAmount", R"({})", "<none>");
    row("optAmount", R"({"v":"-1.00"})", "-100");
    row("optAmount", R"({"v":"abc"})", fails);
    // amounts that no order reaches are refused where they are read, before a sum overflows
    row("amount", R"({"v":"1000000000000.00"})", "100000000000000");
    row("amount", R"({"v":"-1000000000000"})", "-100000000000000");
    row("amount", R"({"v":"1000000000000.01"})", fails);
    row("amount", R"({"v":"-1000000000000.01"})", fails);
    row("amount", R"({"v":" 1000000000000.01"})", fails);
    row("amount", R"({"v":"92233720368547758.07"})", fails);
    row("optAmount", R"({"v":"-46116860184273879.04"})", fails);

    row("instant", R"({"v":"2025-01-01T05:00:00+05:00"})", "2025-01-01T00:00:00.000Z");
    row("instant", R"({"v":"yesterday"})", fails);
    row("instant", R"({"v":1735689600000})", fails);
    row("optInstant", R"({"v":null})", "<none>");
    row("optInstant", R"({"v":"2025-01-01"})", "2024-12-31T19:00:00.000Z");

    row("objects", R"({})", "0");
    row("objects", R"({"v":null})", "0");
    row("objects", R"({"v":[{},{"a":1}]})", "2");
    row("objects", R"({"v":{}})", fails);
    row("objects", R"({"v":[{},1]})", "FAIL v[1]");
    row("objects", R"({"v":[null]})", "FAIL v[0]");
    row("texts", R"({})", "");
    row("texts", R"({"v":["a","b"]})", "a|b");
    row("texts", R"({"v":["a",1]})", "FAIL v[1]");
    row("texts", R"({"v":"a"})", fails);
}

void TestJsonRead::readsMembersByTheRules() {
    QFETCH(QString, reader);
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    const QJsonObject o = parse(json);
    QVERIFY(readers().contains(reader));
    try {
        const QString got = readers().value(reader)(o);
        QCOMPARE(got, expected);
    } catch (const JsonReadError &e) {
        QCOMPARE(QStringLiteral("FAIL ") + e.key(), expected);
        QVERIFY2(e.message().contains(QLatin1Char('"') + e.key() + QLatin1Char('"')), qPrintable(e.message()));
    }
}

void TestJsonRead::failuresNameThePathInsideLists_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("problem");
    QTest::newRow("bad amount in the second line")
        << QByteArray(R"({"lines":[{"id":"a","price":"1.00"},{"id":"b","price":"1,5"}]})")
        << QStringLiteral("lines[1].price") << QStringLiteral("Not an amount: 1,5");
    QTest::newRow("missing id in the first line") << QByteArray(R"({"lines":[{"price":"1.00"}]})")
                                                  << QStringLiteral("lines[0].id") << QStringLiteral("is missing");
    QTest::newRow("a line that is not an object")
        << QByteArray(R"({"lines":[{"id":"a","price":"1"},"b"]})") << QStringLiteral("lines[1]")
        << QStringLiteral("expected an object, got a text");
}

void TestJsonRead::failuresNameThePathInsideLists() {
    QFETCH(QByteArray, json);
    QFETCH(QString, key);
    QFETCH(QString, problem);
    try {
        Ticket::fromJson(parse(json));
        QFAIL("read");
    } catch (const JsonReadError &e) {
        QCOMPARE(e.key(), key);
        QCOMPARE(e.problem(), problem);
        QCOMPARE(e.under(QStringLiteral("tickets[3]")).key(), QStringLiteral("tickets[3].") + key);
    }
    const Ticket good = Ticket::fromJson(parse(R"({"lines":[{"id":"a","price":"1.50"},{"id":"b","price":"2"}]})"));
    QCOMPARE(good.lines.size(), 2);
    QCOMPARE(good.lines[1].price, Money(200));
}

void TestJsonRead::readsInstants_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("utcMs");
    const qint64 newYear = 1735689600000;  // 2025-01-01T00:00:00Z; the tests run at UTC+5
    auto ok = [](const char *name, const char16_t *text, qint64 ms) {
        QTest::newRow(name) << QString::fromUtf16(text) << true << ms;
    };
    auto bad = [](const char *name, const char16_t *text) {
        QTest::newRow(name) << QString::fromUtf16(text) << false << qint64(0);
    };
    ok("Z", u"2025-01-01T00:00:00Z", newYear);
    ok("blank separator", u"2025-01-01 00:00:00Z", newYear);
    ok("lower-case t and z", u"2025-01-01t00:00:00z", newYear);
    ok("+hh", u"2025-01-01T05:00:00+05", newYear);
    ok("+hhmm", u"2025-01-01T05:30:00+0530", newYear);
    ok("+hh:mm", u"2025-01-01T05:00:00+05:00", newYear);
    ok("-hh:mm", u"2024-12-31T19:00:00-05:00", newYear);
    ok("one fraction digit", u"2025-01-01T00:00:00.5Z", newYear + 500);
    ok("three fraction digits", u"2025-01-01T00:00:00.123Z", newYear + 123);
    ok("nine fraction digits", u"2025-01-01T00:00:00.123456789Z", newYear + 123);
    ok("fraction and offset", u"2025-01-01T05:00:00.250+05:00", newYear + 250);
    ok("no zone is local", u"2025-01-01T05:00:00", newYear);
    ok("no seconds", u"2025-01-01T05:00", newYear);
    ok("no seconds with zone", u"2025-01-01T00:00Z", newYear);
    ok("date only is local midnight", u"2025-01-01", newYear - 5 * 3600 * 1000);
    ok("leap day", u"2024-02-29T00:00:00Z", 1709164800000);
    bad("empty", u"");
    bad("word", u"today");
    bad("month 13", u"2025-13-01T00:00:00Z");
    bad("30 February", u"2025-02-30");
    bad("hour 24", u"2025-01-01T24:00:00Z");
    bad("minute 60", u"2025-01-01T00:60:00Z");
    bad("one-digit offset", u"2025-01-01T00:00:00+5");
    bad("offset minutes 60", u"2025-01-01T00:00:00+05:60");
    bad("point without fraction", u"2025-01-01T00:00:00.Z");
    bad("other separator", u"2025-01-01X00:00:00");
    bad("basic form", u"20250101T000000Z");
    bad("short month", u"2025-1-01");
    bad("trailing text", u"2025-01-01T00:00:00Z!");
    bad("separator without time", u"2025-01-01T");
    bad("hour only", u"2025-01-01T05");
    bad("blanks around", u" 2025-01-01T00:00:00Z");
}

void TestJsonRead::readsInstants() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, utcMs);
    const auto instant = parseInstant(text);
    QCOMPARE(instant.has_value(), valid);
    if (!valid) return;
    QCOMPARE(instant->toMSecsSinceEpoch(), utcMs);
    QCOMPARE(instant->timeSpec(), Qt::LocalTime);
    QCOMPARE(instant->offsetFromUtc(), 5 * 3600);
}

void TestJsonRead::writesInstantsInUtc() {
    const QDateTime local(QDate(2025, 1, 1), QTime(5, 0, 0, 7), Qt::LocalTime);
    QCOMPARE(instantText(local), QStringLiteral("2025-01-01T00:00:00.007Z"));
    const QDateTime offset(QDate(2025, 1, 1), QTime(3, 0), Qt::OffsetFromUTC, 3 * 3600);
    QCOMPARE(instantText(offset), QStringLiteral("2025-01-01T00:00:00.000Z"));
    QCOMPARE(parseInstant(instantText(local)), std::optional<QDateTime>(local));
}

void TestJsonRead::readsAndWritesCalendarDays_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("day");
    QTest::newRow("a day") << QStringLiteral("2025-03-07") << QDate(2025, 3, 7);
    QTest::newRow("leap day") << QStringLiteral("2024-02-29") << QDate(2024, 2, 29);
    QTest::newRow("no leap day") << QStringLiteral("2025-02-29") << QDate();
    QTest::newRow("with a time") << QStringLiteral("2025-03-07T00:00") << QDate();
    QTest::newRow("the word today") << QStringLiteral("today") << QDate();
    QTest::newRow("one-digit day") << QStringLiteral("2025-03-7") << QDate();
}

void TestJsonRead::readsAndWritesCalendarDays() {
    QFETCH(QString, text);
    QFETCH(QDate, day);
    const auto read = parseDay(text);
    QCOMPARE(read.has_value(), day.isValid());
    if (!day.isValid()) return;
    QCOMPARE(*read, day);
    QCOMPARE(dayText(day), text);
}

void TestJsonRead::writesMembersInTheirOrder() {
    OrderedJsonObject keys;
    keys.insert(QStringLiteral("payment:b"), QStringLiteral("k2"))
        .insert(QStringLiteral("payment:a"), QStringLiteral("k1"));
    OrderedJsonArray recorded;
    recorded.append(QStringLiteral("refund:x")).append(QJsonValue(QJsonValue::Null)).append(OrderedJsonArray());

    OrderedJsonObject book;
    book.insert(QStringLiteral("owner"), QStringLiteral("co \"1\"\\\n\u0001Қ₸"))
        .insert(QStringLiteral("keys"), keys)
        .insert(QStringLiteral("recorded"), recorded)
        .insert(QStringLiteral("count"), 3)
        .insert(QStringLiteral("rate"), 0.1)
        .insert(QStringLiteral("big"), qint64(9007199254740993))
        .insert(QStringLiteral("on"), true)
        .insert(QStringLiteral("approval"), QJsonObject{{"requestId", "r"}, {"pin", "1"}});
    book.insert(QStringLiteral("count"), 4);  // keeps its place
    QVERIFY(book.contains(QStringLiteral("keys")));
    QVERIFY(!book.contains(QStringLiteral("key")));

    const QByteArray expected =
        R"({"owner":"co \"1\"\\\n\u0001Қ₸","keys":{"payment:b":"k2","payment:a":"k1"},)"
        R"("recorded":["refund:x",null,[]],"count":4,"rate":0.1,"big":9007199254740993,"on":true,)"
        R"("approval":{"pin":"1","requestId":"r"}})";
    QCOMPARE(book.toJson(), expected);
    QCOMPARE(book.toString(), QString::fromUtf8(expected));

    // what it writes is JSON that reads back as the same values
    QJsonParseError error;
    const QJsonObject back = QJsonDocument::fromJson(book.toJson(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(back.value(QStringLiteral("owner")).toString(), QStringLiteral("co \"1\"\\\n\u0001Қ₸"));
    QCOMPARE(back.value(QStringLiteral("big")).toInteger(), qint64(9007199254740993));
    QCOMPARE(OrderedJsonObject().toJson(), QByteArray("{}"));
}

void TestJsonRead::malformedTextFailsAsAReadError_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("key");      // the path the failure names
    QTest::addColumn<QString>("problem");  // the start of its problem
    const QString notJson = QStringLiteral("is not JSON");
    QTest::newRow("cut short") << QByteArray(R"({"lines":[{"id":"a","price":"1.)") << "answer" << notJson;
    QTest::newRow("cut after a key") << QByteArray(R"({"lines")") << "answer" << notJson;
    QTest::newRow("only blanks") << QByteArray("  ") << "answer" << notJson;
    QTest::newRow("bad UTF-8 in a text") << QByteArray("{\"lines\":[{\"id\":\"a\xff\"}]}") << "answer" << notJson;
    QTest::newRow("bad UTF-8 in a key") << QByteArray("{\"li\xc3\":[]}") << "answer" << notJson;
    QTest::newRow("number past 64 bits") << QByteArray(R"({"lines":[],"n":123456789012345678901234567890})") << "answer"
                                         << notJson;
    QTest::newRow("number past double") << QByteArray(R"({"lines":[],"n":1e400})") << "answer" << notJson;
    QTest::newRow("nested 2000 deep") << QByteArray(2000, '[') + QByteArray(2000, ']') << "answer" << notJson;
    QTest::newRow("nested 2000 deep, cut") << QByteArray(2000, '{') << "answer" << notJson;
    QTest::newRow("trailing text") << QByteArray(R"({"lines":[]} x)") << "answer" << notJson;
    QTest::newRow("an array answer") << QByteArray(R"([{"id":"a"}])") << "answer" << QStringLiteral("is not an object");
    QTest::newRow("empty answer") << QByteArray() << "answer" << QStringLiteral("is not an object");
    QTest::newRow("lines not an array") << QByteArray(R"({"lines":{"id":"a"}})") << "lines"
                                        << QStringLiteral("expected an array, got an object");
    QTest::newRow("line not an object") << QByteArray(R"({"lines":[{"id":"a","price":"1"},7]})") << "lines[1]"
                                        << QStringLiteral("expected an object, got a number");
    QTest::newRow("price a number") << QByteArray(R"({"lines":[{"id":"a","price":1.5}]})") << "lines[0].price"
                                    << QStringLiteral("expected an amount text, got a number");
    QTest::newRow("id missing") << QByteArray(R"({"lines":[{"price":"1"}]})") << "lines[0].id"
                                << QStringLiteral("is missing");
    QTest::newRow("huge price text") << QByteArray(R"({"lines":[{"id":"a","price":"99999999999999999999"}]})")
                                     << "lines[0].price" << QStringLiteral("Not an amount");
    QTest::newRow("the largest Money as a price")
        << QByteArray(R"({"lines":[{"id":"a","price":"1"},{"id":"b","price":"92233720368547758.07"}]})")
        << "lines[1].price" << QStringLiteral("Amount out of range: 92233720368547758.07");
    QTest::newRow("a price past the read limit")
        << QByteArray(R"({"lines":[{"id":"a","price":"-1000000000000.01"}]})") << "lines[0].price"
        << QStringLiteral("Amount out of range: -1000000000000.01");
}

// Whatever the bytes, reading them ends in a JsonReadError naming where, never in a crash.
void TestJsonRead::malformedTextFailsAsAReadError() {
    QFETCH(QByteArray, text);
    QFETCH(QString, key);
    QFETCH(QString, problem);
    try {
        const json::Object answer = json::answerObject(json::parse(text, QStringLiteral("answer")), "answer");
        json::list(answer, "lines", [](const json::Object &o) {
            return Line{json::text(o, "id"), json::amount(o, "price")};
        });
        QFAIL("read without a failure");
    } catch (const JsonReadError &e) {
        QCOMPARE(e.key(), key);
        QVERIFY2(e.problem().startsWith(problem), qPrintable(e.problem()));
    }
}

// The same text read through our values and through Qt's: the same members, kinds and numbers,
// a repeated key read as its last value, texts with escapes and outside the BMP intact.
void TestJsonRead::readsFromParsedTextLikeQt() {
    const QByteArray text = R"({"a":1,"a":2,"t":"\u0436\"\ud83d\ude00 x","big":18446744073709551615,)"
                            R"("neg":-9223372036854775808,"f":2.5,"e":5.0,"b":true,"n":null,"o":{"k":[1,"x",{}]}})";
    const json::Object ours = json::answerObject(json::parse(text, QStringLiteral("answer")), "answer");
    const QJsonObject qt = QJsonDocument::fromJson(text).object();
    QCOMPARE(ours.toQJsonObject(), qt);
    QCOMPARE(ours.size(), qt.size());
    QCOMPARE(json::integer(ours, "a"), 2);
    QCOMPARE(json::text(ours, "t"), QString::fromUtf8("\u0436\"\U0001F600 x"));
    QCOMPARE(json::integer(ours, "neg"), std::numeric_limits<qint64>::min());
    QCOMPARE(json::integer(ours, "e"), 5);
    // past qint64 it is a number, but no integer, as in Qt
    QCOMPARE(json::number(ours, "big"), qt.value("big").toDouble());
    QVERIFY_THROWS_EXCEPTION(JsonReadError, json::integer(ours, "big"));
    QCOMPARE(json::array(json::object(ours, "o"), "k").size(), 3);
}

// A record's members gathered in one pass give what a walk over the object gives: the last
// value of a repeated key, nothing for a name that only shares a beginning with one.
void TestJsonRead::fieldsFindWhatAWalkFinds_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("repeats") << QByteArray(R"({"a":1,"b":2,"a":3,"c":4,"a":5,"b":null})");
    QTest::newRow("shared beginnings") << QByteArray(
        R"({"availability":"A","availableFromText":"B","availabl":"C","":"D","kindness":1})");
    QTest::newRow("empty") << QByteArray("{}");
    QByteArray many = "{";
    for (int i = 0; i < 70; ++i)
        many += QByteArray(i ? "," : "") + "\"member" + QByteArray::number(i % 60) + "\":" + QByteArray::number(i);
    QTest::newRow("more than held inline") << many + "}";
}

void TestJsonRead::fieldsFindWhatAWalkFinds() {
    QFETCH(QByteArray, text);
    const json::Object walked = json::answerObject(json::parse(text, QStringLiteral("answer")), "answer");
    const json::Fields fields(walked);
    QStringList names = QJsonDocument::fromJson(text).object().keys();
    names << "availab"
          << "availabilityX"
          << "member60"
          << "z";
    for (int pass = 0; pass < 2; ++pass) {  // the second pass starts where the first left off
        for (const QString &name : std::as_const(names)) {
            const QByteArray key = name.toLatin1();
            const QLatin1StringView view(key);
            QCOMPARE(fields.value(view).toQJsonValue(), walked.value(view).toQJsonValue());
        }
    }
}

void TestJsonRead::membersTakeWhatALookupFinds_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("repeats") << QByteArray(R"({"a":1,"b":2,"a":3,"c":4,"a":5,"b":null})");
    QTest::newRow("alike in their first bytes and length") << QByteArray(
        R"({"deliveryAddress":1,"deliveryCourier":2,"availabl":3,"availability":4,"availableFromText":5})");
    QTest::newRow("alike up to their last byte") << QByteArray(
        R"({"stopListOverrideReasonB":"b","stopListOverrideReasonA":"a","stopListOverrideReason":"-"})");
    QTest::newRow("names it does not take") << QByteArray(
        R"({"deliveryAddresz":1,"availabilitx":2,"stopListOverrideReasonC":3,"":4,"A":5})");
    QTest::newRow("escaped names") << QByteArray(R"({"\u0061":1,"delivery\u0041ddress":2})");
    QTest::newRow("empty") << QByteArray("{}");
}

// One walk puts every member it names where a lookup by name finds it (the last of a repeated
// name), names written alike in their first sixteen bytes, or all but the last, kept apart.
void TestJsonRead::membersTakeWhatALookupFinds() {
    QFETCH(QByteArray, text);
    const json::Object walked = json::answerObject(json::parse(text, QStringLiteral("answer")), "answer");
    const json::Members<"a", "b", "c", "deliveryAddress", "deliveryCourier", "availabl", "availability",
                        "availableFromText", "stopListOverrideReasonA", "stopListOverrideReasonB",
                        "stopListOverrideReason">
        m(walked);
    const auto same = [&](const json::Value &taken, const char *name) {
        return taken.toQJsonValue() == walked.value(QLatin1StringView(name)).toQJsonValue();
    };
    QVERIFY(same(m.get<"a">(), "a"));
    QVERIFY(same(m.get<"b">(), "b"));
    QVERIFY(same(m.get<"c">(), "c"));
    QVERIFY(same(m.get<"deliveryAddress">(), "deliveryAddress"));
    QVERIFY(same(m.get<"deliveryCourier">(), "deliveryCourier"));
    QVERIFY(same(m.get<"availabl">(), "availabl"));
    QVERIFY(same(m.get<"availability">(), "availability"));
    QVERIFY(same(m.get<"availableFromText">(), "availableFromText"));
    QVERIFY(same(m.get<"stopListOverrideReasonA">(), "stopListOverrideReasonA"));
    QVERIFY(same(m.get<"stopListOverrideReasonB">(), "stopListOverrideReasonB"));
    QVERIFY(same(m.get<"stopListOverrideReason">(), "stopListOverrideReason"));
    // still the object, for a reader that takes one
    QCOMPARE(json::Object(m).toQJsonObject(), walked.toQJsonObject());
}

// The reads of a walked record keep the rules and failures of the reads by name; a code among
// the known ones and one outside them read alike.
void TestJsonRead::membersReadByTheRules() {
    const json::KnownCodes known{QStringLiteral("COOKING"), QStringLiteral("NEW")};
    const auto read = [&](const char *text) -> QString {
        const json::Object o = json::answerObject(json::parse(QByteArray(text), QStringLiteral("answer")), "answer");
        const json::Members<"v", "w"> m(o);
        try {
            return QStringLiteral("%1|%2|%3|%4")
                .arg(json::code<"v">(m, known), json::optCode<"w">(m, known).value_or(QStringLiteral("<none>")),
                     json::ownText<"v">(m), json::text<"v">(m));
        } catch (const JsonReadError &e) {
            return QStringLiteral("FAIL ") + e.key();
        }
    };
    QCOMPARE(read(R"({"v":"COOKING","w":"NEW"})"), QStringLiteral("COOKING|NEW|COOKING|COOKING"));
    QCOMPARE(read(R"({"v":"COOKED","w":null})"), QStringLiteral("COOKED|<none>|COOKED|COOKED"));
    QCOMPARE(read(R"({"v":"","w":"Тест"})"), QStringLiteral("|Тест||"));
    QCOMPARE(read(R"({"w":"NEW"})"), QStringLiteral("FAIL v"));
    QCOMPARE(read(R"({"v":null})"), QStringLiteral("FAIL v"));
    QCOMPARE(read(R"({"v":7})"), QStringLiteral("FAIL v"));
    QCOMPARE(read(R"({"v":"NEW","w":1})"), QStringLiteral("FAIL w"));
    // an empty text is a text, not a null one, however it is made
    const json::Object empty = json::answerObject(json::parse(QByteArray(R"({"v":""})"), QStringLiteral("a")), "a");
    const json::Members<"v", "w"> m(empty);
    QVERIFY(!json::code<"v">(m, known).isNull());
    QVERIFY(!json::ownText<"v">(m).isNull());
}

// Past the names a small object holds, members are found by an index: every name of a big object,
// long names alike in their first bytes and length, escaped names and repeats among them, gives
// its own value, a name it lacks gives nothing, and the size counts each name once.
void TestJsonRead::fieldsFindEveryMemberOfABigObject() {
    constexpr int kNames = 30000;
    const auto name = [](int i) {
        switch (i % 3) {
            case 0:
                return QByteArray("n") + QByteArray::number(i);  // short: told by its head
            case 1:
                return QByteArray("member-name-") + QByteArray::number(i).rightJustified(6, '0');  // same head
            default:
                return QStringLiteral("\u00e9-%1").arg(i).toUtf8();  // written escaped below
        }
    };
    QByteArray text = "{";
    for (int i = 0; i < kNames; ++i) {
        QByteArray written = name(i);
        written.replace("\xc3\xa9", "\\u00e9");
        text += '"' + written + "\":" + QByteArray::number(i) + ',';
    }
    // a repeat keeps its first place and takes the later value, as Qt reads it
    text += R"("n3":-3,"member-name-000004":-4,"n0":"last"})";

    const json::Object object = json::answerObject(json::parse(text, QStringLiteral("answer")), "answer");
    QCOMPARE(object.size(), kNames);
    const json::Fields fields(object);
    QCOMPARE(fields.size(), kNames);
    QCOMPARE(json::Fields(fields.object()).size(), kNames);  // sharing the table of the first
    for (int i = 1; i < kNames; ++i) {
        const QByteArray key = name(i);
        const qint64 expected = i == 3 || i == 4 ? -i : i;
        QCOMPARE(json::integer(fields, json::Key(QLatin1StringView(key))), expected);
    }
    QCOMPARE(json::text(fields, "n0"), "last");
    for (const char *absent : {"n30000", "member-name-030001", "member-name-00001", "n", "", "n0 "})
        QVERIFY2(fields.value(QLatin1StringView(absent)).isUndefined(), absent);
    try {
        json::text(fields, "member-name-999999");
        QFAIL("read an absent member");
    } catch (const JsonReadError &e) {
        QCOMPARE(e.key(), "member-name-999999");
        QCOMPARE(e.problem(), "is missing");
    }
}

// Short texts are shared through a small cache that newer texts take over: whatever the order
// and the repeats, each reads back as Qt reads it.
void TestJsonRead::sharedTextsReadBackIntact() {
    QJsonArray texts;
    for (int i = 0; i < 6000; ++i) {
        const int n = (i * 7919) % 997;
        texts.append(QString(QStringLiteral("код-%1").arg(n)).leftJustified(1 + n % 40, u'x', true));
    }
    const QByteArray text = QJsonDocument(QJsonObject{{"v", texts}}).toJson(QJsonDocument::Compact);
    const json::Array ours =
        json::array(json::answerObject(json::parse(text, QStringLiteral("answer")), "answer"), "v");
    qsizetype i = 0;
    for (const json::Value &v : ours) QCOMPARE(v.toString(), texts.at(i++).toString());
    QCOMPARE(i, texts.size());
}

// Amounts and instants are read straight from a reply's bytes; whatever the text, that gives
// what reading it as a text gives: the same value, or the same failure.
void TestJsonRead::readsReplyBytesLikeTexts_data() {
    QTest::addColumn<QString>("text");
    for (const char16_t *text : {u"1850.00",
                                 u"0.05",
                                 u"-1234.5",
                                 u"-0",
                                 u"7",
                                 u"",
                                 u"92233720368547758.07",
                                 u"92233720368547758.08",
                                 u"9999999999999999.99",
                                 u"1000000000000.00",
                                 u"1000000000000.01",
                                 u"-1000000000000.01",
                                 u"99999999999999999",
                                 u" 1.50",
                                 u"1.50\u00a0",
                                 u"1.505",
                                 u"1.",
                                 u"-",
                                 u"+1",
                                 u"1,5",
                                 u".5",
                                 u"\u0661.00",
                                 u"2025-01-01T00:00:00Z",
                                 u"2025-01-01T05:30:00.123+05:30",
                                 u"2024-02-29T23:59:59.999-05",
                                 u"2025-01-01T00:00:00\uff3a",
                                 u"2025-02-30T00:00:00Z",
                                 u"2025-01-01",
                                 u"2025-01-01T05:00:00",
                                 u"2025-01-01T24:00:00Z",
                                 u"2025-01-01T00:00:00+05:60"})
        QTest::newRow(QString::fromUtf16(text).toUtf8().constData()) << QString::fromUtf16(text);
}

void TestJsonRead::readsReplyBytesLikeTexts() {
    QFETCH(QString, text);
    // the text as a reply carries it, escapes and all
    const QByteArray reply = QJsonDocument(QJsonObject{{"v", text}}).toJson(QJsonDocument::Compact);
    const json::Object o = json::answerObject(json::parse(reply, QStringLiteral("answer")), "answer");
    const auto outcome = [](auto read) -> QString {
        try {
            return read();
        } catch (const TillException &e) {
            return QStringLiteral("FAIL ") + e.message();
        }
    };
    const QString amount = outcome([&] { return QString::number(json::amount(o, "v").tiyn()); });
    const QString parsed = outcome([&] {
        const Money read = Money::parse(text);
        if (!read.withinReadLimit()) throw FormatError(QStringLiteral("Amount out of range: ") + text);
        return QString::number(read.tiyn());
    });
    QCOMPARE(amount.startsWith(u"FAIL"), parsed.startsWith(u"FAIL"));
    if (!parsed.startsWith(u"FAIL"))
        QCOMPARE(amount, parsed);
    else
        QVERIFY2(amount.endsWith(parsed.mid(5)), qPrintable(amount));

    const QString instant = outcome([&] {
        const QDateTime at = json::instant(o, "v");
        return QStringLiteral("%1 %2").arg(at.toMSecsSinceEpoch()).arg(int(at.timeSpec()));
    });
    const std::optional<QDateTime> read = parseInstantUtc(text);
    if (!read) {
        QCOMPARE(instant, QStringLiteral("FAIL JSON member \"v\": Not an instant: ") + text);
    } else {
        QCOMPARE(instant, QStringLiteral("%1 %2").arg(read->toMSecsSinceEpoch()).arg(int(read->timeSpec())));
    }
}

// Two values of one document are alike exactly when a reader would be handed the same text for
// both: the same kinds, names, numbers and texts in the same order.
void TestJsonRead::sameContentTellsHowValuesAreWritten_data() {
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<bool>("alike");
    const auto row = [](const char *name, const char *a, const char *b, bool alike) {
        QTest::newRow(name) << QByteArray(a) << QByteArray(b) << alike;
    };
    row("same objects", R"({"id":"m-1","price":"50.00","on":true,"n":[1,2.5,null]})",
        R"({"id":"m-1","price":"50.00","on":true,"n":[1,2.5,null]})", true);
    row("empty and empty", "[]", "[]", true);
    row("another text", R"({"id":"m-1"})", R"({"id":"m-2"})", false);
    row("another name", R"({"id":"m-1"})", R"({"ie":"m-1"})", false);
    row("another number", R"({"n":1})", R"({"n":2})", false);
    row("whole and fraction", R"({"n":1})", R"({"n":1.0})", false);
    row("another flag", R"({"on":true})", R"({"on":false})", false);
    row("null for a text", R"({"v":null})", R"({"v":"null"})", false);
    row("members in another order", R"({"a":"1","b":"2"})", R"({"b":"2","a":"1"})", false);
    row("the same letters cut apart", R"(["ab","c"])", R"(["a","bc"])", false);
    row("one more element", R"([{"a":1}])", R"([{"a":1},{"a":1}])", false);
    row("nested another way", R"([[1],[2,3]])", R"([[1,2],[3]])", false);
    row("a text and an object", R"(["x"])", R"([{}])", false);
}

void TestJsonRead::sameContentTellsHowValuesAreWritten() {
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(bool, alike);
    // both in one document, far apart, as the sizes of a dish stand in a menu
    const QByteArray text = "[" + a + ",{\"between\":[1,2,3,\"x\"]}," + b + "]";
    const json::Array both = json::Value(json::parse(text, QStringLiteral("answer"))).toArray();
    const json::Value first = both.at(0), second = both.at(2);
    QCOMPARE(json::sameContent(first, second), alike);
    QCOMPARE(json::sameContent(second, first), alike);
    QVERIFY(json::sameContent(first, first));
    if (alike) QCOMPARE(json::contentHash(first), json::contentHash(second));
}

namespace {
struct Priced {
    QString id;
    QString note;
    Money price;
    static Priced fromJson(const json::Object &object) {
        const json::Fields o(object);
        return {json::text(o, "id"), json::text(o, "note"), json::amount(o, "price")};
    }
};

// What reading a list gave: every record, or the failure, as a text.
template <typename ReadList>
QString outcomeOf(ReadList readList) {
    try {
        QStringList out;
        for (const Priced &p : readList()) out << p.id + u'|' + p.note + u'|' + QString::number(p.price.tiyn());
        return out.join(u'\n');
    } catch (const JsonReadError &e) {
        return QStringLiteral("FAIL ") + e.key() + u' ' + e.problem();
    }
}
}  // namespace

// A long list is read in slices on several threads; whatever it holds, that gives what reading
// it in order gives: the same records in the same order, or the failure of the first element that
// fails, wherever the others stand.
void TestJsonRead::readsInSlicesAsInOrder_data() {
    QTest::addColumn<QList<int>>("failing");  // elements whose price is a number
    QTest::addColumn<int>("notAnObject");     // an element that is a text, or -1
    QTest::newRow("all read") << QList<int>{} << -1;
    QTest::newRow("one fails in the last slice") << QList<int>{5990} << -1;
    QTest::newRow("the first of two slices' failures") << QList<int>{4100, 1200} << -1;
    QTest::newRow("the very first fails") << QList<int>{0, 5999} << -1;
    QTest::newRow("not an object after a failure") << QList<int>{2000} << 3000;
    QTest::newRow("not an object before a failure") << QList<int>{5000} << 3000;
    QTest::newRow("not an object, all others read") << QList<int>{} << 4500;
}

void TestJsonRead::readsInSlicesAsInOrder() {
    QFETCH(QList<int>, failing);
    QFETCH(int, notAnObject);
    constexpr int kItems = 6000;
    QByteArray text = "{\"items\":[";
    for (int i = 0; i < kItems; ++i) {
        if (i) text += ',';
        if (i == notAnObject) {
            text += "\"x\"";
            continue;
        }
        // names repeat (shared texts), ids do not; about 200 bytes an element
        text += "{\"id\":\"line-" + QByteArray::number(i) + "\",\"note\":\"" +
                QString(QStringLiteral("Примечание %1").arg(i % 13)).toUtf8() + QByteArray(150, 'z') + "\",\"price\":";
        text += failing.contains(i) ? QByteArray::number(i) : "\"" + QByteArray::number(i % 97) + ".50\"";
        text += '}';
    }
    text += "]}";
    const json::Object o = json::answerObject(json::parse(text, QStringLiteral("answer")), "answer");
    if (QThread::idealThreadCount() > 1) QVERIFY(sliceCount(std::size_t(text.size()), kItems) > 1);

    const QString inSlices = outcomeOf([&] { return json::listInSlices(o, "items", Priced::fromJson); });
    const QString inOrder = outcomeOf([&] { return json::list(o, "items", Priced::fromJson); });
    QCOMPARE(inSlices, inOrder);
    if (failing.isEmpty() && notAnObject < 0) {
        QCOMPARE(inSlices.count(u'\n'), kItems - 1);
    } else {
        QList<int> bad = failing;
        if (notAnObject >= 0) bad << notAnObject;
        const int first = *std::min_element(bad.cbegin(), bad.cend());
        QVERIFY2(inSlices.startsWith(QStringLiteral("FAIL items[%1]").arg(first)), qPrintable(inSlices.left(80)));
    }
}

// Parsers and documents are kept for the next text, but a few for the process: a spare per
// worker thread would let a long shift's memory creep up to one big reply per thread.
void TestJsonRead::keptBuffersDoNotGrowWithThreads() {
    QByteArray text = "{\"items\":[";
    for (int i = 0; i < 4000; ++i) text += (i ? ",{\"id\":\"o-" : "{\"id\":\"o-") + QByteArray::number(i) + "\",\"n\":1}";
    text += "]}";
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::atomic<int> read{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();  // all parse at once
            for (int round = 0; round < 5; ++round) {
                const json::Object o = json::answerObject(json::parse(text, QStringLiteral("answer")), "answer");
                if (json::list(o, "items", [](const json::Object &item) { return json::text(item, "id"); }).size() == 4000) ++read;
            }
        });
    for (std::thread &t : threads) t.join();
    QCOMPARE(read.load(), kThreads * 5);
    const json::detail::KeptSpares kept = json::detail::keptSpares();
    QVERIFY2(kept.parsers >= 1 && kept.parsers <= 2, qPrintable(QString::number(kept.parsers)));
    QVERIFY2(kept.documents >= 1 && kept.documents <= 2, qPrintable(QString::number(kept.documents)));
    // a kept parser and document read the next text as a fresh one does
    const json::Object again = json::answerObject(json::parse("{\"id\":\"x\"}", QStringLiteral("answer")), "answer");
    QCOMPARE(json::text(again, "id"), QStringLiteral("x"));
}

// A text bigger than a long list (a menu of thousands of dishes) comes seldom: the buffers of its
// parse, in pieces or whole, are kept for a read that follows soon, then let go rather than kept
// resident for the session; a small text after it reads as ever.
void TestJsonRead::bigTextBuffersAreNotKept() {
    QByteArray text = "{\"items\":[";
    for (int i = 0; text.size() < (6 << 20); ++i)
        text += (i ? ",{\"id\":\"o-" : "{\"id\":\"o-") + QByteArray::number(i) + "\",\"name\":\"Лагман по-домашнему\"}";
    text += "]}";
    const auto readAll = [&] {
        const json::Object o = json::answerObject(json::parse(text, QStringLiteral("answer")), "answer");
        return json::list(o, "items", [](const json::Object &item) { return json::text(item, "id"); }).size();
    };
    // spares of small texts there to begin with
    QCOMPARE(json::text(json::answerObject(json::parse("{\"id\":\"x\"}", QStringLiteral("answer")), "answer"), "id"),
             QStringLiteral("x"));
    const std::size_t before = json::detail::keptSpares().bytes;
    const int inPiecesBefore = json::detail::textsParsedInPieces();
    const qsizetype inPieces = readAll();
    qsizetype whole = 0;
    runUnsliced([&] { whole = readAll(); });
    QVERIFY(inPieces > 100'000);
    QCOMPARE(whole, inPieces);
    QCOMPARE(json::detail::textsParsedInPieces(), inPiecesBefore + 1);
    // kept while the event loop has not run
    QVERIFY(json::detail::keptSpares().bytes > before + (6 << 20));
    QTRY_VERIFY_WITH_TIMEOUT(json::detail::keptSpares().bytes <= before, 60'000);
    const json::Object again = json::answerObject(json::parse("{\"id\":\"y\"}", QStringLiteral("answer")), "answer");
    QCOMPARE(json::text(again, "id"), QStringLiteral("y"));
}

// A big text is parsed on several threads in pieces cut between the elements of its first array;
// what it reads as, or how it fails, is what one parse of the whole text gives, whatever stands at
// the cuts: texts holding brackets, quotes and backslashes, nested arrays, or a fault right there.
void TestJsonRead::bigTextsParseInPiecesAsWhole_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    const BigText objects = bigText(false);
    const BigText arrays = bigText(true);
    QTest::newRow("objects") << objects.text() << true;
    QTest::newRow("arrays as the whole text") << arrays.text() << true;
    // a fault next to each cut of a text cut in eight (and so of one cut in four or two)
    const auto faulty = [](BigText big, double fraction, const std::function<void(BigText &, qsizetype)> &spoil) {
        spoil(big, big.at(fraction));
        return big.text();
    };
    const QList<std::pair<const char *, std::function<void(BigText &, qsizetype)>>> faults = {
        {"no comma", [](BigText &b, qsizetype i) { b.items[i - 1] += b.items.takeAt(i); }},
        {"two commas", [](BigText &b, qsizetype i) { b.items[i].prepend(','); }},
        {"a blank element", [](BigText &b, qsizetype i) { b.items[i].prepend(" ,"); }},
        {"a text left open", [](BigText &b, qsizetype i) { b.items[i].replace("\",\"t\"", ",\"t\""); }},
        {"a wrong closer", [](BigText &b, qsizetype i) { b.items[i].replace("]", "}"); }},
        {"one closer short", [](BigText &b, qsizetype i) { b.items[i].chop(1); }},
        {"bad UTF-8", [](BigText &b, qsizetype i) { b.items[i].replace("\"e", "\"\xff"); }},
        {"a bad escape", [](BigText &b, qsizetype i) { b.items[i].replace("\"e", "\"\\x"); }},
        {"nested too deep", [](BigText &b, qsizetype i) { b.items[i] = QByteArray(1100, '[') + QByteArray(1100, ']'); }},
    };
    for (const auto &[name, spoil] : faults) {
        for (const int eighth : {1, 4, 7})
            QTest::addRow("%s at the cut %d/8", name, eighth) << faulty(objects, eighth / 8.0, spoil) << false;
    }
    QTest::newRow("a comma before the array's end") << objects.head + objects.items.join(',') + "," + objects.tail
                                                   << false;
    QTest::newRow("cut short") << objects.text().left(objects.text().size() * 5 / 8) << false;
    QTest::newRow("text after the end") << objects.text() + " x" << false;
    QTest::newRow("arrays, one without its comma") << faulty(arrays, 0.5, faults[0].second) << false;
}

void TestJsonRead::bigTextsParseInPiecesAsWhole() {
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    if (sliceCount(std::size_t(text.size()), 8) < 2) QSKIP("one processor: nothing is parsed in pieces");
    const auto parseOnce = [&](bool whole, QString &failure) {
        json::Value v;
        const auto parse = [&] {
            try {
                v = json::parse(text, QStringLiteral("answer"));
            } catch (const JsonReadError &e) {
                failure = e.key() + u' ' + e.problem();
            }
        };
        if (whole) {
            runUnsliced(parse);  // nothing cut: one parse of the whole text
        } else {
            parse();
        }
        return v;
    };
    QString wholeFailure, piecesFailure;
    const json::Value whole = parseOnce(true, wholeFailure);
    const int inPiecesBefore = json::detail::textsParsedInPieces();
    const json::Value pieces = parseOnce(false, piecesFailure);
    QCOMPARE(piecesFailure, wholeFailure);
    QCOMPARE(wholeFailure.isEmpty(), valid);
    if (!valid) return;
    QCOMPARE(json::detail::textsParsedInPieces(), inPiecesBefore + 1);
    QCOMPARE(pieces.toQJsonValue(), whole.toQJsonValue());
    QCOMPARE(pieces.toQJsonValue(), QJsonDocument::fromJson(text).isArray()
                                        ? QJsonValue(QJsonDocument::fromJson(text).array())
                                        : QJsonValue(QJsonDocument::fromJson(text).object()));
    // the cut array counts all its elements, and texts are told apart as in the whole
    const json::Array items = pieces.isArray() ? pieces.toArray() : pieces.toObject().value(QLatin1StringView("items")).toArray();
    const json::Array wholeItems = whole.isArray() ? whole.toArray() : whole.toObject().value(QLatin1StringView("items")).toArray();
    QCOMPARE(items.size(), wholeItems.size());
    for (qsizetype i = 0; i < items.size(); i += items.size() / 16 + 1)
        QVERIFY2(json::sameContent(items.at(i), wholeItems.at(i)), qPrintable(QString::number(i)));
}

// Work left for later (a big menu's free) is done once each, also past the few that may wait,
// and the wait for it ends only once all of it is done.
void TestJsonRead::workLeftForLaterIsDoneOnceBeforeTheWaitEnds() {
    constexpr int kWorks = 32;
    std::vector<std::atomic<int>> ran(kWorks);
    std::atomic<int> done{0};
    for (int i = 0; i < kWorks; ++i) {
        runLater([&, i] {
            ++ran[std::size_t(i)];
            std::vector<int> held(1000, i);  // something to let go of, as a menu's parts
            done += held.back() == i ? 1 : 0;
        });
    }
    waitForLater();
    QCOMPARE(done.load(), kWorks);
    QVERIFY(std::all_of(ran.cbegin(), ran.cend(), [](const std::atomic<int> &n) { return n.load() == 1; }));
}

// Pieces taken in turn by a few threads, two calls at once: each piece runs once, and a worker's
// number stands for one thread all through its call (readers keep a handle per worker).
void TestJsonRead::runsEachPieceOnceOnItsWorkersThread() {
    constexpr int kPieces = 64;
    constexpr int kWorkers = 4;
    struct Outcome {
        std::vector<int> runs = std::vector<int>(kPieces, 0);
        std::vector<std::vector<std::thread::id>> threadsOf = std::vector<std::vector<std::thread::id>>(kWorkers);
        int badWorker = 0;
    };
    const auto run = [](Outcome &out) {
        std::mutex lock;
        runPieces(kPieces, kWorkers, [&](int piece, int worker) {
            const std::lock_guard hold(lock);
            ++out.runs[std::size_t(piece)];
            if (worker < 0 || worker >= kWorkers) {
                ++out.badWorker;
                return;
            }
            auto &seen = out.threadsOf[std::size_t(worker)];
            if (std::find(seen.begin(), seen.end(), std::this_thread::get_id()) == seen.end())
                seen.push_back(std::this_thread::get_id());
        });
    };
    Outcome here, there;
    std::thread other([&] { run(there); });
    run(here);
    other.join();
    for (const Outcome *out : {&here, &there}) {
        QCOMPARE(out->badWorker, 0);
        QVERIFY(std::all_of(out->runs.cbegin(), out->runs.cend(), [](int n) { return n == 1; }));
        for (const auto &threads : out->threadsOf) QVERIFY(threads.size() <= 1);
    }
    // the calling thread is worker 0 (when helpers left it any piece)
    QVERIFY(here.threadsOf[0].empty() || here.threadsOf[0].front() == std::this_thread::get_id());
}

QTEST_GUILESS_MAIN(TestJsonRead)
#include "test_json_read.moc"
