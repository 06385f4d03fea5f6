#pragma once
// TillArea: the branch's till shift and its poll, till sessions (opening, the X report, the
// close), hand-overs between cashiers and the day's till reports. Built by PosController on the
// shared core; what it needs of the other areas comes in as Neighbours.

#include "till/api/core_api.h"
#include "till/models/payment_types.h"
#include "till/models/till_records.h"
#include "till/models/till_report.h"
#include "till/state/pos_core.h"
#include "till/state/pos_neighbours.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QTimer;

namespace tolvu {

class TillArea : public QObject {
    Q_OBJECT
public:
    struct Neighbours {
        // The server answered: the link is up again.
        std::function<void()> linkBack;
        // After open drafts were kept or cancelled by a close.
        std::function<QCoro::Task<void>()> loadParked;
        // A print request answered either as sent to printers or with the lines to show here.
        std::function<QCoro::Task<PrintResult>(QString path, JsonBody body, QString document)> printOrPreview;
        std::function<QCoro::Task<QList<CashOperationType>>()> cashOperationTypes;
    };

    TillArea(PosCore &core, Neighbours neighbours, QObject *parent = nullptr);

    // ---- till shift flags (read by the gates) ----
    bool shiftRequired() const { return shiftRequired_; }
    bool tillSessionRequired() const { return tillSessionRequired_; }
    bool coreUnreachable() const { return coreUnreachable_; }
    // Whether a till-shift read for the open branch has come back since it opened: until then
    // the flags above are not the branch's yet.
    bool shiftRead() const;

    // ---- till shift ----
    // Reads the open branch's till-shift state and its pending hand-over.
    QCoro::Task<void> refreshTillShift();
    std::optional<QDateTime> checkInAt() const { return checkInAt_; }
    std::optional<QString> tillSessionId() const { return tillSessionId_; }
    bool cashOverLimit() const { return cashOverLimit_; }
    bool sendOnPayment() const { return sendOnPayment_; }
    bool aggregatorPaymentOrdersOnly() const { return aggregatorPaymentOrdersOnly_; }
    std::optional<Money> floatAmount() const { return floatAmount_; }
    std::optional<TillCustody> custody() const { return custody_; }
    std::optional<TillHandover> pendingHandover() const { return pendingHandover_; }
    // The pending hand-over is addressed to the signed-in cashier.
    bool handoverToMe() const;
    bool shiftPollRunning() const;

    // Money operations take the calling dialog's attempt id: a repeat under the same attempt is
    // the same operation to the server until it is answered.
    QCoro::Task<void> askShiftOpen();
    QCoro::Task<TillSession> openTill(QString attempt, Money countedAmount, QString reason = {});
    struct TillClose {
        QString attempt;
        Money countedAmount;
        std::optional<QString> drafts;  // "KEEP" or "CANCEL", after the server named open drafts
        QString reason;
        std::optional<QString> safeTypeId;  // both or neither: the surplus moved to the branch safe
        std::optional<Money> toSafe;
    };
    // A close whose outcome is unknown, or refused as the session is no longer open, gives the
    // session the server closed (read back with its report), as a plain success would.
    QCoro::Task<TillSession> closeTill(QString sessionId, TillClose close);
    // After the cashier has seen the closing report.
    QCoro::Task<void> tillClosed();
    // The session of the open branch the server closed but whose close this till could not read
    // back (the session went with the answer): read it now. Nothing when there is none, when it
    // is still open (the close was not done) or when the read fails (it is asked again next time).
    QCoro::Task<std::optional<TillSession>> unseenClose();
    // The session with its report once the server no longer has it open; nothing while it is.
    QCoro::Task<std::optional<TillSession>> closedTillSession(QString sessionId);
    QCoro::Task<std::optional<TillSession>> currentTillSession();
    QCoro::Task<std::optional<TillSession>> lastTillSession();
    QCoro::Task<std::optional<CashOperationType>> safeOutType();

    QCoro::Task<TillReport> tillReport(QString sessionId, TillReportFilter filter = {});
    QCoro::Task<PrintResult> printTillReport(QString sessionId, TillReportFilter filter = {});
    QCoro::Task<QList<TillOperation>> tillOperations(QString sessionId, Query query);
    QCoro::Task<QList<TillMixupHint>> tillMixup(QString sessionId, Money counted);
    QCoro::Task<PaymentReport> paymentReport();
    QCoro::Task<QList<CashAccount>> cashAccounts();
    QCoro::Task<QList<MyTillCash>> myTillCash();

    QCoro::Task<QList<HandoverReceiver>> handoverReceivers();
    QCoro::Task<TillHandover> handOverTill(QString sessionId, QString attempt, QString toUserId, Money countedAmount,
                                           QString comment = {});
    QCoro::Task<void> confirmHandover(TillHandover handover, QString attempt, Money countedAmount,
                                      std::optional<QString> reason = std::nullopt);
    QCoro::Task<void> declineHandover(TillHandover handover, QString attempt, QString reason);
    QCoro::Task<void> cancelHandover(TillHandover handover, QString attempt);

    // ---- what the owner tells the area ----
    // A refusal named the rule.
    void setShiftRequired(bool value) {
        shiftApplied_ = ++shiftStep_;
        setShift(value, false);
    }
    void setSessionRequired(bool value);
    void lowerShiftRequired() {
        shiftReadFor_.reset();
        setShiftRequired(false);
    }
    // The link went down while a branch is open: the poll asks until it is back.
    void startShiftPoll();

Q_SIGNALS:
    void changed();

private:
    void notify() { Q_EMIT changed(); }
    void setShift(bool shiftRequired, bool coreUnreachable, bool force = false);
    void noCore();
    QCoro::Task<void> loadPendingHandover(QString restaurantId);
    QCoro::Task<TillSession> postTillOpen(QString restaurantId, QString attempt, Money countedAmount, QString reason);
    QCoro::Task<TillSession> postTillClose(QString sessionId, TillClose close);
    QCoro::Task<TillHandover> postHandOver(QString sessionId, QString attempt, QString toUserId, Money countedAmount,
                                           QString comment);
    QCoro::Task<void> answerHandover(QString handoverId, QString step, OrderedJsonObject body, QString operation);

    PosCore &core_;
    Neighbours neighbours_;

    bool shiftRequired_ = false;
    bool coreUnreachable_ = false;
    bool tillSessionRequired_ = false;
    std::optional<QString> tillSessionId_;
    // a close of unknown outcome not read back yet: the branch and the session
    std::optional<std::pair<QString, QString>> unseenClose_;
    bool cashOverLimit_ = false;
    bool sendOnPayment_ = false;
    bool aggregatorPaymentOrdersOnly_ = false;
    std::optional<QDateTime> checkInAt_;
    std::optional<Money> floatAmount_;
    std::optional<TillCustody> custody_;
    std::optional<TillHandover> pendingHandover_;
    QTimer *shiftPoll_ = nullptr;
    // Reads of the till shift overlap (the poll's ticks do not wait for each other): each read
    // and each change the till makes itself takes the next number, and a read's answer is
    // applied only when nothing newer has been applied since it was asked.
    quint64 shiftStep_ = 0;
    std::optional<QString> shiftReadFor_;  // the branch of the last till-shift read that came back
    quint64 shiftApplied_ = 0;
};

}  // namespace tolvu
