#pragma once
// The sign-in dialogue without its screen: the screen hands the typed login and password to a
// submit and gets back a reply: nothing (signed in; the caller's state has moved on), a failure
// to show, or the next step with the operation that continues it. The caller's operations come
// in as functions, so the shared package stays free of the till.

#include "ui_kit/connect/phone_sign_in.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

namespace kaldro {

class KaldroStrings;

// What the flow needs to know of an error answer of a server. The till's server failure
// implements it; every other failure is opaque here and goes to the caller's failureOf.
class KaldroServerError {
public:
    virtual ~KaldroServerError() = default;
    virtual int statusCode() const = 0;
    virtual QString code() const = 0;  // "VALIDATION_FAILED" ...
    virtual QJsonObject details() const = 0;
};

// A value of the flow that does not have the form it must have.
class KaldroFormatError : public std::runtime_error {
public:
    explicit KaldroFormatError(const QString &key);
};

// The authenticator enrolment data.
struct KaldroTotpSetup {
    QString otpauthUri;  // shown as a QR code
    QString key;         // for manual entry
    QString account;     // what the authenticator will show

    // Each of the three members must be a text; throws KaldroFormatError.
    static KaldroTotpSetup fromJson(const QJsonObject &object);
};

// A branch offered for binding after sign-in.
struct KaldroBindBranch {
    QString id;
    QString name;
};

struct KaldroSignInReply;
using KaldroSignInNext = QCoro::Task<std::optional<KaldroSignInReply>>;

struct KaldroSignInFailed {
    QString message;
    bool isInline = false;   // shown at the input
    bool retryable = false;  // shown in a problem box with a retry
    bool reset = false;      // the dialogue starts over at the password step
};

struct KaldroSignInChoose {
    QList<KaldroLoginNetwork> networks;  // with their logos
    std::function<KaldroSignInNext(int index)> pick;
    // Back without a pick: signs out, in the background, of the networks already signed in.
    std::function<void()> leave;
};

struct KaldroSignInCode {
    std::function<KaldroSignInNext(QString code)> submit;
    std::optional<QString> networkName;
};

struct KaldroSignInEnrol {
    KaldroTotpSetup setup;
    std::function<KaldroSignInNext(QString code)> confirm;
    std::optional<QString> networkName;
};

struct KaldroSignInBackupCodes {
    QStringList codes;  // shown once
    std::function<KaldroSignInNext()> finish;
};

// Messages at the new-password inputs (by input name), or one message for a problem box.
struct KaldroNewPasswordProblem {
    QMap<QString, QString> fields;
    std::optional<QString> message;
};

struct KaldroSignInNewPassword {
    // Nothing once the password is changed (signed in); a problem otherwise.
    std::function<QCoro::Task<std::optional<KaldroNewPasswordProblem>>(QString newPassword,
                                                                       std::optional<QString> code)>
        save;
    bool codeAsked = false;  // the form has a code field too
    std::optional<QString> networkName;
};

struct KaldroSignInReply {
    using Kind = std::variant<KaldroSignInFailed, KaldroSignInChoose, KaldroSignInCode, KaldroSignInEnrol,
                              KaldroSignInBackupCodes, KaldroSignInNewPassword>;
    Kind kind;

    template <typename T>
    const T *as() const {
        return std::get_if<T>(&kind);
    }
};

// The caller's operations of the dialogue (the till passes its controller's). Each may fail;
// every failure becomes a reply. Continuations may be called again (a wrong code leaves the
// code reply usable), so the operations must be callable more than once.
struct KaldroSignInOperations {
    std::function<KaldroSignInFailed(std::exception_ptr error)> failureOf;
    std::function<QCoro::Task<void>(QString newPassword, std::optional<QString> code)> setNewPassword;
    std::function<QCoro::Task<KaldroTotpSetup>(QString challenge)> enrolSetup;
    std::function<QCoro::Task<QStringList>(QString challenge, QString code)> enrolConfirm;
    std::function<QCoro::Task<void>()> finishEnrol;
    std::function<QCoro::Task<void>(QString challenge, QString code)> loginWithCode;
};

// The error is a server answer whose details' "rule" is "PASSWORD_CHANGE_REQUIRED".
bool kaldroMustChangePassword(std::exception_ptr error);

// The generic runner: the login attempt `action`, and what its failure asks for next.
// challengeOf gives (challenge, enrol) for an error that demands a second factor.
KaldroSignInNext kaldroSignIn(std::function<QCoro::Task<void>()> action,
                              std::function<std::optional<std::pair<QString, bool>>(std::exception_ptr)> challengeOf,
                              std::optional<QString> networkName, KaldroSignInOperations operations);

// The phone sign-in turned into replies. strings: the current language's table (a static
// table, see kaldroStringsFor). networkId and server: the joined network's id and the known
// server, when there are such.
KaldroSignInNext kaldroPhoneSignIn(KaldroPhoneSignIn client, QString login, QString password,
                                   std::optional<QString> networkId, std::optional<QString> server,
                                   const KaldroStrings &strings,
                                   std::function<QCoro::Task<void>(KaldroPhoneSigned)> onSigned,
                                   std::function<QCoro::Task<void>(KaldroPhoneCode)> onCode,
                                   KaldroSignInOperations operations);

}  // namespace kaldro
