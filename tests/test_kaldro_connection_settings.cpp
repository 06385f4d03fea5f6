// The connection settings: the short address forms, the page opened over the window and what
// it answers, the owner's error under the field, and a save that throws.

#include "tests/support/await.h"
#include "tests/support/memory_store.h"
#include "tests/support/test_theme.h"
#include "ui_kit/connect/kaldro_connection_settings.h"
#include "ui_kit/connect/kaldro_entry.h"
#include "ui_kit/i18n/kaldro_language.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QTest>

#include <stdexcept>

using namespace kaldro;
using tolvu::test::await;

namespace {

// The tests open the settings page over a real window, work it with clicks and keys, and await the
// bool that the page's task answers. A save carries the field's text through the callback in
// Window::open to saveAt, which notes it in Owner and then, as Owner's fields tell it, waits,
// throws, returns an error or succeeds. A test therefore sets those fields before it presses save.
// The task is kept in a local until it is awaited, because the page stays open between the steps.
struct Owner : QObject {
    Q_OBJECT
public:
    // No value means the save succeeds. It is read after any wait, at the moment the save ends.
    std::optional<QString> error;
    // Makes the save stop midway until open() is called, so that a test can look at the page while
    // it is busy.
    bool hold = false;
    QString thrown;  // not empty: the save throws this
    QStringList saved;
    // Wakes only a save that is already waiting. The signal is not remembered, so a call made
    // before the save starts releases nothing.
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// The text is taken by value because the coroutine may outlive the call that started it. The owner
// is a bare pointer and must live until the save ends.
QCoro::Task<std::optional<QString>> saveAt(Owner *owner, QString text) {
    // Noted before the wait, so saves can be counted while one is still running.
    owner->saved << text;
    if (owner->hold) co_await qCoro(owner, &Owner::opened);
    // Thrown inside a coroutine, this does not reach the caller at once: the task keeps it and
    // throws it again where it is awaited.
    if (!owner->thrown.isEmpty()) throw std::runtime_error(owner->thrown.toStdString());
    const std::optional<QString> error = owner->error;
    co_return error;
}

struct Window : QWidget {
    Window() {
        auto store = std::make_shared<tolvu::test::MemoryStore>();
        language = await(KaldroLanguage::restore(store, QStringLiteral("ru")));
        tolvu::test::testTheme(this);
        resize(1000, 800);
        show();
        // QVERIFY would merely leave the constructor, and the test would go on with a window that
        // is not up; qFatal ends the run.
        if (!QTest::qWaitForWindowExposed(this)) qFatal("not exposed");
    }
    // The callback captures this window, so the window must outlive the task. The tests get that
    // by declaring the window first, as locals are destroyed in reverse order.
    QCoro::Task<bool> open(const QString &address) {
        return openKaldroConnectionSettings(this, address, language.get(),
                                            [this](QString text) { return saveAt(&owner, text); });
    }
    // Null once the page is gone, which is how the tests see that it closed.
    KaldroConnectionSettingsScreen *screen() const { return findChild<KaldroConnectionSettingsScreen *>(); }
    QWidget *key(const QString &k) const { return findByKey(this, k); }
    // Reads the text as a Qt property, so the test need not know the widget's class.
    QString help() const { return key(QStringLiteral("serverUrlHelp"))->property("text").toString(); }

    std::unique_ptr<KaldroLanguage> language;
    Owner owner;
};

}  // namespace

class TestKaldroConnectionSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shortAddress_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("shown");
        // For a local host plain http and port 3000 are taken for granted, so both drop out along
        // with /api/v1, and the bare host remains.
        QTest::newRow("LAN over plain http on 3000") << "http://192.168.1.5:3000/api/v1" << "192.168.1.5";
        QTest::newRow("LAN over https") << "https://192.168.1.5/api/v1" << "https://192.168.1.5";
        // Only the port differs from what a local host implies, so the port is shown and the
        // scheme is not.
        QTest::newRow("LAN on another port") << "http://10.0.0.7:8080/api/v1" << "10.0.0.7:8080";
        QTest::newRow("explicit port 80 is none") << "http://192.168.1.5:80/api/v1" << "192.168.1.5";
        QTest::newRow("explicit port 443 is none") << "https://core.example.com:443/api/v1" << "core.example.com";
        QTest::newRow("single-label name") << "http://kassa-server:3000/api/v1" << "kassa-server";
        QTest::newRow("172.32 is not local") << "http://172.32.0.1:3000/api/v1" << "http://172.32.0.1:3000";
        QTest::newRow("172.16 is local") << "http://172.16.4.2:3000" << "172.16.4.2";
        QTest::newRow("carrier-grade NAT") << "http://100.64.0.9:3000/" << "100.64.0.9";
        QTest::newRow("100.128 is not") << "http://100.128.0.9:3000/" << "http://100.128.0.9:3000";
        QTest::newRow("link-local") << "http://169.254.1.1:3000/api/v1" << "169.254.1.1";
        QTest::newRow("home.arpa") << "http://till.home.arpa:3000/api/v1" << "till.home.arpa";
        QTest::newRow("IPv6 keeps brackets") << "http://[fe80::1]:3000/api/v1" << "[fe80::1]";
        QTest::newRow("IPv6 over https") << "https://[::1]:8443/api/v1" << "https://[::1]:8443";
        QTest::newRow("public over https") << "https://core.example.com/api/v1" << "core.example.com";
        // Only /api/v1 is dropped; another path such as /api/v2 is kept, as leaving it out would
        // hide a difference.
        QTest::newRow("public over http") << "http://core.example.com/api/v2" << "http://core.example.com/api/v2";
        // Port 3000 goes without saying only together with http, so under https it is shown.
        QTest::newRow("port 3000 over https shows") << "https://10.0.0.2:3000/api/v1" << "https://10.0.0.2:3000";
        QTest::newRow("no user, query or fragment") << "https://u:p@core.example.com/api/v1?x=1#f" << "core.example.com";
        // Without a scheme the text has no host part to shorten, and it comes back as it was.
        QTest::newRow("no host") << "192.168.1.5" << "192.168.1.5";
        QTest::newRow("does not parse") << "http://exa mple.com/" << "http://exa mple.com/";
        QTest::newRow("empty") << "" << "";
    }
    void shortAddress() {
        QFETCH(QString, url);
        QFETCH(QString, shown);
        QCOMPARE(kaldroShortAddress(url), shown);
    }

    void opensWithTheShortFormAndSavesItUnchanged_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("input");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("LAN") << "http://192.168.1.5:3000/api/v1" << "192.168.1.5";
    }
    void opensWithTheShortFormAndSavesItUnchanged() {
        QFETCH(QString, address);
        QFETCH(QString, input);
        Window w;
        auto task = w.open(address);
        // The page is there before anything is awaited: the task runs on its own up to its first
        // wait.
        QVERIFY(w.screen());
        QCOMPARE(RouteStack::of(&w)->routeOf(w.screen()), w.screen());
        QCOMPARE(w.screen()->geometry(), w.rect());
        QCOMPARE(w.screen()->addressField()->text(), input);
        // Retried, because focus may arrive only after events are processed. The cast gives both
        // sides the same pointer type, which the macro needs.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.screen()->addressField()));
        QCOMPARE(w.help(), KaldroStrings::of().branchAddressHelp());
        QTest::mouseClick(w.key(QStringLiteral("saveConnection")), Qt::LeftButton);
        QCOMPARE(await(std::move(task)), true);
        QCOMPARE(w.owner.saved, QStringList{input});
        // The answer can come before the page is deleted, hence the retry.
        QTRY_VERIFY(!w.screen());
    }

    void anErrorKeepsTheScreenOpen() {
        Window w;
        w.owner.error = QStringLiteral("Неверный адрес");
        auto task = w.open(QString());
        // The spaces around the address are deliberate: the checks below show that the page
        // neither trims the text it saves nor rewrites the field.
        QTest::keyClicks(w.screen()->addressField(), QStringLiteral(" kassa:3000 "));
        QTest::keyClick(w.screen()->addressField(), Qt::Key_Return);  // the keyboard's "done"
        QTRY_COMPARE(w.help(), QStringLiteral("Неверный адрес"));
        QVERIFY(w.screen()->addressField()->hasError());
        QCOMPARE(w.owner.saved, QStringList{QStringLiteral(" kassa:3000 ")});  // as typed
        QCOMPARE(w.screen()->addressField()->text(), QStringLiteral(" kassa:3000 "));
        // An error does not answer the task; the page waits for another try or for closing.
        QVERIFY(!task.isReady());
        // With the error gone the same text is saved again, this time successfully, and the task
        // answers true.
        w.owner.error.reset();
        QTest::mouseClick(w.key(QStringLiteral("saveConnection")), Qt::LeftButton);
        QCOMPARE(await(std::move(task)), true);
    }

    void closingWithoutSaveAnswersFalse_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("cancel button") << false;
        QTest::newRow("Esc") << true;
    }
    void closingWithoutSaveAnswersFalse() {
        QFETCH(bool, escape);
        Window w;
        auto task = w.open(QStringLiteral("https://core.example.com/api/v1"));
        if (escape)
            QTest::keyClick(w.screen()->addressField(), Qt::Key_Escape);
        else
            QTest::mouseClick(w.key(QStringLiteral("closeConnectionSettings")), Qt::LeftButton);
        QCOMPARE(await(std::move(task)), false);
        // Leaving the page must not call the save at all, whatever the field holds.
        QVERIFY(w.owner.saved.isEmpty());
    }

    void aSaveThatThrowsNeverStaysBusy_data() {
        QTest::addColumn<QString>("thrown");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a text for people") << QStringLiteral("Сервер не ответил") << QStringLiteral("Сервер не ответил");
        // This text must not reach the user, so the general server message stands in for it. The
        // expected string is fetched while the rows are built, before the test's window exists.
        QTest::newRow("a text for nobody") << QStringLiteral("socket closed") << KaldroStrings::of().serverError();
    }
    void aSaveThatThrowsNeverStaysBusy() {
        QFETCH(QString, thrown);
        QFETCH(QString, shown);
        Window w;
        // Without the wait the save could be over before the busy state is looked at.
        w.owner.hold = true;
        w.owner.thrown = thrown;
        auto task = w.open(QStringLiteral("http://10.0.0.7:8080/api/v1"));
        QTest::mouseClick(w.key(QStringLiteral("saveConnection")), Qt::LeftButton);
        QVERIFY(w.screen()->busy());
        QVERIFY(!w.key(QStringLiteral("saveConnection"))->isEnabled());
        QVERIFY(!w.key(QStringLiteral("closeConnectionSettings"))->isEnabled());
        // Return starts a save just as the button does, so it has to be refused too while one is
        // running.
        QTest::keyClick(w.screen()->addressField(), Qt::Key_Return);
        QCOMPARE(w.owner.saved.size(), 1);  // one save at a time
        // Lets the waiting save go on, and it then throws. The busy flag must drop on this path as
        // well, or both buttons would stay disabled for good.
        w.owner.open();
        QTRY_VERIFY(!w.screen()->busy());
        QCOMPARE(w.help(), shown);
        QVERIFY(w.key(QStringLiteral("saveConnection"))->isEnabled());
        // The failure leaves the typed address in place, ready for another try.
        QCOMPARE(w.screen()->addressField()->text(), QStringLiteral("10.0.0.7:8080"));
        QTest::mouseClick(w.key(QStringLiteral("closeConnectionSettings")), Qt::LeftButton);
        QCOMPARE(await(std::move(task)), false);
    }
};

// The moc file has to follow both Q_OBJECT classes here, Owner as well as the test, since its code
// needs their full definitions.
QTEST_MAIN(TestKaldroConnectionSettings)
#include "test_kaldro_connection_settings.moc"
