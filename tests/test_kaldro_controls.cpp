// The clickable vocabulary: the pressable's states, the presses it refuses (a burst of clicks
// begun on what stood there before, a press while a commit button settles), the four button
// kinds, the button row's row or column, the segmented control's fit test and arrangements,
// and the language switch.

#include "tests/support/await.h"
#include "tests/support/memory_store.h"
#include "tests/support/test_theme.h"
#include "tests/support/window_mouse.h"
#include "ui_kit/core/timer_factory.h"
#include "ui_kit/i18n/kaldro_language.h"
#include "ui_kit/widgets/kaldro_language_switch.h"
#include "ui_kit/theme/motion.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/kaldro_segmented.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>
#include <limits>

using namespace kaldro;
using tolvu::test::await;
using tolvu::test::clickAt;
using tolvu::test::MemoryStore;

namespace {

// A themed root whose text scale the test may change.
class Root : public QWidget {
public:
    explicit Root(double textScale = 1.0, bool reducedMotion = true) {
        auto display = tolvu::test::testDisplay(textScale, reducedMotion);
        display_ = display.get();
        service = new ThemeService(this, std::move(display));
        resize(800, 600);
    }
    void setTextScale(double scale) {
        display_->facts.textScale = scale;
        service->reloadDisplaySettings();
    }
    void showAndWait() {
        show();
        QVERIFY(QTest::qWaitForWindowExposed(this));
        QApplication::setActiveWindow(this);
    }
    ThemeService *service;

private:
    FixedDisplaySettings *display_;
};

void enter(QWidget *w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QEnterEvent event(at, w->mapTo(w->window(), at), w->mapToGlobal(at));
    QApplication::sendEvent(w, &event);
}

QColor pixel(QWidget *w, QPoint at) { return w->grab().toImage().pixelColor(at); }

KaldroButton *labelled(const QString &label, QWidget *parent = nullptr) {
    auto *b = new KaldroButton(label, KaldroButtonKind::main, parent);
    b->setOnPressed([] {});
    return b;
}

}  // namespace

class TestKaldroControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pressableStates_data() {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("with an action") << true;
        QTest::newRow("without an action") << false;
    }
    void pressableStates() {
        QFETCH(bool, enabled);
        Root root;
        auto *search = new QLineEdit(&root);
        search->setGeometry(10, 100, 200, 40);
        auto *area = new KaldroPressable(&root);
        area->setGeometry(10, 10, 120, 60);
        int taps = 0;
        if (enabled) area->setOnTap([&taps] { ++taps; });
        root.showAndWait();
        search->setFocus();

        enter(area);
        QCOMPARE(area->hovered(), enabled);
        QCOMPARE(area->focusPolicy(), enabled ? Qt::TabFocus : Qt::NoFocus);
        QCOMPARE(area->testAttribute(Qt::WA_SetCursor) && area->cursor().shape() == Qt::PointingHandCursor, enabled);
        // The hover overlay is the on-surface colour at 5 %, over the page-coloured root.
        const QColor page = KaldroTheme::of(&root).neutrals.page;
        QCOMPARE(pixel(area, QPoint(60, 30)) != page, enabled);

        QTest::mousePress(area, Qt::LeftButton);
        QCOMPARE(area->pressed(), enabled);
        QTest::mouseRelease(area, Qt::LeftButton);
        QVERIFY(!area->pressed());
        QCOMPARE(taps, enabled ? 1 : 0);
        // The overlay goes with the pointer, and nothing of it stays on the page.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(area, &leave);
        QVERIFY(!area->hovered());
        QCOMPARE(pixel(area, QPoint(60, 30)), page);
        // A click never takes the focus (the search field keeps the keys); Tab does, and draws
        // the outline at the edge; the focus gone, so is the outline.
        QVERIFY(search->hasFocus());
        area->setFocus(Qt::TabFocusReason);
        QCOMPARE(area->focused(), enabled);
        QCOMPARE(pixel(area, QPoint(1, 30)) != page, enabled);
        search->setFocus();
        QVERIFY(!area->focused());
        QCOMPARE(pixel(area, QPoint(1, 30)), page);
        area->setFocus(Qt::TabFocusReason);
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(QApplication::focusWidget(), key);
        QCOMPARE(taps, enabled ? 4 : 0);

        // Taking the action away mid-hover clears every flag.
        area->setOnTap({});
        QVERIFY(!area->hovered() && !area->focused() && !area->pressed());
        QCOMPARE(area->focusPolicy(), Qt::NoFocus);
    }

    // A button that opens something in its own place: the presses of the same burst (a double
    // or triple click at 50, 150 or 250 ms) never tap what came into view under the pointer; a
    // press elsewhere on it, or a later one, does.
    void burstBegunBeforeTheControlTapsNothing_data() {
        QTest::addColumn<int>("presses");
        QTest::addColumn<int>("gapMs");
        for (const int gap : {50, 150, 250}) {
            QTest::addRow("double click, %d ms", gap) << 2 << gap;
            QTest::addRow("triple click, %d ms", gap) << 3 << gap;
        }
    }
    void burstBegunBeforeTheControlTapsNothing() {
        QFETCH(int, presses);
        QFETCH(int, gapMs);
        Root root;
        auto *open = new KaldroButton(QStringLiteral("open"), KaldroButtonKind::main, &root);
        auto *take = new KaldroButton(QStringLiteral("take"), KaldroButtonKind::main, &root);
        for (KaldroButton *b : {open, take}) b->setGeometry(100, 100, 200, 60);
        take->hide();
        int taken = 0;
        open->setOnPressed([open, take] {
            open->hide();
            take->show();
        });
        take->setOnPressed([&taken] { ++taken; });
        root.showAndWait();
        QWindow *window = root.windowHandle();
        const QPoint at(200, 130);
        int t = QTest::lastMouseTimestamp + 1000;
        for (int i = 0; i < presses; ++i, t += gapMs) {
            clickAt(window, at, t);
            if (i == 0) QVERIFY(take->isVisible());
        }
        QCOMPARE(taken, 0);
        QVERIFY(!take->pressed());
        // as soon, but at another place of the control: a press of its own
        clickAt(window, at + QPoint(60, 20), t);
        QCOMPARE(taken, 1);
        // at the first place, past the double-click interval
        t += QGuiApplication::styleHints()->mouseDoubleClickInterval() + 1;
        clickAt(window, at, t);
        QCOMPARE(taken, 2);
        // and a double click that begins on the control is the control's: both presses tap
        t += 1000;
        for (int i = 0; i < 2; ++i, t += gapMs) clickAt(window, at, t);
        QCOMPARE(taken, 4);
    }

    // A commit button is inactive for its settle time each time it comes into view: no click,
    // no Enter; then it takes both. The time is the factory's (here 3 ms), and a press before
    // the event loop ran cannot come after it.
    void commitButtonSettles() {
        Root root;
        auto *take = new KaldroButton(QStringLiteral("take"), KaldroButtonKind::main, &root);
        take->setGeometry(10, 10, 200, 60);
        int taken = 0;
        take->setOnPressed([&taken] { ++taken; });
        ScaledTimerFactory timers(100);
        take->setSettle(KaldroPressable::kCommitSettle, timers);
        take->hide();
        root.showAndWait();
        for (int round = 0; round < 2; ++round) {
            take->show();
            QVERIFY(take->settling());
            QVERIFY(!take->isActive());
            QCOMPARE(take->focusPolicy(), Qt::NoFocus);
            QTest::mouseClick(take, Qt::LeftButton);
            QKeyEvent enterKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(take, &enterKey);
            QCOMPARE(taken, round);
            QTRY_VERIFY(take->isActive());
            QTest::mouseClick(take, Qt::LeftButton);
            QCOMPARE(taken, round + 1);
            // an Enter held down taps nothing, settled or not
            take->setFocus(Qt::TabFocusReason);
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(take, &repeat);
            QCOMPARE(taken, round + 1);
            take->hide();
        }
        // a settle that lasts no time (a test's fast timers) leaves the button as it is
        ScaledTimerFactory instant(1000);
        take->setSettle(KaldroPressable::kCommitSettle, instant);
        take->show();
        QVERIFY(!take->settling() && take->isActive());
    }

    void pressDragOffEndsTheShrink() {
        Root root(1.0, false);
        auto *area = new KaldroPressable(&root);
        area->setGeometry(10, 10, 120, 60);
        int taps = 0;
        area->setOnTap([&taps] { ++taps; });
        root.showAndWait();
        QTest::mousePress(area, Qt::LeftButton);
        QTRY_VERIFY(area->pressScale() < 1);
        QTRY_COMPARE(area->pressScale(), KaldroPressScale::kPressedScale);
        // Dragged off and let go outside: no tap, and the control grows back.
        QTest::mouseMove(area, QPoint(300, 300));
        QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(300, 300));
        QVERIFY(!area->pressed());
        QCOMPARE(taps, 0);
        QTRY_COMPARE(area->pressScale(), 1.0);

        // A disabled one never shrinks.
        area->setOnTap({});
        QTest::mousePress(area, Qt::LeftButton);
        QCOMPARE(area->pressScale(), 1.0);
        QVERIFY(!area->graphicsEffect());
        QTest::mouseRelease(area, Qt::LeftButton);
    }

    void buttonKinds_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("dark");
        for (bool dark : {false, true}) {
            const char *form = dark ? "dark" : "light";
            QTest::addRow("main, %s", form) << int(KaldroButtonKind::main) << dark;
            QTest::addRow("secondary, %s", form) << int(KaldroButtonKind::secondary) << dark;
            QTest::addRow("danger, %s", form) << int(KaldroButtonKind::danger) << dark;
            QTest::addRow("row, %s", form) << int(KaldroButtonKind::row) << dark;
        }
    }
    void buttonKinds() {
        QFETCH(int, kind);
        QFETCH(bool, dark);
        Root root;
        root.service->setBrightness(dark ? Brightness::dark : Brightness::light);
        const KaldroTheme t = KaldroTheme::of(&root);
        auto *button = new KaldroButton(QStringLiteral("Удалить"), KaldroButtonKind(kind), &root);
        button->setOnPressed([] {});
        button->resize(button->sizeHint());
        QMap<int, std::pair<QColor, QColor>> expected{
            {int(KaldroButtonKind::main), {t.action(), t.onAction()}},
            {int(KaldroButtonKind::secondary), {t.neutrals.surface, t.neutrals.ink}},
            // The same red with white in both forms.
            {int(KaldroButtonKind::danger), {QColor(0xB4, 0x23, 0x18), QColor(Qt::white)}},
            {int(KaldroButtonKind::row), {t.palette.soft, t.palette.onSoft}},
        };
        QCOMPARE(button->background(), expected[kind].first);
        QCOMPARE(button->foreground(), expected[kind].second);
        const QImage shot = button->grab().toImage();
        QCOMPARE(shot.pixelColor(8, button->height() / 2), expected[kind].first);
        bool ink = false;  // the label is drawn in the foreground colour
        for (int x = 0; x < shot.width() && !ink; ++x)
            for (int y = 0; y < shot.height() && !ink; ++y) ink = shot.pixelColor(x, y) == expected[kind].second;
        QVERIFY(ink);

        button->setOnPressed({});
        QCOMPARE(button->background(), QColor(button->look().disabledBackground));
        QVERIFY(!button->isActive());
    }

    void buttonSizes_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("height");
        QTest::newRow("main") << int(KaldroButtonKind::main) << false << 54;
        QTest::newRow("main, compact") << int(KaldroButtonKind::main) << true << 40;
        QTest::newRow("secondary") << int(KaldroButtonKind::secondary) << false << 52;
        QTest::newRow("row, compact") << int(KaldroButtonKind::row) << true << 40;
    }
    void buttonSizes() {
        QFETCH(int, kind);
        QFETCH(bool, compact);
        QFETCH(int, height);
        Root root;
        auto *button = new KaldroButton(QStringLiteral("Ок"), KaldroButtonKind(kind), &root);
        button->setCompact(compact);
        QCOMPARE(button->sizeHint().height(), height);
        QVERIFY(button->sizeHint().width() >= (compact ? 48 : 64));
        // The row kind keeps its bold label when compact.
        if (KaldroButtonKind(kind) == KaldroButtonKind::row) QCOMPARE(button->look().label.weight, 700);
        if (compact && KaldroButtonKind(kind) == KaldroButtonKind::main) {
            QCOMPARE(button->look().label.size, 14.0);
            QCOMPARE(button->look().paddingHorizontal, 14.0);
        }
    }

    // At the width its own size hint asks, a label stands on one line (it used to wrap some,
    // "Кухонный чек" among them, as the wrapping layout measures a hair wider than the advance).
    void oneLineAtItsHint_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("icon");
        for (const char *text : {"Кухонный чек", "Отметить готовым", "Асхана чегі", "Возврат денег", "Ко времени"})
            for (const bool compact : {false, true})
                for (const bool icon : {false, true})
                    QTest::addRow("%s%s%s", text, compact ? ", compact" : "", icon ? ", icon" : "")
                        << QString::fromUtf8(text) << compact << icon;
    }
    void oneLineAtItsHint() {
        QFETCH(QString, label);
        QFETCH(bool, compact);
        QFETCH(bool, icon);
        Root root;
        auto *button = new KaldroButton(label, KaldroButtonKind::secondary, &root);
        button->setCompact(compact);
        if (icon) button->setIcon(KaldroIcon::fromPath("M0 0h24v24H0z"));
        const int width = button->sizeHint().width();
        QCOMPARE(button->heightForWidth(width), button->heightForWidth(4000));
        // and a width plainly too small still wraps it (a full-size button's height holds two lines)
        if (compact) QVERIFY(button->heightForWidth(width / 2 + 20) > button->heightForWidth(4000));
    }

    void buttonRow_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("row");
        QTest::newRow("400 at 1") << 400 << 1.0 << false;
        QTest::newRow("439 at 1") << 439 << 1.0 << false;
        QTest::newRow("440 at 1") << 440 << 1.0 << true;
        QTest::newRow("549 at 1.25") << 549 << 1.25 << false;
        QTest::newRow("550 at 1.25") << 550 << 1.25 << true;
    }
    void buttonRow() {
        QFETCH(int, width);
        QFETCH(double, scale);
        QFETCH(bool, row);
        Root root(scale);
        KaldroButton *a = labelled(QStringLiteral("А")), *b = labelled(QStringLiteral("Б")),
                     *c = labelled(QStringLiteral("В"));
        auto *buttons = new KaldroButtonRow({a, b, c}, {}, 440, &root);
        root.showAndWait();
        buttons->setGeometry(0, 0, width, buttons->heightForWidth(width));
        QApplication::processEvents();
        QCOMPARE(buttons->isRow(), row);
        if (row) {
            // In reading order, at the right edge, 10 apart, each as wide as it asks.
            QCOMPARE(c->geometry().right(), width - 1);
            QCOMPARE(b->geometry().right() + 1 + 10, c->x());
            QCOMPARE(a->geometry().right() + 1 + 10, b->x());
            QCOMPARE(a->width(), a->sizeHint().width());
            QCOMPARE(a->y(), c->y());
        } else {
            // The main action (last) on top, every button the full width, 8 apart.
            QCOMPARE(c->y(), 0);
            QCOMPARE(b->y(), c->geometry().bottom() + 1 + 8);
            QCOMPARE(a->y(), b->geometry().bottom() + 1 + 8);
            for (KaldroButton *x : {a, b, c}) QCOMPARE(x->width(), width);
            QCOMPARE(buttons->heightForWidth(width), 3 * 54 + 2 * 8);
        }
    }

    void buttonRowFollowsTheTextScaleLive() {
        Root root;
        auto *buttons = new KaldroButtonRow({labelled(QStringLiteral("Отмена")), labelled(QStringLiteral("Готово"))}, {},
                                            440, &root);
        buttons->setGeometry(0, 0, 500, 54);
        QVERIFY(buttons->isRow());
        root.setTextScale(1.25);
        QVERIFY(!buttons->isRow());
        root.setTextScale(1.0);
        QVERIFY(buttons->isRow());
    }

    void buttonRowFlexes() {
        Root root;
        KaldroButton *a = labelled(QStringLiteral("Отмена")), *b = labelled(QStringLiteral("Оплатить"));
        auto *buttons = new KaldroButtonRow({a, b}, {1, 3}, 440, &root);
        root.showAndWait();
        buttons->setGeometry(0, 0, 600, buttons->heightForWidth(600));
        QApplication::processEvents();
        // (600 − 10) shared 1 : 3, the row filling the width.
        QCOMPARE(a->x(), 0);
        QVERIFY(std::abs(a->width() - 147.5) <= 1);
        QVERIFY(std::abs(b->width() - 442.5) <= 1);
        QCOMPARE(b->geometry().right(), 599);
    }

    void fitTest_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<double>>("padded");
        QTest::addColumn<bool>("expand");
        QTest::addColumn<bool>("fits");
        const QList<double> three{100, 120, 90};
        QTest::newRow("326 fits 100+120+90") << 326.0 << three << false << true;
        QTest::newRow("325 does not") << 325.0 << three << false << false;
        // Shares of (300 − 8 − 8) / 3 ≈ 94.7.
        QTest::newRow("expand, 94 in 300") << 300.0 << QList<double>{94, 94, 94} << true << true;
        QTest::newRow("expand, one of 95 in 300") << 300.0 << QList<double>{40, 95, 40} << true << false;
        QTest::newRow("expand ignores the sum") << 300.0 << QList<double>{94, 94, 94} << true << true;
        QTest::newRow("unbounded") << std::numeric_limits<double>::infinity() << three << false << true;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << three << false << true;
    }
    void fitTest() {
        QFETCH(double, width);
        QFETCH(QList<double>, padded);
        QFETCH(bool, expand);
        QFETCH(bool, fits);
        QCOMPARE(KaldroSegmented::fitsInRow(width, padded, expand), fits);
    }

    void segmentedArrangements_data() {
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<bool>("expand");
        QTest::newRow("column") << false << false;
        QTest::newRow("wrap") << true << false;
        QTest::newRow("column, expand") << false << true;
    }
    void segmentedArrangements() {
        QFETCH(bool, wrap);
        QFETCH(bool, expand);
        Root root;
        auto *control = new KaldroSegmented({{QStringLiteral("hall"), QStringLiteral("В зале"), QStringLiteral("type.hall")},
                                             {QStringLiteral("takeaway"), QStringLiteral("С собой"), QStringLiteral("type.takeaway")},
                                             {QStringLiteral("delivery"), QStringLiteral("Доставка курьером"), QStringLiteral("type.delivery")}},
                                            QStringLiteral("hall"), [](const QVariant &) {}, &root);
        control->setWrap(wrap);
        control->setExpand(expand);
        root.showAndWait();
        // The measure is the bold label font at 15 px with 8 px at each side.
        const QFontMetricsF fm(control->labelStyle(true).font());
        QCOMPARE(control->paddedWidth(QStringLiteral("С собой")), fm.horizontalAdvance(QStringLiteral("С собой")) + 16);
        double need = 8 + 8;
        for (const KaldroSegment &s : control->segments()) need += control->paddedWidth(s.label);
        const int fitting = int(std::ceil(expand ? 3 * control->paddedWidth(QStringLiteral("Доставка курьером")) + 16 : need));

        const auto arrange = [&](int width) {
            control->setGeometry(0, 0, width, control->heightForWidth(width));
            QApplication::processEvents();
            return control->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly)->objectName();
        };
        QCOMPARE(arrange(fitting + 1), QStringLiteral("kaldroSegmented.row"));
        const QString narrow = arrange(fitting - 2);
        QCOMPARE(narrow, wrap ? QStringLiteral("kaldroSegmented.wrap") : QStringLiteral("kaldroSegmented.column"));
        QVERIFY(findByKeyIn(control, narrow));
        KaldroSegmentButton *hall = control->button(QStringLiteral("type.hall"));
        KaldroSegmentButton *delivery = control->button(QStringLiteral("type.delivery"));
        if (wrap) {
            QCOMPARE(hall->width(), hall->natural().width());  // as wide as its text
            QVERIFY(delivery->y() > hall->y());
        } else {
            QCOMPARE(hall->width(), fitting - 2 - 8);  // stretched
            QCOMPARE(delivery->y(), 2 * (hall->height() + 4));
        }
        // Back to one row as soon as there is room again.
        QCOMPARE(arrange(fitting + 1), QStringLiteral("kaldroSegmented.row"));
        if (expand) QCOMPARE(hall->width(), delivery->width());
        // A larger text scale needs more room.
        root.setTextScale(1.5);
        QVERIFY(!control->fitsInRow(fitting + 1));
    }

    void segmentedChoices() {
        Root root;
        QList<QVariant> chosen;
        auto *control = new KaldroSegmented({{true, QStringLiteral("Да"), QStringLiteral("yes")},
                                             {false, QStringLiteral("Нет"), QStringLiteral("no")},
                                             {QVariant(), QStringLiteral("Не знаю"), QStringLiteral("maybe"), false}},
                                            QStringLiteral("something else"),
                                            [&chosen](const QVariant &v) { chosen.append(v); }, &root);
        control->resize(control->sizeHint());
        for (KaldroSegmentButton *b : control->buttons()) QVERIFY(!b->isSelected());
        QTest::mouseClick(control->button(QStringLiteral("no")), Qt::LeftButton);
        QTest::mouseClick(control->button(QStringLiteral("maybe")), Qt::LeftButton);  // disabled segment
        QCOMPARE(chosen, (QList<QVariant>{false}));
        control->setSelected(false);
        QVERIFY(control->button(QStringLiteral("no"))->isSelected());
        QCOMPARE(control->button(QStringLiteral("no"))->selection(), 1.0);  // no animation with motion off
        QTest::mouseClick(control->button(QStringLiteral("no")), Qt::LeftButton);  // again, while selected
        QCOMPARE(chosen, (QList<QVariant>{false, false}));

        // Without an action nothing is tappable.
        control->setOnChanged({});
        for (KaldroSegmentButton *b : control->buttons()) QVERIFY(!b->isActive());
        QTest::mouseClick(control->button(QStringLiteral("yes")), Qt::LeftButton);
        QCOMPARE(chosen.size(), 2);
    }

    void segmentHeightAndPadding_data() {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("vertical");
        QTest::newRow("36") << 36.0 << 4.0;
        QTest::newRow("40") << 40.0 << 8.0;
        QTest::newRow("default") << -1.0 << 8.0;
    }
    void segmentHeightAndPadding() {
        QFETCH(double, height);
        QFETCH(double, vertical);
        Root root;
        KaldroSegmented control({{1, QStringLiteral("Один"), QStringLiteral("one")}}, 1, {});
        control.setParent(&root);
        if (height > 0) control.setHeight(height);
        QCOMPARE(control.verticalPadding(), vertical);
        // Our theme pads tap targets: the default is 48.
        QCOMPARE(control.segmentHeight(), height > 0 ? height : 48.0);
        QVERIFY(control.buttons().first()->natural().height() >= control.segmentHeight());
    }

    void languageSwitch_data() {
        QTest::addColumn<bool>("large");
        QTest::newRow("entry screens") << false;
        QTest::newRow("main menu") << true;
    }
    void languageSwitch() {
        QFETCH(bool, large);
        auto store = std::make_shared<MemoryStore>();
        std::unique_ptr<KaldroLanguage> language = await(KaldroLanguage::restore(store, QStringLiteral("ru")));
        Root root;
        auto *control = new KaldroLanguageSwitch(language.get(), large, &root);
        control->setFixedWidth(large ? 248 : control->sizeHint().width());
        QCOMPARE(findByKeyIn(&root, QStringLiteral("languageSwitch")), control);
        QCOMPARE(control->accessibleName(), QStringLiteral("Язык"));
        QCOMPARE(control->compact(), !large);
        QCOMPARE(control->expand(), large);
        QCOMPARE(control->segmentHeight(), 48.0);  // 44 or 32, padded to 48
        auto *ru = qobject_cast<KaldroSegmentButton *>(findByKeyIn(control, QStringLiteral("language.ru")));
        auto *kk = qobject_cast<KaldroSegmentButton *>(findByKeyIn(control, QStringLiteral("language.kk")));
        QVERIFY(ru && kk);
        QCOMPARE(kk->segment().label, QStringLiteral("Қазақша"));
        QVERIFY(ru->isSelected());

        QTest::mouseClick(kk, Qt::LeftButton);
        QTRY_COMPARE(language->value(), QStringLiteral("kk"));
        QVERIFY(kk->isSelected() && !ru->isSelected());
        QTRY_COMPARE(store->values.value(KaldroLanguage::langKey()), QStringLiteral("kk"));
        // A change from elsewhere (the server's language at sign-in) shows as well.
        await(language->applyUser(QStringLiteral("ru")));
        QVERIFY(ru->isSelected() && !kk->isSelected());
        // Same labels in either interface language.
        QCOMPARE(ru->segment().label, QStringLiteral("Русский"));
    }
};

QTEST_MAIN(TestKaldroControls)
#include "test_kaldro_controls.moc"
