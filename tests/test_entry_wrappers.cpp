// The till's entry wrappers end to end against real HTTP servers: binding a new till by phone
// and password through the network choice, the app code and the branch to the PIN; enrolment
// with the QR and backup codes; a temporary password replaced; the failure texts; and the
// connection settings of a bound till that ask before forgetting the device.

#include "tests/support/await.h"
#include "tests/support/follow_texts.h"
#include "tests/support/connect_support.h"
#include "tests/support/pos_till.h"
#include "tests/support/test_theme.h"
#include "till/i18n/strings.h"
#include "till/core/settings_keys.h"
#include "till/ui/entry/login_screen.h"
#include "ui_kit/connect/screens/kaldro_bind_screens.h"
#include "ui_kit/connect/screens/kaldro_connection_settings.h"
#include "ui_kit/connect/screens/kaldro_entry.h"
#include "ui_kit/connect/screens/kaldro_pin_screen.h"
#include "ui_kit/connect/screens/kaldro_sign_in_screen.h"
#include "ui_kit/i18n/kaldro_language.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/i18n/text_scope.h"
#include "ui_kit/widgets/kaldro_totp_setup.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace tolvu;
using namespace tolvu::test;
using kaldro::findByKey;
using kaldro::findByKeyIn;
using Step = kaldro::KaldroSignInScreen::Step;

namespace {

// Runs the entry screens as a user would, with the servers played inside the test. EntryTill holds
// those servers, the controller and a window; a test scripts the answers by method and path, shows
// a screen, types and clicks by widget key, waits for the next step and then looks at the requests
// that were sent. The answers have to be scripted before the click that asks for them. The tables
// of failures skip the screens and hand exceptions straight to the functions that turn them into
// texts. This constant is what the fixture's errorText returns, so a general text can be told from
// a specific one.
const QString kErrorText = QStringLiteral("Что-то сломалось");

// The least a successful sign-in answers; the code, password and PIN requests use it as well.
QJsonObject tokens() { return QJsonObject{{"accessToken", "a1"}, {"refreshToken", "r1"}}; }

// A till that asks a directory of its own, with a second network's server beside the first.
struct EntryTill : PosTill {
    EntryTill() {
        // The servers must listen before their addresses are asked for below. A constructor cannot
        // fail a test and return, so the run is stopped.
        if (!other.listen() || !directory.listen()) qFatal("no port");
        auto dir = std::make_shared<kaldro::NetworkDirectory>(
            kaldro::ConnectEndpoints{directory.url("/api/v1").toString(), closedUrl("/generate_204")});
        // The controller is taken down before the join it works with is replaced, and the new one
        // is built on the new join.
        controller.reset();
        join = std::make_unique<kaldro::NetworkJoin>(dir, std::make_shared<LanguageStore>(*prefs), std::nullopt);
        controller = std::make_unique<PosController>(*client, *language, *join, secrets, prefs, timers);
        testTheme(&window);
        window.resize(900, 1300);
        // show() adds the screens to this layout and does not check that there is one.
        new QVBoxLayout(&window);
        window.show();
    }

    // The functions keep a pointer to this fixture, so the screens that hold them must not outlive
    // it.
    EntryFunctions functions() {
        EntryFunctions f;
        f.errorText = [](std::exception_ptr, const Strings &) { return kErrorText; };
        f.showError = [this](QWidget *, std::exception_ptr) { ++shownErrors; };
        f.forgetsDevice = [this](QString address) { return forgets(this, std::move(address)); };
        return f;
    }
    // A static function with parameters, not a coroutine lambda: the parameters are copied into
    // the coroutine's frame, while a lambda's captures would go with the lambda.
    static QCoro::Task<bool> forgets(EntryTill *till, QString address) {
        till->askedForgets.append(address);
        // The rule of these tests: an address containing "elsewhere" would cost the till its
        // device, another one would not.
        co_return address.contains(u"elsewhere");
    }

    template <typename T>
    T *show(T *screen) {
        // One screen at a time. Deleting the old one makes pointers to its fields invalid, and a
        // QPointer that is already empty is harmless here.
        delete current;
        current = screen;
        window.layout()->addWidget(screen);
        screen->show();
        return screen;
    }
    // Null when no such widget is there, which the tests also use to check that something is not
    // shown.
    QWidget *find(const QString &key) { return findByKey(&window, key); }
    QLineEdit *edit(const QString &key) { return qobject_cast<QLineEdit *>(find(key)); }
    void click(const QString &key) {
        QWidget *w = find(key);
        // A failed check leaves this helper but not the test that called it; it does keep the
        // click from reaching a null or disabled widget.
        QVERIFY2(w && w->isEnabled(), qPrintable(key));
        QTest::mouseClick(w, Qt::LeftButton);
    }
    // The text is added to what the field already holds, so a field with text in it has to be
    // cleared first.
    void type(const QString &key, const QString &text) {
        QVERIFY2(edit(key), qPrintable(key));
        // Key events carry Latin letters only; other text is typed in one go.
        if (QString::fromLatin1(text.toLatin1()) == text)
            QTest::keyClicks(edit(key), text);
        else
            edit(key)->insert(text);
    }
    // A device token and record, as a bound till has them.
    void bound() {
        // Token, record and the server's answer must be in place before restoreDevice() is called,
        // since the till is restored from them.
        await(secrets->write(QString(keys::secure::tillDeviceToken), QStringLiteral("dev-1")));
        await(prefs->write(QString(keys::prefs::tillDevice),
                           TillDevice{QStringLiteral("Касса 1"), QStringLiteral("r-1"), QStringLiteral("Абай")}.toJsonText()));
        core.on("GET", at("/devices/me"),
                FakeResponse::json(QJsonObject{{"name", "Касса 1"}, {"restaurantId", "r-1"}, {"restaurantName", "Абай"}}));
        await(controller->session().restoreDevice());
        QVERIFY(controller->session().deviceToken());
    }
    // Empty when no problem is on the screen, so waiting for a text also waits for the problem to
    // appear.
    QString problem() {
        auto *p = qobject_cast<kaldro::KaldroEntryProblem *>(find("signInProblem"));
        return p ? p->message() : QString();
    }
    // What the server is asked once an administrator has signed in: who it is and with which
    // rights, the branches to choose from, and the sign-out.
    void scriptAdmin(FakeCore &server) {
        server.on("GET", at("/me"),
                  FakeResponse::json(QJsonObject{{"user", QJsonObject{{"displayName", "Айгерим"}}},
                                                 {"permissions", QJsonArray{"device.manage"}}}));
        server.on("GET", at("/restaurants"),
                  FakeResponse::json(QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "r-1"}, {"name", "Абай"}}}}}));
        server.on("POST", at("/auth/logout"), FakeResponse::empty());
    }
    BindSignInScreen *signInScreen() {
        return show(new BindSignInScreen(controller.get(), {}, functions()));
    }
    // Does not wait for the answer; the caller waits for the step or the problem it expects.
    void signIn(const QString &login, const QString &password) {
        type("login", login);
        type("password", password);
        click("signIn");
    }
    // The kit's screen lies inside the till's wrapper, and it is the one that knows the current
    // step.
    kaldro::KaldroSignInScreen *screen() { return current->findChild<kaldro::KaldroSignInScreen *>(); }

    FakeCore other;
    FakeCore directory;
    // Declared after the servers, so it is destroyed before them, and members go before the base
    // class: the screens end while the controller they point to still exists.
    QWidget window;
    QPointer<QWidget> current;
    int shownErrors = 0;
    QStringList askedForgets;
};

// The failures are told apart by status, code and the "rule" in the details; the message is the
// server's own text for the user.
ApiException apiError(int status, QString code, QJsonObject details, QString message = QStringLiteral("Отказ")) {
    return ApiException(status, std::move(code), std::move(message), std::move(details), std::nullopt);
}

// The co_return is not reached but makes this a coroutine: the exception is kept in the task and
// comes out where it is awaited, not at the call.
QCoro::Task<bool> failingWith(std::exception_ptr error) {
    std::rethrow_exception(error);
    co_return false;
}

}  // namespace

class TestEntryWrappers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bindsThroughEveryStep();
    void enrolsWithQrAndBackupCodes();
    void temporaryPasswordReplaced();
    void typedServerSilentIsTheBranch();
    void signInFailures_data();
    void signInFailures();
    void pinAndBindReplies_data();
    void pinAndBindReplies();
    void boundTillAsksBeforeForgettingDevice();
    void saveFailuresShowTheirOwnText_data();
    void saveFailuresShowTheirOwnText();
    void bindPlaceFollowsTheLanguage();
};

void TestEntryWrappers::bindsThroughEveryStep() {
    EntryTill till;
    const QString central = till.central();
    // Two servers for one login, so both are asked and the user has to choose.
    till.directory.on("POST", "/api/v1/directory/sign-in",
                      FakeResponse::json(QJsonObject{{"servers", QJsonArray{QJsonObject{{"serverUrl", central}},
                                                                            QJsonObject{{"serverUrl", till.other.url("/api/v1").toString()}}}}}));
    // The refusal still names its network, so it can be offered in the choice before the second
    // factor is given.
    till.core.on("POST", at("/auth/login"),
                 errorAnswer(401, QJsonObject{{"rule", "SECOND_FACTOR_REQUIRED"},
                                              {"challenge", "ch-1"},
                                              {"network", QJsonObject{{"id", "n1"}, {"name", "Суши"}}}}));
    // This network signs in at once, which leaves an open session to end if the other network is
    // chosen.
    till.other.on("POST", at("/auth/login"),
                  FakeResponse::json(QJsonObject{{"accessToken", "tok-b"},
                                                 {"network", QJsonObject{{"id", "n2"}, {"name", "Пицца"}}}}));
    till.other.on("POST", at("/auth/logout"), FakeResponse::empty());
    till.core.on("POST", at("/auth/login/second-factor"), FakeResponse::json(tokens()));
    till.scriptAdmin(till.core);

    till.signInScreen();
    QVERIFY(!till.find("notMyNetwork"));  // no network joined yet
    till.signIn("8 707 123 45 67", "secret");
    QTRY_COMPARE(till.screen()->step(), Step::choose);
    // The phone is normalised before it is sent: the leading 8 becomes +7 and the spaces go.
    QCOMPARE(till.core.requestsTo("POST", at("/auth/login")).first().json().value("login"), QJsonValue("+77071234567"));
    till.click("network-0");
    // The chosen network still waits for its second factor, so the code comes next.
    QTRY_COMPARE(till.screen()->step(), Step::code);
    QTRY_COMPARE(till.other.requestsTo("POST", at("/auth/logout")).size(), 1);  // the network not chosen
    // The sixth digit sends the code; no button is clicked.
    till.type("totpCode", "123456");
    QTRY_VERIFY(till.controller->session().bindAdmin());
    const QJsonObject code = till.core.requestsTo("POST", at("/auth/login/second-factor")).first().json();
    // The challenge of the first answer must come back with the code, or the server could not tell
    // which sign-in it belongs to.
    QCOMPARE(code.value("challenge"), QJsonValue("ch-1"));
    QCOMPARE(code.value("code"), QJsonValue("123456"));

    // The root view now shows the branch choice.
    till.core.on("POST", at("/devices/bind"),
                 FakeResponse::json(QJsonObject{{"deviceToken", "dev-9"}, {"device", QJsonObject{{"name", "Касса 2"}}}}));
    till.core.on("GET", at("/devices/me"),
                 FakeResponse::json(QJsonObject{{"name", "Касса 2"}, {"restaurantId", "r-1"}, {"restaurantName", "Абай"}}));
    till.show(new BindPlaceScreen(till.controller.get(), *till.controller->session().bindAdmin(), till.functions()));
    till.click("bindBranch-r-1");
    // The field opens with an example name in it, and typing would add to that.
    till.edit("bindName")->clear();
    till.type("bindName", "Касса 2");
    till.click("bind");
    QTRY_COMPARE(till.controller->session().deviceToken(), std::optional<QString>("dev-9"));
    QCOMPARE(till.core.requestsTo("POST", at("/devices/bind")).first().json().value("name"), QJsonValue("Касса 2"));
    // Binding also joins the network picked earlier, whose id n1 came with the refused sign-in.
    QVERIFY(till.join->link());
    QCOMPARE(till.join->link()->networkId, std::optional<QString>("n1"));

    // And then the PIN screen.
    till.core.on("POST", at("/auth/pin-login"), FakeResponse::json(tokens()));
    till.core.on("GET", at("/me"),
                 FakeResponse::json(QJsonObject{{"user", QJsonObject{{"id", "u1"}, {"companyId", "c1"}}},
                                                {"permissions", QJsonArray{"order.create"}}}));
    till.core.on("GET", at("/menu"), FakeResponse::json(QJsonObject{{"categories", QJsonArray{}}}));
    till.core.on("GET", at("/payment-methods"), FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
    till.show(new TillPinScreen(till.controller.get(), till.functions()));
    // Name and branch come from what the server said about the device, joined by a dot.
    QTRY_COMPARE(qobject_cast<QLabel *>(till.find("pinPlace"))->text(), QStringLiteral("Касса 2 · Абай"));
    for (const char *key : {"pin-1", "pin-2", "pin-3", "pin-4"}) till.click(key);
    // Unlike the six-digit code, the PIN is sent with its button.
    till.click("pinSignIn");
    QTRY_VERIFY(till.controller->userId());
    QCOMPARE(till.core.requestsTo("POST", at("/auth/pin-login")).first().json().value("pin"), QJsonValue("1234"));
}

void TestEntryWrappers::enrolsWithQrAndBackupCodes() {
    EntryTill till;
    // With a server address saved the sign-in goes straight to it; the directory has no answer
    // scripted in this test.
    await(till.prefs->write(QString(keys::prefs::coreUrl), till.central()));
    // The "enrol" flag is what leads to setting up an app instead of asking for its code.
    till.core.on("POST", at("/auth/login"),
                 errorAnswer(401, QJsonObject{{"rule", "SECOND_FACTOR_REQUIRED"}, {"challenge", "ch-2"}, {"enrol", true}}));
    till.core.on("POST", at("/auth/login/second-factor/setup"),
                 FakeResponse::json(QJsonObject{{"otpauthUri", "otpauth://totp/Tolvu:admin?secret=JBSWY3DP"},
                                                {"key", "JBSW Y3DP"},
                                                {"account", "admin"}}));
    QJsonObject confirmed = tokens();
    confirmed.insert("backupCodes", QJsonArray{"1111-2222", "3333-4444"});
    till.core.on("POST", at("/auth/login/second-factor/confirm"), FakeResponse::json(confirmed));
    till.scriptAdmin(till.core);

    till.signInScreen();
    till.signIn("admin", "secret");
    QTRY_COMPARE(till.screen()->step(), Step::enrol);
    // An address that could not be encoded would leave the picture without modules.
    QVERIFY(!qobject_cast<kaldro::KaldroQrCode *>(till.find("totpQr"))->modules().empty());
    QCOMPARE(qobject_cast<QLabel *>(till.find("totpKey"))->text(), QStringLiteral("JBSW Y3DP"));
    till.type("totpCode", "654321");
    QTRY_COMPARE(till.screen()->step(), Step::codes);
    QCOMPARE(till.core.requestsTo("POST", at("/auth/login/second-factor/confirm")).first().json().value("code"),
             QJsonValue("654321"));
    QStringList shown;
    for (QLabel *label : till.find("backupCodes")->findChildren<QLabel *>()) shown.append(label->text());
    // The codes are shown as sent and in the same order.
    QCOMPARE(shown, (QStringList{"1111-2222", "3333-4444"}));
    // The sign-in is held back until the user says the codes are saved; finishing earlier would
    // let the next screen replace them unread.
    QVERIFY(!till.controller->session().bindAdmin());
    till.click("backupSaved");
    QTRY_VERIFY(till.controller->session().bindAdmin());
    QCOMPARE(till.controller->session().bindAdmin()->name, QStringLiteral("Айгерим"));
    // A typed server without a network: the administrator's network is not joined at binding.
    QVERIFY(!till.controller->session().joinChosenNetwork());
}

void TestEntryWrappers::temporaryPasswordReplaced() {
    EntryTill till;
    await(till.prefs->write(QString(keys::prefs::coreUrl), till.central()));
    till.core.on("POST", at("/auth/login"), FakeResponse::json(tokens()));
    // The sign-in itself succeeds; that the password is temporary comes out with the first request
    // made under the new tokens.
    till.core.on("GET", at("/me"), errorAnswer(403, QJsonObject{{"rule", "PASSWORD_CHANGE_REQUIRED"}}));
    till.core.on("POST", at("/auth/password"),
                 FakeResponse::json(QJsonObject{{"error", QJsonObject{{"code", "VALIDATION_FAILED"},
                                                                      {"message", "Пароль слабый"},
                                                                      {"details", QJsonObject{{"fields", QJsonArray{QJsonObject{
                                                                          {"field", "newPassword"},
                                                                          {"reasons", QJsonArray{QJsonObject{{"message", "Слишком простой"}}}}}}}}}}}},
                                    422));
    // Two answers to the same request are used in the order they were scripted: the first save is
    // refused, the second goes through.
    till.core.on("POST", at("/auth/password"), FakeResponse::json(tokens()));

    till.signInScreen();
    till.signIn("admin", "temporary-1");
    QTRY_COMPARE(till.screen()->step(), Step::newPassword);
    // This sign-in had no second factor, so no code is asked for here either.
    QVERIFY(!till.find("newPasswordCode"));
    till.type("newPassword", "1234567890");
    till.type("newPasswordAgain", "1234567890");
    till.click("saveNewPassword");
    // The reason given for the field is shown, not the general message of the answer.
    QTRY_COMPARE(till.screen()->fieldMessages().value("newPassword"), QStringLiteral("Слишком простой"));

    // Scripted before the second save, because the administrator's data is asked for right after
    // it succeeds.
    till.scriptAdmin(till.core);
    // The refused password is still in both fields, and new typing would be added to it.
    till.edit("newPassword")->clear();
    till.edit("newPasswordAgain")->clear();
    till.type("newPassword", "my-own-password");
    till.type("newPasswordAgain", "my-own-password");
    till.click("saveNewPassword");
    QTRY_VERIFY(till.controller->session().bindAdmin());
    const auto saves = till.core.requestsTo("POST", at("/auth/password"));
    QCOMPARE(saves.size(), 2);
    // The current password is the one typed at the first step, without asking again. The whole
    // object is compared, so the repeated password must not be sent.
    QCOMPARE(saves.last().json(),
             (QJsonObject{{"currentPassword", "temporary-1"}, {"newPassword", "my-own-password"}}));
}

void TestEntryWrappers::typedServerSilentIsTheBranch() {
    EntryTill till;
    await(till.prefs->write(QString(keys::prefs::coreUrl), till.central()));
    till.core.on("POST", at("/auth/login"),
                 errorAnswer(401, QJsonObject{{"rule", "SECOND_FACTOR_REQUIRED"}, {"challenge", "ch-3"}}));
    // The connection ends without an answer, which is a different failure from a refusal by the
    // server.
    till.core.on("POST", at("/auth/login/second-factor"), FakeResponse::dropped());
    till.signInScreen();
    till.signIn("admin", "secret");
    QTRY_COMPARE(till.screen()->step(), Step::code);
    till.type("totpCode", "123456");
    // The address was typed for this till, so the text speaks of the branch's server, not of the
    // connection to Tolvu in general.
    QTRY_COMPARE(till.problem(), till.controller->strings().common().branchSilent());
    // The screen must be free again, or the code could not be entered a second time.
    QVERIFY(!till.screen()->busy());
    QVERIFY(!till.find("retry"));  // retries only on the first step
}

void TestEntryWrappers::signInFailures_data() {
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<bool>("branchFlag");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("isInline");
    QTest::addColumn<bool>("retryable");
    QTest::addColumn<bool>("reset");
    const kaldro::KaldroStrings &t = kaldro::KaldroStrings::of();
    const auto offline = std::make_exception_ptr(OfflineException("refused"));
    // The same exception as in the next row; the flag alone decides which text is shown.
    QTest::newRow("offline at a typed server") << offline << true << t.branchSilent() << false << true << false;
    QTest::newRow("offline otherwise") << offline << false << t.cannotReachTolvu() << false << true << false;
    // The one row that resets: an expired challenge cannot take another code, so the sign-in has
    // to begin again.
    QTest::newRow("challenge expired")
        << std::make_exception_ptr(apiError(400, "BUSINESS_RULE_VIOLATED", {{"rule", "SECOND_FACTOR_CHALLENGE_EXPIRED"}},
                                            "Код устарел"))
        << false << "Код устарел" << false << false << true;
    // The user can correct this in the field, so the server's text goes inline and the step stays.
    QTest::newRow("wrong code") << std::make_exception_ptr(apiError(401, "UNAUTHORIZED", {}, "Неверный код")) << false
                                << "Неверный код" << true << false << false;
    QTest::newRow("validation") << std::make_exception_ptr(apiError(422, "VALIDATION_FAILED", {}, "Не тот формат"))
                                << false << "Не тот формат" << true << false << false;
    // The server's own message is passed over here and the general text is used.
    QTest::newRow("missing right") << std::make_exception_ptr(apiError(403, "FORBIDDEN", {}, "Нет права")) << false
                                   << kErrorText << false << false << false;
    // The flag is set but matters only when the server could not be reached.
    QTest::newRow("anything else") << std::make_exception_ptr(std::runtime_error("x")) << true << kErrorText << false
                                   << false << false;
}

void TestEntryWrappers::signInFailures() {
    QFETCH(std::exception_ptr, error);
    QFETCH(bool, branchFlag);
    // No screen is shown; the fixture only lends its strings and functions.
    EntryTill till;
    const kaldro::KaldroSignInFailed failed =
        signInFailure(error, till.controller->strings(), till.controller->strings().common(), branchFlag, till.functions());
    QTEST(failed.message, "message");
    QTEST(failed.isInline, "isInline");
    QTEST(failed.retryable, "retryable");
    QTEST(failed.reset, "reset");
}

// Each error goes through both translations, for the PIN screen and for binding, because the same
// error can read differently in the two.
void TestEntryWrappers::pinAndBindReplies_data() {
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("message");  // empty for a pause
    QTest::addColumn<int>("pauseSeconds");
    QTest::addColumn<QString>("bindText");
    const Strings &s = stringsFor(QStringLiteral("ru"));
    // Rounded up: after 12 seconds the server would still refuse, so the wait is 13.
    QTest::newRow("paused, 12.2 s") << std::make_exception_ptr(apiError(429, "RATE_LIMITED", {{"rule", "PIN_PAUSED"}, {"retryAfterSeconds", 12.2}}))
                                    << "" << 13 << kErrorText;
    // Capped at a day, 86400 seconds. A number this large does not fit an integer, so it must be
    // limited before it is converted.
    QTest::newRow("paused, far too long")
        << std::make_exception_ptr(apiError(429, "RATE_LIMITED", {{"rule", "PIN_PAUSED"}, {"retryAfterSeconds", 1e300}}))
        << "" << 24 * 60 * 60 << kErrorText;
    // A pause without a length still has to end, so it lasts a minute.
    QTest::newRow("paused, no wait") << std::make_exception_ptr(apiError(429, "RATE_LIMITED", {{"rule", "PIN_PAUSED"}}))
                                     << "" << 60 << kErrorText;
    QTest::newRow("refused") << std::make_exception_ptr(apiError(401, "UNAUTHORIZED", {}, "Неверный PIN"))
                             << "Неверный PIN" << 0 << kErrorText;
    QTest::newRow("offline") << std::make_exception_ptr(OfflineException("refused")) << s.common().noConnection() << 0
                             << kErrorText;
    // The other way round from the refused PIN: binding names the secure store, while the PIN
    // screen gives the general text.
    QTest::newRow("secure store") << std::make_exception_ptr(SecureStoreUnavailable("locked")) << kErrorText << 0
                                  << s.secureStore();
}

void TestEntryWrappers::pinAndBindReplies() {
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, message);
    QFETCH(int, pauseSeconds);
    EntryTill till;
    const Strings &s = till.controller->strings();
    const kaldro::KaldroPinReply reply = pinReplyOf(error, s, till.functions());
    // A pause has no text, so an empty column tells which kind of reply the row expects.
    if (message.isEmpty()) {
        QVERIFY(std::holds_alternative<kaldro::KaldroPinPaused>(reply));
        // The table holds seconds and the reply milliseconds: 13 stands for 13000.
        QCOMPARE(std::get<kaldro::KaldroPinPaused>(reply).wait, std::chrono::milliseconds(pauseSeconds * 1000));
    } else {
        QVERIFY(std::holds_alternative<kaldro::KaldroPinFailed>(reply));
        QCOMPARE(std::get<kaldro::KaldroPinFailed>(reply).message, message);
    }
    QTEST(bindReplyOf(error, s, till.functions()), "bindText");
}

void TestEntryWrappers::boundTillAsksBeforeForgettingDevice() {
    EntryTill till;
    till.bound();
    auto *pin = till.show(new TillPinScreen(till.controller.get(), till.functions()));
    const QString before = till.client->serverUrl();

    // The task stays open as long as the settings do. It gives true after a save and false when
    // they are closed without one.
    auto opened = openConnectionSettings(pin, till.controller.get(), till.functions());
    QTRY_VERIFY(till.edit("serverUrl"));
    QCOMPARE(till.edit("serverUrl")->text(), kaldro::kaldroShortAddress(before));  // no network link: the address
    till.edit("serverUrl")->clear();
    till.type("serverUrl", "https://elsewhere.example");
    // The address is not saved yet: forgetsDevice says yes to "elsewhere", so the question comes
    // first.
    till.click("saveConnection");
    QTRY_VERIFY(till.find("confirmUnbind"));
    QCOMPARE(till.askedForgets, QStringList{"https://elsewhere.example"});
    till.click("keepDevice");
    QTRY_VERIFY(!till.find("confirmUnbind"));
    // Keeping the device returns to the same settings, still open and usable, and the task goes on
    // waiting.
    QTRY_VERIFY(till.find("serverUrl") && till.find("saveConnection")->isEnabled());
    QCOMPARE(till.client->serverUrl(), before);
    // The refused address must not have reached the preferences, or the till would use it after
    // the next start.
    QVERIFY(!await(till.prefs->read(QString(keys::prefs::coreUrl))));

    // An address the binding knows is saved without asking.
    till.edit("serverUrl")->clear();
    till.type("serverUrl", before);
    till.click("saveConnection");
    QVERIFY(await(std::move(opened)));
    // forgetsDevice is asked on each save; the user is asked only when it says yes.
    QCOMPARE(till.askedForgets.size(), 2);
    QCOMPARE(till.askedForgets.last(), before);
    QVERIFY(!till.find("confirmUnbind"));
    QVERIFY(till.controller->session().deviceToken());

    // Confirmed, the unknown address is saved (and the till forgets its device on the way).
    auto again = openConnectionSettings(pin, till.controller.get(), till.functions());
    QTRY_VERIFY(till.edit("serverUrl"));
    till.edit("serverUrl")->clear();
    till.type("serverUrl", "https://elsewhere.example");
    till.click("saveConnection");
    QTRY_VERIFY(till.find("confirmUnbind"));
    till.click("confirmUnbind");
    QVERIFY(await(std::move(again)));
    // The address is completed with the API path before it is stored, while forgetsDevice was
    // given it as typed.
    QCOMPARE(await(till.prefs->read(QString(keys::prefs::coreUrl))), std::optional<QString>("https://elsewhere.example/api/v1"));
}

void TestEntryWrappers::saveFailuresShowTheirOwnText_data() {
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<QString>("shown");
    QTest::newRow("the server's refusal")
        << std::make_exception_ptr(apiError(503, "UNAVAILABLE", {}, "Сервер на обслуживании")) << "Сервер на обслуживании";
    QTest::newRow("preferences locked") << std::make_exception_ptr(PrefsStoreUnavailable("locked")) << kErrorText;
}

// Saving fails for another reason than a malformed address: the screen says that failure's
// own text under the field, stays open and can save again.
void TestEntryWrappers::saveFailuresShowTheirOwnText() {
    QFETCH(std::exception_ptr, error);
    QFETCH(QString, shown);
    EntryTill till;
    till.bound();
    EntryFunctions f = till.functions();
    // Replaced before the screens are made, since both the PIN screen and the settings are given
    // these functions.
    f.errorText = [](std::exception_ptr failure, const Strings &) {
        try {
            // An exception_ptr cannot be looked into directly; throwing it again lets the catch
            // clauses tell its type.
            std::rethrow_exception(failure);
        } catch (const ApiException &e) {
            return e.userMessage();
        } catch (...) {
        }
        // Reached for errors that did not come from the server, such as the locked preferences.
        return kErrorText;
    };
    // The failure comes while finding out whether the device would be forgotten. The lambda only
    // calls the coroutine, which keeps its own copy of the error.
    f.forgetsDevice = [error](QString) { return failingWith(error); };
    auto *pin = till.show(new TillPinScreen(till.controller.get(), f));
    auto opened = openConnectionSettings(pin, till.controller.get(), f);
    QTRY_VERIFY(till.edit("serverUrl"));
    till.edit("serverUrl")->clear();
    till.type("serverUrl", "https://elsewhere.example");
    till.click("saveConnection");
    auto *settings = till.window.findChild<kaldro::KaldroConnectionSettingsScreen *>();
    QVERIFY(settings);
    // The save runs on after the click, so the test waits for the error before it checks that the
    // screen is free.
    QTRY_VERIFY(settings->error());
    QCOMPARE(*settings->error(), shown);
    QVERIFY(!settings->busy());
    QVERIFY(till.find("saveConnection")->isEnabled());
    till.click("closeConnectionSettings");
    // The failed save did not end the task; closing does, and the result says nothing was saved.
    QVERIFY(!await(std::move(opened)));
}

// Switched to Kazakh at run time, the branch choice's heading, name label and hint follow; the
// example name stays the example.
void TestEntryWrappers::bindPlaceFollowsTheLanguage() {
    EntryTill till;
    // Declared after the till, so it ends before the language object it points to.
    const FollowTexts scope(till.language.get());
    // The administrator is made by hand, with one branch, so no sign-in is needed to reach this
    // screen.
    till.show(new BindPlaceScreen(till.controller.get(),
                                  BindAdmin{QStringLiteral("Айгерим"), {{QStringLiteral("r-1"), QStringLiteral("Абай")}}},
                                  till.functions()));
    await(till.language->choose(QStringLiteral("kk")));
    const kaldro::KaldroStrings &kk = kaldro::kaldroStringsFor(u"kk");
    QStringList texts;
    for (QLabel *label : till.current->findChildren<QLabel *>()) texts << label->text();
    for (const QString &text : {kk.bindTill(), kk.tillName()}) QVERIFY2(texts.contains(text), qPrintable(text));
    // The Russian texts must be gone as well; finding the Kazakh ones alone would not show that
    // nothing was left behind.
    for (const QString &text : {kaldro::kaldroStringsFor(u"ru").bindTill(), kaldro::kaldroStringsFor(u"ru").tillName()})
        QVERIFY2(!texts.contains(text), qPrintable(text));
    QCOMPARE(till.edit("bindName")->placeholderText(), kk.tillNameHint());
    // Nothing was typed in this test, so the field holds the example it was filled with, worked
    // out here from the Kazakh hint.
    QCOMPARE(till.edit("bindName")->text(), kaldro::KaldroBindPlaceScreen::exampleName(kk.tillNameHint()));
}

QTEST_MAIN(TestEntryWrappers)
#include "test_entry_wrappers.moc"
