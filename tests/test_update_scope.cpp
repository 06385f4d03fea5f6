// The update scope offscreen: which bars and overlays a cashier sees for each state of a real
// updater, what their buttons do, and how KaldroUpdateBusy holds it.

#include "tests/support/update_support.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/update/update_scope.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/themed.h"

#include <QLineEdit>
#include <QTest>

using namespace kaldro;
using namespace tolvu::test;

namespace {

// Looks through all levels below root by object name, not at root itself. The result is null when
// nothing has that name or it is of another type than T.
template <typename T = QWidget>
T *find(const QWidget *root, const char *key) {
    return root->findChild<T *>(QString::fromLatin1(key));
}

// isVisibleTo asks whether the widget would show if root did, so the answer does not depend on the
// window being on screen. A hidden parent in between gives false, and so does a missing widget.
bool shown(const QWidget *root, const char *key) {
    const QWidget *w = find(root, key);
    return w && w->isVisibleTo(const_cast<QWidget *>(root));
}

// Takes the first text that is not empty in child order, so the bar's message has to come before
// its other texts.
QString message(const QWidget *bar) {
    for (const KaldroText *text : bar->findChildren<KaldroText *>())
        if (!text->text().isEmpty()) return text->text();
    return {};
}

// One stage on screen: the updater in the asked state, a field as the cashier's page, and the
// scope around both. The window owns the updater and the scope, so the raw pointers need no
// delete.
struct Screen {
    explicit Screen(const UpdateStage &stage) {
        window.resize(1000, 700);
        update = stageUpdate(stage, &window);
        auto *content = new QWidget;
        field = new QLineEdit(content);
        field->setObjectName(QStringLiteral("field"));
        scope = new KaldroUpdateScope(update, content, &window);
        // No layout ties the scope to the window. Whoever resizes the window has to resize the
        // scope too.
        scope->resize(window.size());
        window.show();
    }
    // The first member, so it exists before the updater is staged and goes after the window and
    // all its children.
    LocalAppData local;
    QWidget window;
    KaldroUpdate *update = nullptr;
    QLineEdit *field = nullptr;
    KaldroUpdateScope *scope = nullptr;
};

}  // namespace

class TestUpdateScope : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bar_data();
    void bar();
    void barButtons();
    void narrowBarPutsButtonsUnder();
    void requiredScreenWaitsForHolds();
    void requiredScreenWays_data();
    void requiredScreenWays();
    void requiredDownloadFails();
    void launchScreenCoversEverything();
    void busyHolds();
};

// text, action and laterShown are what the cashier should see. An empty text means no bar at all,
// an empty action means neither of the two action buttons.
void TestUpdateScope::bar_data() {
    const auto &t = KaldroStrings::of();
    QTest::addColumn<int>("kept");
    QTest::addColumn<bool>("install");
    QTest::addColumn<bool>("refuseRun");
    QTest::addColumn<int>("holds");
    QTest::addColumn<bool>("later");
    QTest::addColumn<QString>("text");  // empty: no bar
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("laterShown");
    const int tried = int(UpdateStage::Kept::tried);
    QTest::newRow("nothing") << 0 << false << false << 0 << false << "" << "" << false;
    QTest::newRow("ready") << tried << false << false << 0 << false << t.updateAvailable() << "update-now" << true;
    // A hold takes away the install button and adds the reason to the message, but the cashier can
    // still choose later.
    QTest::newRow("held") << tried << false << false << 1 << false
                          << t.updateAvailable() + ". " + t.updateWhenFree() << "" << true;
    QTest::newRow("failed") << tried << true << true << 0 << false << t.updateFailed() << "update-retry" << true;
    QTest::newRow("installing") << tried << true << false << 0 << false << t.updating() << "" << false;
    QTest::newRow("later") << tried << false << false << 0 << true << "" << "" << false;
    // Once put off, the bar stays away even if the install then fails.
    QTest::newRow("later, then failed") << tried << true << true << 0 << true << "" << "" << false;
}

void TestUpdateScope::bar() {
    QFETCH(int, kept);
    QFETCH(bool, install);
    QFETCH(bool, refuseRun);
    QFETCH(int, holds);
    QFETCH(bool, later);
    QFETCH(QString, text);
    QFETCH(QString, action);
    QFETCH(bool, laterShown);
    Screen s(UpdateStage{.kept = UpdateStage::Kept(kept), .install = install, .refuseRun = refuseRun, .holds = holds,
                         .later = later});
    QTRY_COMPARE(s.update->holdCount(), holds);
    QCoreApplication::processEvents();  // the deferred notice of a hold
    const QWidget *bar = find(s.scope, "update-bar");
    QCOMPARE(bar->isVisibleTo(s.scope), !text.isEmpty());
    QVERIFY(!shown(s.scope, "test-server-bar"));
    QVERIFY(!s.scope->overlay());
    if (text.isEmpty()) return;
    QCOMPARE(message(bar), text);
    // Checks both buttons against the one expected name, so a second action shown by mistake fails
    // as well.
    for (const char *key : {"update-now", "update-retry"})
        QCOMPARE(shown(bar, key), action == QLatin1StringView(key));
    QCOMPARE(shown(bar, "update-later"), laterShown);
}

void TestUpdateScope::barButtons() {
    Screen s(UpdateStage{.kept = UpdateStage::Kept::tried, .environment = QStringLiteral("staging"), .install = true,
                         .refuseRun = true});
    QVERIFY(shown(s.scope, "test-server-bar"));
    QVERIFY(find(s.scope, "test-server-bar")->y() < find(s.scope, "update-bar")->y());
    // The stage has already tried to install and been refused, so the test begins in the failed
    // state.
    QCOMPARE(s.update->state(), KaldroUpdateState::failed);
    QTest::mouseClick(find(s.scope, "update-retry"), Qt::LeftButton);
    QCOMPARE(s.update->state(), KaldroUpdateState::ready);  // again: the kept installer is offered
    QVERIFY(shown(s.scope, "update-now"));
    QTest::mouseClick(find(s.scope, "update-now"), Qt::LeftButton);
    // The start is refused a little later and not within the click, hence the wait. The retry
    // above changes the state at once.
    QTRY_COMPARE(s.update->state(), KaldroUpdateState::failed);  // the stand-in refuses the start
    QTest::mouseClick(find(s.scope, "update-later"), Qt::LeftButton);
    QVERIFY(s.update->isLater());
    QVERIFY(!shown(s.scope, "update-bar"));
}

void TestUpdateScope::narrowBarPutsButtonsUnder() {
    Screen s(UpdateStage{.kept = UpdateStage::Kept::tried});
    auto *bar = find<KaldroUpdateBar>(s.scope, "update-bar");
    const QWidget *now = find(s.scope, "update-now");
    const KaldroText *text = bar->findChildren<KaldroText *>().first();
    // The button and the text need not share a parent, so both are mapped into the bar before
    // their heights are compared.
    const auto top = [&](const QWidget *w) { return w->mapTo(bar, QPoint()).y(); };
    QTRY_VERIFY(bar->isRow() && top(now) < top(text) + text->height());  // beside the message
    s.window.resize(400, 700);
    s.scope->resize(400, 700);
    QTRY_VERIFY(!bar->isRow() && top(now) >= top(text) + text->height());  // a row of its own
    const QWidget *buttons = now->parentWidget();
    // The right edge of the button group may lie at most 20 pixels short of the bar's end: in a
    // bar 400 wide, at 380 or beyond.
    QTRY_VERIFY(buttons->mapTo(bar, QPoint(buttons->width(), 0)).x() >= bar->width() - 20);  // at the end
    QTRY_COMPARE(now->height(), now->sizeHint().height());  // not squeezed
}

void TestUpdateScope::requiredScreenWaitsForHolds() {
    Screen s(UpdateStage{.minimum = QStringLiteral("0.2"), .holds = 1});
    QVERIFY(s.update->blocked());
    // Gives the screen its chance to appear. Without it the next check would pass merely because
    // no event had run yet.
    QCoreApplication::processEvents();
    QVERIFY(!s.scope->overlay());  // a dialog is open
    s.update->release();
    QTRY_VERIFY(s.scope->overlay());
    QCOMPARE(s.scope->overlay(), find(s.scope, "update-required"));
    // The page below is disabled while the screen is up and enabled again when a new hold takes
    // the screen away.
    QVERIFY(!s.field->isEnabled());
    s.update->hold();
    QTRY_VERIFY(!s.scope->overlay());
    QVERIFY(s.field->isEnabled());
}

void TestUpdateScope::requiredScreenWays_data() {
    QTest::addColumn<qint64>("build");
    QTest::addColumn<bool>("install");
    QTest::newRow("a build that updates itself") << qint64(17) << true;
    // Build 0 stands for a build that cannot install updates. Its screen explains how to update
    // where the other one has an install button.
    QTest::newRow("a build that cannot") << qint64(0) << false;
}

void TestUpdateScope::requiredScreenWays() {
    QFETCH(qint64, build);
    QFETCH(bool, install);
    Screen s(UpdateStage{.minimum = QStringLiteral("0.2"), .build = build});
    QTRY_VERIFY(s.scope->overlay());
    const QWidget *screen = s.scope->overlay();
    QCOMPARE(screen->objectName(), QStringLiteral("update-required"));
    const auto &t = KaldroStrings::of();
    QStringList texts;
    // Hidden texts are left out, so the title and the version line must really be on view and not
    // just exist.
    for (const KaldroText *text : screen->findChildren<KaldroText *>())
        if (text->isVisibleTo(screen)) texts.append(text->text());
    QVERIFY(texts.contains(t.updateRequiredTitle()));
    QVERIFY(texts.contains(t.updateVersions(QStringLiteral("0.1.0"), QStringLiteral("0.2"))));
    QCOMPARE(shown(screen, "update-how"), !install);
    QCOMPARE(shown(screen, "update-install"), install);
    QVERIFY(!shown(screen, "update-download-failed"));
    auto *check = find<KaldroButton>(screen, "update-check");
    // Checking again is the main button when it is the one way forward, and steps back to
    // secondary beside an install button.
    QCOMPARE(check->kind(), install ? KaldroButtonKind::secondary : KaldroButtonKind::main);
    QVERIFY(check->isEnabled());
}

void TestUpdateScope::requiredDownloadFails() {
    Screen s(UpdateStage{.minimum = QStringLiteral("0.2")});
    QTRY_VERIFY(s.scope->overlay());
    auto *install = find<KaldroButton>(s.scope, "update-install");
    QTest::mouseClick(install, Qt::LeftButton);  // nothing kept: a loud download, which fails
    QTRY_COMPARE(s.update->state(), KaldroUpdateState::failed);
    QVERIFY(shown(s.scope->overlay(), "update-download-failed"));
    // The same button object is used before and after the failure, so the screen has to stay in
    // place. It must be enabled again for another try.
    QVERIFY(install->isEnabled());
    QVERIFY(find<KaldroButton>(s.scope, "update-check")->isEnabled());
}

void TestUpdateScope::launchScreenCoversEverything() {
    Screen s(UpdateStage{.kept = UpdateStage::Kept::atLaunch});
    QVERIFY(s.update->installAtStart());
    QCOMPARE(s.scope->overlay(), find(s.scope, "update-launch"));
    QCOMPARE(s.scope->overlay()->geometry(), s.scope->rect());
    QVERIFY(!shown(s.scope, "update-bar"));
    // A widget has focus only in the active window. Without this the focus checks could pass for
    // the wrong reason.
    s.window.activateWindow();
    s.field->setFocus();
    QVERIFY(!s.field->hasFocus());
    // QTest hands the click straight to the field, past anything lying over it. Whether the
    // overlay really covers that spot is therefore checked on its own below.
    QTest::mouseClick(s.field, Qt::LeftButton);
    QVERIFY(!s.field->hasFocus());
    // what lies under the field's place is the overlay's
    QWidget *under = s.scope->childAt(s.field->mapTo(s.scope, QPoint(2, 2)));
    QVERIFY(under == s.scope->overlay() || s.scope->overlay()->isAncestorOf(under));
}

void TestUpdateScope::busyHolds() {
    Screen s(UpdateStage{});
    // Busy from the start, but under a parent outside any scope, so there is no updater to hold
    // yet.
    auto *busy = new KaldroUpdateBusy(true, new QWidget);
    QCOMPARE(s.update->holdCount(), 0);  // no scope above it yet
    // The hold begins with the move alone: the field lies inside the scope, and no further setBusy
    // call is needed.
    busy->setParent(s.field);
    QCOMPARE(s.update->holdCount(), 1);
    busy->setBusy(true);
    QCOMPARE(s.update->holdCount(), 1);  // never twice
    busy->setBusy(false);
    QCOMPARE(s.update->holdCount(), 0);
    busy->setBusy(true);
    QCOMPARE(s.update->holdCount(), 1);

    // Another controller for the scope: the hold moves with it.
    KaldroUpdate *other = stageUpdate(UpdateStage{}, &s.window);
    s.scope->setUpdate(other);
    QCOMPARE(s.update->holdCount(), 0);
    QCOMPARE(other->holdCount(), 1);
    QCOMPARE(KaldroUpdateScope::maybeOf(busy), other);
    // Deleting a busy widget gives its hold back. Otherwise a closed dialog would block the update
    // for good.
    delete busy;
    QCOMPARE(other->holdCount(), 0);
    // The search goes upwards from the widget. The window is above the scope, so it finds none.
    QVERIFY(!KaldroUpdateScope::maybeOf(&s.window));
}

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestUpdateScope)
#include "test_update_scope.moc"
