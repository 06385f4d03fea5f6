// The phone sign-in client: the phone rules and the login field's formatter, the known server
// tried first, the directory's servers tried all at once, and the reduction of their answers
// to one step.

#include "ui_kit/connect/phone.h"
#include "ui_kit/widgets/kaldro_phone_field.h"
#include "ui_kit/connect/phone_sign_in.h"
#include "ui_kit/i18n/kaldro_strings.h"

#include "tests/support/await.h"
#include "tests/support/connect_support.h"
#include "tests/support/fake_core.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QTest>

using namespace kaldro;
using tolvu::test::await;
using tolvu::test::closedUrl;
using tolvu::test::errorAnswer;
using tolvu::test::FakeCore;
using tolvu::test::FakeResponse;
using tolvu::test::RecordedRequest;

// Runs the phone sign-in against local fake servers: one plays the directory, two called A and B
// take sign-ins, and one with TLS serves logos. A test scripts their answers, awaits signIn() or
// choose(), and mostly compares the resulting step as a short phrase made by describe(), then
// looks at the requests the servers recorded. The other tests need no server and check how a
// number is normalized, shown and formatted while typing, and the text of failures. The directory,
// A and B are made anew before each test row, while the TLS server lives as long as the test
// object.
Q_DECLARE_METATYPE(tolvu::test::FakeResponse)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The refresh token is derived from the access token, "tok-a" giving "r-tok-a", so a test can see
// that both came from one answer. The default argument is a JSON null and leaves "network" out of
// the body altogether, which is how a server that doesn't name its network is played.
FakeResponse signedAnswer(const QString &token, QJsonValue network = QJsonValue()) {
    QJsonObject body{{"accessToken", token}, {"refreshToken", "r-" + token}, {"mustChangePassword", false}};
    if (!network.isNull()) body.insert("network", network);
    return FakeResponse::json(body);
}

// Without a logo the member is left out and not sent as null or empty.
QJsonObject network(const char *id, const char *name, std::optional<QString> logoUrl = std::nullopt) {
    QJsonObject object{{"id", id}, {"name", name}};
    if (logoUrl) object.insert("logoUrl", *logoUrl);
    return object;
}

// A good answer that comes too late. It carries a token, so a client that waited for it would
// report "signed A" and fail the row, where a late error could pass unnoticed.
FakeResponse late(int ms) {
    FakeResponse response = signedAnswer("late");
    response.headDelayMs = ms;
    return response;
}

// "signed A", "code B", "choice 2", "failed wrong" ...: a step in a word, for the tables.
QString describe(const KaldroPhoneStep &step, const FakeCore &a, const FakeCore &b) {
    // The tables can't hold real addresses, because Qt Test fills them before init() has started
    // the servers for the row. An address that is neither A nor B comes out whole, which makes a
    // failed comparison readable.
    const auto serverName = [&](const QString &server) {
        if (server == a.url("/api/v1").toString()) return QStringLiteral("A");
        if (server == b.url("/api/v1").toString()) return QStringLiteral("B");
        return server;
    };
    if (const auto *s = std::get_if<KaldroPhoneSigned>(&step)) return "signed " + serverName(s->server);
    if (const auto *c = std::get_if<KaldroPhoneCode>(&step))
        return QStringLiteral("code %1%2").arg(serverName(c->server), c->enrol ? " enrol" : "");
    if (const auto *c = std::get_if<KaldroPhoneChoice>(&step)) {
        QStringList names;
        // The star marks an option that already carries its finished step. Without it the server
        // has only listed the network, and choosing it takes another sign-in.
        for (const auto &option : c->options)
            names << serverName(option.server) + ":" + option.network.name + (option.step ? "*" : "");
        return "choice " + names.join(' ');
    }
    // The other three alternatives have returned by now, so this get can't throw. A new kind of
    // step needs its own branch above.
    const auto &failed = std::get<KaldroPhoneFailed>(step);
    // Indexed by the numeric value of the problem, so the words must keep the order of the
    // enumerators, and a new enumerator needs a word here. The table of failureTexts_data() uses
    // the same numbers, 0 for "wrong" up to 5 for "other".
    static const char *problems[] = {"wrong", "notPhone", "limited", "offline", "unreachable", "other"};
    return QStringLiteral("failed %1%2")
        .arg(QLatin1StringView(problems[static_cast<int>(failed.problem)]),
             failed.message ? " " + *failed.message : QString());
}

}  // namespace

// Qt Test calls initTestCase() once, then for a table test the _data slot, and then init() before
// each row. A _data slot therefore must not touch the directory, A or B: they don't exist yet or
// belong to an earlier test.
class TestPhoneSignIn : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void normalizePhone_data();
    void normalizePhone();
    void shownPhone_data();
    void shownPhone();
    void formatter_data();
    void formatter();
    void formatterInTheField();
    void failureTexts_data();
    void failureTexts();

    void knownServerFirst();
    void knownServer_data();
    void knownServer();
    void noServerAndNoPhone();
    void directoryFailures_data();
    void directoryFailures();
    void directoryServers_data();
    void directoryServers();
    void choosingSignsOutOfTheOthers();
    void choosingAListedNetworkTriesThatNetwork();
    void logosOfASingleStepAndOfAChoice();

private:
    // The time-out given here is the sign-in client's own; the directory keeps its 3000 ms, so
    // shortening one doesn't hurry the other. In await(client().signIn(...)) the temporary client
    // lives to the end of the full expression, and so through the whole wait. A manager passed in
    // stays the caller's.
    KaldroPhoneSignIn client(int timeoutMs = 3000, QNetworkAccessManager *manager = nullptr) {
        auto directory = std::make_shared<NetworkDirectory>(
            ConnectEndpoints{directory_->url("/api/v1").toString(), probeUrl_}, std::chrono::milliseconds(3000));
        // Headers are handed over as a function. The tests expect X-Client on a sign-in and on a
        // sign-out alike.
        const KaldroPhoneSignIn::Headers headers = [] {
            return QList<QPair<QByteArray, QByteArray>>{{"Accept-Language", "kk, ru;q=0.5"},
                                                        {"X-Client", "kaldro-pos/0.1.0"}};
        };
        return KaldroPhoneSignIn(directory, headers, manager, std::chrono::milliseconds(timeoutMs));
    }
    // The same string is listed by the directory, passed as the known server and looked for in a
    // step, so the three forms can't drift apart.
    QString urlA() const { return a_->url("/api/v1").toString(); }
    QString urlB() const { return b_->url("/api/v1").toString(); }
    // Scripts the directory to name these servers whatever phone it is asked about. An empty list
    // means that it knows none.
    void listServers(const QStringList &servers) {
        QJsonArray list;
        for (const auto &server : servers) list.append(QJsonObject{{"serverUrl", server}});
        directory_->on("POST", "/api/v1/directory/sign-in", FakeResponse::json(QJsonObject{{"servers", list}}));
    }
    // The leading :: is needed: inside the class this member hides the free function of the same
    // name.
    QString describe(const KaldroPhoneStep &step) const { return ::describe(step, *a_, *b_); }

    std::unique_ptr<FakeCore> directory_, a_, b_;
    QString probeUrl_;
    FakeCore tls_;  // logos
};

// The TLS server is started and trusted once for the whole run. The probe address is one where
// nothing listens, so a check for internet access fails, which the "no internet" row relies on.
void TestPhoneSignIn::initTestCase() {
    QVERIFY(tls_.listenTls());
    tolvu::test::trustFakeCoreTls(tls_);
    probeUrl_ = closedUrl("/generate_204");
}

// New servers start with no script and no recorded requests, so a test may say "asked once" or
// "never asked" without subtracting what earlier rows did. The TLS server is kept, with its
// certificate already trusted, and loses only its script.
void TestPhoneSignIn::init() {
    directory_ = std::make_unique<FakeCore>();
    a_ = std::make_unique<FakeCore>();
    b_ = std::make_unique<FakeCore>();
    QVERIFY(directory_->listen() && a_->listen() && b_->listen());
    tls_.clearScript();
}

// With a plus, 8 to 15 digits not starting with 0 are taken as they are. Without one, eleven
// digits must start with 7 or 8, and that digit becomes +7; ten digits get +7 in front. So "8 707
// 123 45 67" and "707 123 45 67" both give +77071234567. Spaces, dots, dashes and brackets are
// dropped, and anything else makes the input no phone.
void TestPhoneSignIn::normalizePhone_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<std::optional<QString>>("phone");
    const std::optional<QString> kz(QStringLiteral("+77071234567"));
    const std::optional<QString> none;
    QTest::newRow("8 ...") << "8 707 123 45 67" << kz;
    QTest::newRow("7 ...") << "7 707 123 45 67" << kz;
    QTest::newRow("ten digits") << "707 123 45 67" << kz;
    QTest::newRow("+7 (707) 123-45-67") << "+7 (707) 123-45-67" << kz;
    QTest::newRow("dots and spaces around") << "  8.707.123.45.67\t" << kz;
    // The length decides and not the first digit: with ten digits the 8 belongs to the number and
    // stays, giving +7 and then 8707123456.
    QTest::newRow("ten digits starting with 8") << "8707123456" << std::optional<QString>("+78707123456");
    QTest::newRow("foreign, twelve digits") << "+44 7911 123456" << std::optional<QString>("+447911123456");
    QTest::newRow("plus and eight digits") << "+12345678" << std::optional<QString>("+12345678");
    QTest::newRow("plus and fifteen digits") << "+123456789012345" << std::optional<QString>("+123456789012345");
    // One digit below the shortest and, in the next row, one above the longest accepted number.
    QTest::newRow("plus and seven digits") << "+1234567" << none;
    QTest::newRow("plus and sixteen digits") << "+1234567890123456" << none;
    QTest::newRow("plus and a leading 0") << "+0123456789" << none;
    QTest::newRow("eleven digits starting with 9") << "9 707 123 45 67" << none;
    QTest::newRow("nine digits") << "707 123 45 6" << none;
    QTest::newRow("plus inside") << "7+7071234567" << none;
    QTest::newRow("letters") << "admin" << none;
    QTest::newRow("letters among digits") << "8 707 123 45 6x" << none;
    // Full-width digits are digits to Unicode, and QChar::isDigit() accepts them, so the rule has
    // to test for 0 to 9.
    QTest::newRow("other digits") << QStringLiteral("８７０７１２３４５６７") << none;
    QTest::newRow("blank") << "   " << none;
}

void TestPhoneSignIn::normalizePhone() {
    QFETCH(QString, input);
    QFETCH(std::optional<QString>, phone);
    QCOMPARE(kaldro::normalizePhone(input), phone);
    // What is no phone is still a possible login and goes on with just its outer blanks removed:
    // "admin" stays "admin", and a blank input becomes empty.
    QCOMPARE(kaldroLoginOf(input), phone.value_or(input.trimmed()));
}

// Only +7 followed by exactly ten digits is grouped. Everything else comes back unchanged, even
// 87071234567, which would be a phone once normalized: showing does not normalize.
void TestPhoneSignIn::shownPhone_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Kazakh") << "+77071234567"
                            << "+7 707 123 45 67";
    QTest::newRow("foreign") << "+447911123456"
                             << "+447911123456";
    QTest::newRow("too short") << "+7707123456"
                               << "+7707123456";
    QTest::newRow("too long") << "+770712345678"
                              << "+770712345678";
    QTest::newRow("not normalized") << "87071234567"
                                    << "87071234567";
    QTest::newRow("login") << "admin"
                           << "admin";
}

void TestPhoneSignIn::shownPhone() {
    QFETCH(QString, input);
    QFETCH(QString, shown);
    QCOMPARE(kaldro::shownPhone(input), shown);
}

// The text is rewritten only once it is a complete Kazakh number with its prefix. Ten digits
// stand, since an eleventh may follow, and so do logins and foreign numbers, with the cursor left
// in place.
void TestPhoneSignIn::formatter_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("shownCursor");
    QTest::newRow("ten digits stand") << "7071234567" << 10 << "7071234567" << 10;
    QTest::newRow("eleventh digit") << "87071234567" << 11 << "+7 707 123 45 67" << 16;
    // A rewrite puts the cursor at the end wherever it was: from 5 it goes to 16, the length of
    // "+7 707 123 45 67".
    QTest::newRow("with plus") << "+77071234567" << 5 << "+7 707 123 45 67" << 16;
    QTest::newRow("ten digits with spaces") << "707 123 45 67" << 13 << "707 123 45 67" << 13;
    // Text already in the final shape is not a change, so a cursor at 3 stays there and the user
    // can edit in the middle.
    QTest::newRow("already grouped") << "+7 707 123 45 67" << 3 << "+7 707 123 45 67" << 3;
    QTest::newRow("one short") << "+7 707 123 45 6" << 15 << "+7 707 123 45 6" << 15;
    QTest::newRow("foreign") << "+447911123456" << 13 << "+447911123456" << 13;
    QTest::newRow("login") << "admin" << 2 << "admin" << 2;
}

void TestPhoneSignIn::formatter() {
    QFETCH(QString, typed);
    QFETCH(int, cursor);
    QFETCH(QString, shown);
    QFETCH(int, shownCursor);
    // The old value is the new one without its last character, as if that character had just been
    // typed.
    const auto value = KaldroPhoneFormatter::format({typed.chopped(1), cursor - 1}, {typed, cursor});
    QCOMPARE(value.text, shown);
    QCOMPARE(value.cursor, shownCursor);
}

// Sends real key events through a QLineEdit, so it also covers how the formatter is attached,
// which the table above does not.
void TestPhoneSignIn::formatterInTheField() {
    QLineEdit field;
    KaldroPhoneField::attach(&field);
    QTest::keyClicks(&field, "8707123456");
    QCOMPARE(field.text(), QStringLiteral("8707123456"));  // may still be on its way
    QTest::keyClick(&field, Qt::Key_7);
    QCOMPARE(field.text(), QStringLiteral("+7 707 123 45 67"));
    QCOMPARE(field.cursorPosition(), 16);
    // The text is one digit short after this, so it has to stand as it is; a formatter that
    // completed or regrouped it would make deleting impossible.
    QTest::keyClick(&field, Qt::Key_Backspace);
    QCOMPARE(field.text(), QStringLiteral("+7 707 123 45 6"));
    // QLineEdit emits textEdited for typing but not for setText(), and text set by the program
    // must stand even with eleven digits.
    field.setText(QStringLiteral("87071234567"));  // not an edit of the user's
    QCOMPARE(field.text(), QStringLiteral("87071234567"));
}

// The problem column is the enumerator's number, cast back in the test. A server's own text
// replaces the built-in one for "limited" and "other", and is then the same in both languages.
void TestPhoneSignIn::failureTexts_data() {
    QTest::addColumn<int>("problem");
    QTest::addColumn<std::optional<QString>>("message");
    QTest::addColumn<QString>("ru");
    QTest::addColumn<QString>("kk");
    const std::optional<QString> none;
    const std::optional<QString> own(QStringLiteral("Своё"));
    // A message is supplied and must be ignored: a wrong password has one fixed text.
    QTest::newRow("wrong") << 0 << own << "Неверный номер или пароль"
                           << "Нөмір немесе құпиясөз қате";
    QTest::newRow("notPhone") << 1 << none << "Введите номер телефона: первый вход на этом устройстве только по номеру"
                              << "Телефон нөмірін енгізіңіз: бұл құрылғыда алғаш кіру тек нөмір арқылы";
    QTest::newRow("limited") << 2 << none << "Слишком много попыток. Подождите 10 минут и попробуйте снова"
                             << "Әрекет тым көп. 10 минут күтіп, қайталап көріңіз";
    QTest::newRow("limited, own text") << 2 << own << "Своё"
                                       << "Своё";
    QTest::newRow("offline") << 3 << none
                             << "Для первого подключения нужен интернет. Подключите устройство к интернету или "
                                "Wi-Fi и нажмите «Повторить»"
                             << "Алғаш қосылу үшін интернет керек. Құрылғыны интернетке немесе Wi-Fi-ға қосып, "
                                "«Қайталау» түймесін басыңыз";
    QTest::newRow("unreachable") << 4 << none
                                 << "Не получилось связаться с Tolvu. Проверьте интернет и попробуйте ещё раз, или "
                                    "обратитесь в поддержку"
                                 << "Tolvu-мен байланыс орнамады. Интернетті тексеріп, қайталап көріңіз немесе "
                                    "қолдау қызметіне жазыңыз";
    QTest::newRow("other") << 5 << none << "Что-то пошло не так. Повторите через минуту"
                           << "Бірдеңе дұрыс болмады. Бір минуттан кейін қайталаңыз";
    QTest::newRow("other, own text") << 5 << own << "Своё"
                                     << "Своё";
}

void TestPhoneSignIn::failureTexts() {
    QFETCH(int, problem);
    QFETCH(std::optional<QString>, message);
    QFETCH(QString, ru);
    QFETCH(QString, kk);
    const KaldroPhoneFailed failed{static_cast<KaldroPhoneProblem>(problem), message};
    QCOMPARE(failed.messageIn(kaldroStringsFor(u"ru")), ru);
    QCOMPARE(failed.messageIn(kaldroStringsFor(u"kk")), kk);
}

// A known server that accepts the sign-in settles it alone. The test follows the whole exchange:
// what goes out, what comes back in the step, and that the directory is left out.
void TestPhoneSignIn::knownServerFirst() {
    // The blanks around the name are there to be trimmed; the step must hold the bare name.
    a_->on("POST", "/api/v1/auth/login", signedAnswer("tok-a", network("net-1", " Суши ")));
    QNetworkAccessManager manager;
    // A QPointer turns null when its object is destroyed, so it shows whether the client deleted a
    // manager it was only lent.
    QPointer<QNetworkAccessManager> borrowed(&manager);
    {
        // The phone is normalized on its way out, but the password must arrive with its blanks,
        // since they may be part of it.
        const KaldroPhoneStep step =
            await(client(3000, &manager).signIn("8 707 123 45 67", "  secret ", QStringLiteral("net-1"), urlA()));
        const auto *signedIn = std::get_if<KaldroPhoneSigned>(&step);
        QVERIFY(signedIn);
        QCOMPARE(signedIn->server, urlA());
        QCOMPARE(signedIn->answer.value("accessToken").toString(), QStringLiteral("tok-a"));
        QCOMPARE(signedIn->answer.value("refreshToken").toString(), QStringLiteral("r-tok-a"));
        QVERIFY(signedIn->network);
        QCOMPARE(signedIn->network->id, QStringLiteral("net-1"));
        QCOMPARE(signedIn->network->name, QStringLiteral("Суши"));
        QCOMPARE(signedIn->network->linkAt(urlA()).networkId, std::optional<QString>("net-1"));
    }
    QVERIFY(borrowed);  // the caller's client is never closed here

    const auto sent = a_->requestsTo("POST", "/api/v1/auth/login");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].json(),
             (QJsonObject{{"login", "+77071234567"}, {"password", "  secret "}, {"networkId", "net-1"}}));
    QCOMPARE(sent[0].header("Accept"), QByteArray("application/json"));
    QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(sent[0].header("Accept-Language"), QByteArray("kk, ru;q=0.5"));
    QCOMPARE(sent[0].header("X-Client"), QByteArray("kaldro-pos/0.1.0"));
    QVERIFY(!sent[0].hasHeader("Authorization"));
    QVERIFY(directory_->requests().isEmpty());
}

// A refusal from the known server is final, even for a phone. A dropped connection, a 503, a
// time-out or a redirect counts as silence instead: a phone then goes to the directory, while a
// login ends as unreachable, because the directory looks up phones only.
void TestPhoneSignIn::knownServer_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<FakeResponse>("known");
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("directoryAsked");
    const FakeResponse silent = FakeResponse::dropped();
    QTest::newRow("401 for a phone") << "87071234567" << errorAnswer(401) << "failed wrong" << false;
    QTest::newRow("403 for a login") << "admin" << errorAnswer(403, {}, QStringLiteral("Нет доступа"))
                                     << "failed other Нет доступа" << false;
    QTest::newRow("silent for a login") << "admin" << silent << "failed unreachable" << false;
    QTest::newRow("503 for a login") << "admin" << FakeResponse::json(503, "{}") << "failed unreachable" << false;
    // The answer takes 1000 ms and the client in the test waits 300 ms.
    QTest::newRow("time-out for a login") << "admin" << late(1000) << "failed unreachable" << false;
    // A phone goes on to the directory, which knows no server for it here.
    QTest::newRow("silent for a phone") << "87071234567" << silent << "failed wrong" << true;
    // The redirect is not followed; it means no more than silence.
    QTest::newRow("redirect for a phone") << "87071234567" << FakeResponse::empty(307) << "failed wrong" << true;
}

void TestPhoneSignIn::knownServer() {
    QFETCH(QString, login);
    QFETCH(FakeResponse, known);
    QFETCH(QString, step);
    QFETCH(bool, directoryAsked);
    a_->on("POST", "/api/v1/auth/login", known);
    // The directory answers that it knows no server, so a phone that gets this far ends as "failed
    // wrong".
    listServers({});
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(describe(await(client(300).signIn(login, "secret", QStringLiteral(""), urlA()))), step);
    // The bound lies between the 300 ms time-out and the 1000 ms answer, so a client that waited
    // for the late answer fails here too.
    QVERIFY(clock.elapsed() < 900);
    QVERIFY(!a_->requests().isEmpty());
    QVERIFY(!a_->requests()[0].json().contains("networkId"));  // an empty id is not sent
    QCOMPARE(a_->requests()[0].json().value("login").toString(), kaldroLoginOf(login));
    QCOMPARE(!directory_->requests().isEmpty(), directoryAsked);
}

// Without a known server a login leads nowhere, so the client must say so at once and send
// nothing.
void TestPhoneSignIn::noServerAndNoPhone() {
    QCOMPARE(describe(await(client().signIn(" admin ", "secret"))), QStringLiteral("failed notPhone"));
    QVERIFY(directory_->requests().isEmpty());
}

// The directory's failures are kept apart because the user is told different things: too many
// attempts, no internet, or a service that can't be used.
void TestPhoneSignIn::directoryFailures_data() {
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<QString>("step");
    QTest::newRow("429") << FakeResponse::json(QJsonObject{{"error", QJsonObject{{"message", "Ждите час"}}}}, 429)
                         << "failed limited Ждите час";
    // The directory drops the connection and the probe address is closed, so the device is taken
    // to be offline. In the next row a 503 did arrive, so the internet works and the directory is
    // at fault.
    QTest::newRow("no internet") << FakeResponse::dropped() << "failed offline";
    QTest::newRow("directory down") << FakeResponse::json(503, "{}") << "failed unreachable";
    // Valid JSON, but an array where an object with "servers" is due.
    QTest::newRow("bad answer") << FakeResponse::json(200, "[]") << "failed unreachable";
    QTest::newRow("no servers") << FakeResponse::json(QJsonObject{{"servers", QJsonArray()}}) << "failed wrong";
}

void TestPhoneSignIn::directoryFailures() {
    QFETCH(FakeResponse, answer);
    QFETCH(QString, step);
    directory_->on("POST", "/api/v1/directory/sign-in", answer);
    QCOMPARE(describe(await(client().signIn("+7 707 123 45 67", "secret"))), step);
    QVERIFY(!directory_->requests().isEmpty());
    // The exact comparison also shows that the password is not sent to the directory.
    QCOMPARE(directory_->requests()[0].json(), (QJsonObject{{"phone", "+77071234567"}}));
}

// A sign-in, a code or a choice from one server beats any failure of the other, and two such
// answers become one choice. Among failures, "limited" beats silence and a wrong password, silence
// beats a wrong password, and so does a refusal with another reason. The columns of FakeResponse
// need the metatype declared at the top.
void TestPhoneSignIn::directoryServers_data() {
    QTest::addColumn<FakeResponse>("answerA");
    QTest::addColumn<FakeResponse>("answerB");
    QTest::addColumn<QString>("step");
    const FakeResponse silent = FakeResponse::dropped();
    const FakeResponse wrong = errorAnswer(401, {}, QStringLiteral("Неверный пароль"));
    const QJsonObject code{{"rule", "SECOND_FACTOR_REQUIRED"},
                           {"challenge", "ch-1"},
                           {"enrol", true},
                           {"network", network("net-a", "Суши")}};

    QTest::newRow("one signs in, one silent") << signedAnswer("a", network("net-a", "Суши")) << silent << "signed A";
    // B names no network, so its option is called by the server's host, 127.0.0.1. Both options
    // carry finished steps, hence the two stars.
    QTest::newRow("both sign in") << signedAnswer("a", network("net-a", "Суши")) << signedAnswer("b")
                                  << "choice A:Суши* B:127.0.0.1*";
    QTest::newRow("code asked") << errorAnswer(401, code) << wrong << "code A enrol";
    // Only a JSON true counts as enrol; the string "true" is read as false.
    QTest::newRow("code asked, enrol not exactly true")
        << errorAnswer(401, {{"rule", "SECOND_FACTOR_REQUIRED"}, {"challenge", "c"}, {"enrol", "true"}}) << wrong
        << "code A";
    // Four entries are listed and two survive: the one with a blank id and name and the bare
    // number 5 are dropped without spoiling the rest.
    QTest::newRow("a choice answer") << errorAnswer(409,
                                                    {{"rule", "NETWORK_CHOICE_REQUIRED"},
                                                     {"networks", QJsonArray{network("n1", "Суши"), network("", " "), 5,
                                                                             network("n2", "Пицца")}}})
                                     << wrong << "choice A:Суши A:Пицца";
    // A list of one is still put to the user and not taken for them.
    QTest::newRow("a choice of one") << errorAnswer(409, {{"rule", "NETWORK_CHOICE_REQUIRED"},
                                                          {"networks", QJsonArray{network("n1", "Суши")}}})
                                     << silent << "choice A:Суши";
    QTest::newRow("a choice and a sign-in")
        << errorAnswer(409, {{"rule", "NETWORK_CHOICE_REQUIRED"}, {"networks", QJsonArray{network("n1", "Суши")}}})
        << signedAnswer("b", network("n2", "Пицца")) << "choice A:Суши B:Пицца*";
    QTest::newRow("401 and 403 with a message")
        << wrong << errorAnswer(403, {}, QStringLiteral("Нет доступа")) << "failed other Нет доступа";
    // The 401 speaks for B alone. A may be the server that knows this phone, so the password is
    // not called wrong.
    QTest::newRow("silent and 401") << silent << wrong << "failed unreachable";
    // The rule turns this 403 into "limited", and the server's text is kept.
    QTest::newRow("silent and locked") << silent
                                       << errorAnswer(403, {{"rule", "ACCOUNT_LOCKED"}},
                                                      QStringLiteral("Заблокировано"))
                                       << "failed limited Заблокировано";
    QTest::newRow("429 is limited") << errorAnswer(429) << wrong << "failed limited";
    // The code could not be answered without its challenge, so the answer is treated as a plain
    // refusal with its message.
    QTest::newRow("a second factor without challenge is a refusal")
        << errorAnswer(403, {{"rule", "SECOND_FACTOR_REQUIRED"}}, QStringLiteral("Нужен код")) << wrong
        << "failed other Нужен код";
    // No usable network is left after the blank one is dropped, so there is nothing to choose
    // from.
    QTest::newRow("a choice of invalid networks is a refusal")
        << errorAnswer(409, {{"rule", "NETWORK_CHOICE_REQUIRED"}, {"networks", QJsonArray{network("", " ")}}},
                       QStringLiteral("Выберите сеть"))
        << wrong << "failed other Выберите сеть";
    // A 200 alone is no sign-in; without an access token it ends as "other".
    QTest::newRow("success without token") << FakeResponse::json(QJsonObject{{"ok", true}}) << wrong << "failed other";
    // Both servers did answer, but neither status says anything about the phone or password.
    QTest::newRow("408 and 302 are silent")
        << FakeResponse::json(408, "{}") << FakeResponse::empty(302) << "failed unreachable";
    QTest::newRow("both wrong") << wrong << errorAnswer(401) << "failed wrong";
}

void TestPhoneSignIn::directoryServers() {
    QFETCH(FakeResponse, answerA);
    QFETCH(FakeResponse, answerB);
    QFETCH(QString, step);
    listServers({urlA(), urlB()});
    a_->on("POST", "/api/v1/auth/login", answerA);
    b_->on("POST", "/api/v1/auth/login", answerB);

    QCOMPARE(describe(await(client().signIn("87071234567", "secret", QStringLiteral("net-x")))), step);
    // Both servers must have been asked, whatever either of them replied.
    for (const FakeCore *server : {a_.get(), b_.get()}) {
        const auto sent = server->requestsTo("POST", "/api/v1/auth/login");
        QVERIFY(!sent.isEmpty());
        // the phone, and no network id: that belongs to the known server only
        QCOMPARE(sent[0].json(), (QJsonObject{{"login", "+77071234567"}, {"password", "secret"}}));
    }
}

// Two servers have signed the same person in, and one session is wanted. Choosing A must use the
// session it already gave and end the one on B with B's own token.
void TestPhoneSignIn::choosingSignsOutOfTheOthers() {
    listServers({urlA(), urlB()});
    a_->on("POST", "/api/v1/auth/login", signedAnswer("tok-a", network("net-a", "Суши")));
    b_->on("POST", "/api/v1/auth/login", signedAnswer("tok-b", network("net-b", "Пицца")));
    // The sign-out fails on purpose: the choice must still succeed.
    b_->on("POST", "/api/v1/auth/logout", FakeResponse::json(500, "{}"));  // ignored
    const KaldroPhoneSignIn signIn = client();
    const KaldroPhoneStep step = await(signIn.signIn("87071234567", "secret"));
    const auto *choice = std::get_if<KaldroPhoneChoice>(&step);
    QVERIFY(choice);
    QCOMPARE(choice->options.size(), 2);

    const KaldroPhoneStep chosen = await(signIn.choose(*choice, choice->options[0], "87071234567", "secret"));
    const auto *signedIn = std::get_if<KaldroPhoneSigned>(&chosen);
    QVERIFY(signedIn);
    QCOMPARE(signedIn->answer.value("accessToken").toString(), QStringLiteral("tok-a"));
    QCOMPARE(a_->requestsTo("POST", "/api/v1/auth/login").size(), 1);  // the step as the server gave it

    // Polls, because the sign-out may reach B after choose() has returned.
    QTRY_COMPARE(b_->requestsTo("POST", "/api/v1/auth/logout").size(), 1);
    const RecordedRequest logout = b_->requestsTo("POST", "/api/v1/auth/logout")[0];
    QCOMPARE(logout.header("Authorization"), QByteArray("Bearer tok-b"));
    QCOMPARE(logout.body, QByteArray("{}"));
    QCOMPARE(logout.header("X-Client"), QByteArray("kaldro-pos/0.1.0"));
    QVERIFY(a_->requestsTo("POST", "/api/v1/auth/logout").isEmpty());
}

// Here the server only lists its networks and has opened no session, so the options carry no step
// and choosing one signs in again with its id.
void TestPhoneSignIn::choosingAListedNetworkTriesThatNetwork() {
    listServers({urlA()});
    a_->onHandler("POST", "/api/v1/auth/login", [](const RecordedRequest &request) {
        // The first request has no networkId; an undefined value doesn't equal "n2", so it falls
        // through to the choice.
        if (request.json().value("networkId") == QJsonValue("n2")) return signedAnswer("tok-2", network("n2", "Пицца"));
        return errorAnswer(409, {{"rule", "NETWORK_CHOICE_REQUIRED"},
                                 {"networks", QJsonArray{network("n1", "Суши"), network("n2", "Пицца")}}});
    });
    const KaldroPhoneSignIn signIn = client();
    const KaldroPhoneStep step = await(signIn.signIn("87071234567", "secret"));
    const auto *choice = std::get_if<KaldroPhoneChoice>(&step);
    QVERIFY(choice);
    QCOMPARE(describe(step), QStringLiteral("choice A:Суши A:Пицца"));

    // The phone is typed differently from the first call and with a leading blank; choose() has to
    // normalize it itself.
    QCOMPARE(describe(await(signIn.choose(*choice, choice->options[1], " 8 707 123 45 67", "secret"))),
             QStringLiteral("signed A"));
    const auto sent = a_->requestsTo("POST", "/api/v1/auth/login");
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[1].json(), (QJsonObject{{"login", "+77071234567"}, {"password", "secret"}, {"networkId", "n2"}}));
}

// Logos are fetched from the address in the network object and put into the step as bytes. That
// holds for a single step and for the options of a choice.
void TestPhoneSignIn::logosOfASingleStepAndOfAChoice() {
    // The body is no real picture, so the bytes must be passed on as they came.
    tls_.on("GET", "/a.png", FakeResponse::json(200, "LOGO-A"));
    // A logo that can't be fetched leaves its option without one and does not fail the sign-in.
    tls_.on("GET", "/b.png", FakeResponse::json(404, "{}"));
    const QString logoA = tls_.url("/a.png").toString();
    const QString logoB = tls_.url("/b.png").toString();

    a_->on(
        "POST", "/api/v1/auth/login",
        errorAnswer(
            401, {{"rule", "SECOND_FACTOR_REQUIRED"}, {"challenge", "c"}, {"network", network("n1", "Суши", logoA)}}));
    // A login is enough here, since the known server answers and the directory isn't needed.
    const KaldroPhoneStep single = await(client().signIn("admin", "secret", std::nullopt, urlA()));
    const auto *code = std::get_if<KaldroPhoneCode>(&single);
    QVERIFY(code && code->network);
    QCOMPARE(code->challenge, QStringLiteral("c"));
    QCOMPARE(code->network->logo, std::optional<QByteArray>("LOGO-A"));

    listServers({urlA(), urlB()});
    // Clears the scripted demand for a code, so A answers with the sign-in set on the next line.
    a_->clearScript();
    a_->on("POST", "/api/v1/auth/login", signedAnswer("tok-a", network("n1", "Суши", logoA)));
    b_->on("POST", "/api/v1/auth/login", signedAnswer("tok-b", network("n2", "Пицца", logoB)));
    const KaldroPhoneStep step = await(client().signIn("87071234567", "secret"));
    const auto *choice = std::get_if<KaldroPhoneChoice>(&step);
    QVERIFY(choice);
    QCOMPARE(choice->options[0].network.logo, std::optional<QByteArray>("LOGO-A"));
    QCOMPARE(choice->options[1].network.logo, std::optional<QByteArray>());
    // The list's logos stay with the list: the step goes on as the server gave it.
    QCOMPARE(std::get<KaldroPhoneSigned>(*choice->options[0].step).network->logo, std::optional<QByteArray>());
}

// QLineEdit is a widget and needs a QApplication, which this macro creates when the test is built
// with Qt Widgets.
QTEST_MAIN(TestPhoneSignIn)
#include "test_phone_sign_in.moc"
