#pragma once
// An administrator's approval of one operation the server refused without one: the approval
// PIN typed on this till, or a remote request answered in the back office and polled every
// 3 s. The operation is the caller's: the dialog runs its confirm call with the approval and
// closes itself only once that call has succeeded.

#include "till/models/approval.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QTimer;

namespace kaldro {
class KaldroButton;
class KaldroDialogFrame;
class KaldroRoute;
class KaldroText;
}  // namespace kaldro

namespace tolvu {

class PosController;

class ApprovalDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 600;
    static constexpr std::chrono::milliseconds kPollPeriod{3000};
    static constexpr int kPinLength = 6;

    // Files a remote approval request for the caller's operation; gives its id.
    using RequestCall = std::function<QCoro::Task<QString>()>;
    // Performs the caller's operation with the approval; fails with the operation's failure.
    using ConfirmCall = std::function<QCoro::Task<void>(Approval)>;

    // true once the confirm call succeeded; false when closed with the close control; nothing
    // when the dialog was removed otherwise (sign-out closes every dialog).
    static QCoro::Task<std::optional<bool>> show(QWidget *screen, PosController *controller, RequestCall request,
                                                 ConfirmCall confirm, QString title, QString text);

    ApprovalDialog(kaldro::KaldroRoute *route, PosController *controller, RequestCall request, ConfirmCall confirm,
                   QString title, QString text);
    ~ApprovalDialog() override;

    // The remote road: files the request, then polls it.
    QCoro::Task<void> ask();
    // One poll of the pending request (the poll timer's tick).
    QCoro::Task<void> check();
    // Runs the confirm call with the approval; closes the dialog on success.
    QCoro::Task<void> confirm(Approval approval);
    // Stops waiting for the pending request and cancels it at the server, without waiting.
    void withdraw();

    bool busy() const { return busy_; }
    std::optional<QString> requestId() const { return requestId_; }
    std::optional<QString> error() const { return error_; }
    bool polling() const;

private:
    void sync();
    void closeDialog();
    void pinEntered();
    bool pinComplete() const;
    void stopPoll();
    // The text of a failure of a caller's call.
    QString failureText(const std::exception_ptr &failure) const;

    QPointer<kaldro::KaldroRoute> route_;
    QPointer<PosController> controller_;
    RequestCall request_;
    ConfirmCall confirm_;

    std::optional<QString> error_;
    bool busy_ = false;
    bool confirming_ = false;
    std::optional<QString> requestId_;
    QTimer *poll_ = nullptr;
    // a status request is out: a tick that comes meanwhile is skipped
    bool checking_ = false;
    // the request id whose approved operation has been started; never twice for one id
    std::optional<QString> confirmedId_;

    kaldro::KaldroDialogFrame *frame_;
    QWidget *pinView_;
    QLineEdit *pin_;
    kaldro::KaldroText *pinDigits_;
    QWidget *waitingView_;
    kaldro::KaldroText *error_line_;
    kaldro::KaldroButton *ask_;
    kaldro::KaldroButton *confirmButton_;
    kaldro::KaldroButton *withdraw_;
};

}  // namespace tolvu
