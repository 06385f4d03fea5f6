#pragma once
// What the till reads of the server's printing: the queue's jobs with their history, the
// branch's printers and print agents, and the cashier's text for a raw printer error.
// The till never drives a printer; agents on branch computers print the jobs.

#include "till/core/json_value.h"
#include "till/i18n/strings.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tolvu {

// One job of the print queue.
struct PrintJob {
    QString id;
    QString printerName;
    std::optional<qint64> orderNumber;
    bool orderTraining = false;
    QString document;  // "KITCHEN", "RECEIPT", "KITCHEN_CANCEL", "KITCHEN_REMAKE"
    QString status;    // "PENDING", "CLAIMED", "SUCCEEDED", "FAILED", "CANCELLED"
    qint64 attempts = 0;
    qint64 maxAttempts = 0;
    std::optional<QString> lastError;
    qint64 reprintNo = 0;  // 0 for the first print
    std::optional<QString> reason;
    QDateTime createdAt;

    static PrintJob fromJson(const json::Object &o);

    bool failed() const { return status == u"FAILED"; }
    bool done() const { return status == u"SUCCEEDED"; }
    bool canCancel() const { return status == u"PENDING" || status == u"FAILED"; }

    QString statusLabel(const Strings &texts = Strings::of()) const;
    QString documentLabel(const Strings &texts = Strings::of()) const;
    // None for a job without an order.
    std::optional<QString> orderTitle(const Strings &texts = Strings::of()) const;
    // The line under the job: its status, the attempt it waits for or has used up, and the
    // printer's error while the job is not printed.
    QString detail(const Strings &texts = Strings::of()) const;
};

// One status change of a job.
struct PrintJobEvent {
    QString toStatus;
    qint64 attempt = 0;
    std::optional<QString> detail;  // raw, as the agent wrote it
    QDateTime occurredAt;

    static PrintJobEvent fromJson(const json::Object &o);
};

// One job with the text it prints and its history.
struct PrintJobDetail {
    PrintJob job;
    QString payload;
    QList<PrintJobEvent> events;  // in the server's order

    static PrintJobDetail fromJson(const json::Object &o);
};

struct PrinterInfo {
    QString id;
    QString name;
    QString purpose;     // "KITCHEN" or "RECEIPT"
    QString connection;  // "NETWORK", "USB" or "FILE"
    QString address;     // host and port, device or share, or folder, by connection
    qint64 paperWidth = 0;  // characters per line
    qint64 copies = 0;
    std::optional<QString> agentDeviceId;  // none: any agent of the branch
    bool active = false;
    QString status;  // "ONLINE", "OFFLINE", "PAPER_OUT", "ERROR"
    std::optional<QString> statusDetail;
    int version = 0;  // goes back in "If-Match" when the printer is changed

    static PrinterInfo fromJson(const json::Object &o);
};

struct PrintAgentInfo {
    QString id;
    QString name;
    bool active = false;
    bool paired = false;  // the agent program has used its pairing code
    bool online = false;
    std::optional<QDateTime> lastSeenAt;

    static PrintAgentInfo fromJson(const json::Object &o);
};

// The cashier's text for a raw printer error (a job's lastError, an event's detail, a
// printer's statusDetail): a human explanation behind a code prefix is shown as it is when it
// is in Cyrillic; otherwise the first upper-case code names the fault.
QString printerErrorText(const QString &raw, const Strings &texts = Strings::of());

}  // namespace tolvu
