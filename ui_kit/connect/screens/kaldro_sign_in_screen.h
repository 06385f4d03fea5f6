#pragma once
// The administrator's sign-in of the entry screens, one step at a time in one stacked page:
// phone and password, a choice of networks, the app code, an authenticator enrolment with its
// backup codes, how to get a new password, and a new password in place of a temporary one. It
// calls no server: it runs the operations it is given and follows their replies.

#include "ui_kit/brand/logo/tolvu_logo.h"
#include "ui_kit/connect/network_link.h"
#include "ui_kit/connect/sign_in_flow.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

class QStackedWidget;

namespace kaldro {

class KaldroBackupCodesView;
class KaldroButton;
class KaldroCodeField;
class KaldroEntryLayout;
class KaldroEntryProblem;
class KaldroInput;
class KaldroLanguage;
class KaldroQuietLink;
class KaldroText;
class KaldroTotpSetupView;

struct KaldroSignInScreenFields {
    TolvuApp app = TolvuApp::pos;
    QString title{};
    QString heading{};
    QString intro{};  // under the heading while no network is joined
    std::function<KaldroSignInNext(QString login, QString password)> submit{};
    std::optional<NetworkLink> network{};
    std::function<void()> notMine{};  // present: the "not my network" link of the first step
    std::function<void()> service{};  // the five taps on the logo of the first step
    KaldroLanguage *language = nullptr;
};

class KaldroSignInScreen : public QWidget {
    Q_OBJECT
public:
    enum class Step { password, choose, code, enrol, codes, forgot, newPassword };
    static constexpr int kNewPasswordMin = 10;
    static constexpr int kNewPasswordMax = 128;

    explicit KaldroSignInScreen(KaldroSignInScreenFields fields, QWidget *parent = nullptr);
    ~KaldroSignInScreen() override;

    // The owner's inputs change in place; the step, what was typed and a failure stay.
    void setNetwork(const std::optional<NetworkLink> &network);
    void setNotMine(std::function<void()> notMine);
    void setHeading(const QString &heading, const QString &intro);

    Step step() const { return step_; }
    bool busy() const { return busy_; }
    std::optional<KaldroSignInFailed> failure() const { return failure_; }
    QMap<QString, QString> fieldMessages() const { return fieldMessages_; }
    KaldroEntryLayout *layoutOf(Step step) const;

    // The checks of a new password before it is sent: input name → message.
    static QMap<QString, QString> newPasswordMessages(const QString &newPassword, const QString &repeat,
                                                      const QString &temporary, const KaldroStrings &strings);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // What an attempt gives: nothing (signed in), a reply, or a refused new password.
    using Outcome = std::optional<std::variant<KaldroSignInReply, KaldroNewPasswordProblem>>;

    void build(const KaldroSignInScreenFields &fields);
    QWidget *header();
    QWidget *titleBlock(const QString &key, KaldroText **title, KaldroText **text);
    void attempt(QCoro::Task<Outcome> work);
    QCoro::Task<void> settle(QCoro::Task<Outcome> work);
    void apply(const Outcome &outcome);
    void submit();
    void back();
    void save();
    void pick(int index);
    void goTo(Step step);
    void rebuildNetworks();
    void sync();
    void retext();

    std::function<KaldroSignInNext(QString, QString)> submit_;
    std::optional<NetworkLink> network_;
    std::function<void()> notMine_;
    QString heading_;
    QString intro_;

    Step step_ = Step::password;
    bool busy_ = false;
    bool showPasswords_ = false;
    bool newPasswordCode_ = false;
    std::optional<KaldroSignInFailed> failure_;
    std::optional<KaldroSignInCode> codeReply_;
    std::optional<KaldroSignInEnrol> enrolReply_;
    std::optional<KaldroSignInBackupCodes> codesReply_;
    std::optional<KaldroSignInChoose> chooseReply_;
    bool picked_ = false;  // a network of the choice was picked: the flow holds what is open
    bool shownOnce_ = false;
    std::optional<KaldroSignInNewPassword> newPasswordReply_;
    QMap<QString, QString> fieldMessages_;
    std::optional<QString> problemMessage_;

    QStackedWidget *stack_;
    QList<KaldroEntryLayout *> layouts_;
    struct Header {
        KaldroText *heading;
        KaldroText *intro;
        QWidget *networkRow;
        class KaldroNetworkMark *mark;
        KaldroText *networkName;
    };
    QList<Header> headers_;
    QList<KaldroText *> networkLines_;  // of the code, enrol and new-password steps
    QMap<QString, KaldroText *> texts_;   // title blocks and lines, by their text key

    // password
    KaldroInput *login_;
    KaldroInput *password_;
    KaldroEntryProblem *passwordProblem_;
    KaldroButton *signIn_;
    KaldroQuietLink *forgot_;
    KaldroQuietLink *notMineLink_;
    QList<class KaldroFieldLabel *> labels_;
    // choose
    QWidget *networkList_;
    QList<QWidget *> networkEntries_;
    KaldroEntryProblem *chooseProblem_;
    KaldroButton *chooseBack_;
    // code and enrol
    KaldroCodeField *codeField_;
    KaldroEntryProblem *codeProblem_;
    KaldroButton *codeBack_;
    KaldroTotpSetupView *setupView_;
    KaldroCodeField *enrolField_;
    KaldroEntryProblem *enrolProblem_;
    KaldroButton *enrolBack_;
    // codes
    KaldroBackupCodesView *codesView_;
    KaldroButton *codesSaved_;
    // forgot
    KaldroButton *forgotBack_;
    // new password
    KaldroInput *newPassword_;
    KaldroInput *repeat_;
    QWidget *codeBox_;
    KaldroInput *newCode_;
    KaldroText *rules_;
    KaldroEntryProblem *newPasswordProblem_;
    KaldroButton *saveNewPassword_;
    KaldroButton *newPasswordBack_;
};

}  // namespace kaldro
