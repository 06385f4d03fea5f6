// The choice and entry controls: the stepper's bounds, the keypad's keys and layout, the
// option card's disabled look, tiles whose text stays put when selected, and the select
// button's one faded line.

#include "tests/support/test_theme.h"
#include "ui_kit/brand/color_math.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/widgets/kaldro_choice_tiles.h"
#include "ui_kit/widgets/kaldro_keypad.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace kaldro;

namespace {

// Each test stands controls under a themed root widget, drives them with simulated mouse clicks
// and compares the outcome with numbers or with colours read from that same root's theme. The
// callbacks only write into locals of the test, so a click leaves a trace there while the
// control's own state is read separately. The theme goes on in the constructor, before there are
// children to look it up. Controls made with new end up as the root's children and are deleted
// with it.
struct Root : QWidget {
    Root() {
        tolvu::test::testTheme(this);
        resize(600, 500);
    }
    // Looked up anew on each call, so the expected colours come from the theme the controls live
    // under and not from literals.
    KaldroNeutrals neutrals() const { return KaldroTheme::of(this).neutrals; }
};

// Renders the widget off screen, children included. The point is taken as an image pixel, which
// equals widget coordinates only at a device pixel ratio of 1.
QColor pixel(QWidget *w, QPoint at) { return w->grab().toImage().pixelColor(at); }

}  // namespace

// Qt Test runs each private slot as a test of its own. A slot ending in _data is not a test: it
// fills the rows, and its namesake runs once for each of them.
class TestKaldroChoices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stepperBounds_data();
    void stepperBounds();
    void keypadKeys();
    void keypadLayout();
    void optionCardWithoutAction();
    void selectingKeepsTheTextInPlace();
    void selectButtonFadesOnOneLine();
};

void TestKaldroChoices::stepperBounds_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("min");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<bool>("lessOn");
    QTest::addColumn<bool>("moreOn");
    // One less than 1 would be 0, under the minimum of 1, so minus is off while plus stays on.
    QTest::newRow("at min") << 1 << 1 << true << false << true;
    QTest::newRow("min + 1") << 2 << 1 << true << true << true;
    QTest::newRow("cart at 0") << 0 << 0 << true << false << true;
    // 5 is well above its minimum of 0, so here both buttons are off for want of a callback, not
    // because of a bound.
    QTest::newRow("no action") << 5 << 0 << false << false << false;
}

void TestKaldroChoices::stepperBounds() {
    QFETCH(int, value);
    QFETCH(int, min);
    QFETCH(bool, editable);
    QFETCH(bool, lessOn);
    QFETCH(bool, moreOn);
    Root root;
    QList<int> asked;
    KaldroQuantityStepper::Fields fields{.value = value, .min = min, .buttonSize = 44};
    // Without this the callback stays unset, which is what makes the stepper read-only in the "no
    // action" row.
    if (editable) fields.onChanged = [&asked](int v) { asked << v; };
    auto *stepper = new KaldroQuantityStepper(fields, &root);
    root.show();
    QWidget *less = findByKeyIn(&root, "quantityDec");
    QWidget *more = findByKeyIn(&root, "quantityInc");
    QVERIFY(less && more);
    QCOMPARE(stepper->lessButton()->isActive(), lessOn);
    QCOMPARE(stepper->moreButton()->isActive(), moreOn);
    const KaldroNeutrals n = root.neutrals();
    QCOMPARE(stepper->lessButton()->iconColour(), lessOn ? n.ink : n.strongLine);
    QCOMPARE(less->size(), QSize(44, 44));
    QCOMPARE(less->toolTip(), KaldroStrings::of().less());

    // Both buttons are clicked even where one should be off, so the list also shows that a refused
    // click asks for nothing. From 2 with a minimum of 1 it is 1 and then 3: the second click
    // still counts from 2, as nobody passed the first answer back.
    QTest::mouseClick(less, Qt::LeftButton);
    QTest::mouseClick(more, Qt::LeftButton);
    QList<int> expected;
    if (lessOn) expected << value - 1;
    if (moreOn) expected << value + 1;
    QCOMPARE(asked, expected);
    // The owner passes the value back; the stepper never changes it by itself.
    QCOMPARE(stepper->count()->text(), QString::number(value));
}

void TestKaldroChoices::keypadKeys() {
    Root root;
    QStringList keys;
    int clears = 0;
    auto *keypad = new KaldroKeypad([&keys](const QString &k) { keys << k; }, 56, [&clears] { ++clears; }, &root);
    keypad->setGeometry(0, 0, 400, 300);
    root.show();
    // Keys are found by name, "keypad-7" for "7". This lookup runs while the root holds a single
    // keypad, so each name has one match.
    for (const char *k : {"7", "00", "0", "back", "clear"}) QTest::mouseClick(findByKeyIn(&root, QStringLiteral("keypad-") + k), Qt::LeftButton);
    // "clear" is missing here on purpose: with a clear action given, that key calls the action and
    // does not report itself as a key.
    QCOMPARE(keys, (QStringList{"7", "00", "0", "back"}));
    QCOMPARE(clears, 1);
    QCOMPARE(keypad->key("back")->accessibleName(), KaldroStrings::of().eraseDigit());

    // Without a clear action the clear key is a key like the others.
    auto *plain = new KaldroKeypad([&keys](const QString &k) { keys << k; }, 56, {}, &root);
    plain->setGeometry(0, 0, 400, 300);
    // A child added after its parent was shown stays hidden until it is shown itself. It lies over
    // the first keypad, so its key is reached through its own pointer and not by a search from the
    // root.
    plain->show();
    QTest::mouseClick(plain->key("clear"), Qt::LeftButton);
    // Both keypads write to the same list, whose last entry was "back" until this click.
    QCOMPARE(keys.last(), QStringLiteral("clear"));
}

void TestKaldroChoices::keypadLayout() {
    Root root;
    auto *keypad = new KaldroKeypad([](const QString &) {}, 56, {}, &root);
    keypad->setGeometry(0, 0, 480, keypad->sizeHint().height());
    root.show();
    // Four rows, each a 56 px key and 8 px of gap, make 256.
    QCOMPARE(keypad->height(), 4 * (56 + 8));
    const QRect one = keypad->key("1")->geometry(), two = keypad->key("2")->geometry();
    const QRect zero = keypad->key("0")->geometry(), zeros = keypad->key("00")->geometry();
    const QRect back = keypad->key("back")->geometry(), clear = keypad->key("clear")->geometry();
    const QRect seven = keypad->key("7")->geometry();
    // "0" spans two digit keys; back and clear are two rows tall each, in the last quarter.
    QCOMPARE(zero.left(), two.left());
    QCOMPARE(zero.right(), keypad->key("3")->geometry().right());
    QCOMPARE(zeros.width(), one.width());
    // 480 px over four columns is 120 each, so the last column starts at 360, and the key begins
    // half a gap (4 px) further in.
    QCOMPARE(back.left(), 360 + 4);
    QCOMPARE(back.top(), one.top());
    // The bottom of "4" is the end of the second row, and the clear key below runs from the row of
    // "7" to the row of "0".
    QCOMPARE(back.bottom(), keypad->key("4")->geometry().bottom());
    QCOMPARE(clear.top(), seven.top());
    QCOMPARE(clear.bottom(), zero.bottom());
    QVERIFY(one.height() >= 56);
}

void TestKaldroChoices::optionCardWithoutAction() {
    Root root;
    auto *column = new QVBoxLayout(&root);
    int taps = 0;
    auto *off = new KaldroOptionCard({.title = "Весь заказ", .text = "3 позиции", .trailing = "4 500 ₸"});
    auto *on = new KaldroOptionCard({.title = "Весь заказ", .text = "3 позиции"}, [&taps] { ++taps; });
    // The cards were made without a parent; adding them to the layout hands them to the root.
    column->addWidget(off);
    column->addWidget(on);
    column->addStretch();
    root.show();
    // Sizes and pixels are read next, so the window has to be up and laid out first.
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    const KaldroNeutrals n = root.neutrals();
    QCOMPARE(off->fill(), n.page);
    QCOMPARE(off->titleStyle().color, n.muted);
    QCOMPARE(on->fill(), n.surface);
    QCOMPARE(on->titleStyle().color, n.ink);
    // A point near the top edge at half the width, to meet the painted fill and not the text. It
    // checks that the colour reported by fill() is really drawn.
    QCOMPARE(pixel(off, QPoint(off->width() / 2, 4)), n.page);
    QTest::mouseClick(off, Qt::LeftButton);
    QTest::mouseClick(on, Qt::LeftButton);
    QCOMPARE(taps, 1);
    QVERIFY(off->height() >= 64);
}

void TestKaldroChoices::selectingKeepsTheTextInPlace() {
    Root root;
    auto *radio = new KaldroRadioTile("Наличные", false, [] {}, &root);
    auto *choice = new KaldroChoiceTile("Филиал на Абая", false, [] {}, &root);
    auto *card = new KaldroOptionCard({.title = "Частично", .text = "Выбрать позиции", .mark = KaldroOptionMark::radio},
                                      [] {}, &root);
    auto *check = new KaldroOptionCard({.title = "Частично", .text = "Выбрать позиции", .mark = KaldroOptionMark::check},
                                       [] {}, &root);
    int y = 0;
    // Stacks the four by hand, 8 px apart, each as tall as it asks to be at a width of 400, so
    // that the text rectangles compared later come from real sizes.
    for (QWidget *w : QList<QWidget *>{radio, choice, card, check}) {
        w->setGeometry(0, y, 400, w->heightForWidth(400));
        y += w->height() + 8;
    }
    root.show();
    const KaldroTheme t = KaldroTheme::of(&root);
    // These are copies from before the selection; reading them later would compare the selected
    // state with itself.
    const QRectF radioText = radio->labelRect(), choiceText = choice->labelRect();
    const QRectF cardText = card->textColumn(), checkText = check->textColumn();
    const Border radioBorder = radio->border(), choiceBorder = choice->border(), cardBorder = card->border();
    radio->setSelected(true);
    choice->setSelected(true);
    card->setSelected(true);
    check->setSelected(true);
    // The radio's border grows from 1 to 2 px below, and the text must not move by that extra
    // pixel.
    QCOMPARE(radio->labelRect(), radioText);
    QCOMPARE(choice->labelRect(), choiceText);
    QCOMPARE(card->textColumn(), cardText);
    QCOMPARE(check->textColumn(), checkText);
    QCOMPARE(radioBorder.width, 1.0);
    QCOMPARE(radio->border().width, 2.0);
    QCOMPARE(radio->border().color, t.action());
    QCOMPARE(choiceBorder.color, t.neutrals.strongLine);
    // The choice tile marks its selection with the ink colour, unlike the radio tile and the card,
    // which take the action colour.
    QCOMPARE(choice->border().color, t.neutrals.ink);
    QCOMPARE(cardBorder.color, t.neutrals.line);
    QCOMPARE(card->border().width, 2.0);  // motion is off in tests: no animation to wait for
    QCOMPARE(card->border().color, t.action());
}

void TestKaldroChoices::selectButtonFadesOnOneLine() {
    Root root;
    auto *button = new KaldroSelectButton("Кассир:", "Айгерим Сапарбекова-Нурланова", [] {}, &root);
    root.show();
    button->resize(button->sizeHint());
    QVERIFY(!button->fades());
    // The height is kept for the narrow case, so only the width changes between the two checks.
    const int natural = button->height();
    button->resize(160, natural);
    QVERIFY(button->fades());
    // The cut is only visual: a screen reader still gets the whole name.
    QCOMPARE(button->accessibleName(), QStringLiteral("Айгерим Сапарбекова-Нурланова"));
    // The line's end melts into the surface just before the chevron.
    const int x = 160 - int(KaldroSelectButton::kPaddingH + KaldroSelectButton::kChevronGap + KaldroSelectButton::kChevron) - 2;
    // One render serves the whole column of pixels below, which grabbing anew for each pixel would
    // make slow.
    const QImage image = button->grab().toImage();
    bool inked = false;
    // Scans that column from top to bottom, leaving out 8 px at each end so that the button's
    // border is not taken for text. The small tolerance in contrast lets a nearly vanished glyph
    // pass.
    for (int yy = 8; yy < natural - 8; ++yy)
        if (contrastRatio(image.pixelColor(x, yy), root.neutrals().surface) > 1.2) inked = true;
    QVERIFY(!inked);
}

// Supplies main() with a QApplication, which widgets need. The moc file is included after it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestKaldroChoices)
#include "test_kaldro_choices.moc"
