// The guest notes notice and its dialog against a real HTTP server on loopback: the title with
// the Russian plural, when the notice takes no room, the first two notes, every entry in the
// dialog with its local date, and a new note of at most 1,000 characters.

#include "tests/support/await.h"
#include <QCoreApplication>
#include "tests/support/pos_till.h"
#include "tests/support/test_theme.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/payments/guest_notes_notice.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

// before its first use: declared after it, a release build refuses the file
Q_DECLARE_METATYPE(tolvu::test::FakeResponse)

using namespace tolvu;
using namespace kaldro;
using tolvu::test::at;
using tolvu::test::FakeResponse;

namespace {

// Inside this function `at` is the time string and hides the imported `at()` that builds request
// paths. The author is the same for every entry, so tests tell entries apart by kind and text.
QJsonObject entry(const char *kind, const QString &text, const char *at = "2026-03-01T10:00:00Z") {
    return QJsonObject{{"kind", kind}, {"text", text}, {"authorName", "Айгерим"}, {"createdAt", at}};
}

// The order matters: the complaint sits between the first two notes, so code that took the first
// two entries of whatever kind would show the wrong text, and the fourth entry checks that the
// notice stops at two. Both counts are zero in spite of the complaint entry, which keeps the
// status at info. The late hour of the first entry moves its local date to the next day.
const QJsonObject kFour{{"noShowCount", 0},
                        {"complaintCount", 0},
                        {"notes", QJsonArray{entry("NOTE", "Аллергия на орехи", "2026-03-04T23:30:00Z"),
                                             entry("COMPLAINT", "Курьер опоздал"), entry("NOTE", "Не звонить в домофон"),
                                             entry("NOTE", "Любит острое")}}};

// A signed-in till, a window with the notice of guest g-1 in it.
struct Cart {
    // The answers are registered before the notice is built, so its first load already finds one.
    // A test that expects a second load passes two answers, in the order they are to be served.
    explicit Cart(const QList<FakeResponse> &answers) {
        till.signedIn();
        for (const FakeResponse &answer : answers) till.core.on("GET", at("/customers/g-1/notes"), answer);
        test::testTheme(&window);
        window.resize(600, 500);
        auto *column = new QVBoxLayout(&window);
        // Created without a parent; adding it to the window's layout makes the window its owner,
        // so nothing here deletes it.
        notice = new GuestNotesNotice(till.controller.get(), QStringLiteral("g-1"));
        column->addWidget(notice);
        column->addStretch();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Counts what reached the server, not what the notice asked for, so it shows whether a load
    // was shared or repeated.
    int loads() const { return int(till.core.requestsTo("GET", at("/customers/g-1/notes")).size()); }
    // Looks only at the topmost route, so with the dialog open the notice's own labels below it
    // are not mixed in. Hidden labels are left out.
    QStringList labelsOnTop() const {
        QStringList out;
        for (QLabel *l : RouteStack::of(&window)->top()->findChildren<QLabel *>())
            if (l->isVisible()) out.append(l->text());
        return out;
    }
    // Declared before the window, and so destroyed after it: the notice holds a raw pointer to the
    // till's controller and must go first.
    test::PosTill till{1};
    QWidget window;
    GuestNotesNotice *notice = nullptr;
};

}  // namespace

class TestGuestNotes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The word is "раза" when the number ends in 2 to 4, but not in 12 to 14; otherwise it is
    // "раз". So 104 leaves 4 after the hundreds and takes "раза", while 114 leaves 14 and takes
    // "раз". A count of zero drops its part of the title, and with both at zero a general title is
    // used and the answer is no problem.
    void title_data() {
        QTest::addColumn<int>("noShows");
        QTest::addColumn<int>("complaints");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("problem");
        QTest::newRow("2 and 1") << 2 << 1 << "Не забрал заказ 2 раза · Жалоб: 1" << true;
        QTest::newRow("1") << 1 << 0 << "Не забрал заказ 1 раз" << true;
        QTest::newRow("5") << 5 << 0 << "Не забрал заказ 5 раз" << true;
        QTest::newRow("11") << 11 << 0 << "Не забрал заказ 11 раз" << true;
        QTest::newRow("12") << 12 << 0 << "Не забрал заказ 12 раз" << true;
        QTest::newRow("21") << 21 << 0 << "Не забрал заказ 21 раз" << true;
        QTest::newRow("22") << 22 << 0 << "Не забрал заказ 22 раза" << true;
        QTest::newRow("104") << 104 << 0 << "Не забрал заказ 104 раза" << true;
        QTest::newRow("114") << 114 << 0 << "Не забрал заказ 114 раз" << true;
        QTest::newRow("complaints only") << 0 << 3 << "Жалоб: 3" << true;
        QTest::newRow("neither") << 0 << 0 << "Заметки о госте" << false;
    }
    void title() {
        QFETCH(int, noShows);
        QFETCH(int, complaints);
        QFETCH(QString, title);
        QFETCH(bool, problem);
        // Title and problem are worked out from the two counts alone, so the answer needs no notes
        // and the test no window or server.
        const QJsonObject answer{{"noShowCount", noShows}, {"complaintCount", complaints}};
        QCOMPARE(GuestNotesNotice::title(answer, stringsFor(u"ru")), title);
        QCOMPARE(GuestNotesNotice::problem(answer), problem);
    }

    void noticeShowsTheFirstTwoNotes() {
        Cart cart({FakeResponse::json(kFour)});
        QVERIFY(cart.notice->isHidden());
        QTRY_VERIFY(cart.notice->isVisible());
        // The cast gives null for a missing widget as well as for one of another type, so the
        // check below covers both before the pointer is used.
        auto *notice = qobject_cast<KaldroNotice *>(findByKeyIn(cart.notice, QStringLiteral("guestNotes")));
        QVERIFY(notice);
        QCOMPARE(notice->status(), KaldroStatus::info);
        // Entries 1 and 3 of the four: the complaint between them is skipped and the fourth entry
        // is over the limit of two.
        QCOMPARE(GuestNotesNotice::text(kFour), std::optional<QString>(QStringLiteral("Аллергия на орехи\nНе звонить в домофон")));
        QStringList shown;
        for (QLabel *l : notice->findChildren<QLabel *>()) shown.append(l->text());
        QVERIFY(shown.contains(QStringLiteral("Аллергия на орехи\nНе звонить в домофон")));
        QVERIFY(shown.contains(stringsFor(u"ru").guestNotes()));
        // rebuilds of the cart share the one load
        Q_EMIT cart.till.controller->changed();
        Q_EMIT cart.till.controller->changed();
        // One turn of the event loop, so that work queued by the two signals has run before the
        // loads are counted.
        QTest::qWait(0);
        QCOMPARE(cart.loads(), 1);

        // the dialog lists every entry, whatever its kind, dated in local time (UTC+5 here)
        QTest::mouseClick(findByKeyIn(cart.notice, QStringLiteral("allGuestNotes")), Qt::LeftButton);
        // The input field serves as the sign that the dialog has opened; the lookups after it rely
        // on this wait.
        QTRY_VERIFY(findByKey(&cart.window, QStringLiteral("newGuestNote")));
        QCOMPARE(findAllByKeyIn(RouteStack::of(&cart.window)->top(), QStringLiteral("guestNote")).size(), 4);
        const QStringList labels = cart.labelsOnTop();
        QVERIFY(labels.contains(QStringLiteral("Курьер опоздал")));
        // 23:30 UTC on 4 March is 04:30 on 5 March at UTC+5, so a date taken from the UTC string
        // would fail here.
        QVERIFY(labels.contains(QStringLiteral("Айгерим · 05.03.2026")));
        RouteStack::of(&cart.window)->closeAll();
    }

    void noticeTakesNoRoomWithoutNotes_data() {
        QTest::addColumn<FakeResponse>("answer");
        // Counts alone do not bring up the notice: without entries it stays hidden even with 3
        // no-shows and 1 complaint.
        QTest::newRow("no notes, counts above zero") << FakeResponse::json(
            QJsonObject{{"noShowCount", 3}, {"complaintCount", 1}, {"notes", QJsonArray{}}});
        QTest::newRow("load failed") << FakeResponse::json(QJsonObject{{"error", QJsonObject{{"code", "INTERNAL"}}}}, 500);
    }
    void noticeTakesNoRoomWithoutNotes() {
        QFETCH(FakeResponse, answer);
        Cart cart({answer});
        // an answer the notice has had (or a failure it has met): the same load, or one after it
        test::await(cart.till.controller->lookups().guestNotes(QStringLiteral("g-1")));
        // The notice may handle the answer after the wait above has ended, so pending events run
        // before its state is checked.
        QCoreApplication::processEvents();
        // The notice also starts out hidden, so the next check would mean nothing if no request
        // had been made.
        QVERIFY(cart.loads() >= 1);
        QVERIFY(cart.notice->isHidden());
    }

    void problemNoticeAndANewNote() {
        const QJsonObject before{{"noShowCount", 2},
                                 {"complaintCount", 1},
                                 {"notes", QJsonArray{entry("COMPLAINT", "Холодный суп")}}};
        // A copy, so the insert leaves `before` as it was. The counts stay the same and only the
        // entries change, with the new note first.
        QJsonObject after = before;
        after.insert("notes", QJsonArray{entry("NOTE", "Просил позвонить"), entry("COMPLAINT", "Холодный суп")});
        Cart cart({FakeResponse::json(before), FakeResponse::json(after)});
        cart.till.core.on("POST", at("/customers/g-1/notes"), FakeResponse::json(QJsonObject{{"id", "n-9"}}));
        // Here a single complaint entry, with no note beside it, is enough for the notice to
        // appear.
        QTRY_VERIFY(cart.notice->isVisible());
        auto *notice = qobject_cast<KaldroNotice *>(findByKeyIn(cart.notice, QStringLiteral("guestNotes")));
        QCOMPARE(notice->status(), KaldroStatus::problem);

        QTest::mouseClick(findByKeyIn(cart.notice, QStringLiteral("allGuestNotes")), Qt::LeftButton);
        QTRY_VERIFY(findByKey(&cart.window, QStringLiteral("newGuestNote")));
        auto *field = qobject_cast<QPlainTextEdit *>(findByKey(&cart.window, QStringLiteral("newGuestNote")));
        auto *add = qobject_cast<KaldroButton *>(findByKey(&cart.window, QStringLiteral("saveNewGuestNote")));
        QVERIFY(!add->isActive());
        // Text of nothing but spaces, tabs and line breaks counts as empty, so the button stays
        // inactive.
        field->setPlainText(QStringLiteral(" \n\t "));
        QVERIFY(!add->isActive());
        // at most 1,000 characters, with the counter
        field->setPlainText(QString(1001, u'я'));
        // Of the 1001 characters put in, the last is cut off. The letter takes one UTF-16 unit, so
        // size() equals the number of characters.
        QCOMPARE(field->toPlainText().size(), 1000);
        QVERIFY(cart.labelsOnTop().contains(QStringLiteral("1000/1000")));
        // The blanks at both ends are there on purpose: the request checked below must carry the
        // text without them.
        field->setPlainText(QStringLiteral("  Просил позвонить \n"));
        QVERIFY(add->isActive());
        QTest::mouseClick(add, Qt::LeftButton);
        // Once the dialog has closed the POST has been made, so taking the first recorded request
        // below is sound.
        QTRY_COMPARE(RouteStack::of(&cart.window)->openCount(), 0);
        QCOMPARE(cart.till.core.requestsTo("POST", at("/customers/g-1/notes")).first().json(),
                 (QJsonObject{{"text", "Просил позвонить"}}));
        // the controller forgot the guest's answer: the notice loads it anew and shows the note
        QTRY_COMPARE(cart.loads(), 2);
        // The server counts a request before its answer is back at the notice, so the text needs a
        // wait of its own. Until an answer is there, an empty object stands in for it.
        QTRY_COMPARE(GuestNotesNotice::text(cart.notice->answer().value_or(QJsonObject())),
                     std::optional<QString>(QStringLiteral("Просил позвонить")));
    }

    // The connection is dropped instead of answered. The dialog must stay open with the text in
    // place and the button active, so that the user can try again without retyping.
    void aFailedNoteKeepsItsText() {
        Cart cart({FakeResponse::json(kFour)});
        cart.till.core.on("POST", at("/customers/g-1/notes"), FakeResponse::dropped());
        QTRY_VERIFY(cart.notice->isVisible());
        QTest::mouseClick(findByKeyIn(cart.notice, QStringLiteral("allGuestNotes")), Qt::LeftButton);
        QTRY_VERIFY(findByKey(&cart.window, QStringLiteral("newGuestNote")));
        auto *field = qobject_cast<QPlainTextEdit *>(findByKey(&cart.window, QStringLiteral("newGuestNote")));
        field->setPlainText(QStringLiteral("Просил без лука"));
        QTest::mouseClick(findByKey(&cart.window, QStringLiteral("saveNewGuestNote")), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<KaldroButton *>(findByKey(&cart.window, QStringLiteral("saveNewGuestNote")))->isActive());
        QCOMPARE(RouteStack::of(&cart.window)->openCount(), 1);
        // The pointer was taken before the click, so this also relies on the dialog keeping the
        // same field and not building a new one after the failure.
        QCOMPARE(field->toPlainText(), QStringLiteral("Просил без лука"));
        RouteStack::of(&cart.window)->closeAll();
    }
};

// Makes the application object and runs the private slots as tests, once per row where a slot of
// the same name ending in _data exists. The include after it brings in the moc output, needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestGuestNotes)
#include "test_guest_notes.moc"
