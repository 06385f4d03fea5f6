// Pictures of printing: the queue with jobs in every state, a job's history, the order's
// print-jobs block, the printers and agents page, the printer dialog (new and changed) and the
// pairing code.

#include "tools/gallery/gallery.h"

#include "tests/support/branch_till.h"
#include "till/core/async.h"
#include "till/state/pos_controller.h"
#include "till/ui/printing/print_jobs.h"
#include "till/ui/printing/print_queue_screen.h"
#include "till/ui/printing/printers_screen.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace tolvu::gallery {
namespace {

// A QObject that owns the till, so that Qt's signals and deferred deletion can end it: deleting
// the holder runs the unique_ptr and takes the BranchTill with it.
struct TillHolder : QObject {
    explicit TillHolder(QObject *parent) : QObject(parent) {}
    std::unique_ptr<test::BranchTill> till;
};

// Builds one job as the server would send it. The printer, maxAttempts, source and createdAt are
// the same for each job, so jobs differ only in what the caller passes. A null error leaves
// lastError out of the object rather than sending an empty string.
QJsonObject job(const char *id, const char *status, int order, const char *document, int attempts,
                const char *error = nullptr, int reprintNo = 0) {
    QJsonObject o{{"id", id},           {"printerId", "p1"},      {"printerName", "Кухня"}, {"orderNumber", order},
                  {"document", document}, {"status", status},     {"attempts", attempts},   {"maxAttempts", 5},
                  {"source", "AUTO"},   {"reprintNo", reprintNo}, {"createdAt", "2026-12-21T06:42:00Z"}};
    if (error) o.insert("lastError", error);
    return o;
}

// Covers the statuses side by side, with PENDING three ways: j6 is untried, j5 has two attempts
// and an error behind it, and j3 has used all 5 of its 5 attempts and is FAILED. Positions matter
// as well as ids: tillOn takes [3] and [4] as j3 and j2, so a job inserted above them changes the
// order's block and the history picture.
QJsonArray someJobs() {
    return {job("j6", "PENDING", 104, "KITCHEN_CANCEL", 0),
            job("j5", "PENDING", 103, "RECEIPT", 2, "ETIMEDOUT: connect 192.168.1.60:9100"),
            job("j4", "CLAIMED", 103, "KITCHEN", 1),
            job("j3", "FAILED", 102, "RECEIPT", 5, "PAPER_OUT: paper roll is empty"),
            job("j2", "SUCCEEDED", 101, "KITCHEN", 1, nullptr, 1),
            job("j1", "CANCELLED", 99, "KITCHEN", 0)};
}

QJsonObject printer(const char *id, const char *name, const char *purpose, const char *connection, const char *address,
                    const char *status, bool active, const char *detail = nullptr) {
    QJsonObject o{{"id", id},         {"name", name},     {"purpose", purpose}, {"connection", connection},
                  {"address", address}, {"paperWidth", 48}, {"copies", 1},        {"active", active},
                  {"status", status}, {"version", 3}};
    // The key stays absent without a detail, so p1 and p3 carry no statusDetail at all.
    if (detail) o.insert("statusDetail", detail);
    return o;
}

QJsonObject agent(const char *id, const char *name, bool paired, bool online, const char *seen = nullptr) {
    QJsonObject o{{"id", id}, {"name", name}, {"active", true}, {"paired", paired}, {"online", online}};
    // An agent without a seen time has no lastSeenAt, which is how the unpaired a3 is made.
    if (seen) o.insert("lastSeenAt", seen);
    return o;
}

// Makes a till with canned answers for the printing routes, signs it in and returns its
// controller. The answers are registered before the sign-in and before any screen exists, so no
// request can come ahead of them. The reference is good only while the window lives, because the
// window's end also ends the holder.
PosController &tillOn(QWidget *window, const ShotForm &form, bool manage = true) {
    auto *holder = new TillHolder(nullptr);
    // the window's children (the queue and its timer) go first: the till's sign-out turns the loop
    QObject::connect(window, &QObject::destroyed, holder, &QObject::deleteLater);
    holder->till = std::make_unique<test::BranchTill>(form.language);
    test::BranchTill &till = *holder->till;
    till.core.on("GET", test::at("/print-jobs"), test::items(someJobs()));
    // Indexes 3 and 4 are j3 and j2, the two rows the order-print-jobs picture names.
    till.core.on("GET", test::at("/orders/o1/print-jobs"), test::items({someJobs()[3], someJobs()[4]}));
    // The history answer is the list's own j3 with a payload and events added, so the two views
    // agree. The lambda is called on the spot and its result is stored as the answer. The last
    // event has toStatus FAILED and attempt 5, matching the key event-FAILED-5 that the history
    // shot lists.
    till.core.on("GET", test::at("/print-jobs/j3"),
                 test::FakeResponse::json([] {
                     QJsonObject o = someJobs()[3].toObject();
                     o.insert("payload", "ЗАКАЗ №102\n--------------------------------\n1 x Капучино 300 мл\n1 x Круассан");
                     o.insert("events", QJsonArray{
                         QJsonObject{{"toStatus", "PENDING"}, {"attempt", 0}, {"occurredAt", "2026-12-21T06:42:00Z"}},
                         QJsonObject{{"toStatus", "CLAIMED"}, {"attempt", 1}, {"occurredAt", "2026-12-21T06:42:05Z"}},
                         QJsonObject{{"toStatus", "FAILED"}, {"attempt", 5}, {"detail", "PAPER_OUT: paper roll is empty"},
                                     {"occurredAt", "2026-12-21T06:44:00Z"}}});
                     return o;
                 }()));
    till.core.on("GET", test::at("/printers"),
                 test::items({printer("p1", "Кухня", "KITCHEN", "NETWORK", "192.168.1.50:9100", "ONLINE", true),
                              printer("p2", "Касса", "RECEIPT", "USB", "\\\\KASSA\\XP-H200N", "PAPER_OUT", true,
                                      "PAPER_OUT: paper roll is empty"),
                              printer("p3", "Бар", "KITCHEN", "FILE", "C:\\Kaldro\\prints", "OFFLINE", false)}));
    till.core.on("GET", test::at("/print-agents"),
                 test::items({agent("a1", "Касса-ПК у входа", true, true, "2026-12-21T06:58:00Z"),
                              agent("a2", "Ноутбук на кухне", true, false, "2026-12-21T04:10:00Z"),
                              agent("a3", "Агент печати", false, false)}));
    // device.manage is granted beside order.create here; the other branch leaves the permissions
    // to the till's own signIn.
    if (manage)
        till.PosTill::signedIn(QJsonObject{{"categories", QJsonArray{}}}, {QStringLiteral("order.create"), QStringLiteral("device.manage")});
    else
        till.signIn();
    return *till.controller;
}

// Fills the window edge to edge with the widget. It returns the widget under its own type, so a
// caller can go on to use it, as printer-change does with page->printers(). A widget takes one
// layout, so call this once per window.
template <typename W>
W *place(QWidget *window, W *widget) {
    auto *v = new QVBoxLayout(window);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(widget);
    return widget;
}

// Clicks the middle of the keyed widget with a real mouse event. A key that isn't found is passed
// over in silence, so callers wait for the widget first.
void press(QWidget *window, const char *key) {
    if (QWidget *w = kaldro::findByKey(window, QString::fromLatin1(key))) QTest::mouseClick(w, Qt::LeftButton);
}

GALLERY_SHOT({.name = "printing/queue",
              .build = [](QWidget *window, const ShotForm &form) {
                  PosController &pos = tillOn(window, form);
                  place(window, new PrintQueueScreen(pos.print(), pos));
              },
              .shows = {"problemsOnly", "job-j6", "job-j3", "jobMenu-j3"}});

GALLERY_SHOT({.name = "printing/queue-job-menu",
              .build = [](QWidget *window, const ShotForm &form) {
                  PosController &pos = tillOn(window, form);
                  place(window, new PrintQueueScreen(pos.print(), pos));
                  // The rows come with the server's answer, after the screen is built, so the loop
                  // has to turn until j3's menu button exists. If it never does, qWaitFor gives up
                  // and the picture is left without a menu.
                  if (!QTest::qWaitFor([window] { return kaldro::findByKey(window, QStringLiteral("jobMenu-j3")); })) return;
                  press(window, "jobMenu-j3");
              },
              .widthMatters = false,
              .shows = {"jobAction-retry", "jobAction-cancel", "jobAction-history"}});

GALLERY_SHOT({.name = "printing/job-history",
              .build = [](QWidget *window, const ShotForm &form) {
                  PosController &pos = tillOn(window, form);
                  // The dialog opens straight over the window with no queue behind it. The id has
                  // to be j3, the one job with a history answer in tillOn.
                  fireAndForget(showPrintJobHistory(window, pos.print(), QStringLiteral("j3")));
              },
              .shows = {"historyPayload", "event-FAILED-5", "historyClose"}});

GALLERY_SHOT({.name = "printing/order-print-jobs",
              .build = [](QWidget *window, const ShotForm &form) {
                  PosController &pos = tillOn(window, form);
                  auto *box = new QWidget;
                  auto *v = new QVBoxLayout(box);
                  v->setContentsMargins(24, 24, 24, 24);
                  v->addWidget(new OrderPrintJobs(pos.print(), QStringLiteral("o1")));
                  // The stretch takes the spare height, so the block keeps its natural size at the
                  // top of the box.
                  v->addStretch(1);
                  place(window, box);
              },
              .wide = {520, 360},
              .widthMatters = false,
              .shows = {"refreshPrintJobs", "job-j3", "job-j2"}});

GALLERY_SHOT({.name = "printing/printers",
              .build = [](QWidget *window, const ShotForm &form) {
                  PosController &pos = tillOn(window, form);
                  place(window, new PrintersScreen(pos.print(), pos));
              },
              .shows = {"printer-p1", "printer-p2", "printer-p3", "agent-a1", "agent-a3", "addPrinter", "addAgent"}});

GALLERY_SHOT({.name = "printing/printer-new",
              .build = [](QWidget *window, const ShotForm &) {
                  // No till is made: nullopt stands for a printer that doesn't exist yet, and the
                  // dialog gets all it needs as arguments.
                  fireAndForget(showPrinterDialog(window, std::nullopt, {}));
              },
              .shows = {"printerName", "printerAddress", "paperWidth", "copies", "printerAgent", "savePrinter"}});

GALLERY_SHOT({.name = "printing/printer-change",
              .build = [](QWidget *window, const ShotForm &form) {
                  PosController &pos = tillOn(window, form);
                  auto *page = place(window, new PrintersScreen(pos.print(), pos));
                  // Until the printers have been loaded there is no printer-p2 to press, and press
                  // would quietly do nothing. On a timeout the page is pictured without the
                  // dialog.
                  if (!QTest::qWaitFor([page] { return page->printers().has_value(); })) return;
                  press(window, "printer-p2");
              },
              .shows = {"printerName", "printerAddress", "savePrinter"}});

GALLERY_SHOT({.name = "printing/pairing-code",
              .build = [](QWidget *window, const ShotForm &) {
                  // The code is handed in directly, so this dialog needs neither a till nor a
                  // server answer.
                  fireAndForget(showPairingCode(window, QStringLiteral("48291736")));
              },
              .widthMatters = false,
              .shows = {"pairingCode", "pairCommand", "pairDone"}});

}  // namespace
}  // namespace tolvu::gallery
