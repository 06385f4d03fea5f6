#pragma once
// The page on which a signed-in user turns the second factor on (QR, key, first code, backup
// codes) or off (password and a code), and its link to the server.

#include "ui_kit/connect/sign_in_flow.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QStringList>
#include <QUrlQuery>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

namespace kaldro {

class KaldroButton;
class KaldroCodeField;
class KaldroEntryProblem;
class KaldroInput;
class KaldroNote;
class KaldroPill;
class KaldroQuietLink;
class KaldroText;
class KaldroTotpSetupView;
class KaldroBackupCodesView;

// The second-factor calls of the signed-in user, over the get and post its owner hands in.
// Replies of another shape fail with KaldroFormatError.
class KaldroCoreSecondFactor {
public:
    using Get = std::function<QCoro::Task<QJsonValue>(QString path, std::optional<QUrlQuery> query)>;
    using Post = std::function<QCoro::Task<QJsonValue>(QString path, QJsonObject body)>;
    using MessageOf = std::function<QString(std::exception_ptr error)>;

    static constexpr const char *kStatusPath = "/me/second-factor";
    static constexpr const char *kSetupPath = "/me/second-factor/setup";
    static constexpr const char *kConfirmPath = "/me/second-factor/confirm";
    static constexpr const char *kDisablePath = "/me/second-factor/disable";

    KaldroCoreSecondFactor(Get get, Post post, MessageOf messageOf);

    QCoro::Task<QJsonObject> status() const;
    QCoro::Task<KaldroTotpSetup> setup() const;
    QCoro::Task<QStringList> confirm(QString code) const;
    QCoro::Task<void> disable(QString password, QString code) const;
    QString messageOf(std::exception_ptr error) const { return messageOf_(error); }

private:
    Get get_;
    Post post_;
    MessageOf messageOf_;
};

class KaldroSecondFactorPage : public QWidget {
    Q_OBJECT
public:
    enum class Stage { status, setup, codes, off };

    explicit KaldroSecondFactorPage(KaldroCoreSecondFactor core, QWidget *parent = nullptr);
    ~KaldroSecondFactorPage() override;

    // Pushes the page over the screen's window; the back button closes it.
    static KaldroSecondFactorPage *open(QWidget *screen, KaldroCoreSecondFactor core);

    Stage stage() const { return stage_; }
    bool busy() const { return busy_; }
    std::optional<QString> actionError() const { return actionError_; }

    QCoro::Task<void> load();

Q_SIGNALS:
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();
    void retext();
    // The frame of every action: busy while it runs, its failure as the action error. The
    // work starts once busy is up; it re-checks the page after each of its waits.
    void run(QCoro::Task<void> (*work)(QPointer<KaldroSecondFactorPage>, KaldroCoreSecondFactor, QStringList),
             QStringList arguments = {});
    QCoro::Task<void> ended(QCoro::Task<void> work);
    static QCoro::Task<void> beginWork(QPointer<KaldroSecondFactorPage> page, KaldroCoreSecondFactor core,
                                       QStringList arguments);
    static QCoro::Task<void> confirmWork(QPointer<KaldroSecondFactorPage> page, KaldroCoreSecondFactor core,
                                         QStringList arguments);
    static QCoro::Task<void> turnOffWork(QPointer<KaldroSecondFactorPage> page, KaldroCoreSecondFactor core,
                                         QStringList arguments);
    void turnOff();
    void startLoad();

    KaldroCoreSecondFactor core_;
    std::optional<QJsonObject> status_;
    std::exception_ptr loadError_;
    std::optional<KaldroTotpSetup> setup_;
    QStringList codes_;
    Stage stage_ = Stage::status;
    bool busy_ = false;
    std::optional<QString> actionError_;

    KaldroText *title_;
    KaldroButton *back_;
    KaldroEntryProblem *loadProblem_;
    QWidget *progress_;
    QWidget *statusBox_;
    KaldroText *statusText_;
    KaldroPill *statePill_;
    KaldroText *required_;
    KaldroText *backupLeft_;
    KaldroNote *unavailable_;
    KaldroButton *turnOn_;
    KaldroButton *turnOffButton_;
    QWidget *setupBox_;
    KaldroText *enrolText_;
    KaldroTotpSetupView *setupView_;
    KaldroCodeField *codeField_;
    QWidget *codesBox_;
    KaldroBackupCodesView *codesView_;
    KaldroButton *codesSaved_;
    QWidget *offBox_;
    KaldroText *offText_;
    class KaldroFieldLabel *passwordLabel_;
    KaldroInput *password_;
    class KaldroFieldLabel *codeLabel_;
    KaldroInput *code_;
    KaldroEntryProblem *offProblem_;
    KaldroButton *confirmOff_;
    KaldroQuietLink *cancel_;
    KaldroEntryProblem *actionProblem_;
};

}  // namespace kaldro
