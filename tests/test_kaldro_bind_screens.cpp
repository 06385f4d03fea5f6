// Branch choice and the unbound notice offscreen: the example name, the single branch picked
// at once, no branches, trimming, the owner's error under the form, one bind at a time, and
// branches that change in place.

#include "tests/support/await.h"
#include "tests/support/memory_store.h"
#include "tests/support/test_theme.h"
#include "ui_kit/connect/kaldro_bind_screens.h"
#include "ui_kit/connect/kaldro_entry.h"
#include "ui_kit/i18n/kaldro_language.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QTest>

using namespace kaldro;
using tolvu::test::await;

namespace {

// Presses real buttons and keys on a shown KaldroBindPlaceScreen and checks what reaches a
// recording owner. Screen builds the form in its own window and forwards onBind to bindAt, which
// logs the call in Owner, may wait for the opened signal, and then hands back Owner's error for
// the form to show. Tests therefore set error or hold before they press the bind button. The last
// test builds a KaldroUnboundScreen by itself and follows its one callback.
struct Owner : QObject {
    Q_OBJECT
public:
    // Empty means the bind succeeds. bindAt reads it after any wait, so a value set while a call
    // is held still counts.
    std::optional<QString> error;
    // Checked once as bindAt starts, so it must be true before the press. Clearing it later does
    // not release a call that is already waiting; open() does.
    bool hold = false;
    // One {branch, name} pair per call, added before any wait, so a held call is already counted.
    QList<QStringList> binds;
    int otherPerson = 0;
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// The strings are taken by value because the coroutine can outlive the callback that started it,
// and references to its arguments would dangle. The owner is a plain pointer and must live until
// the coroutine ends.
QCoro::Task<std::optional<QString>> bindAt(Owner *owner, QString branch, QString name) {
    owner->binds.append({branch, name});
    if (owner->hold) co_await qCoro(owner, &Owner::opened);
    const std::optional<QString> error = owner->error;
    co_return error;
}

// The callbacks capture this, so the object has to stay where it was built. The QWidget member
// already rules out copying it.
struct Screen {
    explicit Screen(QList<KaldroBindBranch> branches, QString hint = KaldroStrings::of().tillNameHint()) {
        auto store = std::make_shared<tolvu::test::MemoryStore>();
        language = await(KaldroLanguage::restore(store, QStringLiteral("ru")));
        tolvu::test::testTheme(&window);
        const KaldroStrings &t = KaldroStrings::of();
        screen = new KaldroBindPlaceScreen({.title = QStringLiteral("Tolvu · Касса"),
                                            .heading = t.bindTill(),
                                            .adminName = QStringLiteral("Айгерим"),
                                            .branches = branches,
                                            .nameLabel = t.tillName(),
                                            .nameHint = hint,
                                            .onBind = [this](QString b, QString n) { return bindAt(&owner, b, n); },
                                            .onOtherPerson = [this] { ++owner.otherPerson; },
                                            .language = language.get()},
                                           &window);
        // No layout holds the form, so it needs a size of its own, equal to the window's.
        // Otherwise parts of it could lie outside the area that mouse clicks reach.
        screen->resize(900, 1000);
        window.resize(900, 1000);
        window.show();
        // A QVERIFY here would merely return from the constructor, and the test would go on with
        // an unexposed window. qFatal ends the run instead.
        if (!QTest::qWaitForWindowExposed(&window)) qFatal("not exposed");
    }
    // Gives null when nothing has the key, which the tests use to prove that a part is absent.
    QWidget *key(const QString &k) const { return findByKeyIn(screen, k); }
    // The cast is unchecked, so the key "bind" must belong to a KaldroButton. The form keeps that
    // button even with no branches.
    KaldroButton *bindButton() const { return static_cast<KaldroButton *>(key(QStringLiteral("bind"))); }
    void press(const QString &k) const { QTest::mouseClick(key(k), Qt::LeftButton); }

    QWidget window;
    std::unique_ptr<KaldroLanguage> language;
    Owner owner;
    KaldroBindPlaceScreen *screen;
};

const QList<KaldroBindBranch> kTwo{{QStringLiteral("b1"), QStringLiteral("Абая, 10")},
                                   {QStringLiteral("b2"), QStringLiteral("Достык, 5")}};

}  // namespace

class TestKaldroBindScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The name is what follows the first comma and blank. "Касса,1" has no such pair and comes
    // back whole, while "a, b, c" is cut once and gives "b, c".
    void exampleName_data() {
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("name");
        QTest::newRow("Russian hint") << QStringLiteral("Например, Касса 1") << QStringLiteral("Касса 1");
        QTest::newRow("Kazakh hint") << QStringLiteral("Мысалы, Касса 1") << QStringLiteral("Касса 1");
        QTest::newRow("no comma and blank") << QStringLiteral("Касса,1") << QStringLiteral("Касса,1");
        QTest::newRow("only the first comma") << QStringLiteral("a, b, c") << QStringLiteral("b, c");
    }
    void exampleName() {
        QFETCH(QString, hint);
        QFETCH(QString, name);
        QCOMPARE(KaldroBindPlaceScreen::exampleName(hint), name);
    }

    // No tile is pressed here: the form must select b7 itself and fill in the name from the hint,
    // so one press on the button is enough to bind.
    void oneBranchIsReadyAtOnce() {
        Screen s({{QStringLiteral("b7"), QStringLiteral("Абая, 10")}});
        QCOMPARE(s.screen->selected(), std::optional<QString>(QStringLiteral("b7")));
        QCOMPARE(s.screen->nameField()->text(), QStringLiteral("Касса 1"));
        QCOMPARE(s.key(QStringLiteral("bindAdmin"))->property("text").toString(),
                 KaldroStrings::of().bindSignedInAs(QStringLiteral("Айгерим")));
        QVERIFY(s.bindButton()->isEnabled());
        s.press(QStringLiteral("bind"));
        // QTRY_COMPARE runs the event loop while it waits, so the check does not depend on the
        // call being logged during the click.
        QTRY_COMPARE(s.owner.binds.size(), 1);
        QCOMPARE(s.owner.binds.front(), (QStringList{QStringLiteral("b7"), QStringLiteral("Касса 1")}));
    }

    // Binding needs both a chosen branch and a name that is not blank. Enter in the field has to
    // obey the same rule as the button: three blanks send nothing, and "  Бар  " arrives as "Бар".
    void nameIsTrimmedAndMustNotBeBlank() {
        Screen s(kTwo);
        QVERIFY(!s.screen->selected());
        QVERIFY(!s.bindButton()->isEnabled());  // no branch yet
        s.press(QStringLiteral("bindBranch-b2"));
        s.screen->nameField()->setText(QStringLiteral("   "));
        QVERIFY(!s.bindButton()->isEnabled());
        QTest::keyClick(s.screen->nameField(), Qt::Key_Return);
        QVERIFY(s.owner.binds.isEmpty());
        s.screen->nameField()->setText(QStringLiteral("  Бар  "));
        QVERIFY(s.bindButton()->isEnabled());
        QTest::keyClick(s.screen->nameField(), Qt::Key_Return);  // the keyboard's "go"
        QTRY_COMPARE(s.owner.binds.size(), 1);
        QCOMPARE(s.owner.binds.front(), (QStringList{QStringLiteral("b2"), QStringLiteral("Бар")}));
    }

    // With nothing to bind to, the name field is left out and the button is disabled, but the
    // other-administrator link still works as a way out.
    void noBranches() {
        Screen s({});
        QVERIFY(s.key(QStringLiteral("bindNoBranches")));
        QVERIFY(!s.key(QStringLiteral("bindName")));
        QVERIFY(!s.bindButton()->isEnabled());
        s.press(QStringLiteral("bindOtherPerson"));
        QCOMPARE(s.owner.otherPerson, 1);
    }

    void errorStaysUntilAnotherBranch() {
        Screen s(kTwo);
        s.owner.error = QStringLiteral("Касса с таким названием уже есть");
        s.press(QStringLiteral("bindBranch-b1"));
        s.press(QStringLiteral("bind"));
        QTRY_VERIFY(s.key(QStringLiteral("bindProblem")));
        QCOMPARE(s.key(QStringLiteral("errorText"))->property("text").toString(), *s.owner.error);
        QCOMPARE(s.screen->selected(), std::optional<QString>(QStringLiteral("b1")));
        QCOMPARE(s.screen->nameField()->text(), QStringLiteral("Касса 1"));
        // This makes the name "Касса 12". Editing the name leaves the error up; choosing b2 below
        // removes it.
        QTest::keyClicks(s.screen->nameField(), QStringLiteral("2"));
        QVERIFY(s.key(QStringLiteral("bindProblem")));
        s.press(QStringLiteral("bindBranch-b2"));
        QVERIFY(!s.key(QStringLiteral("bindProblem")));
    }

    // The held call keeps the form busy until open(), which gives time to try every blocked
    // control and to swap the branches mid-bind. The typed 0 extends the prefilled "Касса 1" to
    // "Касса 10", so a reset of the field would show.
    void oneBindAtATimeAndBranchesChangeInPlace() {
        Screen s(kTwo);
        s.owner.hold = true;
        s.press(QStringLiteral("bindBranch-b2"));
        QTest::keyClicks(s.screen->nameField(), QStringLiteral("0"));
        s.press(QStringLiteral("bind"));
        // Checked without waiting: the form must be busy as soon as the click returns, or a second
        // press could slip in.
        QVERIFY(s.screen->busy());
        QCOMPARE(s.bindButton()->label(), KaldroStrings::of().binding());
        // Blocked while it runs: the button, Enter, the tiles and the other-administrator link.
        s.press(QStringLiteral("bind"));
        QTest::keyClick(s.screen->nameField(), Qt::Key_Return);
        s.press(QStringLiteral("bindBranch-b1"));
        s.press(QStringLiteral("bindOtherPerson"));
        QCOMPARE(s.owner.binds.size(), 1);
        QCOMPARE(s.owner.otherPerson, 0);
        QCOMPARE(s.screen->selected(), std::optional<QString>(QStringLiteral("b2")));

        // The pointer is taken before the change so that the same widget can be recognised after
        // it. b2 moves from second place to first, b1 goes and b3 is new.
        QWidget *tile = s.key(QStringLiteral("bindBranch-b2"));
        s.screen->setBranches({kTwo[1], {QStringLiteral("b3"), QStringLiteral("Сатпаева, 1")}});
        QCOMPARE(s.key(QStringLiteral("bindBranch-b2")), tile);  // kept, not rebuilt
        QVERIFY(!s.key(QStringLiteral("bindBranch-b1")));
        QCOMPARE(s.screen->selected(), std::optional<QString>(QStringLiteral("b2")));
        QCOMPARE(s.screen->nameField()->text(), QStringLiteral("Касса 10"));

        // Resumes bindAt, which finds no error, so the form must leave the busy state without
        // showing a problem.
        s.owner.open();
        QTRY_VERIFY(!s.screen->busy());
        QVERIFY(!s.screen->problem());
    }

    void unboundOffersToBindAgain() {
        auto store = std::make_shared<tolvu::test::MemoryStore>();
        auto language = await(KaldroLanguage::restore(store, QStringLiteral("ru")));
        QWidget window;
        tolvu::test::testTheme(&window);
        int again = 0;
        auto *screen = new KaldroUnboundScreen({.title = QStringLiteral("Tolvu · Касса"),
                                                .heading = KaldroStrings::of().tillUnbound(),
                                                .onBindAgain = [&] { ++again; },
                                                .language = language.get()},
                                               &window);
        screen->resize(800, 800);
        window.resize(800, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(findByKeyIn(screen, QStringLiteral("unbound"))->property("text").toString(),
                 KaldroStrings::of().tillUnbound());
        QVERIFY(!findByKeyIn(screen, QStringLiteral("serviceLogo")));
        QTest::mouseClick(findByKeyIn(screen, QStringLiteral("bindAgain")), Qt::LeftButton);
        QCOMPARE(again, 1);
    }
};

// The .moc include that follows is needed because classes with Q_OBJECT are defined in this .cpp.
QTEST_MAIN(TestKaldroBindScreens)
#include "test_kaldro_bind_screens.moc"
