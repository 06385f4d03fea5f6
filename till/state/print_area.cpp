// Printing administration: the print queue, one order's jobs and one job's history, cancel,
// reprint and retry, the branch's print agents and printers; and the road by which a document
// the server hands back as text lines is shown on this till instead of printed.

#include "till/state/print_area.h"

#include "till/core/exceptions.h"
#include "till/core/json_read.h"
#include "till/i18n/strings.h"
#include "till/state/pos_core.h"

namespace tolvu {

namespace {

// The id goes in as one path segment, while the tail is appended as it stands and must bring its
// own slash: "/cancel" gives "/print-jobs/<id>/cancel".
QString jobPath(const QString &jobId, const char *tail = "") {
    return QStringLiteral("/print-jobs/") + pathSegment(jobId) + QLatin1StringView(tail);
}

// The body that cancelling and reprinting share. The reason goes out as given, even when it is
// empty.
OrderedJsonObject reasonBody(const QString &reason) {
    OrderedJsonObject body;
    body.insert(QStringLiteral("reason"), reason);
    return body;
}

// Callers fill this from openBranchId(), which raises a state error without an open branch, so the
// branch-wide lists fail before a request is made.
Query branchQuery(const QString &restaurantId) { return Query{{QStringLiteral("restaurantId"), restaurantId}}; }

// Adds the fields in list order to the body it was given: createPrinter() starts from one holding
// the branch's id, updatePrinter() from an empty one.
OrderedJsonObject fieldsBody(OrderedJsonObject body, const PrintArea::PrinterFields &fields) {
    for (const auto &[key, value] : fields) body.insert(key, value);
    return body;
}

}  // namespace

PrintArea::PrintArea(PosCore &core, QObject *parent) : QObject(parent), core_(&core) {}

// ---- local preview ----

PrintResult PrintArea::printHere(const PrintDocument &document) {
    // The result is built here and does not come from the printer: it reports success with the
    // preview text, so a caller handles it like any other print result.
    previewPrinter_.print(document);
    return PrintResult{true, core_->strings().previewShown()};
}

QCoro::Task<PrintResult> PrintArea::preview(QString orderId, QString document) {
    // Two segments are joined here, the order's id inside orderPath() and the document's name
    // after the tail: "receipt" gives "/orders/<id>/documents/receipt".
    const QString path = PosCore::orderPath(orderId, "/documents/") + pathSegment(document);
    const QJsonObject answer = json::answerObject(co_await core_->api().get(path), "order document");
    // an answer without its lines is no document: previewing nothing would hide that
    json::array(answer, "lines");
    // The requested name travels on with the lines as part of the document the preview shows.
    co_return printHere(PrintDocument{document, json::texts(answer, "lines")});
}

// ---- print jobs ----

QCoro::Task<QList<PrintJob>> PrintArea::printQueue(bool problemsOnly) {
    Query query = branchQuery(core_->openBranchId());
    // Without this filter the query names no status, so finished jobs are asked for too. The three
    // states go as one comma-joined value.
    if (problemsOnly) query.append({QStringLiteral("status"), QStringLiteral("PENDING,CLAIMED,FAILED")});
    // The limit goes with both forms of the query, so a single call asks for 200 jobs and no more.
    query.append({QStringLiteral("limit"), QStringLiteral("200")});
    co_return co_await core_->api().getItems(QStringLiteral("/print-jobs"), query, PrintJob::fromJson);
}

// The order's id alone selects the jobs, so this works without an open branch, unlike
// printQueue().
QCoro::Task<QList<PrintJob>> PrintArea::printJobs(QString orderId) {
    const QString path = PosCore::orderPath(orderId, "/print-jobs");
    co_return co_await core_->api().getItems(path, std::nullopt, PrintJob::fromJson);
}

QCoro::Task<PrintJobDetail> PrintArea::printJob(QString jobId) {
    const QString path = jobPath(jobId);
    co_return PrintJobDetail::fromJson(json::answerObject(co_await core_->api().get(path), "print job"));
}

// The answer is the job after the change. Nothing is kept here and changed() is not emitted, so a
// screen showing the queue has to use the returned job or ask again.
QCoro::Task<PrintJob> PrintArea::cancelPrint(QString jobId, QString reason) {
    const QString path = jobPath(jobId, "/cancel");
    const JsonBody body(reasonBody(reason));
    co_return PrintJob::fromJson(json::answerObject(co_await core_->api().post(path, body), "cancelled print job"));
}

QCoro::Task<PrintJob> PrintArea::reprint(QString jobId, QString reason) {
    const QString path = jobPath(jobId, "/reprint");
    const JsonBody body(reasonBody(reason));
    co_return PrintJob::fromJson(json::answerObject(co_await core_->api().post(path, body), "reprint job"));
}

// Unlike cancelling and reprinting, a retry carries no reason and posts a default-built body.
QCoro::Task<PrintJob> PrintArea::retryPrint(QString jobId) {
    const QString path = jobPath(jobId, "/retry");
    co_return PrintJob::fromJson(json::answerObject(co_await core_->api().post(path, JsonBody()), "retried print job"));
}

// ---- agents and printers ----

QCoro::Task<QList<PrintAgentInfo>> PrintArea::printAgents() {
    const Query query = branchQuery(core_->openBranchId());
    co_return co_await core_->api().getItems(QStringLiteral("/print-agents"), query, PrintAgentInfo::fromJson);
}

// An agent is registered as a device of its own kind in the open branch. Only the pairing code is
// taken from the answer, and it is not stored here, so the caller must show it.
QCoro::Task<QString> PrintArea::registerPrintAgent(QString name) {
    OrderedJsonObject device;
    device.insert(QStringLiteral("restaurantId"), core_->openBranchId());
    device.insert(QStringLiteral("kind"), QStringLiteral("PRINT_AGENT"));
    device.insert(QStringLiteral("name"), name);
    const JsonBody body(device);
    const QJsonObject answer = json::answerObject(co_await core_->api().post(QStringLiteral("/devices"), body), "print agent");
    co_return json::text(answer, "pairingCode");
}

QCoro::Task<QList<PrinterInfo>> PrintArea::printers() {
    const Query query = branchQuery(core_->openBranchId());
    co_return co_await core_->api().getItems(QStringLiteral("/printers"), query, PrinterInfo::fromJson);
}

QCoro::Task<PrinterInfo> PrintArea::createPrinter(PrinterFields fields) {
    OrderedJsonObject branch;
    // The branch goes in before the caller's fields, because fieldsBody() inserts them afterwards
    // and the later value of a name wins.
    branch.insert(QStringLiteral("restaurantId"), core_->openBranchId());
    const JsonBody body(fieldsBody(branch, fields));
    co_return PrinterInfo::fromJson(
        json::answerObject(co_await core_->api().post(QStringLiteral("/printers"), body), "printer"));
}

// Only the id and the version of the passed printer are used. Changes must come in the fields,
// since edits made to the printer itself are not sent.
QCoro::Task<PrinterInfo> PrintArea::updatePrinter(PrinterInfo printer, PrinterFields fields) {
    const QString path = QStringLiteral("/printers/") + pathSegment(printer.id);
    const JsonBody body(fieldsBody(OrderedJsonObject(), fields));
    co_return PrinterInfo::fromJson(json::answerObject(co_await core_->api().patch(path, body, printer.version), "printer"));
}

}  // namespace tolvu
