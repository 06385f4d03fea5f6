// Printing administration: the print queue, one order's jobs and one job's history, cancel,
// reprint and retry, the branch's print agents and printers; and the road by which a document
// the server hands back as text lines is shown on this till instead of printed.
// None of these raises the busy flag: they change no state of the till.

#include "till/core/exceptions.h"
#include "till/core/json_read.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"

namespace tolvu {

namespace {

QString jobPath(const QString &jobId, const char *tail = "") {
    return QStringLiteral("/print-jobs/") + pathSegment(jobId) + QLatin1StringView(tail);
}

OrderedJsonObject reasonBody(const QString &reason) {
    OrderedJsonObject body;
    body.insert(QStringLiteral("reason"), reason);
    return body;
}

Query branchQuery(const QString &restaurantId) { return Query{{QStringLiteral("restaurantId"), restaurantId}}; }

OrderedJsonObject fieldsBody(OrderedJsonObject body, const PosController::PrinterFields &fields) {
    for (const auto &[key, value] : fields) body.insert(key, value);
    return body;
}

}  // namespace

// ---- local preview ----

PrintResult PosController::printHere(const PrintDocument &document) {
    previewPrinter_.print(document);
    return PrintResult{true, strings().previewShown()};
}

QCoro::Task<PrintResult> PosController::preview(QString orderId, QString document) {
    const QString path = orderPath(orderId, "/documents/") + pathSegment(document);
    const QJsonObject answer = json::answerObject(co_await api_->get(path), "order document");
    // an answer without its lines is no document: previewing nothing would hide that
    json::array(answer, "lines");
    co_return printHere(PrintDocument{document, json::texts(answer, "lines")});
}

// Till reports and cash slips come back either as sent to printers or as lines to show here.
QCoro::Task<PrintResult> PosController::printOrPreview(QString path, JsonBody body, QString document) {
    const QJsonObject answer = json::answerObject(co_await api_->post(path, body), "print answer");
    if (json::flag(answer, "printed")) {
        const QString printers = json::texts(answer, "printers").join(QStringLiteral(", "));
        const Strings &texts = strings();
        const PrintResult sent{true, document == u"cash-slip" ? texts.slipSent(printers) : texts.reportSent(printers)};
        co_return sent;
    }
    const PrintDocument lines{document, json::texts(answer, "lines")};
    co_return printHere(lines);
}

// ---- print jobs ----

QCoro::Task<QList<PrintJob>> PosController::printQueue(bool problemsOnly) {
    Query query = branchQuery(openBranchId());
    if (problemsOnly) query.append({QStringLiteral("status"), QStringLiteral("PENDING,CLAIMED,FAILED")});
    query.append({QStringLiteral("limit"), QStringLiteral("200")});
    co_return co_await api_->getItems(QStringLiteral("/print-jobs"), query, PrintJob::fromJson);
}

QCoro::Task<QList<PrintJob>> PosController::printJobs(QString orderId) {
    const QString path = orderPath(orderId, "/print-jobs");
    co_return co_await api_->getItems(path, std::nullopt, PrintJob::fromJson);
}

QCoro::Task<PrintJobDetail> PosController::printJob(QString jobId) {
    const QString path = jobPath(jobId);
    co_return PrintJobDetail::fromJson(json::answerObject(co_await api_->get(path), "print job"));
}

QCoro::Task<PrintJob> PosController::cancelPrint(QString jobId, QString reason) {
    const QString path = jobPath(jobId, "/cancel");
    const JsonBody body(reasonBody(reason));
    co_return PrintJob::fromJson(json::answerObject(co_await api_->post(path, body), "cancelled print job"));
}

QCoro::Task<PrintJob> PosController::reprint(QString jobId, QString reason) {
    const QString path = jobPath(jobId, "/reprint");
    const JsonBody body(reasonBody(reason));
    co_return PrintJob::fromJson(json::answerObject(co_await api_->post(path, body), "reprint job"));
}

QCoro::Task<PrintJob> PosController::retryPrint(QString jobId) {
    const QString path = jobPath(jobId, "/retry");
    co_return PrintJob::fromJson(json::answerObject(co_await api_->post(path, JsonBody()), "retried print job"));
}

// ---- agents and printers ----

QCoro::Task<QList<PrintAgentInfo>> PosController::printAgents() {
    const Query query = branchQuery(openBranchId());
    co_return co_await api_->getItems(QStringLiteral("/print-agents"), query, PrintAgentInfo::fromJson);
}

QCoro::Task<QString> PosController::registerPrintAgent(QString name) {
    OrderedJsonObject device;
    device.insert(QStringLiteral("restaurantId"), openBranchId());
    device.insert(QStringLiteral("kind"), QStringLiteral("PRINT_AGENT"));
    device.insert(QStringLiteral("name"), name);
    const JsonBody body(device);
    const QJsonObject answer = json::answerObject(co_await api_->post(QStringLiteral("/devices"), body), "print agent");
    co_return json::text(answer, "pairingCode");
}

QCoro::Task<QList<PrinterInfo>> PosController::printers() {
    const Query query = branchQuery(openBranchId());
    co_return co_await api_->getItems(QStringLiteral("/printers"), query, PrinterInfo::fromJson);
}

QCoro::Task<PrinterInfo> PosController::createPrinter(PrinterFields fields) {
    OrderedJsonObject branch;
    branch.insert(QStringLiteral("restaurantId"), openBranchId());
    const JsonBody body(fieldsBody(branch, fields));
    co_return PrinterInfo::fromJson(
        json::answerObject(co_await api_->post(QStringLiteral("/printers"), body), "printer"));
}

QCoro::Task<PrinterInfo> PosController::updatePrinter(PrinterInfo printer, PrinterFields fields) {
    const QString path = QStringLiteral("/printers/") + pathSegment(printer.id);
    const JsonBody body(fieldsBody(OrderedJsonObject(), fields));
    co_return PrinterInfo::fromJson(json::answerObject(co_await api_->patch(path, body, printer.version), "printer"));
}

}  // namespace tolvu
