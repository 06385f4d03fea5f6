// The print queue's jobs, their history, the branch's printers and agents as the server sends
// them; the lines a job shows; the cashier's text for a raw printer error; and the till's own
// preview printer.

#include "tests/support/json_mutation.h"
#include "till/core/instant.h"
#include "till/i18n/strings.h"
#include "till/printing/preview_printer.h"
#include "till/printing/print_models.h"

#include <QJsonArray>
#include <QMap>
#include <QTest>

#include <functional>

using namespace tolvu;
using namespace tolvu::test;

namespace {

// The base for the job tests: jobLines() merges a row's overrides into it, so a member a row
// doesn't name keeps the value given here. Changing one moves expected texts far below: reprintNo
// 2 gives "повтор №2", and the PAPER_OUT error gives "закончилась бумага".
const QByteArray kJob = R"({
  "id": "j1", "printerId": "p1", "printerName": "Кухня", "orderId": "o1", "orderNumber": 42,
  "orderTraining": true, "document": "KITCHEN", "status": "FAILED", "attempts": 5, "maxAttempts": 5,
  "lastError": "PAPER_OUT: no paper", "source": "AUTO", "reprintNo": 2, "reason": "Гость попросил",
  "printedAt": "2025-03-01T04:01:00Z", "createdAt": "2025-03-01T04:00:00Z"
})";

const QByteArray kEvent = R"({"toStatus": "FAILED", "attempt": 1, "detail": "ETIMEDOUT", "occurredAt": "2025-03-01T04:00:05Z"})";

const QByteArray kPrinter = R"({
  "id": "p1", "name": "Кухня", "purpose": "KITCHEN", "connection": "NETWORK", "address": "10.0.0.5:9100",
  "paperWidth": 48, "copies": 2, "agentDeviceId": "a1", "active": true, "status": "PAPER_OUT",
  "statusDetail": "PAPER_OUT", "version": 7
})";

// online differs from the other two flags, so a reader that took it from active or paired would
// fail in readsFields().
const QByteArray kAgent = R"({"id": "a1", "name": "Касса-ПК", "active": true, "paired": true, "online": false,
  "lastSeenAt": "2025-03-01T03:00:00Z"})";

// The detail is flat: payload and events sit beside the job's own members, and PrintJobDetail
// reads its job from the same object. The two events differ in toStatus alone, which lets
// readsFields() see that their order is kept.
QJsonObject detailJson() {
    QJsonObject o = jsonObject(kJob);
    o.insert("payload", "КУХНЯ\nПлов x2");
    o.insert("events", QJsonArray{jsonObject(kEvent), withMember(jsonObject(kEvent), "toStatus", "PENDING")});
    return o;
}

// The records are dropped as soon as they are read; what counts for readers() is whether the
// reading fails and at which key. The names used as keys must match the record names given in
// readers_data().
QMap<QString, std::function<void(const QJsonObject &)>> readerTable() {
    return {
        {"PrintJob", [](const QJsonObject &o) { PrintJob::fromJson(o); }},
        {"PrintJobDetail", [](const QJsonObject &o) { PrintJobDetail::fromJson(o); }},
        {"PrintJobEvent", [](const QJsonObject &o) { PrintJobEvent::fromJson(o); }},
        {"PrinterInfo", [](const QJsonObject &o) { PrinterInfo::fromJson(o); }},
        {"PrintAgentInfo", [](const QJsonObject &o) { PrintAgentInfo::fromJson(o); }},
    };
}

const Strings &ru() { return stringsFor(u"ru"); }
const Strings &kk() { return stringsFor(u"kk"); }

}  // namespace

// Qt Test runs a slot named with _data first and then calls its partner once for each row it
// added; the columns are fetched there by name, so a renamed column has to change in both.
class TestPrintModels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readers_data();
    void readers();
    void readsFields();
    void jobLines_data();
    void jobLines();
    void printerErrorText_data();
    void printerErrorText();
    void previewPrinterKeepsAndShows();
};

// The columns come first, since a row can only be filled once they exist. The last argument of
// addReadRow() is the key at which reading must fail, with "" for a record that must be read
// whole.
void TestPrintModels::readers_data() {
    addReaderColumns();
    const QJsonObject job = jsonObject(kJob);
    addReadRow("PrintJob", "full", job, "");
    // The paired values are near misses as well as plain wrong types: "5" is a number written as
    // text, 2.5 is a number but not a whole one, and "yesterday" is a string that names no
    // instant.
    addRequired("PrintJob", job,
                {{"id", 5},
                 {"printerId", 5},
                 {"printerName", 5},
                 {"document", 5},
                 {"status", 5},
                 {"attempts", "5"},
                 {"maxAttempts", 2.5},
                 {"source", 5},
                 {"reprintNo", "2"},
                 {"createdAt", "yesterday"}});
    // These five keys may be null; readsFields() sets them all to null in its bare job and the
    // record is still read.
    addOptional("PrintJob", job,
                {{"orderId", 5}, {"orderNumber", "42"}, {"lastError", 5}, {"reason", 5}, {"printedAt", "soon"}});
    // orderTraining belongs to neither group: text in place of a boolean does not fail the record
    // but reads as false, as readsFields() checks.
    addReadRow("PrintJob", "orderTraining of another type", withMember(job, "orderTraining", "true"), "");

    const QJsonObject detail = detailJson();
    addReadRow("PrintJobDetail", "full", detail, "");
    // The source entry shows that the job's keys are checked in the same object as payload. A
    // fault inside a list is reported with its place counted from zero, so events[1].attempt is
    // the second event's.
    addRequired("PrintJobDetail", detail, {{"payload", 5}, {"events", "x"}, {"source", 5}, {"events[1].attempt", "1"}});

    const QJsonObject event = jsonObject(kEvent);
    addRequired("PrintJobEvent", event, {{"toStatus", 5}, {"attempt", 1.5}, {"occurredAt", 5}});
    addOptional("PrintJobEvent", event, {{"detail", 5}});

    const QJsonObject printer = jsonObject(kPrinter);
    addRequired("PrinterInfo", printer,
                {{"id", 5},
                 {"name", 5},
                 {"purpose", 5},
                 {"connection", 5},
                 {"address", 5},
                 {"paperWidth", "48"},
                 {"copies", "2"},
                 {"active", "true"},
                 {"status", 5},
                 {"version", "7"}});
    // The number in the row after these is 2^32 + 1. Cut to 32 bits it would become 1, a
    // believable version that the server never sent.
    addOptional("PrinterInfo", printer, {{"agentDeviceId", 5}, {"statusDetail", 5}});
    // a version that cannot go back in "If-Match" is refused, not cut
    addReadRow("PrinterInfo", "version beyond int", withMember(printer, "version", 4294967297.0), "version");

    const QJsonObject agent = jsonObject(kAgent);
    // Flags must be JSON booleans here, so 1, 0 and "true" are all the wrong type; nothing is
    // converted as a script language would do it.
    addRequired("PrintAgentInfo", agent, {{"id", 5}, {"name", 5}, {"active", 1}, {"paired", "true"}, {"online", 0}});
    addOptional("PrintAgentInfo", agent, {{"lastSeenAt", "now"}});
}

void TestPrintModels::readers() {
    QFETCH(QString, record);
    QFETCH(QJsonObject, json);
    QFETCH(QString, fails);
    // An unknown name would make value() return an empty std::function, and calling that throws.
    // This check stops the row first, with a clear failure.
    QVERIFY(readerTable().contains(record));
    QCOMPARE(failedKey(readerTable().value(record), json), fails);
}

void TestPrintModels::readsFields() {
    const PrintJob job = PrintJob::fromJson(jsonObject(kJob));
    QCOMPARE(job.id, "j1");
    QCOMPARE(job.printerName, "Кухня");
    QCOMPARE(job.orderNumber, 42);
    QVERIFY(job.orderTraining);
    QCOMPARE(job.document, "KITCHEN");
    QCOMPARE(job.status, "FAILED");
    QCOMPARE(job.attempts, 5);
    QCOMPARE(job.maxAttempts, 5);
    QCOMPARE(job.lastError, "PAPER_OUT: no paper");
    QCOMPARE(job.reprintNo, 2);
    QCOMPARE(job.reason, "Гость попросил");
    QCOMPARE(job.createdAt, *parseInstant(u"2025-03-01T04:00:00Z"));
    // Two QDateTime values are equal when they mean the same moment, whatever their time spec, so
    // the comparison above would pass for UTC as well. This line is what holds the reader to local
    // time.
    QCOMPARE(job.createdAt.timeSpec(), Qt::LocalTime);

    // training only for JSON true
    for (const QJsonValue &v : {QJsonValue("true"), QJsonValue(1), QJsonValue(QJsonValue::Null)})
        QVERIFY(!PrintJob::fromJson(withMember(jsonObject(kJob), "orderTraining", v)).orderTraining);
    // All the nullable members at once. orderNumber is an optional, so the check below asks
    // whether it is empty, not whether it is zero; orderId and printedAt are there because the
    // read must accept their nulls too.
    const PrintJob bare = PrintJob::fromJson(withMembers(
        jsonObject(kJob),
        jsonObject(R"({"orderId":null,"orderNumber":null,"orderTraining":null,"lastError":null,"reason":null,"printedAt":null})")));
    QVERIFY(!bare.orderNumber && !bare.orderTraining && !bare.lastError && !bare.reason);

    const PrintJobDetail detail = PrintJobDetail::fromJson(detailJson());
    QCOMPARE(detail.job.id, "j1");
    QCOMPARE(detail.payload, "КУХНЯ\nПлов x2");
    QCOMPARE(detail.events.size(), 2);
    QCOMPARE(detail.events[0].toStatus, "FAILED");
    QCOMPARE(detail.events[1].toStatus, "PENDING");
    QCOMPARE(detail.events[0].attempt, 1);
    QCOMPARE(detail.events[0].detail, "ETIMEDOUT");
    QCOMPARE(detail.events[0].occurredAt, *parseInstant(u"2025-03-01T04:00:05Z"));
    // An order of history with no entries is a valid detail, unlike an events member that is not a
    // list, which readers_data() expects to be refused.
    QVERIFY(PrintJobDetail::fromJson(withMember(detailJson(), "events", QJsonArray())).events.isEmpty());

    const PrinterInfo printer = PrinterInfo::fromJson(jsonObject(kPrinter));
    QCOMPARE(printer.id, "p1");
    QCOMPARE(printer.name, "Кухня");
    QCOMPARE(printer.purpose, "KITCHEN");
    QCOMPARE(printer.connection, "NETWORK");
    QCOMPARE(printer.address, "10.0.0.5:9100");
    QCOMPARE(printer.paperWidth, 48);
    QCOMPARE(printer.copies, 2);
    QCOMPARE(printer.agentDeviceId, "a1");
    QVERIFY(printer.active);
    QCOMPARE(printer.status, "PAPER_OUT");
    QCOMPARE(printer.statusDetail, "PAPER_OUT");
    QCOMPARE(printer.version, 7);

    const PrintAgentInfo agent = PrintAgentInfo::fromJson(jsonObject(kAgent));
    QCOMPARE(agent.id, "a1");
    QCOMPARE(agent.name, "Касса-ПК");
    QVERIFY(agent.active && agent.paired && !agent.online);
    // parseInstant() is left undereferenced here, unlike for createdAt, because lastSeenAt is
    // itself an optional; the null case follows.
    QCOMPARE(agent.lastSeenAt, parseInstant(u"2025-03-01T03:00:00Z"));
    QVERIFY(!PrintAgentInfo::fromJson(withMember(jsonObject(kAgent), "lastSeenAt", QJsonValue::Null)).lastSeenAt);
}

// A row lists just what differs from kJob. An empty object would therefore describe a failed
// training job of order 42, at its fifth attempt, out of paper and on its second reprint.
void TestPrintModels::jobLines_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QJsonObject>("overrides");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("order");  // "" for none
    QTest::addColumn<bool>("canCancel");

    // The values are streamed in the order the columns were added; a swap between the three
    // neighbouring text columns would compile and compare the wrong lines.
    const auto row = [](const char *name, const char *language, const QByteArray &overrides, const QString &detail,
                        const QString &document, const QString &order, bool canCancel) {
        QTest::newRow(name) << language << jsonObject(overrides) << detail << document << order << canCancel;
    };
    row("pending, first try", "ru",
        R"({"status":"PENDING","attempts":0,"lastError":null,"reprintNo":0,"orderTraining":false})", "В очереди",
        "Кухонный чек", "Заказ №\u00A042", true);
    // A pending line names the attempt to come, so 2 attempts made read as "попытка 3 из 5". With
    // 0 made, as in the row above, the count is left out altogether.
    row("pending, waits for the third", "ru", R"({"status":"PENDING","attempts":2,"lastError":null})",
        "В очереди · попытка 3 из 5", "Кухонный чек · повтор №2", "Учебный №\u00A042", true);
    row("pending after an error", "ru", R"({"status":"PENDING","attempts":1,"lastError":"COVER_OPEN"})",
        "В очереди · попытка 2 из 5 · открыта крышка", "Кухонный чек · повтор №2", "Учебный №\u00A042", true);
    // A failed job tells how many attempts were made, 5, without adding one as the pending line
    // does. The error text comes from the base job's PAPER_OUT.
    row("failed, out of paper", "ru", R"({"reprintNo":0})", "Ошибка · попыток: 5 · закончилась бумага",
        "Кухонный чек", "Учебный №\u00A042", true);
    // lastError is still PAPER_OUT from the base job and attempts is 2, yet the line is the bare
    // status. Without an order number there is no title, even though orderTraining stays true.
    row("printed keeps an old error unshown", "ru",
        R"({"status":"SUCCEEDED","attempts":2,"orderNumber":null,"document":"RECEIPT","reprintNo":1})", "Напечатан",
        "Чек гостю · повтор №1", "", false);
    // A claimed job shows its error but no attempt count, and it can no longer be cancelled.
    row("claimed with an error", "ru", R"({"status":"CLAIMED","attempts":1})", "Печатается · закончилась бумага",
        "Кухонный чек · повтор №2", "Учебный №\u00A042", false);
    row("cancelled", "ru", R"({"status":"CANCELLED","document":"KITCHEN_CANCEL","reprintNo":0,"lastError":null})",
        "Отменён", "Кухня: ОТМЕНА", "Учебный №\u00A042", false);
    // A status or document code the till does not know still gets a neutral text, and the job is
    // not offered for cancelling.
    row("unknown codes", "ru", R"({"status":"LOST","document":"LABEL","reprintNo":0,"lastError":null})",
        "Статус уточняется", "Документ", "Учебный №\u00A042", false);
    row("kk pending", "kk", R"({"status":"PENDING","attempts":2,"lastError":null,"document":"KITCHEN_REMAKE"})",
        "Кезекте · 3-әрекет, барлығы 5", "Асхана: ҚАЙТА ДАЙЫНДАУ · қайталау №2", kk().orderTitle(42, true), true);
    row("kk failed", "kk", R"({"reprintNo":0,"orderNumber":null,"lastError":"ECONNREFUSED 10.0.0.5:9100"})",
        "Қате · әрекет: 5 · принтер жауап бермейді", "Асхана чегі", "", true);
}

void TestPrintModels::jobLines() {
    QFETCH(QString, language);
    QFETCH(QJsonObject, overrides);
    QFETCH(QString, detail);
    QFETCH(QString, document);
    QFETCH(QString, order);
    QFETCH(bool, canCancel);
    const Strings &texts = stringsFor(language);
    const PrintJob job = PrintJob::fromJson(withMembers(jsonObject(kJob), overrides));
    QCOMPARE(job.detail(texts), detail);
    QCOMPARE(job.documentLabel(texts), document);
    // A job without an order number has no title at all; value_or() turns that into the "" used in
    // the table.
    QCOMPARE(job.orderTitle(texts).value_or(QString()), order);
    QCOMPARE(job.canCancel(), canCancel);
    QCOMPARE(job.failed(), job.status == "FAILED");
    QCOMPARE(job.done(), job.status == "SUCCEEDED");
}

void TestPrintModels::printerErrorText_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("ru");
    QTest::addColumn<QString>("kk");
    QTest::newRow("code with English") << "PAPER_OUT: paper is out" << "закончилась бумага" << "қағаз таусылды";
    // Russian words after the code are kept, trimmed, in place of the code's own text, and they
    // are shown unchanged to a Kazakh cashier too. English words, as in the row above, are
    // replaced.
    QTest::newRow("code with Russian") << "PAPER_OUT:  Нет бумаги в лотке " << "Нет бумаги в лотке"
                                       << "Нет бумаги в лотке";
    QTest::newRow("cover") << "COVER_OPEN" << "открыта крышка" << "қақпағы ашық";
    // The code need not stand first: ETIMEDOUT is found after a lower-case word, and the address
    // behind it does not reach the cashier.
    QTest::newRow("code later in the text") << "connect ETIMEDOUT 10.0.0.5:9100" << "принтер не отвечает"
                                            << "принтер жауап бермейді";
    QTest::newRow("refused") << "Error: ECONNREFUSED" << "принтер не отвечает" << "принтер жауап бермейді";
    QTest::newRow("unknown code") << "JAMMED: stuck" << "ошибка принтера" << "принтер қатесі";
    QTest::newRow("no code of three") << "Printer is on fire, OK?" << "ошибка принтера" << "принтер қатесі";
    QTest::newRow("Russian without prefix") << "Принтер занят" << "Принтер занят" << "Принтер занят";
    // the prefix needs a colon; a one-letter word is no code
    QTest::newRow("no colon") << "OFFLINE since noon" << "принтер не отвечает" << "принтер жауап бермейді";
    // With nothing after the colon there are no words to keep, so the code's own text is used.
    QTest::newRow("prefix alone") << "TIMEOUT:" << "принтер не отвечает" << "принтер жауап бермейді";
    QTest::newRow("empty") << "" << "ошибка принтера" << "принтер қатесі";
}

void TestPrintModels::printerErrorText() {
    QFETCH(QString, raw);
    QFETCH(QString, ru);
    QFETCH(QString, kk);
    // The qualifiers are needed. The local strings ru and kk hide the functions of the same names,
    // and this slot hides the free function printerErrorText().
    QCOMPARE(tolvu::printerErrorText(raw, ::ru()), ru);
    QCOMPARE(tolvu::printerErrorText(raw, ::kk()), kk);
}

void TestPrintModels::previewPrinterKeepsAndShows() {
    PreviewPrinter printer;
    QVERIFY(printer.documents().isEmpty());
    QVERIFY(!printer.onPrint());

    // before the root view installs its hook: kept, not shown, still a success
    const PrintResult first = printer.print(PrintDocument{"receipt", {"ЧЕК", "Плов  1 200"}});
    QVERIFY(first.ok);
    QCOMPARE(first.message, QString());

    // Documents printed before the hook was set are not replayed to it: shown ends with two
    // entries while documents() holds three.
    QStringList shown;
    printer.setPreview([&shown](const PrintDocument &d) { shown.append(d.document + ':' + d.text()); });
    const PrintResult second = printer.print(PrintDocument{"till-report", {}});
    QVERIFY(second.ok);
    QVERIFY(second.message.isEmpty());
    printer.print(PrintDocument{"kitchen", {"КУХНЯ", "", "Плов x2"}});
    // A document without lines has an empty text, so nothing follows its colon. The blank line of
    // the kitchen ticket survives the joining and gives two line breaks in a row.
    QCOMPARE(shown, (QStringList{"till-report:", "kitchen:КУХНЯ\n\nПлов x2"}));

    QCOMPARE(printer.documents().size(), 3);
    QCOMPARE(printer.documents()[0].document, "receipt");
    QCOMPARE(printer.documents()[0].text(), "ЧЕК\nПлов  1 200");
    QCOMPARE(printer.documents()[1].text(), QString());
    QCOMPARE(printer.documents()[2].lines, (QStringList{"КУХНЯ", "", "Плов x2"}));

    // a hook that installs another while it runs neither dies nor loses the document
    int replaced = 0;
    QString seen;
    // Captured by value, so the hook carries its own copy. If print() let the hook die when it was
    // replaced, reading own afterwards would touch destroyed state.
    const QString own(1000, u'x');
    printer.setPreview([&printer, &replaced, &seen, own](const PrintDocument &d) {
        printer.setPreview([&replaced](const PrintDocument &) { ++replaced; });
        seen = own + d.text();  // the running hook's own state, read after it was replaced
    });
    printer.print(PrintDocument{"cash-slip", {"1"}});
    printer.print(PrintDocument{"cash-slip", {"2"}});
    // The first slip goes to the outer hook, which swaps itself out and records "1". The second
    // goes to the inner one, so the count is 1 and seen does not change again.
    QCOMPARE(replaced, 1);
    QCOMPARE(seen, own + "1");
    // The three documents from before and the two slips: the one printed during the swap is kept
    // as well.
    QCOMPARE(printer.documents().size(), 5);
}

// No widgets are used here, so a core application is enough and the test needs no display. The moc
// include below is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPrintModels)
#include "test_print_models.moc"
