/*
 * Reads print jobs, their history, printers and print agents from JSON, and words a job's state
 * for the screen. The readers turn instants into local time, so what they return is ready to show.
 * The label methods take their wording from the given texts; detail() combines the status label
 * with attempts and the last error, which printerErrorText() first turns into something a cashier
 * can read. Counts stay 64-bit in the records and are narrowed only when handed to the texts.
 */
#include "till/printing/print_models.h"

#include "till/core/exceptions.h"
#include "till/core/json_read.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace tolvu {

namespace {

// A record version travels as an int in "If-Match"; a larger one cannot be sent back.
int versionOf(const json::Object &o) {
    const qint64 version = json::integer(o, "version");
    // The test has to come before the cast: 2147483648 does not fit an int and would turn into
    // another version. Both bounds themselves pass.
    if (version < std::numeric_limits<int>::min() || version > std::numeric_limits<int>::max())
        throw JsonReadError(QStringLiteral("version"), QStringLiteral("is out of range: ") + QString::number(version));
    return static_cast<int>(version);
}

// Counts for the texts, which take ints; no real job comes near the bound.
int count(qint64 value) {
    // Clamping keeps the sign where a bare cast would not: 3000000000 becomes 2147483647 instead
    // of a negative count.
    return static_cast<int>(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

PrintJob PrintJob::fromJson(const json::Object &o) {
    PrintJob r;
    r.id = json::text(o, "id");
    // Read for its check only, as are "orderId", "source" and "printedAt" below.
    json::text(o, "printerId");
    r.printerName = json::text(o, "printerName");
    json::optText(o, "orderId");
    r.orderNumber = json::optInteger(o, "orderNumber");
    r.orderTraining = json::flag(o, "orderTraining");
    r.document = json::text(o, "document");
    r.status = json::text(o, "status");
    r.attempts = json::integer(o, "attempts");
    r.maxAttempts = json::integer(o, "maxAttempts");
    r.lastError = json::optText(o, "lastError");
    json::text(o, "source");
    r.reprintNo = json::integer(o, "reprintNo");
    r.reason = json::optText(o, "reason");
    json::optInstant(o, "printedAt");
    r.createdAt = json::instant(o, "createdAt").toLocalTime();  // few, and all shown
    return r;
}

QString PrintJob::statusLabel(const Strings &texts) const { return texts.printJobStatus(status); }

QString PrintJob::documentLabel(const Strings &texts) const {
    return texts.printJobDocument(document, count(reprintNo));
}

std::optional<QString> PrintJob::orderTitle(const Strings &texts) const {
    // The number is what makes a title; orderTraining alone gives none.
    if (!orderNumber) return std::nullopt;
    return texts.orderTitle(count(*orderNumber), orderTraining);
}

QString PrintJob::detail(const Strings &texts) const {
    QStringList parts{statusLabel(texts)};
    // attempts holds the tries already made, so the text names the coming one: 1 of at most 3
    // gives printAttempt(2, 3). A pending job not yet tried shows its status alone.
    if (status == u"PENDING" && attempts > 0)
        parts.append(texts.printAttempt(count(attempts + 1), count(maxAttempts)));
    if (failed()) parts.append(texts.printAttempts(count(attempts)));
    // An error still recorded on a job that is done() is left out.
    if (lastError && !done()) parts.append(printerErrorText(*lastError, texts));
    return parts.join(QStringLiteral(" \u00B7 "));
}

PrintJobEvent PrintJobEvent::fromJson(const json::Object &o) {
    PrintJobEvent r;
    r.toStatus = json::text(o, "toStatus");
    r.attempt = json::integer(o, "attempt");
    r.detail = json::optText(o, "detail");
    r.occurredAt = json::instant(o, "occurredAt").toLocalTime();
    return r;
}

PrintJobDetail PrintJobDetail::fromJson(const json::Object &o) {
    PrintJobDetail r;
    // The job's members lie beside "payload" and "events" in the same object, so that object is
    // read a second time here.
    r.job = PrintJob::fromJson(o);
    r.payload = json::text(o, "payload");
    r.events = json::requiredList(o, "events", PrintJobEvent::fromJson);
    return r;
}

PrinterInfo PrinterInfo::fromJson(const json::Object &o) {
    PrinterInfo r;
    r.id = json::text(o, "id");
    r.name = json::text(o, "name");
    r.purpose = json::text(o, "purpose");
    r.connection = json::text(o, "connection");
    r.address = json::text(o, "address");
    r.paperWidth = json::integer(o, "paperWidth");
    r.copies = json::integer(o, "copies");
    r.agentDeviceId = json::optText(o, "agentDeviceId");
    r.active = json::boolean(o, "active");
    r.status = json::text(o, "status");
    r.statusDetail = json::optText(o, "statusDetail");
    // A version outside the int range throws, so such a printer is not read at all.
    r.version = versionOf(o);
    return r;
}

PrintAgentInfo PrintAgentInfo::fromJson(const json::Object &o) {
    PrintAgentInfo r;
    r.id = json::text(o, "id");
    r.name = json::text(o, "name");
    r.active = json::boolean(o, "active");
    r.paired = json::boolean(o, "paired");
    r.online = json::boolean(o, "online");
    if (const auto seen = json::optInstant(o, "lastSeenAt")) r.lastSeenAt = seen->toLocalTime();
    return r;
}

// Removes a leading code, then returns the rest if it holds any Cyrillic letter; otherwise it
// looks up a wording by code. "PAPER_OUT: timeout" leaves "timeout", which has no Cyrillic, so the
// result is texts.printerError("PAPER_OUT"). A bare "timeout" has no code and asks for the wording
// of an empty one.
QString printerErrorText(const QString &raw, const Strings &texts) {
    static const QRegularExpression codePrefix(QStringLiteral("^[A-Z][A-Z0-9_]+:\\s*"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    static const QRegularExpression code(QStringLiteral("[A-Z][A-Z0-9_]{2,}"));

    QString rest = raw;
    const QRegularExpressionMatch prefix = codePrefix.match(rest);
    if (prefix.hasMatch()) rest.remove(prefix.capturedStart(), prefix.capturedLength());
    rest = rest.trimmed();
    // the agent or the server wrote it for people
    if (cyrillic.match(rest).hasMatch()) return rest;
    // The search runs on raw because the code has usually just been cut from rest. It is not
    // anchored, so a code in mid-sentence is found too; the first run of at least three characters
    // wins, and "OK" is too short.
    const QRegularExpressionMatch named = code.match(raw);
    return texts.printerError(named.hasMatch() ? named.captured() : QString());
}

}  // namespace tolvu
