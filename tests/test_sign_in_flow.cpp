// The sign-in flow: phone sign-in steps turned into replies for the screen, the second factor,
// enrolment with backup codes, a demanded new password and its refusals.

#include "ui_kit/connect/sign_in_flow.h"
#include "ui_kit/i18n/kaldro_strings.h"

#include "tests/support/await.h"
#include "tests/support/connect_support.h"
#include "tests/support/fake_core.h"

#include <QJsonArray>
#include <QTest>

using namespace kaldro;
using tolvu::test::await;
using tolvu::test::closedUrl;
using tolvu::test::errorAnswer;
using tolvu::test::FakeCore;
using tolvu::test::FakeResponse;

// Test rows carry their values in QVariant, so a type needs its metatype before addColumn can name
// it and QFETCH can read it back.
Q_DECLARE_METATYPE(tolvu::test::FakeResponse)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The till's server failure, as far as the flow sees it.
class ServerError : public std::runtime_error, public KaldroServerError {
public:
    // The text goes into std::runtime_error as UTF-8 and failureOf reads it back as UTF-8, so
    // Cyrillic messages arrive unchanged. Rows of newPasswordRefusals that expect "отказ" rely on
    // this default message.
    ServerError(int status, QString code, QJsonObject details, const QString &message = QStringLiteral("отказ"))
        : std::runtime_error(message.toStdString()),
          status_(status),
          code_(std::move(code)),
          details_(std::move(details)) {}
    int statusCode() const override { return status_; }
    QString code() const override { return code_; }
    QJsonObject details() const override { return details_; }

private:
    int status_;
    QString code_;
    QJsonObject details_;
};

// The demand is told by the rule in the details, not by the status or code: mustChangePassword()
// checks that the same 403 FORBIDDEN with another rule is not one.
std::exception_ptr mustChange() {
    return std::make_exception_ptr(ServerError(403, "FORBIDDEN", {{"rule", "PASSWORD_CHANGE_REQUIRED"}}));
}
// Carries no rule, so the flow treats it as an ordinary failure and shows the given message
// through failureOf.
std::exception_ptr refused(const QString &message) {
    return std::make_exception_ptr(ServerError(401, "UNAUTHORIZED", {}, message));
}

// The caller's side: records what the flow asked of it, fails as told (one failure per call,
// in turn; nothing left means success).
struct Till {
    QStringList calls;
    // The key is the bare operation name, such as "loginWithCode", not the text with arguments
    // that goes into calls.
    QMap<QString, QList<std::exception_ptr>> failures;  // by operation name
    QStringList backupCodes{"1111-2222", "3333-4444"};

    // Failures for one operation queue up and are used in the order they were added. One that is
    // never reached stays queued until init() makes a new Till.
    void failNext(const QString &operation, std::exception_ptr error) { failures[operation].append(error); }

    // The strings are taken by value because a coroutine keeps its own copies of value parameters,
    // while a reference could dangle once the caller's temporaries are gone. The Till is held by
    // plain pointer and must outlive the task. The call is recorded before any failure, so calls
    // lists failed attempts too.
    static QCoro::Task<void> step(Till *till, QString operation, QString call) {
        till->calls.append(call);
        QList<std::exception_ptr> &queue = till->failures[operation];
        // takeFirst() removes the failure before it is thrown, so the next call of the same
        // operation succeeds unless another failure is queued.
        if (!queue.isEmpty()) std::rethrow_exception(queue.takeFirst());
        // This makes the function a coroutine. As one, it keeps the exception thrown above in the
        // task and hands it over where the task is awaited, not at the call itself.
        co_return;
    }
    // A queued "enrolSetup" failure leaves through the co_await, so no setup is returned in that
    // case. The key "ABC" is what enrolmentWithBackupCodes() looks for in the reply.
    static QCoro::Task<KaldroTotpSetup> setup(Till *till, QString challenge) {
        co_await step(till, "enrolSetup", "enrolSetup " + challenge);
        co_return KaldroTotpSetup{"otpauth://totp/Tolvu:admin?secret=ABC", "ABC", "Tolvu: admin"};
    }
    static QCoro::Task<QStringList> confirm(Till *till, QString challenge, QString code) {
        co_await step(till, "enrolConfirm", "enrolConfirm " + challenge + " " + code);
        co_return QStringList(till->backupCodes);
    }

    // The lambdas only forward to the static coroutines and are not coroutines themselves: a
    // coroutine lambda reaches its captures through the lambda object, which may be gone when it
    // resumes. They capture this, so the Till must live as long as any reply whose functions can
    // still call them.
    KaldroSignInOperations operations() {
        KaldroSignInOperations ops;
        // Rethrowing is the way to look inside an exception_ptr. Only std::exception is caught, so
        // a queued failure must derive from it or it would escape from here.
        ops.failureOf = [](std::exception_ptr error) {
            KaldroSignInFailed failed;
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                failed.message = QString::fromUtf8(e.what());
            }
            // Set for every failure on purpose, so that failedFinishStartsOver() can see the flow
            // clear the flag for itself.
            failed.isInline = true;
            return failed;
        };
        ops.setNewPassword = [this](QString password, std::optional<QString> code) {
            // A missing code is recorded as "-", which keeps it apart from an empty one:
            // "setNewPassword my-own-password -".
            return step(this, "setNewPassword", "setNewPassword " + password + " " + code.value_or("-"));
        };
        ops.enrolSetup = [this](QString challenge) { return setup(this, challenge); };
        ops.enrolConfirm = [this](QString challenge, QString code) { return confirm(this, challenge, code); };
        ops.finishEnrol = [this] { return step(this, "finishEnrol", "finishEnrol"); };
        ops.loginWithCode = [this](QString challenge, QString code) {
            return step(this, "loginWithCode", "loginWithCode " + challenge + " " + code);
        };
        return ops;
    }
    // The access token goes into the record, so a test can tell which server's session was handed
    // over, "tok-a" or "tok-b" in the choice of networks.
    std::function<QCoro::Task<void>(KaldroPhoneSigned)> onSigned() {
        return [this](KaldroPhoneSigned s) {
            return step(this, "onSigned", "onSigned " + s.answer.value("accessToken").toString());
        };
    }
    std::function<QCoro::Task<void>(KaldroPhoneCode)> onCode() {
        return [this](KaldroPhoneCode c) { return step(this, "onCode", "onCode " + c.challenge); };
    }
};

// The login answer that asks for a second factor. With enrol false the flow replies with a code
// form, with enrol true with an enrolment form. A test slot has the same name and hides this
// function inside the class, so the tests call it as ::codeAsked.
FakeResponse codeAsked(bool enrol) {
    return errorAnswer(401, {{"rule", "SECOND_FACTOR_REQUIRED"},
                             {"challenge", "ch-1"},
                             {"enrol", enrol},
                             {"network", QJsonObject{{"id", "n1"}, {"name", "Суши"}}}});
}

}  // namespace

// Each test sets the HTTP answers on the fake servers and the caller's failures on the Till, then
// runs the flow. An empty result means the sign-in is finished; otherwise the reply names the next
// screen and carries the functions that continue from it. What the flow asked of the caller, and
// in what order, is read from till_->calls.
class TestSignInFlow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before every test function and again before every data row, so no recorded
    // call, request or queued failure passes from one row to the next.
    void init();

    void phoneFailures_data();
    void phoneFailures();
    void signedIn();
    void signedInButANewPasswordIsDemanded();
    void codeAsked();
    void aFailedCodeStepReportsAndEndsTheFlow();
    void enrolmentWithBackupCodes();
    void failedFinishStartsOver();
    void enrolmentDemandsANewPassword();
    void newPasswordRefusals_data();
    void newPasswordRefusals();
    void choiceOfNetworks();
    void leavingChoiceSignsOutOfAll();
    void genericRunner();
    void mustChangePassword();
    void totpSetup_data();
    void totpSetup();

private:
    // A server address stands for a device that already knows its server. With std::nullopt the
    // flow has to find the servers through the directory, as signedInAtBoth() does with a phone
    // number.
    KaldroSignInNext submit(const QString &login, std::optional<QString> server,
                            const KaldroStrings &strings = kaldroStringsFor(u"ru")) {
        auto directory = std::make_shared<NetworkDirectory>(
            ConnectEndpoints{directory_->url("/api/v1").toString(), closedUrl("/generate_204")});
        const KaldroPhoneSignIn client(directory, {}, nullptr, std::chrono::milliseconds(3000));
        return kaldroPhoneSignIn(client, login, "temporary", std::nullopt, std::move(server), strings,
                                 till_->onSigned(), till_->onCode(), till_->operations());
    }
    // The task is moved in because it cannot be copied. An empty optional is the success case, not
    // a missing answer.
    std::optional<KaldroSignInReply> run(KaldroSignInNext next) { return await(std::move(next)); }
    std::optional<KaldroSignInReply> signedInAtBoth();
    QString urlA() const { return a_->url("/api/v1").toString(); }

    std::unique_ptr<FakeCore> directory_, a_, b_;
    std::unique_ptr<Till> till_;
};

// A failed check here keeps the test function from running, so the tests may use the fakes and the
// Till without testing the pointers.
void TestSignInFlow::init() {
    directory_ = std::make_unique<FakeCore>();
    a_ = std::make_unique<FakeCore>();
    b_ = std::make_unique<FakeCore>();
    QVERIFY(directory_->listen() && a_->listen() && b_->listen());
    till_ = std::make_unique<Till>();
}

// The known column decides whether the login goes to server A or starts with no server. The last
// two flags say whether the message belongs to the form and whether a repeat is offered.
void TestSignInFlow::phoneFailures_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("known");
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("isInline");
    QTest::addColumn<bool>("retryable");

    QTest::newRow("wrong password") << "admin" << true << errorAnswer(401) << "ru"
                                    << "Неверный номер или пароль" << true << false;
    // The same answer as the row above in another language: the text for a wrong password comes
    // from the strings passed in, not from the server.
    QTest::newRow("wrong password, kk") << "admin" << true << errorAnswer(401) << "kk"
                                        << "Нөмір немесе құпиясөз қате" << true << false;
    // The login is not a number and no server is known, so the user is told to enter a phone
    // number, although the fakes would answer with the same 401 as for a wrong password.
    QTest::newRow("not a phone, no server")
        << "admin" << false << errorAnswer(401) << "ru"
        << "Введите номер телефона: первый вход на этом устройстве только по номеру" << true << false;
    // A lock is shown in the server's own words and inline. The last row is also a 403 with its
    // own text, but without this rule it is not inline.
    QTest::newRow("locked") << "admin" << true
                            << errorAnswer(403, {{"rule", "ACCOUNT_LOCKED"}}, QStringLiteral("Вход закрыт на 5 минут"))
                            << "ru"
                            << "Вход закрыт на 5 минут" << true << false;
    // With no server known, a dropped connection is reported as missing internet. A known server
    // answering 502, in the next row, gets the text about not reaching the service instead. Both
    // can be retried.
    QTest::newRow("no internet") << "87071234567" << false << FakeResponse::dropped() << "ru"
                                 << "Для первого подключения нужен интернет. Подключите устройство к интернету или "
                                    "Wi-Fi и нажмите «Повторить»"
                                 << false << true;
    QTest::newRow("no answering server") << "admin" << true << FakeResponse::json(502, "{}") << "ru"
                                         << "Не получилось связаться с Tolvu. Проверьте интернет и попробуйте ещё "
                                            "раз, или обратитесь в поддержку"
                                         << false << true;
    QTest::newRow("another refusal") << "admin" << true << errorAnswer(403, {}, QStringLiteral("Доступ закрыт")) << "ru"
                                     << "Доступ закрыт" << false << false;
}

void TestSignInFlow::phoneFailures() {
    QFETCH(QString, login);
    QFETCH(bool, known);
    QFETCH(FakeResponse, answer);
    QFETCH(QString, lang);
    QFETCH(QString, message);
    QFETCH(bool, isInline);
    QFETCH(bool, retryable);
    // Both fakes get the row's answer, so it is met whichever of them the flow turns to.
    a_->on("POST", "/api/v1/auth/login", answer);
    directory_->on("POST", "/api/v1/directory/sign-in", answer);

    const auto reply =
        run(submit(login, known ? std::optional<QString>(urlA()) : std::nullopt, kaldroStringsFor(lang)));
    QVERIFY(reply);
    const auto *failed = reply->as<KaldroSignInFailed>();
    QVERIFY(failed);
    QCOMPARE(failed->message, message);
    QCOMPARE(failed->isInline, isInline);
    QCOMPARE(failed->retryable, retryable);
    // These failures keep the form as it is and come before the caller is involved, so none of its
    // operations may have run.
    QVERIFY(!failed->reset);
    QVERIFY(till_->calls.isEmpty());
}

// The successful path gives no reply, only a call to onSigned with the token. The calls are
// compared before the second submit, because the list keeps growing within one test.
void TestSignInFlow::signedIn() {
    a_->on("POST", "/api/v1/auth/login",
           FakeResponse::json(QJsonObject{{"accessToken", "tok"}, {"refreshToken", "r"}}));
    QCOMPARE(run(submit("admin", urlA())).has_value(), false);
    QCOMPARE(till_->calls, QStringList{"onSigned tok"});

    // Any other failure of the caller goes through its failureOf.
    till_->failNext("onSigned", refused("Нет права"));
    const auto reply = run(submit("admin", urlA()));
    QVERIFY(reply && reply->as<KaldroSignInFailed>());
    QCOMPARE(reply->as<KaldroSignInFailed>()->message, QStringLiteral("Нет права"));
}

// The password was accepted, but the caller's onSigned meets the demand for a new one. No second
// factor took part, so the form must not ask for a code, and the network name comes from the login
// answer.
void TestSignInFlow::signedInButANewPasswordIsDemanded() {
    a_->on("POST", "/api/v1/auth/login",
           FakeResponse::json(
               QJsonObject{{"accessToken", "tok"}, {"network", QJsonObject{{"id", "n1"}, {"name", "Суши"}}}}));
    till_->failNext("onSigned", mustChange());
    const auto reply = run(submit("admin", urlA()));
    QVERIFY(reply);
    const auto *newPassword = reply->as<KaldroSignInNewPassword>();
    QVERIFY(newPassword);
    QVERIFY(!newPassword->codeAsked);
    QCOMPARE(newPassword->networkName, std::optional<QString>("Суши"));

    // save() gives back a problem to show, or nothing when the password was taken.
    QCOMPARE(await(newPassword->save("my-own-password", std::nullopt)).has_value(), false);
    QCOMPARE(till_->calls, (QStringList{"onSigned tok", "setNewPassword my-own-password -"}));
}

void TestSignInFlow::codeAsked() {
    a_->on("POST", "/api/v1/auth/login", ::codeAsked(false));
    const auto reply = run(submit("admin", urlA()));
    QVERIFY(reply);
    // The pointer looks into reply, so reply must stay alive while code is used.
    const auto *code = reply->as<KaldroSignInCode>();
    QVERIFY(code);
    QCOMPARE(code->networkName, std::optional<QString>("Суши"));
    // onCode has already run by the time the code form is returned, so the caller holds the
    // challenge before the user types anything.
    QCOMPARE(till_->calls, QStringList{"onCode ch-1"});

    // A wrong code leaves the same reply usable.
    till_->failNext("loginWithCode", refused("Неверный код"));
    const auto wrong = await(code->submit("111111"));
    QVERIFY(wrong && wrong->as<KaldroSignInFailed>());
    QCOMPARE(wrong->as<KaldroSignInFailed>()->message, QStringLiteral("Неверный код"));
    QCOMPARE(await(code->submit("222222")).has_value(), false);

    // A new password demanded after the code: the form asks for a code too.
    till_->failNext("loginWithCode", mustChange());
    // The reply is used a third time, after one refusal and one success: it keeps the challenge
    // and does not count its uses.
    const auto demanded = await(code->submit("333333"));
    QVERIFY(demanded && demanded->as<KaldroSignInNewPassword>());
    QVERIFY(demanded->as<KaldroSignInNewPassword>()->codeAsked);
    QCOMPARE(demanded->as<KaldroSignInNewPassword>()->networkName, std::optional<QString>("Суши"));
    // The password is saved with a newly entered code, 444444, and not with the 333333 that led to
    // the demand.
    QCOMPARE(
        await(demanded->as<KaldroSignInNewPassword>()->save("my-own-password", QStringLiteral("444444"))).has_value(),
        false);
    QCOMPARE(till_->calls, (QStringList{"onCode ch-1", "loginWithCode ch-1 111111", "loginWithCode ch-1 222222",
                                        "loginWithCode ch-1 333333", "setNewPassword my-own-password 444444"}));
}

// If the caller cannot take the challenge, the user gets the failure and no code form, since
// onCode comes before the form is made.
void TestSignInFlow::aFailedCodeStepReportsAndEndsTheFlow() {
    a_->on("POST", "/api/v1/auth/login", ::codeAsked(false));
    till_->failNext("onCode", refused("Сервер недоступен"));
    const auto reply = run(submit("admin", urlA()));
    QVERIFY(reply && reply->as<KaldroSignInFailed>());
    QCOMPARE(reply->as<KaldroSignInFailed>()->message, QStringLiteral("Сервер недоступен"));
    QCOMPARE(till_->calls, QStringList{"onCode ch-1"});
}

// Enrolment goes through onCode, enrolSetup, enrolConfirm and finishEnrol. A refused confirmation
// leaves the same reply usable, as a wrong code does in codeAsked().
void TestSignInFlow::enrolmentWithBackupCodes() {
    a_->on("POST", "/api/v1/auth/login", ::codeAsked(true));
    const auto reply = run(submit("admin", urlA()));
    QVERIFY(reply);
    const auto *enrol = reply->as<KaldroSignInEnrol>();
    QVERIFY(enrol);
    QCOMPARE(enrol->setup.key, QStringLiteral("ABC"));
    QCOMPARE(enrol->networkName, std::optional<QString>("Суши"));
    QCOMPARE(till_->calls, (QStringList{"onCode ch-1", "enrolSetup ch-1"}));  // fetched already

    till_->failNext("enrolConfirm", refused("Неверный код"));
    const auto wrong = await(enrol->confirm("000000"));
    QVERIFY(wrong && wrong->as<KaldroSignInFailed>());

    // A right code does not end the sign-in yet. The backup codes come back first, and finishEnrol
    // is called only when finish() is, so the user has the codes on screen before the flow moves
    // on.
    const auto codes = await(enrol->confirm("123456"));
    QVERIFY(codes && codes->as<KaldroSignInBackupCodes>());
    QCOMPARE(codes->as<KaldroSignInBackupCodes>()->codes, till_->backupCodes);
    QCOMPARE(await(codes->as<KaldroSignInBackupCodes>()->finish()).has_value(), false);
    QCOMPARE(till_->calls.last(), QStringLiteral("finishEnrol"));
}

void TestSignInFlow::failedFinishStartsOver() {
    a_->on("POST", "/api/v1/auth/login", ::codeAsked(true));
    const auto enrol = run(submit("admin", urlA()));
    QVERIFY(enrol && enrol->as<KaldroSignInEnrol>());
    const auto codes = await(enrol->as<KaldroSignInEnrol>()->confirm("123456"));
    QVERIFY(codes && codes->as<KaldroSignInBackupCodes>());

    // The failure comes after the code was confirmed, so the earlier form is of no more use: the
    // reply carries reset, which the failures in phoneFailures() must not.
    till_->failNext("finishEnrol", refused("Сессия истекла"));
    const auto reply = await(codes->as<KaldroSignInBackupCodes>()->finish());
    QVERIFY(reply && reply->as<KaldroSignInFailed>());
    const KaldroSignInFailed failed = *reply->as<KaldroSignInFailed>();
    QCOMPARE(failed.message, QStringLiteral("Сессия истекла"));
    QVERIFY(failed.reset);
    // The Till's failureOf sets isInline to true, so a false here can only come from the flow
    // overriding it.
    QVERIFY(!failed.isInline);  // whatever failureOf made of it
    QVERIFY(!failed.retryable);
}

// The demand can also come while the setup is being fetched, before any enrolment form is shown.
// The sign-in went through the second factor, so the password form asks for a code. Any other
// failure at the same step is reported as it is.
void TestSignInFlow::enrolmentDemandsANewPassword() {
    a_->on("POST", "/api/v1/auth/login", ::codeAsked(true));
    till_->failNext("enrolSetup", mustChange());
    const auto reply = run(submit("admin", urlA()));
    QVERIFY(reply && reply->as<KaldroSignInNewPassword>());
    QVERIFY(reply->as<KaldroSignInNewPassword>()->codeAsked);

    till_->failNext("enrolSetup", refused("Настройка недоступна"));
    const auto failed = run(submit("admin", urlA()));
    QVERIFY(failed && failed->as<KaldroSignInFailed>());
    QCOMPARE(failed->as<KaldroSignInFailed>()->message, QStringLiteral("Настройка недоступна"));
}

void TestSignInFlow::newPasswordRefusals_data() {
    QTest::addColumn<QJsonObject>("details");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("fields");  // name=message;...
    QTest::addColumn<std::optional<QString>>("message");
    const auto reasons = [](std::initializer_list<QJsonValue> list) { return QJsonArray(list); };
    // One field with two reasons. Their messages are joined with ". " into "Слишком короткий. Нет
    // цифр", and the rule beside the first message is not shown.
    const QJsonObject twoReasons{{"field", "newPassword"},
                                 {"reasons", reasons({QJsonObject{{"message", "Слишком короткий"}, {"rule", "min"}},
                                                      QJsonObject{{"message", "Нет цифр"}}})}};

    QTest::newRow("two reasons for one field") << QJsonObject{{"fields", QJsonArray{twoReasons}}} << "VALIDATION_FAILED"
                                               << "newPassword=Слишком короткий. Нет цифр" << std::optional<QString>();
    // The second newPassword element replaces the text of the first instead of adding to it. The
    // expected string is in key order, so code stands first although it came last.
    QTest::newRow("a later element replaces")
        << QJsonObject{{"fields",
                        QJsonArray{twoReasons,
                                   QJsonObject{{"field", "newPassword"},
                                               {"reasons", reasons({QJsonObject{{"message", "Как логин"}}})}},
                                   QJsonObject{{"field", "code"},
                                               {"reasons", reasons({QJsonObject{{"message", "Нужен код"}}})}}}}}
        << "VALIDATION_FAILED"
        << "code=Нужен код;newPassword=Как логин" << std::optional<QString>();
    // Each element is malformed in its own way: a reason that is a number, a reason without a
    // message, reasons that are a text, and an element that is not an object. All are skipped, and
    // with no field left the general message is shown, so the refusal is never silent.
    QTest::newRow("reasons without messages add nothing")
        << QJsonObject{{"fields",
                        QJsonArray{QJsonObject{{"field", "x"}, {"reasons", reasons({5, QJsonObject{{"rule", "r"}}})}},
                                   QJsonObject{{"field", "y"}, {"reasons", "none"}}, 7}}}
        << "VALIDATION_FAILED"
        << "" << std::optional<QString>("отказ");
    QTest::newRow("no fields") << QJsonObject{} << "VALIDATION_FAILED"
                               << "" << std::optional<QString>("отказ");
    // The fields are well formed but the code is not VALIDATION_FAILED, so they are left unread
    // and the general message is used.
    QTest::newRow("another code") << QJsonObject{{"fields", QJsonArray{twoReasons}}} << "FORBIDDEN"
                                  << "" << std::optional<QString>("отказ");
}

void TestSignInFlow::newPasswordRefusals() {
    QFETCH(QJsonObject, details);
    QFETCH(QString, code);
    QFETCH(QString, fields);
    QFETCH(std::optional<QString>, message);
    a_->on("POST", "/api/v1/auth/login", FakeResponse::json(QJsonObject{{"accessToken", "tok"}}));
    till_->failNext("onSigned", mustChange());
    const auto reply = run(submit("admin", urlA()));
    QVERIFY(reply && reply->as<KaldroSignInNewPassword>());

    // The status is 422 in every row; only the code and the details vary, so the outcome depends
    // on those two.
    till_->failNext("setNewPassword", std::make_exception_ptr(ServerError(422, code, details)));
    const auto problem = await(reply->as<KaldroSignInNewPassword>()->save("short", std::nullopt));
    QVERIFY(problem);
    QStringList shown;
    // The fields are flattened to one string, "name=message" joined by ";", so a row can state
    // them as plain text and a failed comparison prints them whole.
    for (auto it = problem->fields.cbegin(); it != problem->fields.cend(); ++it) shown << it.key() + "=" + it.value();
    QCOMPARE(shown.join(';'), fields);
    QCOMPARE(problem->message, message);
}

// The directory names two servers and both accept the password, which is what brings up a choice.
// The tokens and network names differ, so the tests can tell whose session is used or closed.
std::optional<KaldroSignInReply> TestSignInFlow::signedInAtBoth() {
    const QString urlB = b_->url("/api/v1").toString();
    directory_->on("POST", "/api/v1/directory/sign-in",
                   FakeResponse::json(QJsonObject{
                       {"servers", QJsonArray{QJsonObject{{"serverUrl", urlA()}}, QJsonObject{{"serverUrl", urlB}}}}}));
    a_->on("POST", "/api/v1/auth/login",
           FakeResponse::json(
               QJsonObject{{"accessToken", "tok-a"}, {"network", QJsonObject{{"id", "n1"}, {"name", "Суши"}}}}));
    b_->on("POST", "/api/v1/auth/login",
           FakeResponse::json(
               QJsonObject{{"accessToken", "tok-b"}, {"network", QJsonObject{{"id", "n2"}, {"name", "Пицца"}}}}));
    return run(submit("+7 707 123 45 67", std::nullopt));
}

void TestSignInFlow::leavingChoiceSignsOutOfAll() {
    const auto reply = signedInAtBoth();
    QVERIFY(reply && reply->as<KaldroSignInChoose>());
    reply->as<KaldroSignInChoose>()->leave();
    // leave() gives nothing to await, so the requests are waited for by polling. An immediate
    // comparison could run before they arrive.
    QTRY_COMPARE(a_->requestsTo("POST", "/api/v1/auth/logout").size(), 1);
    QTRY_COMPARE(b_->requestsTo("POST", "/api/v1/auth/logout").size(), 1);
    // Each session is closed with the token its own server issued; a token from the other server
    // would mean the sessions were mixed up.
    QCOMPARE(b_->requestsTo("POST", "/api/v1/auth/logout")[0].header("Authorization"), QByteArray("Bearer tok-b"));
    QVERIFY(till_->calls.isEmpty());
}

void TestSignInFlow::choiceOfNetworks() {
    const auto reply = signedInAtBoth();
    QVERIFY(reply);
    const auto *choose = reply->as<KaldroSignInChoose>();
    QVERIFY(choose);
    QCOMPARE(choose->networks.size(), 2);
    QCOMPARE(choose->networks[1].name, QStringLiteral("Пицца"));

    // With two networks the valid indexes are 0 and 1, so 2 is the first one past the end. It
    // gives a failure, reaches no caller operation, and leaves the choice usable for the pick
    // below.
    const auto outOfRange = await(choose->pick(2));
    QVERIFY(outOfRange && outOfRange->as<KaldroSignInFailed>());
    QVERIFY(till_->calls.isEmpty());

    QCOMPARE(await(choose->pick(1)).has_value(), false);
    QCOMPARE(till_->calls, QStringList{"onSigned tok-b"});
    // Picking one network signs out of the one passed over: B's token went to the caller, so A is
    // told to log out with its own.
    QTRY_COMPARE(a_->requestsTo("POST", "/api/v1/auth/logout").size(), 1);
    QCOMPARE(a_->requestsTo("POST", "/api/v1/auth/logout")[0].header("Authorization"), QByteArray("Bearer tok-a"));
}

void TestSignInFlow::genericRunner() {
    // Reports no second factor for any error, so a failure can only become a demand for a new
    // password or an ordinary message.
    const auto challengeOf = [](std::exception_ptr) { return std::optional<std::pair<QString, bool>>(); };
    Till *till = till_.get();
    // Despite its name, it fails only while a "login" failure is queued; the second run below
    // finds the queue empty and succeeds.
    const std::function<QCoro::Task<void>()> fail = [till] { return Till::step(till, "login", "login"); };

    till_->failNext("login", refused("Нет"));
    const auto failed = await(kaldroSignIn(fail, challengeOf, std::nullopt, till_->operations()));
    QVERIFY(failed && failed->as<KaldroSignInFailed>());
    QCOMPARE(failed->as<KaldroSignInFailed>()->message, QStringLiteral("Нет"));

    QCOMPARE(await(kaldroSignIn(fail, challengeOf, std::nullopt, till_->operations())).has_value(), false);

    till_->failNext("login", mustChange());
    const auto demanded = await(kaldroSignIn(fail, challengeOf, QStringLiteral("Суши"), till_->operations()));
    QVERIFY(demanded && demanded->as<KaldroSignInNewPassword>());
    QVERIFY(!demanded->as<KaldroSignInNewPassword>()->codeAsked);
}

void TestSignInFlow::mustChangePassword() {
    QVERIFY(kaldroMustChangePassword(mustChange()));
    QVERIFY(!kaldroMustChangePassword(
        std::make_exception_ptr(ServerError(403, "FORBIDDEN", {{"rule", "SECOND_FACTOR_CHALLENGE_EXPIRED"}}))));
    // The rule's name in the message of an ordinary exception does not count: the rule has to come
    // from the details of a server error.
    QVERIFY(!kaldroMustChangePassword(std::make_exception_ptr(std::runtime_error("PASSWORD_CHANGE_REQUIRED"))));
    // Rethrowing an empty exception_ptr is undefined behaviour, so the function has to answer
    // false without trying it.
    QVERIFY(!kaldroMustChangePassword(nullptr));
}

// The setup is read whole or not at all: a missing key and an account of the wrong JSON type must
// both be refused, not turned into empty text.
void TestSignInFlow::totpSetup_data() {
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<bool>("reads");
    const QJsonObject full{{"otpauthUri", "otpauth://totp/x"}, {"key", "K"}, {"account", "Tolvu: admin"}};
    QTest::newRow("all three") << full << true;
    QJsonObject missing = full;
    missing.remove("key");
    QTest::newRow("no key") << missing << false;
    QJsonObject number = full;
    number.insert("account", 5);
    QTest::newRow("account not a text") << number << false;
}

void TestSignInFlow::totpSetup() {
    QFETCH(QJsonObject, json);
    QFETCH(bool, reads);
    try {
        const KaldroTotpSetup setup = KaldroTotpSetup::fromJson(json);
        // Reaching this line means the JSON was accepted, so a row that expected a refusal fails
        // here, while one that expected success fails in the catch below.
        QVERIFY(reads);
        QCOMPARE(setup.otpauthUri, QStringLiteral("otpauth://totp/x"));
        QCOMPARE(setup.key, QStringLiteral("K"));
        QCOMPARE(setup.account, QStringLiteral("Tolvu: admin"));
    } catch (const KaldroFormatError &) {
        QVERIFY(!reads);
    }
}

// No window is needed, but await() and the fake servers need an event loop, so the test runs on
// QCoreApplication.
QTEST_GUILESS_MAIN(TestSignInFlow)
#include "test_sign_in_flow.moc"
