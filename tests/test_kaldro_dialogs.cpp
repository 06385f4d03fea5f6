// Dialogs and sheets over the window's route stack: what they close with, the barrier and
// Esc (and the second click of the double click that opened one), nesting and closeAll, key focus, where the card stands, the top bar, the side panel
// or bottom sheet, and a sample dialog drawn in light and dark.

#include "tests/support/await.h"
#include "tests/support/test_theme.h"
#include "tests/support/window_mouse.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/theme/motion.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_segmented.h"
#include "ui_kit/widgets/kaldro_sheet.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>

using namespace kaldro;
using tolvu::test::await;

namespace {

// A main window: an optional top bar of 72 px and the screen below it.
class Window : public QWidget {
public:
    // Builds a themed window and waits until it is exposed and active, because the focus checks
    // need an active window: without one, hasFocus() is false for its children. Motion is reduced
    // by default, so a route stands in its final place as soon as it opens; only the entrance test
    // turns it on.
    explicit Window(QSize size, bool bar = false, bool reducedMotion = true) {
        new ThemeService(this, tolvu::test::testDisplay(1.0, reducedMotion));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        if (bar) {
            // With margins and spacing at zero, this fixed height puts the bar's bottom edge at
            // window y 72, the number the placement tests below compute from.
            auto *strip = new QWidget;
            strip->setFixedHeight(72);
            mark = new KaldroTopBarMark(strip);
            column->addWidget(mark);
        }
        screen = new QWidget;
        field = new QLineEdit(screen);
        // The field gets its name through the object name and not through addKey, yet findByKey is
        // expected to find it as "search".
        field->setObjectName(QStringLiteral("search"));
        column->addWidget(screen, 1);
        resize(size);
        show();
        QVERIFY(QTest::qWaitForWindowExposed(this));
        activateWindow();
        QApplication::setActiveWindow(this);
    }

    RouteStack *stack() const { return RouteStack::of(this); }
    // Null when the stack is empty, and also when the top entry is a tracked menu or page, since
    // those are not KaldroRoute objects.
    KaldroRoute *top() const { return qobject_cast<KaldroRoute *>(stack()->top()); }

    // Stays null unless the window was built with a bar.
    KaldroTopBarMark *mark = nullptr;
    QWidget *screen = nullptr;
    QLineEdit *field = nullptr;
};

// Content of a fixed size that asks for no more width than it has.
QWidget *block(QSize size) {
    // A fixed size sets both minimum and maximum, so the widget never shrinks to fit. A block
    // taller than the card's limit therefore shows the limit at work.
    auto *w = new QWidget;
    w->setFixedSize(size);
    return w;
}

// The key is what findByKey looks up later, so it has to be unique among the widgets of one route.
KaldroButton *button(const QString &key, const QString &label, std::function<void()> action,
                     KaldroButtonKind kind = KaldroButtonKind::main) {
    auto *b = new KaldroButton(label, kind);
    addKey(b, key);
    b->setOnPressed(std::move(action));
    return b;
}

// A frame with "Отмена" and "Готово": cancel closes without a value, done with "done".
RouteBuilder twoButtons(QString doneValue = QStringLiteral("done")) {
    // The value is captured by copy because the builder outlives this call. The route pointer is
    // captured by the buttons it contains, so they can close their own route: pop() without an
    // argument ends the opener's task with nullopt, pop(value) with that value.
    return [doneValue](KaldroRoute *route) -> QWidget * {
        auto *cancel = button(QStringLiteral("cancel"), KaldroStrings::of().cancel(), [route] { route->pop(); },
                              KaldroButtonKind::secondary);
        auto *done = button(QStringLiteral("done"), KaldroStrings::of().done(), [route, doneValue] { route->pop(doneValue); });
        return new KaldroDialogFrame({.title = QStringLiteral("Заказ №\u00A0128"),
                                      .body = block(QSize(200, 80)),
                                      .footer = new KaldroButtonRow({cancel, done})});
    };
}

// A sheet with one item of that size (none when empty) and "Выйти", which closes it with "left".
RouteBuilder sheet(QSize item = {}) {
    // A default QSize is invalid and counts as empty, so sheet() without arguments builds a sheet
    // with no items and only its footer button.
    return [item](KaldroRoute *route) -> QWidget * {
        QList<QWidget *> items;
        if (!item.isEmpty()) items.append(block(item));
        return new KaldroSheet(QStringLiteral("Черновики"), items,
                               button(QStringLiteral("leave"), QStringLiteral("Выйти"), [route] { route->pop(QStringLiteral("left")); }));
    };
}

// A null widget, such as a key that was not found, records a failure here and returns from this
// helper only; the calling test goes on to its next line.
void click(QWidget *w) {
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton);
}

}  // namespace

// Most tests follow one pattern: open a route from a widget of a fresh window, which puts it on
// the stack before the call returns, act on it, then await the task for the value it closed with.
// Something must close the route before the await, as nothing else would complete the task. A slot
// whose name ends in _data feeds rows to the slot of the same name without that ending.
class TestKaldroDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void closesWithTheContentsValue() {
        Window window(QSize(1280, 800));
        auto task = showKaldroDialog<QString>(window.screen, twoButtons());
        QCOMPARE(window.stack()->openCount(), 1);
        // A QPointer turns null when the route is destroyed. That may come later than leaving the
        // stack, so the check at the end of this block retries and does not expect it at once.
        QPointer<KaldroRoute> route = window.top();
        QVERIFY(route);
        click(findByKey(&window, QStringLiteral("done")));
        // The route leaves the stack at once, before the opener resumes.
        QCOMPARE(window.stack()->openCount(), 0);
        QCOMPARE(await(std::move(task)), std::optional<QString>(QStringLiteral("done")));
        QTRY_VERIFY(!route);

        // The same window takes a second dialog after the first has closed, so a finished route
        // leaves nothing behind that blocks the next one.
        auto other = showKaldroDialog<QString>(window.screen, twoButtons());
        click(findByKey(&window, QStringLiteral("cancel")));
        QCOMPARE(await(std::move(other)), std::nullopt);
    }

    void aValueOfAnotherTypeIsNothing() {
        Window window(QSize(1280, 800));
        // The opener asks for an int while the content pops the text "done". The mismatch must
        // give nullopt, the same result as a cancel, and not a converted or default number.
        auto task = showKaldroDialog<int>(window.screen, twoButtons());
        click(findByKey(&window, QStringLiteral("done")));  // closes with a text
        QCOMPARE(await(std::move(task)), std::nullopt);
    }

    void barrierAndEscape_data() {
        // The two flags are crossed in full: barrier or Esc, each with a dialog that may and one
        // that may not be dismissed.
        QTest::addColumn<bool>("dismissible");
        QTest::addColumn<bool>("escape");
        QTest::newRow("barrier click, dismissible") << true << false;
        QTest::newRow("Esc, dismissible") << true << true;
        QTest::newRow("barrier click, not dismissible") << false << false;
        QTest::newRow("Esc, not dismissible") << false << true;
    }
    void barrierAndEscape() {
        QFETCH(bool, dismissible);
        QFETCH(bool, escape);
        Window window(QSize(1280, 800));
        auto task = showKaldroDialog<QString>(window.screen, twoButtons(), dismissible);
        KaldroRoute *route = window.top();
        if (escape) {
            // From a field inside the card: Esc reaches the route like any key the field leaves.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            // The route covers the whole window and the card keeps 16 px from every edge, so (5,
            // 5) is on the barrier whatever the card's size.
            QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
            // A click on the card itself never closes it.
            QTest::mouseClick(route, Qt::LeftButton, {}, route->panel()->geometry().center());
        }
        QCOMPARE(window.stack()->openCount(), dismissible ? 0 : 1);
        if (!dismissible) {
            QVERIFY(!route->isClosing());
            // A dialog that may not be dismissed is still closed by closeAll. Without this call
            // the await below would have nothing to complete it.
            window.stack()->closeAll();
        }
        QCOMPARE(await(std::move(task)), std::nullopt);
    }

    // A double click on a button that opens a dismissible dialog: the second press lands on the
    // barrier and leaves the dialog open; a click of its own closes it.
    void doubleClickThatOpenedADialogLeavesItOpen() {
        Window window(QSize(1280, 800));
        // The dialog opens inside the button's callback, so the task does not exist yet. The
        // optional gives it a place to live beyond the callback and shows afterwards whether the
        // callback ran at all.
        std::optional<QCoro::Task<std::optional<QString>>> task;
        auto *open = button(QStringLiteral("open"), QStringLiteral("open"), [&] {
            task.emplace(showKaldroDialog<QString>(window.screen, twoButtons(), true));
        });
        open->setParent(window.screen);
        // The screen has no layout, so the button is placed by hand. It spans x 10 to 130 and y 10
        // to 58, and as this window has no bar, screen and window coordinates agree: the point
        // (40, 30) below hits it.
        open->setGeometry(10, 10, 120, 48);
        open->show();
        QWindow *handle = window.windowHandle();
        const QPoint at(40, 30);
        // Starting a second after the last simulated click keeps the first click from being paired
        // with one left over from an earlier test.
        int t = QTest::lastMouseTimestamp + 1000;
        tolvu::test::clickAt(handle, at, t);
        QCOMPARE(window.stack()->openCount(), 1);
        // The same point now lies on the barrier, left of the centred card. Only the time stamp,
        // 150 ms after the opening click, tells this press from a deliberate one.
        tolvu::test::clickAt(handle, at, t + 150);
        QCOMPARE(window.stack()->openCount(), 1);
        // One millisecond more than the double click interval, counted from the second click, so
        // this press pairs with neither of the two before it and counts as a click of its own.
        tolvu::test::clickAt(handle, at, t + 150 + QGuiApplication::styleHints()->mouseDoubleClickInterval() + 1);
        QCOMPARE(window.stack()->openCount(), 0);
        QVERIFY(task);
        QCOMPARE(await(std::move(*task)), std::nullopt);
    }

    void nestedRoutesCloseTopFirst() {
        Window window(QSize(1280, 800));
        // The builder fills this in while showKaldroDialog runs; the next call already uses it as
        // its opener, which makes the second dialog a nested one.
        QWidget *firstContent = nullptr;
        auto first = showKaldroDialog<QString>(window.screen, [&firstContent](KaldroRoute *) {
            firstContent = block(QSize(300, 200));
            return firstContent;
        });
        auto second = showKaldroDialog<QString>(firstContent, twoButtons());
        auto *menu = new QMenu(&window);
        menu->addAction(QStringLiteral("Печать"));
        menu->popup(QPoint(50, 50));
        window.stack()->track(menu, RouteKind::menu);
        // The spy starts after three routes are in place, so their own arrivals are not counted.
        QSignalSpy changed(window.stack(), &RouteStack::changed);
        QCOMPARE(window.stack()->size(), 3);
        QCOMPARE(window.stack()->openCount(), 3);
        // The stack now holds, from the bottom, dialog, dialog, menu and page: size() is 4, while
        // openCount() stays at 3.
        auto *page = new QWidget(&window);
        page->show();
        window.stack()->track(page, RouteKind::page);
        QCOMPARE(window.stack()->size(), 4);
        QCOMPARE(window.stack()->openCount(), 3);  // a page does not count as open
        QVERIFY(window.stack()->isTop(page));
        QVERIFY(!window.stack()->isTop(firstContent));
        // The field sits on the main screen below all routes, so it is not on top until the stack
        // is empty, as checked again after closeAll.
        QVERIFY(!window.stack()->isTop(window.field));

        // Everything above the first dialog goes; the first stays and is on top.
        window.stack()->closeAbove(firstContent);
        QCOMPARE(window.stack()->size(), 1);
        QVERIFY(window.stack()->isTop(firstContent));
        QVERIFY(!page->isVisible());
        QVERIFY(!menu->isVisible());
        QCOMPARE(await(std::move(second)), std::nullopt);

        // Sign-out: whatever is still open completes with nothing.
        window.stack()->closeAll();
        QCOMPARE(window.stack()->size(), 0);
        QVERIFY(window.stack()->isTop(window.field));
        QCOMPARE(await(std::move(first)), std::nullopt);
        // A lower bound: one page was added and four routes left since the spy began, and the test
        // does not fix how many signals a single call sends.
        QVERIFY(changed.count() >= 4);
        window.stack()->closeAll();  // nothing open: nothing happens
        QCOMPARE(window.stack()->size(), 0);
    }

    void trackedRoutesLeaveWhenHiddenOrDestroyed() {
        Window window(QSize(1280, 800));
        auto *menu = new QMenu(&window);
        menu->addAction(QStringLiteral("Печать"));
        menu->popup(QPoint(100, 100));
        window.stack()->track(menu, RouteKind::menu);
        QCOMPARE(window.stack()->openCount(), 1);
        // Hiding is enough to leave the stack; the menu object itself still exists and belongs to
        // the window.
        menu->hide();
        QCOMPARE(window.stack()->openCount(), 0);
        // This page is never shown, so it cannot leave the stack by being hidden. That ties its
        // removal below to the destruction alone.
        auto *page = new QWidget(&window);
        window.stack()->track(page, RouteKind::page);
        QCOMPARE(window.stack()->size(), 1);
        QCOMPARE(window.stack()->openCount(), 0);  // pages do not hold the updater
        delete page;
        QCOMPARE(window.stack()->size(), 0);
    }

    void keyFocusStaysInside() {
        Window window(QSize(1280, 800));
        // The field holds the focus before the dialog opens, so the last line can check that
        // closing gives it back.
        window.field->setFocus();
        QVERIFY(window.field->hasFocus());
        auto task = showKaldroDialog<QString>(window.screen, twoButtons());
        KaldroRoute *route = window.top();
        QVERIFY(route->isAncestorOf(QApplication::focusWidget()) || route->hasFocus());

        QWidget *cancel = findByKey(&window, QStringLiteral("cancel"));
        QWidget *done = findByKey(&window, QStringLiteral("done"));
        QList<QWidget *> seen;
        // Four presses over two buttons go round twice. If the focus could leave the route, the
        // field would turn up in this list.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen.append(QApplication::focusWidget());
        }
        // The extra parentheses keep the commas of the braced list from being read as separate
        // macro arguments.
        QCOMPARE(seen, (QList<QWidget *>{cancel, done, cancel, done}));

        // A screen below that grabs the focus (a refresh, a timer) does not get the keys.
        window.field->setFocus();
        QCOMPARE(QApplication::focusWidget(), done);
        // Enter on the focused button runs it.
        QTest::keyClick(done, Qt::Key_Return);
        QCOMPARE(await(std::move(task)), std::optional<QString>(QStringLiteral("done")));
        QVERIFY(window.field->hasFocus());
    }

    void dialogLayout_data() {
        // In the first row the area is 1248 × 992 and the bar's bottom, 72, plus a gap of 8 less
        // the margin of 16 gives top 64. The height limit is 992 − 64 = 928, and a card of 400 ×
        // 300 is centred in the whole area: x = (1248 − 400) / 2 = 424, y = (992 − 300) / 2 = 346.
        QTest::addColumn<QSize>("window");
        QTest::addColumn<double>("bar");  // < 0: no bar
        QTest::addColumn<double>("maxWidth");
        QTest::addColumn<QSizeF>("card");  // what the content asks
        QTest::addColumn<double>("top");
        QTest::addColumn<QSizeF>("limit");  // largest card
        QTest::addColumn<QRectF>("placed");  // in the area

        // Area = window less 16 all round.
        QTest::newRow("bar at 72, centred below top") << QSize(1280, 1024) << 72.0 << 560.0 << QSizeF(400, 300) << 64.0
                                                      << QSizeF(560, 928) << QRectF(424, 346, 400, 300);
        // Centring would give y = (992 − 900) / 2 = 46, above top, so the card is pushed down to
        // 64 and ends at 964, still inside the area of 992.
        QTest::newRow("bar at 72, would rise above top") << QSize(1280, 1024) << 72.0 << 560.0 << QSizeF(400, 900) << 64.0
                                                         << QSizeF(560, 928) << QRectF(424, 64, 400, 900);
        // In a low window the height limit is the whole area, 768 − 32 = 736, with nothing taken
        // off for the bar. This card still clears it: (736 − 300) / 2 = 218.
        QTest::newRow("wide and low, fits below top") << QSize(1366, 768) << 72.0 << 560.0 << QSizeF(500, 300) << 64.0
                                                      << QSizeF(560, 736) << QRectF(417, 218, 500, 300);
        // Placed at top 64 the card would end at 764, beyond the area's 736. It is therefore
        // centred at (736 − 700) / 2 = 18, which is window y 34 and over the bar.
        QTest::newRow("wide and low, tall card covers the bar") << QSize(1366, 768) << 72.0 << 560.0 << QSizeF(500, 700)
                                                                << 64.0 << QSizeF(560, 736) << QRectF(417, 18, 500, 700);
        // The area is 468 × 868. The width limit is the area's 468, not 560, and top is 48
        // although there is no bar, leaving 868 − 48 = 820 for the height.
        QTest::newRow("narrow without a bar") << QSize(500, 900) << -1.0 << 560.0 << QSizeF(468, 300) << 48.0
                                              << QSizeF(468, 820) << QRectF(0, 284, 468, 300);
        // With no bar a wide window reserves nothing at the top, so the limit is the full area
        // height of 768.
        QTest::newRow("wide without a bar") << QSize(1280, 800) << -1.0 << 560.0 << QSizeF(560, 200) << 0.0
                                            << QSizeF(560, 768) << QRectF(344, 284, 560, 200);
        // The width asked for, 1200, is cut to the area's 900 − 32 = 868, so the card fills the
        // area from x 0.
        QTest::newRow("maxWidth 1200 in 900") << QSize(900, 800) << -1.0 << 1200.0 << QSizeF(868, 200) << 0.0
                                              << QSizeF(868, 768) << QRectF(0, 284, 868, 200);
    }
    void dialogLayout() {
        QFETCH(QSize, window);
        QFETCH(double, bar);
        QFETCH(double, maxWidth);
        QFETCH(QSizeF, card);
        QFETCH(double, top);
        QFETCH(QSizeF, limit);
        QFETCH(QRectF, placed);
        // The layout is computed without any widget. A negative number in the bar column is turned
        // into nullopt, because a column of doubles has no empty value.
        const DialogLayout layout =
            DialogLayout::forWindow(window, bar < 0 ? std::nullopt : std::optional<double>(bar), maxWidth);
        const QSizeF area(window.width() - 32, window.height() - 32);
        QCOMPARE(layout.top, top);
        QCOMPARE(QSizeF(layout.maxCardWidth(area), layout.maxCardHeight(area)), limit);
        QCOMPARE(layout.place(area, card), placed);
        // Equal input must give layouts that compare equal.
        QVERIFY(layout == DialogLayout::forWindow(window, bar < 0 ? std::nullopt : std::optional<double>(bar), maxWidth));
    }

    void cardStandsBelowTheMarkedBar_data() {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<int>("cardTop");  // window y
        QTest::addColumn<int>("cardHeight");
        // 1280 × 1024 with the bar's bottom at 72: the card starts 8 px below it and is
        // capped to 1024 − 32 − 64.
        QTest::newRow("screen below the bar") << "screen" << 80 << 928;
        // A bar that is not shown gives no edge: a wide window then has no bar at all.
        QTest::newRow("bar hidden") << "hidden" << 16 << 992;
        // The dialog's own content has no bar around it.
        QTest::newRow("nested dialog") << "dialog" << 16 << 992;
    }
    void cardStandsBelowTheMarkedBar() {
        QFETCH(QString, opener);
        QFETCH(int, cardTop);
        QFETCH(int, cardHeight);
        Window window(QSize(1280, 1024), true);
        // Hidden before the dialog opens, since the bar's edge is read at opening and not followed
        // afterwards.
        if (opener == QLatin1String("hidden")) window.mark->hide();
        // The edge is asked for from the screen, so the nested row expects 72 here too. Only its
        // dialog, opened from another dialog's content, has no bar.
        QCOMPARE(topBarEdge(window.screen), opener == QLatin1String("hidden") ? std::nullopt : std::optional<double>(72));
        QWidget *from = window.screen;
        std::optional<QCoro::Task<std::optional<int>>> outer;
        if (opener == QLatin1String("dialog")) {
            // The builder replaces the opener with the outer dialog's content, so the dialog
            // measured below is opened from inside this one.
            outer.emplace(showKaldroDialog<int>(window.screen, [&from](KaldroRoute *) {
                from = block(QSize(200, 100));
                return from;
            }));
        }
        // At 2000 px the content is taller than any limit in the table, so the card's height is
        // the limit itself.
        auto task = showKaldroDialog<int>(from, [](KaldroRoute *) { return block(QSize(500, 2000)); });
        const QRect card = window.top()->panel()->geometry();
        QCOMPARE(card.top(), cardTop);
        QCOMPARE(card.height(), cardHeight);
        QCOMPARE(card.width(), 500);
        // QRect counts its right edge inclusively: the card runs from 390 to 889, whose integer
        // middle is 639.
        QCOMPARE(card.center().x(), 1280 / 2 - 1);
        // Closes the outer dialog as well in the nested row, so both tasks can be awaited.
        window.stack()->closeAll();
        QCOMPARE(await(std::move(task)), std::nullopt);
        if (outer) QCOMPARE(await(std::move(*outer)), std::nullopt);
    }

    void cardFollowsTheWindowButKeepsItsLayout() {
        Window window(QSize(1280, 1024), true);
        auto task = showKaldroDialog<int>(window.screen, [](KaldroRoute *) { return new KaldroDialogFrame({.title = QStringLiteral("Смена"), .body = block(QSize(100, 1500))}); });
        auto *route = qobject_cast<KaldroDialogRoute *>(window.top());
        // The bar's bottom at 72 plus 8, less the area's margin of 16.
        QCOMPARE(route->layout().top, 64.0);
        QCOMPARE(route->panel()->width(), 560);
        window.resize(500, 700);
        // Taken once at opening: still not compact, still capped, still below the old bar.
        QCOMPARE(route->geometry(), QRect(0, 0, 500, 700));
        QCOMPARE(route->layout().top, 64.0);
        // The route has followed the window and the card its new area, while the old top holds: x
        // = 16, y = 16 + 64 = 80, width 500 − 32 = 468, height 604.
        QCOMPARE(route->panel()->geometry(), QRect(16, 80, 468, 700 - 32 - 64));
        // The body scrolls inside the capped card.
        auto *frame = qobject_cast<KaldroDialogFrame *>(route->content());
        // A body of 1500 px cannot fit in a card of 604, so there has to be a scroll range.
        QVERIFY(frame->bodyArea()->verticalScrollBar()->maximum() > 0);
        window.stack()->closeAll();
        QCOMPARE(await(std::move(task)), std::nullopt);
    }

    void titleClamp_data() {
        // The rows agree on one rule: size times scale, but no more than 30, or than the size
        // itself when that is larger. 24 at 2.0 would be 48 and is drawn at 30; 36 at 2.0 would be
        // 72 and stays 36. Scaling down is not limited: 36 at 0.8 gives 28.8.
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("drawn");
        QTest::newRow("24 at 2.0") << 24.0 << 2.0 << 30.0;
        QTest::newRow("24 at 1.25") << 24.0 << 1.25 << 30.0;
        QTest::newRow("24 at 1.1") << 24.0 << 1.1 << 26.4;
        QTest::newRow("24 at 0.8") << 24.0 << 0.8 << 19.2;
        QTest::newRow("30 at 1.5") << 30.0 << 1.5 << 30.0;
        QTest::newRow("36 at 2.0") << 36.0 << 2.0 << 36.0;
        QTest::newRow("36 at 0.8") << 36.0 << 0.8 << 28.8;
    }
    void titleClamp() {
        QFETCH(double, size);
        QFETCH(double, scale);
        QFETCH(double, drawn);
        // QCOMPARE compares doubles with a small relative tolerance, so products such as 24 × 1.1
        // need not be exact.
        QCOMPARE(KaldroDialogFrame::titlePixelSize(size, scale), drawn);
        QWidget root;
        tolvu::test::testTheme(&root, scale);
        auto *frame = new KaldroDialogFrame({.title = QStringLiteral("Оплата"), .body = new QWidget, .titleSize = size}, &root);
        // The title is the second text in the frame even when no eyebrow is given. The next line
        // checks its words, so a change in the order of the children shows up there and not as a
        // wrong size.
        auto *title = frame->findChildren<KaldroText *>().at(1);
        QCOMPARE(title->text(), QStringLiteral("Оплата"));
        QCOMPARE(title->pixelSize(), drawn);
    }

    void frameCloseButton() {
        Window window(QSize(1280, 800));
        KaldroDialogFrame *plain = nullptr;
        auto first = showKaldroDialog<int>(window.screen, [&plain](KaldroRoute *) {
            plain = new KaldroDialogFrame({.title = QStringLiteral("Без кнопки"), .body = block(QSize(100, 40))});
            return plain;
        });
        // The frame has a close button only when onClose is set; without it the getter returns
        // null.
        QVERIFY(!plain->closeButton());
        QVERIFY(!findByKey(&window, QStringLiteral("kaldroClose")));
        // The title takes the header's whole width less its padding.
        auto *title = plain->findChildren<KaldroText *>().at(1);
        // The 24 and 16 are the header's left and right padding together; no room is kept for a
        // button that is absent.
        QCOMPARE(title->width(), plain->width() - 24 - 16);
        window.stack()->closeAll();
        QCOMPARE(await(std::move(first)), std::nullopt);

        auto second = showKaldroDialog<int>(window.screen, [](KaldroRoute *route) {
            auto *frame = new KaldroDialogFrame({.title = QStringLiteral("Оплата"),
                                                 .body = block(QSize(100, 40)),
                                                 .onClose = [route] { route->pop(); }});
            // A second key is added beside the frame's own, and both must lead to the same widget.
            addKey(frame->closeButton(), QStringLiteral("closePayment"));
            return frame;
        });
        QWidget *close = findByKey(&window, QStringLiteral("kaldroClose"));
        QCOMPARE(findByKey(&window, QStringLiteral("closePayment")), close);
        QCOMPARE(close->size(), QSize(48, 48));
        QCOMPARE(close->toolTip(), QStringLiteral("Закрыть"));
        click(close);
        QCOMPARE(await(std::move(second)), std::nullopt);
    }

    void findByKeySeesTheTopRouteOnly() {
        Window window(QSize(1280, 800));
        QCOMPARE(findByKey(&window, QStringLiteral("search")), window.field);
        auto task = showKaldroDialog<QString>(window.screen, twoButtons());
        // The field still exists and is visible below the barrier, but the search is limited to
        // the route on top.
        QVERIFY(!findByKey(&window, QStringLiteral("search")));
        QVERIFY(findByKey(&window, QStringLiteral("done")));
        window.stack()->closeAll();
        // Gone from the stack at once, even while it would still fade out.
        QVERIFY(!findByKey(&window, QStringLiteral("done")));
        QCOMPARE(findByKey(&window, QStringLiteral("search")), window.field);
        QCOMPARE(await(std::move(task)), std::nullopt);
    }

    void windowGoneCompletesWithNothing() {
        // On the heap, because the window has to be destroyed in the middle of the test while the
        // task lives on.
        auto *window = new Window(QSize(1280, 800));
        auto task = showKaldroDialog<QString>(window->screen, twoButtons());
        // Nobody pops the route here. Its destruction along with the window must still complete
        // the task, or the opener would wait for ever.
        delete window;
        QCOMPARE(await(std::move(task)), std::nullopt);
    }

    void entranceRisesUnlessReduced_data() {
        QTest::addColumn<bool>("reduced");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }
    void entranceRisesUnlessReduced() {
        QFETCH(bool, reduced);
        Window window(QSize(1280, 800), false, reduced);
        auto task = showKaldroDialog<QString>(window.screen, twoButtons());
        KaldroRoute *route = window.top();
        // Null both when there is no effect and when it is of another class.
        auto *effect = qobject_cast<KaldroMotionEffect *>(route->panel()->graphicsEffect());
        if (reduced) {
            QVERIFY(!effect);
            QCOMPARE(route->progress(), 1.0);
        } else {
            QVERIFY(effect);
            // Read straight after opening, before the animation can finish: the card is still
            // partly transparent and stands below its final place by at most kRise.
            QVERIFY(effect->opacity() < 1);
            QVERIFY(effect->offset().y() > 0 && effect->offset().y() <= KaldroDialogRoute::kRise);
            QTRY_COMPARE(route->progress(), 1.0);
            // The effect is taken off once the entrance ends, so a resting card is drawn without
            // it.
            QTRY_VERIFY(!route->panel()->graphicsEffect());
        }
        QPointer<KaldroRoute> leaving = route;
        window.stack()->closeAll();
        QCOMPARE(await(std::move(task)), std::nullopt);
        // With motion on, the route object may outlast its task while it leaves, hence the retry.
        QTRY_VERIFY(!leaving);
    }

    void sheetSideOrBottom_data() {
        // The side panel needs both the caller's permission and a window at least 1024 wide; the
        // first two rows stand on either side of that edge, the third withholds the permission.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sidePanel");
        QTest::addColumn<bool>("side");
        QTest::newRow("1023 wide") << 1023 << true << false;
        QTest::newRow("1024 wide") << 1024 << true << true;
        QTest::newRow("wide, not allowed") << 1600 << false << false;
    }
    void sheetSideOrBottom() {
        QFETCH(int, width);
        QFETCH(bool, sidePanel);
        QFETCH(bool, side);
        Window window(QSize(width, 800));
        auto task = showKaldroSheet<QString>(
            window.screen,
            sheet(QSize(200, 120)),
            sidePanel);
        auto *route = qobject_cast<KaldroSheetRoute *>(window.top());
        QVERIFY(route);
        QCOMPARE(route->kind(), RouteKind::sheet);
        QCOMPARE(route->isSidePanel(), side);
        const QRect panel = route->panel()->geometry();
        if (side) {
            // At 1024 wide the panel starts at 1024 − 12 − 440 = 572 and is 776 high, with a gap
            // of 12 px above, below and to its right.
            QCOMPARE(panel, QRect(width - 12 - 440, 12, 440, 800 - 24));
        } else {
            // Both bottom sheet rows, 1023 and 1600, are wider than 640, so both expect the cap.
            QCOMPARE(panel.width(), std::min(width, 640));
            // QRect::bottom() is the last row inside the rectangle, so 799 means flush with the
            // lower edge of a window 800 high.
            QCOMPARE(panel.bottom(), 799);
            QVERIFY(panel.height() < 800);  // as tall as its content
        }
        // The width in the name keeps the rows from overwriting each other's picture.
        QVERIFY(window.grab().save(QStringLiteral("/tmp/kaldro_sheet_%1.png").arg(width)));
        // The sheet's round close button closes it without a value.
        auto *drafts = qobject_cast<KaldroSheet *>(route->content());
        QCOMPARE(drafts->closeButton()->size(), QSize(48, 48));
        click(drafts->closeButton());
        QCOMPARE(await(std::move(task)), std::nullopt);

        auto again = showKaldroSheet<QString>(
            window.screen,
            sheet(),
            sidePanel);
        // Near the top left corner, which neither form covers: the side panel stands at the right
        // and the bottom sheet ends well below.
        QTest::mouseClick(window.top(), Qt::LeftButton, {}, QPoint(3, 3));  // the barrier
        QCOMPARE(await(std::move(again)), std::nullopt);
        auto third = showKaldroSheet<QString>(
            window.screen,
            sheet(),
            sidePanel);
        // The footer button is the one way here to close the sheet with a value; the close button
        // and the barrier above both gave nullopt.
        click(findByKey(&window, QStringLiteral("leave")));
        QCOMPARE(await(std::move(third)), std::optional<QString>(QStringLiteral("left")));
    }

    void sampleDialogShots_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light") << false << QSize(900, 620);
        QTest::newRow("dark") << true << QSize(900, 620);
        QTest::newRow("narrow") << false << QSize(420, 760);
    }
    void sampleDialogShots() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        // Reduced motion is left on, so the picture can be taken right after opening without
        // catching the card halfway through its entrance.
        Window window(size, true);
        // Set before the dialog is opened, so its widgets are built under the brightness that is
        // being drawn.
        ThemeService::of(&window)->setBrightness(dark ? Brightness::dark : Brightness::light);
        window.setAutoFillBackground(true);
        auto task = showKaldroDialog<QString>(window.screen, [](KaldroRoute *route) {
            auto *body = new QWidget;
            auto *column = new QVBoxLayout(body);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(12);
            auto *method = new KaldroSegmented({{QStringLiteral("cash"), QStringLiteral("Наличные"), QStringLiteral("method.cash")},
                                                {QStringLiteral("card"), QStringLiteral("Карта"), QStringLiteral("method.card")},
                                                {QStringLiteral("kaspi"), QStringLiteral("Kaspi QR"), QStringLiteral("method.kaspi")}},
                                               QStringLiteral("card"), [](const QVariant &) {});
            method->setExpand(true);
            column->addWidget(method);
            auto *kind = new KaldroSegmented({{1, QStringLiteral("Зал"), QStringLiteral("type.hall")},
                                              {2, QStringLiteral("С собой"), QStringLiteral("type.takeaway")},
                                              {3, QStringLiteral("Доставка"), QStringLiteral("type.delivery"), false}},
                                             1, [](const QVariant &) {});
            kind->setCompact(true);
            column->addWidget(kind);
            auto *cancel = button(QStringLiteral("cancel"), QStringLiteral("Отмена"), [route] { route->pop(); },
                                  KaldroButtonKind::secondary);
            auto *drop = button(QStringLiteral("drop"), QStringLiteral("Удалить"), [route] { route->pop(); },
                                KaldroButtonKind::danger);
            // The no-break spaces keep the amount and its currency sign together on one line when
            // the button gets narrow.
            auto *pay = button(QStringLiteral("pay"), QStringLiteral("Оплатить 12\u00A0500\u00A0₸"), [route] { route->pop(); });
            pay->setIcon(KaldroIcon::refresh());
            return new KaldroDialogFrame({.title = QStringLiteral("Оплата заказа №\u00A0128"),
                                          .body = body,
                                          .eyebrow = QStringLiteral("Касса 2 · Зал"),
                                          .subtitle = QStringLiteral("Осталось оплатить 12\u00A0500\u00A0₸"),
                                          .footer = new KaldroButtonRow({cancel, drop, pay}),
                                          .onClose = [route] { route->pop(); }});
        });
        const QImage shot = window.grab().toImage();
        QVERIFY(shot.save(QStringLiteral("/tmp/kaldro_dialog_%1.png").arg(QTest::currentDataTag())));
        // Narrow: the buttons stack with the main action on top.
        auto *row = window.top()->findChild<KaldroButtonRow *>();
        // The 600 only separates the sizes of this table: 900 wide expects a row, 420 a stack.
        QCOMPARE(row->isRow(), size.width() > 600);
        const KaldroTheme theme = KaldroTheme::of(&window);
        const QRect card = window.top()->panel()->geometry();
        QVERIFY(card.top() >= 72 + 8);
        // The card's surface inside its rounded corner, and the danger button's red in both forms.
        QCOMPARE(shot.pixelColor(card.left() + 30, card.top() + 8), theme.neutrals.surface);
        QWidget *drop = findByKey(&window, QStringLiteral("drop"));
        // Six pixels in from the left edge at half height hits the button's fill, clear of the
        // label. The point is mapped to window coordinates, because the picture is of the whole
        // window.
        const QPoint inDrop = drop->mapTo(&window, QPoint(6, drop->height() / 2));
        QCOMPARE(shot.pixelColor(inDrop), QColor(0xB4, 0x23, 0x18));
        // The barrier dims the bar above the card.
        QVERIFY(shot.pixelColor(4, 4) != theme.neutrals.page);
        window.stack()->closeAll();
        QCOMPARE(await(std::move(task)), std::nullopt);
    }
};

// Creates the QApplication and runs the slots in turn. The moc file is included after it because a
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestKaldroDialogs)
#include "test_kaldro_dialogs.moc"
