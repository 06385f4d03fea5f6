#pragma once
// The branch's printers and print agents: everyone who opens the print queue sees them with
// their state; with the right to manage devices the cashier also adds and changes printers and
// pairs a new print agent, whose one-time code is shown once and kept nowhere.

#include "till/printing/print_models.h"
#include "till/state/print_area.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <optional>

namespace kaldro {
class KaldroButton;
class KaldroCircularProgress;
class KaldroText;
}  // namespace kaldro

namespace tolvu {

class PosCore;
class PrintRow;

// The printer dialog: the printer to change (none to create one) and the agents it may be
// given; the fields to send, or nothing when the cashier closed it.
QCoro::Task<std::optional<PrintArea::PrinterFields>> showPrinterDialog(QWidget *screen, std::optional<PrinterInfo> printer,
                                                                       QList<PrintAgentInfo> agents);
// The pairing code, once, with the command the cashier runs on the agent's computer.
QCoro::Task<void> showPairingCode(QWidget *screen, QString code);

// Rows of one kind kept by id: a row already shown is refilled, never made again.
class RowSet : public QWidget {
    Q_OBJECT
public:
    explicit RowSet(QWidget *parent = nullptr);
    // The rows for the ids in that order; each is handed to `fill`.
    void setRows(const QStringList &ids, const std::function<void(PrintRow *, qsizetype)> &fill);
    PrintRow *row(const QString &id) const { return rows_.value(id); }

private:
    QMap<QString, PrintRow *> rows_;
};

class PrintersScreen : public QWidget {
    Q_OBJECT
public:
    PrintersScreen(PrintArea &print, PosCore &core, QWidget *parent = nullptr);

    // Printers, then agents; both lists change only when both came back.
    QCoro::Task<void> load();
    // The page bar's action: refresh.
    QWidget *pageAction();

    std::optional<QList<PrinterInfo>> printers() const { return printers_; }
    QList<PrintAgentInfo> agents() const { return agents_; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();
    void placeAddButton();
    QCoro::Task<void> edit(std::optional<PrinterInfo> printer);
    QCoro::Task<void> addAgent();

    PrintArea &print_;
    PosCore &core_;
    std::optional<QList<PrinterInfo>> printers_;
    QList<PrintAgentInfo> agents_;
    bool started_ = false;
    kaldro::KaldroCircularProgress *progress_;
    QWidget *list_;
    QWidget *scroll_;
    kaldro::KaldroText *noPrinters_;
    RowSet *printerRows_;
    QWidget *addAgent_;
    kaldro::KaldroText *noAgents_;
    RowSet *agentRows_;
    kaldro::KaldroButton *addPrinter_;
};

// The page over the screen; completes when it is closed.
QCoro::Task<void> openPrintersPage(QWidget *screen, PrintArea &print, PosCore &core);

}  // namespace tolvu
