// Motion (durations, the fade-in, the press scale, the page transition) and scrolling
// (the overlay scrollbar, drag scrolling, the wheel over sideways lists, still pages).

#include "tests/support/test_theme.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/motion.h"
#include "ui_kit/theme/scrolling.h"
#include "ui_kit/theme/theme_animation.h"
#include "ui_kit/theme/theme_service.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

using namespace kaldro;

namespace {
std::unique_ptr<FixedDisplaySettings> motion(bool reduced) { return tolvu::test::testDisplay(1.0, reduced); }

QWidget *block(QSize size, QWidget *parent = nullptr) {
    auto *w = new QWidget(parent);
    w->setFixedSize(size);
    return w;
}

// A wheel event as a mouse or trackpad sends it, over the given widget. Only events from
// the platform go on to the parents of a widget that ignores them.
bool wheel(QWidget *over, QPoint pixels, QPoint angle) {
    const QPointF at(over->width() / 2.0, over->height() / 2.0);
    QWheelEvent e(at, over->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(over, &e);  // sendEvent would take the platform's mark off again
    return e.isAccepted();
}

// The pointer moved to a place on the screen; the widget under the press may have moved meanwhile.
void moveTo(QWidget *grabber, QPoint global) { QTest::mouseMove(grabber, grabber->mapFromGlobal(global)); }

// A vertical page of 300 px height holding, at its top, a sideways list of 400 px width
// whose content is 640 px wide (240 px to scroll), then a tall block.
struct NestedLists {
    QScrollArea outer;
    QScrollArea *inner = nullptr;
    QWidget *tile = nullptr;

    NestedLists() {
        outer.setFrameShape(QFrame::NoFrame);
        outer.resize(400, 300);
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        inner = new QScrollArea;
        inner->setFrameShape(QFrame::NoFrame);
        inner->setFixedHeight(100);
        auto *strip = new QWidget;
        auto *row = new QHBoxLayout(strip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        for (int i = 0; i < 8; ++i) row->addWidget(block({80, 100}));
        tile = row->itemAt(0)->widget();
        inner->setWidget(strip);
        column->addWidget(inner);
        column->addWidget(block({400, 900}));
        outer.setWidget(page);
        outer.setWidgetResizable(true);
        KaldroScrollBehavior::install(&outer);
        KaldroScrollBehavior::install(inner, Qt::Horizontal);
        outer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&outer));
    }
};
}  // namespace

class TestMotion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void themeChangesCrossFade_data() {
        QTest::addColumn<bool>("reduced");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("fades");
        QTest::newRow("a new palette") << false << "palette" << true;
        QTest::newRow("the dark form chosen") << false << "dark" << true;
        QTest::newRow("the system turning dark") << false << "system" << true;
        QTest::newRow("the form in force chosen") << false << "light" << false;
        QTest::newRow("the same palette") << false << "same" << false;
        QTest::newRow("reduced motion") << true << "palette" << false;
    }

    // The view wears its new colours at once; the picture of the old ones lies over it and
    // goes when the fade has run.
    void themeChangesCrossFade() {
        QFETCH(bool, reduced);
        QFETCH(QString, change);
        QFETCH(bool, fades);
        QWidget root;
        auto display = motion(reduced);
        FixedDisplaySettings *facts = display.get();
        ThemeService service(&root, std::move(display));
        root.setAutoFillBackground(true);
        root.resize(200, 120);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        const QColor before = root.grab().toImage().pixelColor(100, 60);
        auto *animation = new KaldroThemeAnimation(&root, &service);

        if (change == u"palette") service.setPalette(BrandPalette::compute(QColor(0x1D, 0x4E, 0xD8)));
        if (change == u"same") service.setPalette(BrandPalette::kaldro());
        if (change == u"dark") service.setBrightness(Brightness::dark);
        if (change == u"light") service.setBrightness(Brightness::light);
        if (change == u"system") {
            facts->facts.systemBrightness = Brightness::dark;
            service.reloadDisplaySettings();
        }
        QWidget *overlay = animation->overlay();
        QCOMPARE(overlay != nullptr, fades);
        if (!fades) return;
        QVERIFY(overlay->isVisible());
        QCOMPARE(overlay->geometry(), root.rect());
        QCOMPARE(overlay->grab().toImage().pixelColor(100, 60), before);
        if (change != u"palette") QVERIFY(root.palette().color(QPalette::Window) != before);
        QTRY_VERIFY(!animation->overlay());
    }

    void durations() {
        QCOMPARE(ThemeService::current(), nullptr);
        QCOMPARE(KaldroMotion::duration(KaldroMotion::kEntranceMs), 220);  // the platform says nothing

        QWidget calm, lively;
        ThemeService reduced(&calm, motion(true));
        ThemeService full(&lively, motion(false));
        auto *inCalm = new QWidget(&calm);
        auto *inLively = new QWidget(&lively);
        QVERIFY(KaldroMotion::reduced(inCalm));
        QCOMPARE(KaldroMotion::of(inCalm, KaldroMotion::kControlMs), 0);
        QCOMPARE(KaldroMotion::of(inCalm, KaldroMotion::kEntranceMs), 0);
        QCOMPARE(KaldroMotion::of(inLively, KaldroMotion::kControlMs), 100);
        QCOMPARE(Motion::duration(220), 220);  // the current service is the lively one
        QCOMPARE(KaldroMotion::curve().type(), QEasingCurve::OutCubic);
    }

    void reducedMotionStandsStill() {
        QWidget root;
        ThemeService service(&root, motion(true));
        root.resize(300, 300);
        root.show();

        QWidget *block = ::block({100, 50}, &root);
        auto *fade = new KaldroFadeSlideIn(block);
        block->show();
        QCOMPARE(fade->progress(), 1.0);
        QVERIFY(!fade->isRunning());
        QCOMPARE(block->graphicsEffect(), nullptr);

        auto *press = new KaldroPressScale(block);
        press->setPressed(true);
        QCOMPARE(press->scale(), 1.0);  // a pressed button does not shrink
        QCOMPARE(block->graphicsEffect(), nullptr);

        QWidget *page = ::block({300, 300}, &root);
        page->show();
        auto *transition = new KaldroPageTransitionsBuilder(page);
        QSignalSpy finished(transition, &KaldroEntrance::finished);
        transition->enter();
        QCOMPARE(finished.count(), 1);
        QVERIFY(page->isVisible());
        transition->leave();
        QCOMPARE(finished.count(), 2);
        QVERIFY(page->isHidden());
        QCOMPARE(page->graphicsEffect(), nullptr);
    }

    void fadeSlideInRises() {
        QWidget root;
        ThemeService service(&root, motion(false));
        root.resize(300, 300);
        root.show();
        QWidget *block = ::block({100, 50}, &root);
        block->hide();
        auto *fade = new KaldroFadeSlideIn(block);
        QVERIFY(!fade->isRunning());  // waits until shown
        block->show();
        QVERIFY(fade->isRunning());
        auto *effect = qobject_cast<KaldroMotionEffect *>(block->graphicsEffect());
        QVERIFY(effect);
        QVERIFY(effect->opacity() < 0.5);
        QVERIFY(effect->offset().y() > 6 && effect->offset().y() <= 12);
        QCOMPARE(effect->offset().x(), 0.0);

        // A press during the entrance shares the one effect.
        auto *press = new KaldroPressScale(block);
        press->setPressed(true);
        QCOMPARE(block->graphicsEffect(), effect);
        QTRY_COMPARE(press->scale(), KaldroPressScale::kPressedScale);
        QTRY_VERIFY(!fade->isRunning());
        QCOMPARE(fade->progress(), 1.0);
        QVERIFY(block->graphicsEffect());  // still pressed
        press->setPressed(false);
        QTRY_COMPARE(block->graphicsEffect(), nullptr);  // at rest: taken off
        QCOMPARE(press->scale(), 1.0);

        // It plays once.
        block->hide();
        block->show();
        QVERIFY(!fade->isRunning());
    }

    void effectDraws() {
        QWidget root;
        root.resize(120, 120);
        root.setAutoFillBackground(true);
        QPalette white;
        white.setColor(QPalette::Window, Qt::white);
        root.setPalette(white);
        QWidget *tile = block({60, 60}, &root);
        tile->move(30, 20);
        tile->setAutoFillBackground(true);
        QPalette red;
        red.setColor(QPalette::Window, QColor(255, 0, 0));
        tile->setPalette(red);

        KaldroMotionEffect *effect = KaldroMotionEffect::on(tile);
        QVERIFY(effect);
        QCOMPARE(KaldroMotionEffect::on(tile), effect);  // one per widget
        effect->setOpacity(0.5);
        effect->setOffset({0, 12});
        const QImage moved = root.grab().toImage();
        // a folder of its own: parallel copies of this test must not write one file
        const QTemporaryDir pictures;
        QVERIFY(pictures.isValid());
        QVERIFY(moved.save(pictures.filePath(QStringLiteral("motion_effect.png"))));
        QCOMPARE(moved.pixelColor(50, 25), QColor(Qt::white));  // the tile has moved down ...
        const QColor half = moved.pixelColor(50, 40);            // ... and is half transparent
        QCOMPARE(half.red(), 255);
        QVERIFY(qAbs(half.green() - 128) <= 2);
        QCOMPARE(moved.pixelColor(50, 20 + 60 + 6).red(), 255);  // 12 px below its own bottom edge

        effect->setOpacity(1);
        effect->setOffset({});
        KaldroMotionEffect::settle(tile);
        QCOMPARE(tile->graphicsEffect(), nullptr);
        QCOMPARE(root.grab().toImage().pixelColor(50, 25), QColor(255, 0, 0));
    }

    void pageLeavesBackwards() {
        QWidget root;
        ThemeService service(&root, motion(false));
        root.resize(300, 300);
        root.show();
        QWidget *page = block({300, 300}, &root);
        page->show();
        KaldroPageTransitionsBuilder transition(page);
        QSignalSpy finished(&transition, &KaldroEntrance::finished);
        transition.leave();
        QVERIFY(transition.isRunning());
        QVERIFY(page->isVisible());
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(page->isHidden());
        QCOMPARE(page->graphicsEffect(), nullptr);
        QCOMPARE(transition.progress(), 0.0);
    }

    void wheelAcrossRule_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<QPoint>("pixels");
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<bool>("inverted");
        QTest::addColumn<int>("target");  // -1: left alone
        // Three lines of 20 px a notch: 200/120 of a notch is 100 px.
        QTest::newRow("100 px down, 40 left") << 160 << QPoint() << QPoint(0, -200) << false << 200;
        QTest::newRow("one notch down") << 0 << QPoint() << QPoint(0, -120) << false << 60;
        QTest::newRow("up") << 100 << QPoint(0, 25) << QPoint(0, 60) << false << 70;
        QTest::newRow("natural scrolling") << 100 << QPoint(0, -25) << QPoint(0, -60) << true << 70;
        QTest::newRow("at most a page") << 0 << QPoint() << QPoint(0, -2400) << false << 100;
        QTest::newRow("at the end") << 200 << QPoint() << QPoint(0, -120) << false << -1;
        QTest::newRow("up from the start") << 0 << QPoint(0, 30) << QPoint(0, 36) << false << -1;
        QTest::newRow("trackpad with a sideways part") << 100 << QPoint(1, -30) << QPoint(1, -36) << false << -1;
        QTest::newRow("sideways pixels only") << 100 << QPoint(2, 0) << QPoint(0, -36) << false << -1;
        QTest::newRow("sideways only") << 100 << QPoint(-30, 0) << QPoint(-36, 0) << false << -1;
        QTest::newRow("no movement") << 100 << QPoint() << QPoint() << false << -1;
    }
    void wheelAcrossRule() {
        QFETCH(int, value);
        QFETCH(QPoint, pixels);
        QFETCH(QPoint, angle);
        QFETCH(bool, inverted);
        QFETCH(int, target);
        QCOMPARE(QApplication::wheelScrollLines(), 3);
        QScrollBar bar(Qt::Horizontal);
        bar.setRange(0, 200);
        bar.setSingleStep(20);
        bar.setPageStep(100);
        bar.setValue(value);
        const QWheelEvent e(QPointF(), QPointF(), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                            inverted);
        QCOMPARE(WheelScrollsAcross::target(bar, e).value_or(-1), target);
    }

    void wheelOverNestedLists() {
        NestedLists lists;
        QScrollBar *across = lists.inner->horizontalScrollBar();
        QScrollBar *down = lists.outer.verticalScrollBar();
        QCOMPARE(across->maximum(), 240);
        across->setValue(200);

        // 100 px down over the sideways list with 40 px left: it moves by 40 ...
        QVERIFY(wheel(lists.tile, {}, {0, -200}));
        QCOMPARE(across->value(), 240);
        QCOMPARE(down->value(), 0);
        // ... and the next step, with nothing left, scrolls the page.
        wheel(lists.tile, {}, {0, -200});
        QCOMPARE(across->value(), 240);
        QCOMPARE(down->value(), 100);
        // A trackpad swipe with a sideways part is the list's own horizontal scroll.
        wheel(lists.tile, {30, -5}, {36, -6});
        QVERIFY(across->value() < 240);
        QCOMPARE(down->value(), 100);
    }

    void stillPages() {
        QScrollArea outer;
        outer.resize(400, 300);
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        auto *pages = new QScrollArea;
        pages->setFixedHeight(120);
        pages->setWidget(block({1200, 120}));
        layout->addWidget(pages);
        layout->addWidget(block({380, 900}));
        outer.setWidget(column);
        KaldroScrollBehavior::install(&outer);
        KaldroScrollBehavior::installPages(pages, Qt::Horizontal);
        outer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&outer));
        QVERIFY(pages->horizontalScrollBar()->maximum() > 0);

        wheel(pages->widget(), {}, {0, -200});
        wheel(pages->widget(), {}, {-120, 0});
        QCOMPARE(pages->horizontalScrollBar()->value(), 0);
        QCOMPARE(outer.verticalScrollBar()->value(), 100);  // the wheel went on to the page

        const QPoint from(200, 60);
        QTest::mousePress(pages->widget(), Qt::LeftButton, {}, from);
        QTest::mouseMove(pages->widget(), from - QPoint(150, 0));
        QTest::mouseRelease(pages->widget(), Qt::LeftButton, {}, from - QPoint(150, 0));
        QCOMPARE(pages->horizontalScrollBar()->value(), 0);
        // The program still moves them.
        pages->horizontalScrollBar()->setValue(400);
        QCOMPARE(pages->horizontalScrollBar()->value(), 400);
    }

    void dragScrolls() {
        QScrollArea area;
        area.resize(300, 300);
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        auto *button = new QPushButton(QStringLiteral("A"));
        button->setFixedHeight(80);
        auto *field = new QLineEdit;
        layout->addWidget(button);
        layout->addWidget(field);
        layout->addWidget(block({260, 1000}));
        area.setWidget(column);
        KaldroScrollBehavior::install(&area);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QSignalSpy clicked(button, &QPushButton::clicked);
        QScrollBar *bar = area.verticalScrollBar();

        // A plain click stays a click.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(bar->value(), 0);

        // Dragged past the drag distance, the content follows and the button lets go.
        const QPoint from(40, 40);
        const QPoint start = button->mapToGlobal(from);
        QTest::mousePress(button, Qt::LeftButton, {}, from);
        QVERIFY(button->isDown());
        moveTo(button, start - QPoint(0, 30));
        QCOMPARE(bar->value(), 30);
        QVERIFY(!button->isDown());
        moveTo(button, start - QPoint(0, 120));
        QCOMPARE(bar->value(), 120);
        moveTo(button, start - QPoint(0, 100));  // and back a little
        QCOMPARE(bar->value(), 100);
        QTest::mouseRelease(button, Qt::LeftButton, {}, button->mapFromGlobal(start - QPoint(0, 100)));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(bar->value(), 100);

        // Within the drag distance nothing moves.
        bar->setValue(0);
        QTest::mousePress(button, Qt::LeftButton, {}, from);
        QTest::mouseMove(button, from - QPoint(0, QApplication::startDragDistance() - 2));
        QTest::mouseRelease(button, Qt::LeftButton, {}, from);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(clicked.count(), 2);

        // A line edit keeps its drags for selecting text.
        QTest::mousePress(field, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseMove(field, QPoint(5, -60));
        QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(5, -60));
        QCOMPARE(bar->value(), 0);
    }

    void overlayScrollbar() {
        QWidget root;
        ThemeService service(&root, motion(true));
        auto *area = new QScrollArea(&root);
        area->setFrameShape(QFrame::NoFrame);
        area->setGeometry(0, 0, 200, 300);
        area->setWidget(block({200, 1200}));
        KaldroScrollBehavior *behaviour = KaldroScrollBehavior::install(area);
        QCOMPARE(KaldroScrollBehavior::install(area), behaviour);  // once per area
        root.resize(200, 300);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));

        QCOMPARE(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        KaldroScrollbar *thumb = behaviour->scrollbar(Qt::Vertical);
        QVERIFY(thumb);
        QCOMPARE(behaviour->scrollbar(Qt::Horizontal), nullptr);
        QVERIFY(thumb->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(thumb->geometry(), area->viewport()->geometry());
        QCOMPARE(thumb->thumbOpacity(), 0.0);  // hidden until the view scrolls

        QScrollBar *bar = area->verticalScrollBar();
        QCOMPARE(bar->maximum(), 900);
        bar->setValue(450);
        QCOMPARE(thumb->thumbOpacity(), 1.0);
        // Track 300 − 2 × 4, a quarter of it visible, half way down; 2 px from the edge.
        const QRectF rect = thumb->thumbRect();
        QCOMPARE(rect.width(), 4.0);
        QCOMPARE(rect.right(), 198.0);
        QCOMPARE(rect.height(), 73.0);
        QCOMPARE(rect.top(), 4 + (292 - 73) / 2.0);
        // The muted text colour at half opacity over what lies behind.
        const QImage shot = root.grab().toImage();
        const QTemporaryDir pictures;
        QVERIFY(pictures.isValid());
        QVERIFY(shot.save(pictures.filePath(QStringLiteral("scrollbar.png"))));
        const QColor behind = shot.pixelColor(196, int(rect.top()) - 3);
        QCOMPARE(behind, KaldroTheme::of(&root).neutrals.page);
        const QColor thumbColour = shot.pixelColor(rect.center().toPoint());
        const QColor muted = KaldroTheme::of(&root).neutrals.muted;
        QVERIFY2(qAbs(thumbColour.red() - (muted.red() + behind.red()) / 2) <= 1 &&
                     qAbs(thumbColour.blue() - (muted.blue() + behind.blue()) / 2) <= 1,
                 qPrintable(thumbColour.name()));

        // Long content: the thumb keeps its least length.
        area->widget()->setFixedHeight(60000);
        QCOMPARE(thumb->thumbRect().height(), 24.0);

        // Under reduced motion it goes at once, 700 ms after the last scroll.
        QTest::qWait(KaldroScrollbar::kFadeDelayMs / 2);
        QCOMPARE(thumb->thumbOpacity(), 1.0);
        QTRY_COMPARE_WITH_TIMEOUT(thumb->thumbOpacity(), 0.0, 2000);
    }
};

QTEST_MAIN(TestMotion)
#include "test_motion.moc"
