#pragma once
// PrintArea: the till's side of printing. It follows and manages the branch's print jobs,
// printers and print agents on the server, and owns the one in-app printer that shows a
// document the server handed back as text lines instead of printing it.
// None of its operations raises the busy flag: they change no state of the till.

#include "till/api/core_api.h"
#include "till/printing/preview_printer.h"
#include "till/printing/print_models.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

#include <utility>

namespace tolvu {

class PosCore;

class PrintArea : public QObject {
    Q_OBJECT
public:
    // The core must outlive the area.
    explicit PrintArea(PosCore &core, QObject *parent = nullptr);

    PreviewPrinter &previewPrinter() { return previewPrinter_; }

    // ---- local preview ----
    // Fetches an order's document ("kitchen", "receipt") and shows it in the preview.
    QCoro::Task<PrintResult> preview(QString orderId, QString document);
    // Shows a text-line document on this till's screen instead of printing it.
    PrintResult printHere(const PrintDocument &document);

    // ---- print jobs ----
    // problemsOnly: the jobs not printed yet (pending, claimed, failed).
    QCoro::Task<QList<PrintJob>> printQueue(bool problemsOnly);
    QCoro::Task<QList<PrintJob>> printJobs(QString orderId);
    QCoro::Task<PrintJobDetail> printJob(QString jobId);
    QCoro::Task<PrintJob> cancelPrint(QString jobId, QString reason);
    QCoro::Task<PrintJob> reprint(QString jobId, QString reason);
    QCoro::Task<PrintJob> retryPrint(QString jobId);

    // ---- agents and printers ----
    QCoro::Task<QList<PrintAgentInfo>> printAgents();
    // The one-time code with which the new agent program pairs itself.
    QCoro::Task<QString> registerPrintAgent(QString name);
    QCoro::Task<QList<PrinterInfo>> printers();
    // Printer fields in the order they are sent.
    using PrinterFields = QList<std::pair<QString, QJsonValue>>;
    // The open branch's id first; a field of the same name replaces it.
    QCoro::Task<PrinterInfo> createPrinter(PrinterFields fields);
    // Sent with the printer's version as the precondition.
    QCoro::Task<PrinterInfo> updatePrinter(PrinterInfo printer, PrinterFields fields);

Q_SIGNALS:
    void changed();

private:
    PosCore *core_;
    PreviewPrinter previewPrinter_;
};

}  // namespace tolvu
