// Second-factor code entry, the enrolment views and the page that turns the second factor on
// and off, over the till's REST client against a real HTTP server.

#include "tests/support/await.h"
#include "tests/support/connect_support.h"
#include "tests/support/pos_till.h"
#include "tests/support/test_theme.h"
#include "till/ui/entry/second_factor_core.h"
#include "ui_kit/connect/screens/kaldro_entry.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/connect/screens/kaldro_code_field.h"
#include "ui_kit/connect/screens/kaldro_input.h"
#include "ui_kit/connect/screens/kaldro_second_factor.h"
#include "ui_kit/widgets/kaldro_totp_setup.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace tolvu;
using namespace tolvu::test;
using kaldro::findByKeyIn;

namespace {

// Stands in for the place where short messages appear and keeps each text with its duration in
// order of arrival, so a test can check them without timing anything on screen.
class RecordingPlace : public kaldro::KaldroMessagePlace {
public:
    using KaldroMessagePlace::KaldroMessagePlace;
    void showMessage(const QString &text, std::chrono::milliseconds duration) override {
        shown.append({text, duration});
    }
    QList<std::pair<QString, std::chrono::milliseconds>> shown;
};

// A themed window holding one widget.
struct Window {
    // Adding the content to the layout makes it a child of root, which deletes it. Tests therefore
    // create the content with new and never delete it.
    explicit Window(QWidget *content) {
        testTheme(&root);
        auto *box = new QVBoxLayout(&root);
        box->addWidget(content);
        root.resize(480, 900);
        root.show();
    }
    // Gives nullptr both when the key is not found and when the widget is of another type. The
    // turn-off test also counts on nullptr for a field whose form is hidden.
    template <typename T = QWidget>
    T *find(const QString &key) {
        return qobject_cast<T *>(findByKeyIn(&root, key));
    }
    // Checks the widget first, so a missing or disabled one fails under its own key. A click on a
    // disabled widget would otherwise do nothing and show up later as a confusing failure.
    void click(const QString &key) {
        QWidget *w = find(key);
        QVERIFY2(w, qPrintable(key));
        QVERIFY2(w->isEnabled(), qPrintable(key));
        QTest::mouseClick(w, Qt::LeftButton);
    }
    // A member by value: leaving the test destroys root, and the widgets under it go with it.
    QWidget root;
};

// The page is given this function to turn failures into text. Rethrowing is the way to learn the
// type held by an exception_ptr; an ApiException gives the server's message, and everything else
// ends as "failed".
QString messageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.message();
    } catch (...) {
    }
    return QStringLiteral("failed");
}

}  // namespace

// The page tests drive the real page and client against a local server that gives prepared
// answers. Answers are registered before the page is built, because it loads its status without
// being asked.
class TestSecondFactor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void codeFieldSends_data();
    void codeFieldSends();
    void codeFieldErrorAndSwitch();
    void qrIsSmallestVersionAtLevelL_data();
    void qrIsSmallestVersionAtLevelL();
    void copyButtons();
    void adapterRefusesOtherPaths();
    void pageStatus_data();
    void pageStatus();
    void pageTurnsOn();
    void pageTurnOffFailsThenCancels();
    void pageLoadFailureRetries();
};

void TestSecondFactor::codeFieldSends_data() {
    QTest::addColumn<bool>("backup");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<bool>("enter");
    // What the field holds at the end, which may differ from both what was typed and what was
    // sent.
    QTest::addColumn<QString>("text");
    // The full list of codes handed to the callback, so a code sent twice fails as much as one not
    // sent.
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("sixth digit sends") << false << "123456" << false << false << "123456" << QStringList{"123456"};
    // Seven characters with the blank. The blank must be dropped before the length is limited:
    // cutting to six first would leave 123 45, five digits, and nothing would be sent.
    QTest::newRow("pasted with a blank") << false << "123 456" << true << false << "123456" << QStringList{"123456"};
    // Return sends an incomplete code; the length of six governs only the automatic sending.
    QTest::newRow("five digits and the action") << false << "12345" << false << true << "12345" << QStringList{"12345"};
    // Six keys are pressed, but two are letters. Four digits remain, so nothing is sent.
    QTest::newRow("letters dropped") << false << "12a3b4" << false << false << "1234" << QStringList{};
    // The sixth digit sends; the seventh changes nothing and must not send the code again.
    QTest::newRow("seventh digit dropped") << false << "1234567" << false << false << "123456"
                                           << QStringList{"123456"};
    // Ten characters are typed and nine kept. A full backup code still waits for the user to send
    // it.
    QTest::newRow("backup never by itself") << true << "ABCD12345X" << false << false << "ABCD12345" << QStringList{};
    // Trimming applies to the code sent, not to the field, which keeps its blanks.
    QTest::newRow("backup sent trimmed") << true << " ab12 " << false << true << " ab12 " << QStringList{"ab12"};
}

void TestSecondFactor::codeFieldSends() {
    QFETCH(bool, backup);
    QFETCH(QString, typed);
    QFETCH(bool, paste);
    QFETCH(bool, enter);
    QFETCH(QString, text);
    QFETCH(QStringList, sent);
    auto *field = new kaldro::KaldroCodeField;
    field->setAllowBackup(true);
    // Declared before the window, so it is destroyed after the field whose callback refers to it.
    QStringList got;
    field->setOnCode([&got](QString code) { got.append(code); });
    Window window(field);
    // The field starts with the one-time code; the switch exists because backup codes were allowed
    // above.
    if (backup) window.click("switchCodeKind");
    QLineEdit *edit = window.find<QLineEdit>(backup ? "backupCode" : "totpCode");
    QVERIFY(edit);
    if (paste) {
        // A paste reaches the field as one piece of text, so the filter has to work on whole
        // strings and not just on single keys.
        QApplication::clipboard()->setText(typed);
        edit->setFocus();
        QTest::keySequence(edit, QKeySequence::Paste);
    } else {
        QTest::keyClicks(edit, typed);
    }
    if (enter) QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(edit->text(), text);
    QCOMPARE(got, sent);
}

void TestSecondFactor::codeFieldErrorAndSwitch() {
    auto *field = new kaldro::KaldroCodeField;
    field->setAllowBackup(true);
    QStringList sent;
    field->setOnCode([&sent](QString code) { sent.append(code); });
    Window window(field);
    QLineEdit *edit = window.find<QLineEdit>("totpCode");
    QTest::keyClicks(edit, "123");
    field->setError(QStringLiteral("Неверный код"));
    QVERIFY(edit->text().isEmpty());  // a new error: the next code starts from nothing
    QTest::keyClicks(edit, "12");
    // Setting the same message again is not a new error. Without this distinction a repeated
    // update of the page would wipe the digits being typed.
    field->setError(QStringLiteral("Неверный код"));
    QCOMPARE(edit->text(), QStringLiteral("12"));  // the same error again leaves it

    field->setBusy(true);
    // The field holds 12 at this point, but send() is ignored while busy, so a second request
    // cannot start alongside the first.
    field->send();
    QVERIFY(sent.isEmpty());
    QVERIFY(!window.find("switchCodeKind")->isEnabled());
    // Busy must end before the switch is clicked, since click() requires an enabled widget.
    field->setBusy(false);

    window.click("switchCodeKind");
    QVERIFY(field->backupMode());
    QLineEdit *backup = window.find<QLineEdit>("backupCode");
    // One line edit serves both kinds of code and merely changes its key. A pointer to it stays
    // valid across the switch.
    QCOMPARE(backup, edit);
    // The digits typed before the switch are dropped, as they would be no part of a backup code.
    QVERIFY(backup->text().isEmpty());
    QTest::keyClicks(backup, "AB");
    // In backup mode even a new error leaves the text, unlike the one-time code, which was cleared
    // above.
    field->setError(QStringLiteral("Код не подошёл"));
    QCOMPARE(backup->text(), QStringLiteral("AB"));  // kept for correction
    window.click("switchCodeKind");
    QVERIFY(!field->backupMode());
    // Switching back clears the field as well, so the letters AB do not end up in the digits-only
    // mode.
    QVERIFY(window.find<QLineEdit>("totpCode")->text().isEmpty());

    // Withdrawing permission takes the switch away at once, also on a field already shown.
    field->setAllowBackup(false);
    QVERIFY(!window.find("switchCodeKind"));
}

void TestSecondFactor::qrIsSmallestVersionAtLevelL_data() {
    QTest::addColumn<QString>("text");
    // The number of modules along one side. A QR code of version n has 17 + 4n of them: 21 for
    // version 1 and 25 for version 2.
    QTest::addColumn<int>("modules");
    // Version 1 at level L holds 17 bytes (at level M only 14); one more needs version 2.
    QTest::newRow("17 bytes") << QString(17, u'a') << 21;
    // One byte past the capacity of version 1, so the code must grow by exactly one version.
    QTest::newRow("18 bytes") << QString(18, u'a') << 25;
}

void TestSecondFactor::qrIsSmallestVersionAtLevelL() {
    QFETCH(QString, text);
    QFETCH(int, modules);
    // Needs no window: grab() renders the widget even though it is never shown.
    kaldro::KaldroQrCode qr(text);
    QCOMPARE(int(qr.modules().size()), modules);
    const QImage image = qr.grab().toImage();
    // The picture has the same size in both rows, so a larger version gets smaller modules and not
    // a larger widget.
    QCOMPARE(image.size(), QSize(208, 208));
    QCOMPARE(image.pixelColor(13, 13), QColor(Qt::black));   // the finder's corner
    // 104 is the middle of the 208 pixels, and 6 from the top is still in the margin, away from
    // the finders in the corners.
    QCOMPARE(image.pixelColor(104, 6), QColor(Qt::white));   // the white box around it
}

void TestSecondFactor::copyButtons() {
    auto *column = new QWidget;
    auto *box = new QVBoxLayout(column);
    box->addWidget(new kaldro::KaldroTotpSetupView(
        kaldro::KaldroTotpSetup{"otpauth://totp/x?secret=ABCD", "ABCD EFGH 2345", "+7 707 123 45 67"}));
    box->addWidget(new kaldro::KaldroBackupCodesView({"1111-2222", "3333-4444", "5555"}));
    Window window(column);
    // Made after the views and not handed to them, so they have to find it when a button is
    // clicked. It is a child of root, which deletes it.
    auto *place = new RecordingPlace(&window.root);
    QCOMPARE(window.find<QLabel>("totpKey")->text(), QStringLiteral("ABCD EFGH 2345"));

    window.click("copyTotpKey");
    // The key is shown in groups of four for reading, but copied without the blanks.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("ABCDEFGH2345"));
    window.click("copyBackupCodes");
    // One code on each line, hyphens kept, with no line break after the last.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("1111-2222\n3333-4444\n5555"));
    // One message for each copy; the second entry belongs to the backup codes.
    QCOMPARE(place->shown.size(), 2);
    QCOMPARE(place->shown.at(1).first, QStringLiteral("Скопировано"));
    QCOMPARE(place->shown.at(1).second, std::chrono::milliseconds(2000));
}

void TestSecondFactor::adapterRefusesOtherPaths() {
    PosTill till;
    till.core.on("GET", at("/me/second-factor"), FakeResponse::json(QJsonObject{{"enabled", false}}));
    const SecondFactorCalls calls = secondFactorCalls(*till.client);
    // A path that is merely the beginning of the permitted one is refused, so the comparison is
    // not by prefix.
    QVERIFY(failureOf<SecondFactorPathRefused>(calls.get(QStringLiteral("/me"), std::nullopt)));
    QVERIFY(failureOf<SecondFactorPathRefused>(calls.post(QStringLiteral("/auth/password"), QJsonObject())));
    // The same path is permitted for GET, as shown below, so the method counts along with the
    // path.
    QVERIFY(failureOf<SecondFactorPathRefused>(calls.post(QStringLiteral("/me/second-factor"), QJsonObject())));
    // The refusals happen before anything is sent: the server has seen no request at all.
    QVERIFY(till.core.requests().isEmpty());
    // The permitted call still goes through. A missing field would give an undefined value, which
    // is not equal to false, so the check also proves that the answer arrived.
    QCOMPARE(await(calls.get(QStringLiteral("/me/second-factor"), std::nullopt)).toObject().value("enabled"),
             QJsonValue(false));
}

void TestSecondFactor::pageStatus_data() {
    QTest::addColumn<QJsonObject>("status");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("turnOn");
    QTest::addColumn<bool>("turnOff");
    QTest::addColumn<bool>("unavailable");
    QTest::addColumn<bool>("required");
    QTest::addColumn<QString>("left");  // the backup line, empty when not shown
    // A missing "available" counts as true, so turning on is offered.
    QTest::newRow("off, available by default") << QJsonObject{{"enabled", false}} << "Выключен" << true << false
                                               << false << false << "";
    QTest::newRow("off, not available") << QJsonObject{{"enabled", false}, {"available", false}} << "Выключен"
                                        << false << false << true << false << "";
    // A missing count is shown as 0 left and does not hide the line.
    QTest::newRow("on, no count given") << QJsonObject{{"enabled", true}} << "Включён" << false << true << false
                                        << false << kaldro::KaldroStrings::of().backupLeft(0);
    // When the second factor is required neither button is offered: it is already on and may not
    // be turned off.
    QTest::newRow("on and required") << QJsonObject{{"enabled", true}, {"required", true}, {"backupCodesLeft", 3}}
                                     << "Включён" << false << false << false << true
                                     << kaldro::KaldroStrings::of().backupLeft(3);
}

void TestSecondFactor::pageStatus() {
    QFETCH(QJsonObject, status);
    QFETCH(QString, state);
    QFETCH(bool, turnOn);
    QFETCH(bool, turnOff);
    QFETCH(bool, unavailable);
    QFETCH(bool, required);
    QFETCH(QString, left);
    PosTill till;
    till.core.on("GET", at("/me/second-factor"), FakeResponse::json(status));
    auto *page = new kaldro::KaldroSecondFactorPage(tillSecondFactor(*till.client, messageOf));
    Window window(page);
    // The status arrives from the server after the page is built; the state pill appears once it
    // is there.
    QTRY_VERIFY(window.find("secondFactorState"));
    QCOMPARE(window.find<kaldro::KaldroPill>("secondFactorState")->findChild<QLabel *>()->text(), state);
    QCOMPARE(bool(window.find("turnOnSecondFactor")), turnOn);
    QCOMPARE(bool(window.find("turnOffSecondFactor")), turnOff);
    const auto visibleTexts = [&window] {
        // Asks whether a label would be visible if root were, so hidden parts of the page are left
        // out whatever the state of the window on the desktop.
        QStringList texts;
        for (QLabel *label : window.root.findChildren<QLabel *>())
            if (label->isVisibleTo(&window.root)) texts.append(label->text());
        return texts;
    };
    const QStringList texts = visibleTexts();
    QCOMPARE(texts.contains(kaldro::KaldroStrings::of().secondFactorUnavailable()), unavailable);
    QCOMPARE(texts.contains(kaldro::KaldroStrings::of().secondFactorRequired()), required);
    // Checks first that a backup line is present exactly when one is expected, then which one.
    // Only the counts 0 and 3 used in the table are searched for, so a row with another count must
    // be added here as well.
    QCOMPARE(texts.contains(kaldro::KaldroStrings::of().backupLeft(0)) ||
                 texts.contains(kaldro::KaldroStrings::of().backupLeft(3)),
             !left.isEmpty());
    if (!left.isEmpty()) QVERIFY(texts.contains(left));
}

void TestSecondFactor::pageTurnsOn() {
    PosTill till;
    till.core.on("GET", at("/me/second-factor"), FakeResponse::json(QJsonObject{{"enabled", false}}));
    till.core.on("POST", at("/me/second-factor/setup"),
                 FakeResponse::json(QJsonObject{{"otpauthUri", "otpauth://totp/Tolvu:admin?secret=JBSWY3DP"},
                                                {"key", "JBSW Y3DP"},
                                                {"account", "admin"}}));
    till.core.on("POST", at("/me/second-factor/confirm"),
                 FakeResponse::json(QJsonObject{{"backupCodes", QJsonArray{"1111-2222", "3333-4444"}}}));
    auto *page = new kaldro::KaldroSecondFactorPage(tillSecondFactor(*till.client, messageOf));
    Window window(page);
    QTRY_VERIFY(window.find("turnOnSecondFactor"));
    window.click("turnOnSecondFactor");
    QTRY_COMPARE(page->stage(), kaldro::KaldroSecondFactorPage::Stage::setup);
    // The request has no fields, yet it carries an empty JSON object and not an empty body.
    QCOMPARE(till.core.requestsTo("POST", at("/me/second-factor/setup")).first().body, QByteArray("{}"));
    QCOMPARE(window.find<QLabel>("totpKey")->text(), QStringLiteral("JBSW Y3DP"));
    QVERIFY(!window.find<kaldro::KaldroQrCode>("totpQr")->modules().empty());
    QLineEdit *code = window.find<QLineEdit>("totpCode");
    // focusWidget() gives the child that would have the focus in this window, so the check works
    // even if the window is not active.
    QTRY_COMPARE(window.root.focusWidget(), code);
    // No button is pressed: the sixth digit sends the confirmation by itself.
    QTest::keyClicks(code, "123456");
    QTRY_COMPARE(page->stage(), kaldro::KaldroSecondFactorPage::Stage::codes);
    // The expected object stands in extra parentheses because the preprocessor does not see braces
    // as grouping and would split the macro's arguments at a comma inside them.
    QCOMPARE(till.core.requestsTo("POST", at("/me/second-factor/confirm")).first().json(),
             (QJsonObject{{"code", "123456"}}));

    // Changed before the click, because leaving the backup codes makes the page ask for its status
    // again.
    till.core.on("GET", at("/me/second-factor"), FakeResponse::json(QJsonObject{{"enabled", true}}));
    window.click("backupSaved");
    // The stage changes at once, while the button for turning off has to wait for the new answer.
    QCOMPARE(page->stage(), kaldro::KaldroSecondFactorPage::Stage::status);
    QTRY_VERIFY(window.find("turnOffSecondFactor"));
    // One request when the page opened and one after the codes were saved.
    QCOMPARE(till.core.requestsTo("GET", at("/me/second-factor")).size(), 2);
}

void TestSecondFactor::pageTurnOffFailsThenCancels() {
    PosTill till;
    till.core.on("GET", at("/me/second-factor"), FakeResponse::json(QJsonObject{{"enabled", true}}));
    till.core.on("POST", at("/me/second-factor/disable"),
                 errorAnswer(422, QJsonObject{}, QStringLiteral("Неверный код")));
    auto *page = new kaldro::KaldroSecondFactorPage(tillSecondFactor(*till.client, messageOf));
    Window window(page);
    QTRY_VERIFY(window.find("turnOffSecondFactor"));
    window.click("turnOffSecondFactor");
    // Opening the form needs no request, so the stage is checked without waiting.
    QCOMPARE(page->stage(), kaldro::KaldroSecondFactorPage::Stage::off);
    QTest::keyClicks(window.find<QLineEdit>("offPassword"), "p w ");
    QTest::keyClicks(window.find<QLineEdit>("offCode"), " 123456 ");
    window.click("confirmTurnOff");
    // The answer cannot be handled until the event loop runs again, so right after the click the
    // page must still be busy and its button disabled.
    QVERIFY(page->busy());
    QVERIFY(!window.find("confirmTurnOff")->isEnabled());
    QTRY_VERIFY(!page->busy());
    // The password is sent exactly as typed, with its trailing blank, since blanks may belong to
    // it. The code is trimmed.
    QCOMPARE(till.core.requestsTo("POST", at("/me/second-factor/disable")).first().json(),
             (QJsonObject{{"password", "p w "}, {"code", "123456"}}));
    // A refused code leaves the user on the form, where the code can be corrected.
    QCOMPARE(page->stage(), kaldro::KaldroSecondFactorPage::Stage::off);
    auto *problem = window.find<kaldro::KaldroEntryProblem>("signInProblem");
    QVERIFY(problem);
    QCOMPARE(problem->message(), QStringLiteral("Неверный код"));

    window.click("cancelTurnOff");
    QCOMPARE(page->stage(), kaldro::KaldroSecondFactorPage::Stage::status);
    // Cancelling changes the stage but does not clear the last problem, which stays visible on the
    // status view.
    QCOMPARE(window.find<kaldro::KaldroEntryProblem>("signInProblem")->message(), QStringLiteral("Неверный код"));
    QCOMPARE(window.find<QLineEdit>("offPassword"), nullptr);  // hidden with its form, text kept
    window.click("turnOffSecondFactor");
    QCOMPARE(window.find<QLineEdit>("offPassword")->text(), QStringLiteral("p w "));
}

void TestSecondFactor::pageLoadFailureRetries() {
    PosTill till;
    till.core.on("GET", at("/me/second-factor"), FakeResponse::json(200, "[1]"));  // not an object
    // The first load gets the array registered above and the retry gets this answer, so the order
    // of the two lines matters.
    till.core.on("GET", at("/me/second-factor"), FakeResponse::json(QJsonObject{{"enabled", false}}));
    auto *page = new kaldro::KaldroSecondFactorPage(tillSecondFactor(*till.client, messageOf));
    Window window(page);
    QTRY_VERIFY(window.find("retry"));
    // With its status unknown the page offers no turning on, just the retry.
    QVERIFY(!window.find("turnOnSecondFactor"));
    window.click("retry");
    QTRY_VERIFY(window.find("turnOnSecondFactor"));
    // A successful load must also take the retry button away.
    QVERIFY(!window.find("retry"));
}

QTEST_MAIN(TestSecondFactor)
#include "test_second_factor.moc"
