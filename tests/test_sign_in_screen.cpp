// The administrator sign-in screen on its own, with scripted replies: what each step sends,
// shows and keeps, the local checks of a new password, and a failure thrown past the flow.

#include "tests/support/await.h"
#include "tests/support/memory_store.h"
#include "tests/support/test_theme.h"
#include "ui_kit/connect/screens/kaldro_entry.h"
#include "ui_kit/connect/screens/kaldro_sign_in_screen.h"
#include "ui_kit/i18n/kaldro_language.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/connect/screens/kaldro_input.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace kaldro;
using tolvu::test::await;

namespace {

// Stands in for the flow behind the screen. The scripted callbacks hold a raw pointer to it, so it
// has to outlive the screen and a held call.
struct Owner : QObject {
    Q_OBJECT
public:
    QList<QStringList> calls;  // what each operation was given, in order
    QList<std::optional<KaldroSignInReply>> replies;  // given in turn; nothing when they run out
    // While set, answerOf stops after recording its call and waits for open(). open() does not
    // clear it, so a later call waits again until a test sets it to false.
    bool hold = false;
    // Good for one call: answerOf clears it before throwing, so the attempt after the failure gets
    // a normal reply.
    bool throwNext = false;
    // Counts runs of the leave callback from chooseStep, so a test can tell a choice left once
    // from one left twice or not at all.
    int left = 0;
    // Resumes the calls that are waiting at this moment. The signal is not remembered, so a call
    // that starts waiting afterwards needs another open().
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// The parameters are taken by value because the coroutine may suspend, and the caller's temporary
// list would be gone by the time it resumes. The call is recorded before the wait, so a held
// attempt already counts in calls.
KaldroSignInNext answerOf(Owner *owner, QStringList call) {
    owner->calls.append(call);
    if (owner->hold) co_await qCoro(owner, &Owner::opened);
    // Checked after the wait, so with hold also set the exception reaches the screen only once the
    // test opens the owner, while the attempt is running.
    if (owner->throwNext) {
        owner->throwNext = false;
        throw std::runtime_error("lost");
    }
    if (owner->replies.isEmpty()) co_return std::nullopt;
    co_return owner->replies.takeFirst();
}

// Records an absent code as "-", which keeps "no code given" apart from an empty code. It ignores
// hold, throwNext and replies: its result is the problem passed in, and nullopt is a save with
// nothing to report.
QCoro::Task<std::optional<KaldroNewPasswordProblem>> saveOf(Owner *owner, QString password, std::optional<QString> code,
                                                            std::optional<KaldroNewPasswordProblem> problem) {
    owner->calls.append({"save", password, code.value_or("-")});
    co_return problem;
}

KaldroSignInReply codeStep(Owner *owner) {
    KaldroSignInCode code;
    code.submit = [owner](QString c) { return answerOf(owner, {"code", c}); };
    code.networkName = QStringLiteral("Суши");
    return KaldroSignInReply{code};
}

// The lambda keeps its own copy of the problem, so a step built with one reports it again on each
// save, however the inputs change.
KaldroSignInReply newPasswordReply(Owner *owner, bool codeAsked, std::optional<KaldroNewPasswordProblem> problem) {
    KaldroSignInNewPassword step;
    step.codeAsked = codeAsked;
    step.save = [owner, problem](QString p, std::optional<QString> c) { return saveOf(owner, p, c, problem); };
    return KaldroSignInReply{step};
}

// Offers two networks. A pick is recorded by its index in this list, so choosing the second one
// gives {"pick", "1"}, and its result is the next scripted reply.
KaldroSignInReply chooseStep(Owner *owner) {
    KaldroSignInChoose choose;
    choose.networks = {KaldroLoginNetwork{"n1", "Суши", {}, {}}, KaldroLoginNetwork{"n2", "Пицца", {}, {}}};
    choose.pick = [owner](int i) { return answerOf(owner, {"pick", QString::number(i)}); };
    choose.leave = [owner] { ++owner->left; };
    return KaldroSignInReply{choose};
}

// The screen in a shown window with its scripted owner. Members are destroyed in reverse order, so
// the window and the screen inside it go before the language and the owner they point to. Keep
// owner and language declared above window.
struct Screen {
    explicit Screen(bool withNetwork = false) {
        auto store = std::make_shared<tolvu::test::MemoryStore>();
        language = await(KaldroLanguage::restore(store, QStringLiteral("ru")));
        tolvu::test::testTheme(&window);
        KaldroSignInScreenFields fields;
        fields.title = QStringLiteral("Tolvu · Касса");
        fields.heading = KaldroStrings::of().bindTill();
        fields.intro = KaldroStrings::of().bindIntro();
        // This callback and notMine below capture the fixture itself, so they are valid only as
        // long as the fixture is.
        fields.submit = [this](QString l, QString p) { return answerOf(&owner, {"submit", l, p}); };
        if (withNetwork) {
            NetworkLink link;
            link.networkId = QStringLiteral("n1");
            link.name = QStringLiteral("Суши");
            link.serverUrl = QStringLiteral("https://sushi.example");
            fields.network = link;
            fields.notMine = [this] { ++notMine; };
        }
        fields.service = [] {};
        fields.language = language.get();
        // Built without a parent on purpose of the focus test below: the layout puts it into the
        // window afterwards, and from then on the window owns it.
        screen = new KaldroSignInScreen(std::move(fields));
        auto *box = new QVBoxLayout(&window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(screen);
        window.resize(800, 1400);
        window.show();
    }
    // Gives null when nothing under the screen has the key, which the tests use to check that a
    // widget is absent. The screen pointer is not reset after "delete s.screen", so none of these
    // lookups may run after that.
    QWidget *find(const QString &key) { return findByKeyIn(screen, key); }
    QLineEdit *edit(const QString &key) { return qobject_cast<QLineEdit *>(find(key)); }
    // Clears the input, then sends real key events, so the screen reacts as it does to a person
    // typing. With an empty text it just clears. A failed check here returns from this helper
    // alone; the test goes on, already marked as failed.
    void type(const QString &key, const QString &text) {
        QLineEdit *e = edit(key);
        QVERIFY2(e, qPrintable(key));
        e->clear();
        QTest::keyClicks(e, text);
    }
    void click(const QString &key) {
        QWidget *w = find(key);
        QVERIFY2(w, qPrintable(key));
        QTest::mouseClick(w, Qt::LeftButton);
    }
    // The message belongs to the KaldroInput that is the line edit's direct parent, so the lookup
    // goes one level up. The key must name an input now on the screen. An empty result means no
    // message.
    QString errorOf(const QString &key) {
        auto *input = qobject_cast<KaldroInput *>(edit(key)->parentWidget());
        return input && input->error() ? *input->error() : QString();
    }
    // Gives an empty text both when the problem box is absent and when its message is empty.
    QString problem() {
        auto *p = qobject_cast<KaldroEntryProblem *>(find("signInProblem"));
        return p ? p->message() : QString();
    }
    // The default password matters: newPasswordStep types the same "temporary-1" as the new
    // password to provoke the message about reusing it.
    void signIn(const QString &login = "+7 707 123 45 67", const QString &password = "temporary-1") {
        type("login", login);
        type("password", password);
        click("signIn");
    }

    Owner owner;
    int notMine = 0;
    std::unique_ptr<KaldroLanguage> language;
    QWidget window;
    KaldroSignInScreen *screen;
};

}  // namespace

// Each test that needs a screen builds its own, so recorded calls and scripted replies never carry
// over from one test or data row to the next. The slots ending in _data supply the rows for the
// test of the same name.
class TestSignInScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void submitNeedsLoginAndPassword_data();
    void submitNeedsLoginAndPassword();
    void singleFlightAndThrownFailure();
    void newPasswordChecks_data();
    void newPasswordChecks();
    void newPasswordStep();
    void showPasswordsIsOneSwitch();
    void failuresAndBack();
    void chooseBackLeavesTheChoice();
    void choiceLeftWhenTheScreenGoes();
    void loginHasTheFocusAtOnce();
    void linksOnlyOnPasswordStep();
};

void TestSignInScreen::submitNeedsLoginAndPassword_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("sent");
    // An empty list in the last column means that nothing may be sent. A login of spaces counts as
    // blank, while in the last row a password of spaces goes out exactly as typed.
    QTest::newRow("blank login") << "   " << "secret" << QStringList{};
    QTest::newRow("empty password") << "admin" << "" << QStringList{};
    QTest::newRow("password of spaces, as typed") << "admin" << "   " << QStringList{"submit", "admin", "   "};
}

void TestSignInScreen::submitNeedsLoginAndPassword() {
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QStringList, sent);
    Screen s;
    s.type("login", login);
    s.type("password", password);
    s.click("signIn");
    QTRY_VERIFY(!s.screen->busy());
    // value(0) gives an empty list when no call was made, so this one comparison covers both the
    // refused rows and the sent one.
    QCOMPARE(s.owner.calls.value(0), sent);
    QVERIFY(s.problem().isEmpty());
}

void TestSignInScreen::singleFlightAndThrownFailure() {
    Screen s;
    // With both flags set the attempt first hangs, which gives time to press again, and then fails
    // by exception once it is opened.
    s.owner.hold = true;
    s.owner.throwNext = true;
    s.signIn("admin", "secret");
    QVERIFY(s.screen->busy());
    QCOMPARE(qobject_cast<KaldroButton *>(s.find("signIn"))->label(), KaldroStrings::of().signingIn());
    // Return in the password and a second click are the two ways to submit. While the first
    // attempt hangs neither may add a call, so the count stays at 1.
    QTest::keyClick(s.edit("password"), Qt::Key_Return);
    s.click("signIn");
    QCOMPARE(s.owner.calls.size(), 1);
    s.owner.open();
    // A throw past the flow: not busy, the typed texts stay, a failure text shows.
    QTRY_VERIFY(!s.screen->busy());
    QCOMPARE(s.edit("login")->text(), QStringLiteral("admin"));
    QCOMPARE(s.edit("password")->text(), QStringLiteral("secret"));
    QCOMPARE(s.problem(), KaldroStrings::of().serverError());
    QVERIFY(s.find("signIn")->isEnabled());
}

void TestSignInScreen::newPasswordChecks_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QString>("newPasswordMessage");
    QTest::addColumn<QString>("repeatMessage");
    const KaldroStrings &t = KaldroStrings::of();
    // Both messages can appear together: 9 characters are too few, and "x" does not match. The
    // next rows fix the upper limit, with 128 accepted and 129 refused.
    QTest::newRow("9 characters and another repeat") << "123456789" << "x" << t.newPasswordLength()
                                                     << t.passwordsDiffer();
    QTest::newRow("128 pass") << QString(128, u'a') << QString(128, u'a') << "" << "";
    QTest::newRow("129 do not") << QString(129, u'a') << QString(129, u'a') << t.newPasswordLength() << "";
    // Compared with the temporary password that newPasswordChecks passes in. In the row after it,
    // a leading space makes a different password, so it is accepted, which shows the text is not
    // trimmed before comparing.
    QTest::newRow("the temporary one") << "temporary-1" << "temporary-1" << t.newPasswordSame() << "";
    QTest::newRow("not trimmed") << " temporary-1" << " temporary-1" << "" << "";
}

void TestSignInScreen::newPasswordChecks() {
    QFETCH(QString, password);
    QFETCH(QString, repeat);
    const QMap<QString, QString> messages =
        KaldroSignInScreen::newPasswordMessages(password, repeat, QStringLiteral("temporary-1"), KaldroStrings::of());
    QFETCH(QString, newPasswordMessage);
    QFETCH(QString, repeatMessage);
    // A field without a problem has no entry in the map, and value() then gives an empty string,
    // which equals the "" in the rows.
    QCOMPARE(messages.value("newPassword"), newPasswordMessage);
    QCOMPARE(messages.value("repeat"), repeatMessage);
}

void TestSignInScreen::newPasswordStep() {
    Screen s;
    // A problem tied to the "code" field. The step starts with codeAsked false, so this answer is
    // what makes the code input appear.
    KaldroNewPasswordProblem needsCode{{{"code", "Нужен код из приложения"}}, std::nullopt};
    s.owner.replies = {newPasswordReply(&s.owner, false, needsCode)};
    s.signIn();
    QTRY_COMPARE(s.screen->step(), KaldroSignInScreen::Step::newPassword);
    QVERIFY(!s.find("newPasswordCode"));
    // Local checks first: nothing is sent.
    s.type("newPassword", "temporary-1");
    s.type("newPasswordAgain", "other");
    s.click("saveNewPassword");
    QCOMPARE(s.errorOf("newPassword"), KaldroStrings::of().newPasswordSame());
    QCOMPARE(s.errorOf("newPasswordAgain"), KaldroStrings::of().passwordsDiffer());
    // The one call is the sign-in itself; the save stopped at the two local messages.
    QCOMPARE(s.owner.calls.size(), 1);
    QTest::keyClicks(s.edit("newPasswordAgain"), "x");  // an edit clears that input's message only
    QVERIFY(s.errorOf("newPasswordAgain").isEmpty());
    QVERIFY(!s.errorOf("newPassword").isEmpty());

    // The server names the code: the code input appears with its message and takes the focus.
    s.type("newPassword", "my-own-password");
    s.type("newPasswordAgain", "my-own-password");
    QTest::keyClick(s.edit("newPasswordAgain"), Qt::Key_Return);
    QTRY_VERIFY(s.find("newPasswordCode"));
    QCOMPARE(s.owner.calls.last(), (QStringList{"save", "my-own-password", "-"}));
    QCOMPARE(s.errorOf("newPasswordCode"), QStringLiteral("Нужен код из приложения"));
    QTRY_COMPARE(s.window.focusWidget(), s.edit("newPasswordCode"));
    // With the code input, the repeat's action moves on instead of saving.
    QTest::keyClick(s.edit("newPasswordAgain"), Qt::Key_Return);
    QCOMPARE(s.owner.calls.size(), 2);
    // The spaces around the code are dropped before sending: " 123456 " arrives as "123456",
    // unlike a password, which is sent as typed.
    s.type("newPasswordCode", " 123456 ");
    QTest::keyClick(s.edit("newPasswordCode"), Qt::Key_Return);
    QTRY_COMPARE(s.owner.calls.size(), 3);
    QCOMPARE(s.owner.calls.last(), (QStringList{"save", "my-own-password", "123456"}));
}

// The visibility is followed from step to step: shown on the password step, still shown in both
// new inputs, then hidden there and found hidden again after Back.
void TestSignInScreen::showPasswordsIsOneSwitch() {
    Screen s;
    s.owner.replies = {newPasswordReply(&s.owner, false, std::nullopt)};
    QCOMPARE(s.edit("password")->echoMode(), QLineEdit::Password);
    s.click("showPassword");
    QCOMPARE(s.edit("password")->echoMode(), QLineEdit::Normal);
    s.signIn();
    QTRY_COMPARE(s.screen->step(), KaldroSignInScreen::Step::newPassword);
    QCOMPARE(s.edit("newPassword")->echoMode(), QLineEdit::Normal);
    QCOMPARE(s.edit("newPasswordAgain")->echoMode(), QLineEdit::Normal);
    s.click("showNewPassword");
    QCOMPARE(s.edit("newPasswordAgain")->echoMode(), QLineEdit::Password);
    s.click("newPasswordBack");
    QCOMPARE(s.edit("password")->echoMode(), QLineEdit::Password);
}

void TestSignInScreen::failuresAndBack() {
    Screen s;
    // The three flags are told apart by their effect here: the first puts the message under the
    // password, the second offers a retry, the third returns to the start. Three of these four
    // replies are used before Back, one for each submit.
    s.owner.replies = {KaldroSignInReply{KaldroSignInFailed{"Неверный номер или пароль", true, false, false}},
                       KaldroSignInReply{KaldroSignInFailed{"Нет связи", false, true, false}}, codeStep(&s.owner),
                       KaldroSignInReply{KaldroSignInFailed{"Код устарел", false, false, true}}};
    s.signIn("admin", "wrong");
    QTRY_COMPARE(s.errorOf("password"), QStringLiteral("Неверный номер или пароль"));  // inline, no box
    QVERIFY(s.problem().isEmpty());
    s.click("signIn");
    QTRY_COMPARE(s.problem(), QStringLiteral("Нет связи"));
    QVERIFY(s.errorOf("password").isEmpty());
    s.click("retry");  // a retryable failure submits again
    QTRY_COMPARE(s.screen->step(), KaldroSignInScreen::Step::code);
    QCOMPARE(s.owner.calls.size(), 3);
    QCOMPARE(qobject_cast<QLabel *>(s.find("codeNetwork"))->text(), KaldroStrings::of().network("Суши"));

    // Back from the code keeps the login and empties the password.
    s.click("codeBack");
    QCOMPARE(s.screen->step(), KaldroSignInScreen::Step::password);
    QCOMPARE(s.edit("login")->text(), QStringLiteral("admin"));
    QVERIFY(s.edit("password")->text().isEmpty());
    QVERIFY(!s.screen->failure());

    // A reset failure in the code step goes back to the start with the message in the box.
    s.owner.replies = {codeStep(&s.owner), KaldroSignInReply{KaldroSignInFailed{"Код устарел", false, false, true}}};
    s.type("password", "right");
    s.click("signIn");
    QTRY_COMPARE(s.screen->step(), KaldroSignInScreen::Step::code);
    // No button is pressed: the sixth digit by itself sends the code.
    QTest::keyClicks(s.edit("totpCode"), "123456");
    QTRY_COMPARE(s.screen->step(), KaldroSignInScreen::Step::password);
    QCOMPARE(s.owner.calls.last(), (QStringList{"code", "123456"}));
    QCOMPARE(s.problem(), QStringLiteral("Код устарел"));
    QVERIFY(s.edit("password")->text().isEmpty());
    QVERIFY(!s.find("retry"));

    // The forgot step's back works while an attempt runs.
    s.owner.hold = true;
    s.type("password", "again");
    // Both scripted replies are used up by now, so once released this attempt ends with no next
    // reply and the screen stays on the password step.
    s.click("signIn");
    QVERIFY(s.screen->busy());
    QVERIFY(!s.find("forgotPassword")->isEnabled());
    s.screen->setEnabled(true);
    s.owner.open();
    QTRY_VERIFY(!s.screen->busy());
    s.owner.hold = true;
    s.click("forgotPassword");
    QCOMPARE(s.screen->step(), KaldroSignInScreen::Step::forgot);
    s.click("forgotBack");
    QCOMPARE(s.screen->step(), KaldroSignInScreen::Step::password);
}

void TestSignInScreen::chooseBackLeavesTheChoice() {
    Screen s;
    s.owner.replies = {chooseStep(&s.owner)};
    s.signIn();
    QTRY_COMPARE(s.screen->step(), KaldroSignInScreen::Step::choose);
    QVERIFY(s.find("network-0") && s.find("network-1"));
    s.click("chooseBack");
    QCOMPARE(s.screen->step(), KaldroSignInScreen::Step::password);
    QCOMPARE(s.owner.left, 1);

    s.owner.replies = {chooseStep(&s.owner), std::nullopt};
    s.type("password", "temporary-1");
    s.click("signIn");
    QTRY_COMPARE(s.screen->step(), KaldroSignInScreen::Step::choose);
    s.click("network-1");
    // The index 1 is the second network, "n2". The reply after it is nullopt, so the flow ends
    // without another step to show.
    QTRY_COMPARE(s.owner.calls.last(), (QStringList{"pick", "1"}));
    QCOMPARE(s.owner.left, 1);  // a pick signs out of the others in the flow itself
}

void TestSignInScreen::choiceLeftWhenTheScreenGoes() {
    {
        Screen s;
        s.owner.replies = {chooseStep(&s.owner)};
        s.signIn();
        QTRY_COMPARE(s.screen->step(), KaldroSignInScreen::Step::choose);
        // Deleting a child directly is allowed in Qt, as it takes itself out of its parent, so the
        // window will not delete it again. After this only the owner may be asked.
        delete s.screen;  // the till moved on, or the window closed
        QCOMPARE(s.owner.left, 1);
    }
    {
        // Once a network is picked the flow holds it: the screen that goes after a pick (the
        // till shows the next one) signs out of nothing.
        Screen s;
        s.owner.replies = {chooseStep(&s.owner), std::nullopt};
        s.signIn();
        QTRY_COMPARE(s.screen->step(), KaldroSignInScreen::Step::choose);
        s.click("network-0");
        QTRY_VERIFY(!s.screen->busy());
        delete s.screen;
        QCOMPARE(s.owner.left, 0);
    }
    {
        // A pick that failed hands the choice back; Back then leaves it once, and the screen
        // going later does not leave it again.
        Screen s;
        // With all three flags false the failure neither resets the flow nor offers a retry, so
        // the screen stays on the choice and Back is still possible.
        KaldroSignInFailed refused{QStringLiteral("Сеть недоступна"), false, false, false};
        s.owner.replies = {chooseStep(&s.owner), KaldroSignInReply{refused}};
        s.signIn();
        QTRY_COMPARE(s.screen->step(), KaldroSignInScreen::Step::choose);
        s.click("network-1");
        QTRY_VERIFY(!s.screen->busy());
        QCOMPARE(s.screen->step(), KaldroSignInScreen::Step::choose);
        s.click("chooseBack");
        QCOMPARE(s.owner.left, 1);
        delete s.screen;
        QCOMPARE(s.owner.left, 1);
    }
}

// The login takes the keys as the screen opens, even when it was built before it had a window.
void TestSignInScreen::loginHasTheFocusAtOnce() {
    Screen s;
    QVERIFY(QTest::qWaitForWindowExposed(&s.window));
    // The window's own focusWidget is the child that will get the keys once the window is active,
    // so it can be checked before activation. QApplication::focusWidget below needs the active
    // window.
    QTRY_COMPARE(s.window.focusWidget(), s.edit("login"));
    s.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    QTRY_COMPARE(QApplication::focusWidget(), s.edit("login"));
}

void TestSignInScreen::linksOnlyOnPasswordStep() {
    Screen s(true);
    QStringList subtitle;
    // With a network known, its name takes the place of the intro text, so the labels are
    // collected and checked for one and against the other.
    for (QLabel *label : s.find("signInSubtitle")->findChildren<QLabel *>()) subtitle.append(label->text());
    QVERIFY(subtitle.contains(KaldroStrings::of().network("Суши")));
    QVERIFY(!subtitle.contains(KaldroStrings::of().bindIntro()));
    QVERIFY(s.screen->layoutOf(KaldroSignInScreen::Step::password)->fiveTaps());
    s.click("notMyNetwork");
    QCOMPARE(s.notMine, 1);
    s.owner.replies = {codeStep(&s.owner)};
    s.signIn();
    QTRY_COMPARE(s.screen->step(), KaldroSignInScreen::Step::code);
    QVERIFY(!s.find("notMyNetwork"));
    QVERIFY(!s.screen->layoutOf(KaldroSignInScreen::Step::code)->fiveTaps());
    // Clearing the callback while the code step is shown must still count on the way back: the
    // password step then comes up without the link.
    s.screen->setNotMine({});
    s.click("codeBack");
    QVERIFY(!s.find("notMyNetwork"));
}

// Supplies main with a QApplication. The .moc include after it is needed because Owner and the
// test class declare Q_OBJECT in a .cpp file.
QTEST_MAIN(TestSignInScreen)
#include "test_sign_in_screen.moc"
