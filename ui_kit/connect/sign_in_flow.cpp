/*
 * Turns a login attempt into a chain of replies. A coroutine awaits one operation of the caller
 * and ends with nothing when signed in, or with a reply whose stored function starts the next
 * step. The phone path sorts the client's answer in continueWith: a failure, a choice of networks,
 * a finished login or a demand for a code, which joins the generic path at runSignIn.
 * replyToFailure looks for the demand of a new password before an error becomes a plain failure.
 * No state is shared between steps: what a later one needs is copied into its function.
 */
#include "ui_kit/connect/sign_in_flow.h"

#include "ui_kit/connect/connect_http.h"
#include "ui_kit/i18n/kaldro_strings.h"

#include <QJsonArray>

namespace kaldro {

namespace {

using Operations = KaldroSignInOperations;

// What the flow reads of a server's error answer. Copied out of the exception: some platforms
// rethrow a copy, so nothing may point into it.
struct ServerFacts {
    QString code;
    QJsonObject details;
};

// Rethrowing is how the type behind an exception_ptr is found. The null test comes first because
// rethrowing a null pointer is undefined. An error of another type gives nothing, so callers treat
// it as opaque.
std::optional<ServerFacts> serverFactsOf(std::exception_ptr error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const KaldroServerError &server) {
        return ServerFacts{server.code(), server.details()};
    } catch (...) {
    }
    return std::nullopt;
}

// Prefers messages at the inputs and falls back to the single message of failureOf. An entry for
// "newPassword" with the reasons "Too short" and "No digit" becomes newPassword → "Too short. No
// digit".
KaldroNewPasswordProblem newPasswordProblem(std::exception_ptr error, const Operations &operations) {
    const std::optional<ServerFacts> facts = serverFactsOf(error);
    if (facts && facts->code == u"VALIDATION_FAILED" && facts->details.value(QLatin1StringView("fields")).isArray()) {
        QMap<QString, QString> fields;
        for (const QJsonValue &entry : facts->details.value(QLatin1StringView("fields")).toArray()) {
            const QJsonObject field = entry.toObject();
            QStringList messages;
            for (const QJsonValue &reason : field.value(QLatin1StringView("reasons")).toArray()) {
                const QJsonValue message = reason.toObject().value(QLatin1StringView("message"));
                if (message.isString()) messages.append(message.toString());
            }
            // An entry without a readable message is dropped. If that empties the whole map, the
            // fallback below still gives the user a text.
            if (messages.isEmpty()) continue;
            const QJsonValue name = field.value(QLatin1StringView("field"));
            // A name that is not a text is converted, so the number 3 becomes "3". A second entry
            // with the same name replaces the first.
            fields.insert(name.isString() ? name.toString() : name.toVariant().toString(),
                          messages.join(QStringLiteral(". ")));
        }
        if (!fields.isEmpty()) return KaldroNewPasswordProblem{fields, std::nullopt};
    }
    return KaldroNewPasswordProblem{{}, operations.failureOf(error).message};
}

// The parameters are values because the coroutine can outlive the call that started it; references
// could dangle once it suspends.
QCoro::Task<std::optional<KaldroNewPasswordProblem>> saveNewPassword(Operations operations, QString newPassword,
                                                                     std::optional<QString> code) {
    std::exception_ptr error;
    try {
        co_await operations.setNewPassword(newPassword, code);
        co_return std::nullopt;
    } catch (...) {
        error = std::current_exception();
    }
    co_return newPasswordProblem(error, operations);
}

// The new-password step when the server demands a new password, else nothing.
std::optional<KaldroSignInReply> newPasswordStep(std::exception_ptr error, bool codeAsked,
                                                 std::optional<QString> networkName, const Operations &operations) {
    if (!kaldroMustChangePassword(error)) return std::nullopt;
    KaldroSignInNewPassword step;
    // Each call hands fresh copies to a new coroutine, so the form can save again after a refused
    // password.
    step.save = [operations](QString newPassword, std::optional<QString> code) {
        return saveNewPassword(operations, std::move(newPassword), std::move(code));
    };
    step.codeAsked = codeAsked;
    step.networkName = std::move(networkName);
    return KaldroSignInReply{step};
}

// The order matters: failureOf would turn the demand of a new password into an ordinary message,
// and the user could not go on.
KaldroSignInReply replyToFailure(std::exception_ptr error, bool codeAsked, std::optional<QString> networkName,
                                 const Operations &operations) {
    if (auto step = newPasswordStep(error, codeAsked, std::move(networkName), operations)) return std::move(*step);
    return KaldroSignInReply{operations.failureOf(error)};
}

// The continuations below are guarded: a failure becomes the new-password step (with a code
// field) or the caller's failure.

KaldroSignInNext submitCode(Operations operations, QString challenge, QString code,
                            std::optional<QString> networkName) {
    std::exception_ptr error;
    try {
        co_await operations.loginWithCode(challenge, code);
        co_return std::nullopt;
    } catch (...) {
        error = std::current_exception();
    }
    co_return replyToFailure(error, true, networkName, operations);
}

// Runs only when the caller calls the finish of the backup codes reply, so the codes can be shown
// before the login completes.
KaldroSignInNext finishEnrolment(Operations operations, std::optional<QString> networkName) {
    std::exception_ptr error;
    try {
        co_await operations.finishEnrol();
        co_return std::nullopt;
    } catch (...) {
        error = std::current_exception();
    }
    // A new-password step passes through unchanged. Only a plain failure is rebuilt: it keeps its
    // message, loses the inline and retry flags and gets reset.
    KaldroSignInReply reply = replyToFailure(error, true, networkName, operations);
    // The enrolment is spent: whatever went wrong, start over.
    if (const auto *failed = reply.as<KaldroSignInFailed>())
        reply = KaldroSignInReply{KaldroSignInFailed{failed->message, false, false, true}};
    co_return reply;
}

// A confirmed code does not sign in yet: the reply carries the backup codes, and the login ends in
// finishEnrolment. After a failure the enrol reply still holds its challenge, so another code can
// be tried.
KaldroSignInNext confirmEnrolment(Operations operations, QString challenge, QString code,
                                  std::optional<QString> networkName) {
    std::exception_ptr error;
    try {
        QStringList codes = co_await operations.enrolConfirm(challenge, code);
        KaldroSignInBackupCodes reply;
        reply.codes = std::move(codes);
        reply.finish = [operations, networkName] { return finishEnrolment(operations, networkName); };
        co_return KaldroSignInReply{reply};
    } catch (...) {
        error = std::current_exception();
    }
    co_return replyToFailure(error, true, networkName, operations);
}

// The same challenge serves the setup and the later confirmation, hence its copy in the confirm
// function.
KaldroSignInNext startEnrolment(Operations operations, QString challenge, std::optional<QString> networkName) {
    std::exception_ptr error;
    try {
        KaldroTotpSetup setup = co_await operations.enrolSetup(challenge);
        KaldroSignInEnrol reply;
        reply.setup = std::move(setup);
        reply.confirm = [operations, challenge, networkName](QString code) {
            return confirmEnrolment(operations, challenge, std::move(code), networkName);
        };
        reply.networkName = networkName;
        co_return KaldroSignInReply{reply};
    } catch (...) {
        error = std::current_exception();
    }
    co_return replyToFailure(error, true, networkName, operations);
}

// Asks no server, so it is a plain function and can take references; the submit function keeps its
// own copies. A wrong code therefore leaves the challenge in place for the next try.
KaldroSignInReply codeReply(const Operations &operations, const QString &challenge,
                            const std::optional<QString> &networkName) {
    KaldroSignInCode reply;
    reply.submit = [operations, challenge, networkName](QString code) {
        return submitCode(operations, challenge, std::move(code), networkName);
    };
    reply.networkName = networkName;
    return KaldroSignInReply{reply};
}

// The failure of the action decides the next step. For example, a challenge ("c1", true) starts an
// enrolment, ("c1", false) asks for a code, and no challenge leads to replyToFailure.
KaldroSignInNext runSignIn(std::function<QCoro::Task<void>()> action,
                           std::function<std::optional<std::pair<QString, bool>>(std::exception_ptr)> challengeOf,
                           std::optional<QString> networkName, Operations operations) {
    std::exception_ptr error;
    try {
        co_await action();
        co_return std::nullopt;
    } catch (...) {
        error = std::current_exception();
    }
    // An empty challengeOf means that this login knows no second factor; calling it would throw
    // std::bad_function_call.
    const std::optional<std::pair<QString, bool>> challenge = challengeOf ? challengeOf(error) : std::nullopt;
    if (!challenge) co_return replyToFailure(error, false, networkName, operations);
    // This await has to stand after the handler, since co_await is not allowed inside a catch
    // block. The error is kept in a variable for that reason.
    if (challenge->second) co_return co_await startEnrolment(operations, challenge->first, networkName);
    co_return codeReply(operations, challenge->first, networkName);
}

// The phone sign-in's own demand of a code, passed to the generic runner as a failed attempt.
class CodeAsked : public std::exception {
public:
    explicit CodeAsked(KaldroPhoneCode step) : step(std::move(step)) {}
    const char *what() const noexcept override { return "second factor asked"; }
    KaldroPhoneCode step;
};

QCoro::Task<void> askCode(KaldroPhoneCode step) {
    throw CodeAsked(std::move(step));
    // Never reached, but it makes the function a coroutine: the exception is then stored in the
    // task and thrown where it is awaited, not out of the call itself.
    co_return;
}

// Reads back what askCode threw. The error must not be null, which holds for runSignIn because it
// passes on a caught one.
std::optional<std::pair<QString, bool>> challengeOfCode(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const CodeAsked &asked) {
        return std::make_pair(asked.step.challenge, asked.step.enrol);
    } catch (...) {
    }
    return std::nullopt;
}

// Travels by value through the phone steps. Login and password stay in it because picking a
// network sends them again, possibly long after the first call.
struct PhoneFlow {
    KaldroPhoneSignIn client;
    QString login;
    QString password;
    // Not owned: the table must outlive every reply whose function holds a copy of this struct.
    const KaldroStrings *strings;
    std::function<QCoro::Task<void>(KaldroPhoneSigned)> onSigned;
    std::function<QCoro::Task<void>(KaldroPhoneCode)> onCode;
    Operations operations;
};

template <typename Step>
std::optional<QString> networkNameOf(const Step &step) {
    return step.network ? std::optional<QString>(step.network->name) : std::nullopt;
}

// Declared ahead because pickNetwork and continueWith lead to each other: the answer to a pick is
// sorted like the first answer.
KaldroSignInNext continueWith(PhoneFlow flow, KaldroPhoneStep step);

KaldroSignInNext pickNetwork(PhoneFlow flow, KaldroPhoneChoice choice, int index) {
    // With two options, index 2 or -1 gives a failure reply and the client is not called.
    if (index < 0 || index >= choice.options.size())
        co_return KaldroSignInReply{flow.operations.failureOf(std::make_exception_ptr(std::out_of_range("network")))};
    const KaldroNetworkOption option = choice.options.at(index);
    KaldroPhoneStep step = co_await flow.client.choose(choice, option, flow.login, flow.password);
    co_return co_await continueWith(flow, std::move(step));
}

// The client's success is not enough: onSigned must also succeed before the dialogue ends. Its
// failure may demand a new password, here without a code field.
KaldroSignInNext signedIn(PhoneFlow flow, KaldroPhoneSigned step) {
    const std::optional<QString> networkName = networkNameOf(step);
    std::exception_ptr error;
    try {
        co_await flow.onSigned(step);
        co_return std::nullopt;
    } catch (...) {
        error = std::current_exception();
    }
    co_return replyToFailure(error, false, networkName, flow.operations);
}

// onCode must succeed before a code is asked for; its failure ends the step through failureOf.
// After that an action that fails at once brings the challenge into runSignIn, so both kinds of
// login share the code and enrolment steps.
KaldroSignInNext askedForCode(PhoneFlow flow, KaldroPhoneCode step) {
    std::exception_ptr error;
    try {
        co_await flow.onCode(step);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) co_return KaldroSignInReply{flow.operations.failureOf(error)};
    const std::function<QCoro::Task<void>()> action = [step] { return askCode(step); };
    const std::function<std::optional<std::pair<QString, bool>>(std::exception_ptr)> challengeOf = challengeOfCode;
    co_return co_await runSignIn(action, challengeOf, networkNameOf(step), flow.operations);
}

KaldroSignInNext continueWith(PhoneFlow flow, KaldroPhoneStep step) {
    if (const auto *failed = std::get_if<KaldroPhoneFailed>(&step)) {
        const KaldroPhoneProblem problem = failed->problem;
        KaldroSignInFailed reply;
        reply.message = failed->messageIn(*flow.strings);
        // A wrong password shows at the input and offline offers a retry. A problem in neither
        // group leaves both flags false.
        reply.isInline = problem == KaldroPhoneProblem::wrong || problem == KaldroPhoneProblem::notPhone ||
                         problem == KaldroPhoneProblem::limited;
        reply.retryable = problem == KaldroPhoneProblem::offline || problem == KaldroPhoneProblem::unreachable;
        co_return KaldroSignInReply{reply};
    }
    if (auto *signedStep = std::get_if<KaldroPhoneSigned>(&step))
        co_return co_await signedIn(flow, std::move(*signedStep));
    if (auto *code = std::get_if<KaldroPhoneCode>(&step)) co_return co_await askedForCode(flow, std::move(*code));

    // Relies on the three cases above having returned. A new kind of step needs its own branch, or
    // std::get throws.
    const KaldroPhoneChoice choice = std::get<KaldroPhoneChoice>(step);
    KaldroSignInChoose reply;
    // Keeps the order of the options, because pick uses the index in this list to look up
    // choice.options.
    for (const KaldroNetworkOption &option : choice.options) reply.networks.append(option.network);
    reply.pick = [flow, choice](int index) { return pickNetwork(flow, choice, index); };
    reply.leave = [client = flow.client, choice] { client.leave(choice); };
    co_return KaldroSignInReply{reply};
}

KaldroSignInNext phoneSignIn(PhoneFlow flow, std::optional<QString> networkId, std::optional<QString> server) {
    KaldroPhoneStep step = co_await flow.client.signIn(flow.login, flow.password, networkId, server);
    co_return co_await continueWith(flow, std::move(step));
}

}  // namespace

KaldroFormatError::KaldroFormatError(const QString &key)
    : std::runtime_error(QStringLiteral("\"%1\" is missing or not a text").arg(key).toStdString()) {}

// Stops at the first member that fails: with both key and account absent, the error names key.
KaldroTotpSetup KaldroTotpSetup::fromJson(const QJsonObject &object) {
    const auto required = [&object](const char *key) {
        const std::optional<QString> text = connect::textOf(object, QLatin1StringView(key));
        if (!text) throw KaldroFormatError(QString::fromLatin1(key));
        return *text;
    };
    KaldroTotpSetup setup;
    setup.otpauthUri = required("otpauthUri");
    setup.key = required("key");
    setup.account = required("account");
    return setup;
}

bool kaldroMustChangePassword(std::exception_ptr error) {
    const std::optional<ServerFacts> facts = serverFactsOf(error);
    // Compares JSON values, so an absent rule or one that is not a text is simply unequal.
    return facts &&
           facts->details.value(QLatin1StringView("rule")) == QJsonValue(QStringLiteral("PASSWORD_CHANGE_REQUIRED"));
}

KaldroSignInNext kaldroSignIn(std::function<QCoro::Task<void>()> action,
                              std::function<std::optional<std::pair<QString, bool>>(std::exception_ptr)> challengeOf,
                              std::optional<QString> networkName, KaldroSignInOperations operations) {
    return runSignIn(std::move(action), std::move(challengeOf), std::move(networkName), std::move(operations));
}

KaldroSignInNext kaldroPhoneSignIn(KaldroPhoneSignIn client, QString login, QString password,
                                   std::optional<QString> networkId, std::optional<QString> server,
                                   const KaldroStrings &strings,
                                   std::function<QCoro::Task<void>(KaldroPhoneSigned)> onSigned,
                                   std::function<QCoro::Task<void>(KaldroPhoneCode)> onCode,
                                   KaldroSignInOperations operations) {
    // The values follow the field order of PhoneFlow. Login and password have the same type, so
    // swapping them would still compile.
    PhoneFlow flow{std::move(client),   std::move(login),  std::move(password),  &strings,
                   std::move(onSigned), std::move(onCode), std::move(operations)};
    return phoneSignIn(std::move(flow), std::move(networkId), std::move(server));
}

}  // namespace kaldro
