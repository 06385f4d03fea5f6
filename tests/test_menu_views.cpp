// The menu side of the main screen: which sections and products the menu shows for the
// screen's inputs, the dish notes and word fitting, the table's columns and wide test, the tile
// columns, and the views offscreen: keys, taps, long presses, counts kept in place, rows made
// only as they come into view, and the tiles and rows a keystroke or a newer read of the menu
// keeps.

#include "tests/support/cafe_menu.h"
#include "tests/support/json_mutation.h"
#include "tests/support/test_theme.h"
#include "till/i18n/strings.h"
#include "till/ui/order_entry/menu_views.h"
#include "till/ui/order_entry/menu_views_paint.h"
#include "till/ui/order_entry/menu_views_text.h"
#include "ui_kit/theme/fonts.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/widgets/kaldro_lazy_list.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/themed.h"

#include <QFontMetricsF>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace tolvu;

namespace {

Menu cafe() { return Menu::fromJson(test::cafeMenuJson()); }

// The ids keep the order of the products and any repeats, so a dish listed twice shows up twice in
// a comparison.
QStringList ids(const QList<MenuProductRef> &products) {
    QStringList out;
    for (const MenuProductRef &p : products) out.append(p->id);
    return out;
}

// Lets the data rows write an absent value as text, and keeps it apart from a value that is
// present but empty.
QString orNone(const std::optional<QString> &v) { return v ? *v : QStringLiteral("<none>"); }

// Two categories, "a" and "b"; product "twice" stands in both, "stop" is stopped in "b".
Menu twoCategories() {
    // "twice" is stopped in its only size, while "stop" still has one that can be sold. The
    // stop-only rows therefore show that a single stopped size is enough to list a dish.
    return Menu::fromJson(test::jsonObject(R"({"categories":[
        {"id":"a","name":"A","products":[
            {"id":"one","name":"Борщ","variants":[{"id":"one-1","name":"Борщ","price":"1","sellable":true}]},
            {"id":"twice","name":"Чай","variants":[{"id":"t-1","name":"Чай","price":"1","availability":"STOP_LIST"}]}]},
        {"id":"b","name":"B","products":[
            {"id":"twice","name":"Чай","variants":[{"id":"t-1","name":"Чай","price":"1","availability":"STOP_LIST"}]},
            {"id":"stop","name":"Морс","variants":[{"id":"s-1","name":"Морс","price":"1","sellable":true},
                                                 {"id":"s-2","name":"Морс","price":"2","availability":"STOP_LIST"}]}]},
        {"id":"empty","name":"Пусто","products":[]}]})"));
}

// Writes down each action a view calls as "name:variant id", in order. The actions point back at
// this object, so it must stay where it is for as long as a view may call them.
struct Recorded {
    QStringList calls;
    MenuActions actions(bool hold = true) {
        MenuActions out;
        out.add = [this](MenuVariantRef v) { calls.append("add:" + v->id); };
        out.open = [this](MenuVariantRef v) { calls.append("open:" + v->id); };
        // Without hold the action stays empty, which is how a view is told that the user has no
        // stop-list right.
        if (hold) out.hold = [this](MenuVariantRef v) { calls.append("hold:" + v->id); };
        return out;
    }
};

// A themed window of a given size holding one view.
struct Window {
    // The theme is set on the root before a view is added beneath it. The margins are zero so that
    // the view gets the window's full width, which the tests of columns and of the wide table
    // count on.
    explicit Window(QSize size) {
        root.resize(size);
        tolvu::test::testTheme(&root);
        new QVBoxLayout(&root);
        root.layout()->setContentsMargins(0, 0, 0, 0);
    }
    // Adding the view to the layout makes the root its parent, so the window deletes it and a test
    // must not.
    template <typename T>
    T *hold(T *view) {
        root.layout()->addWidget(view);
        root.show();
        // The pending events are run so that the view has been shown and laid out before the test
        // gives it products or clicks on it.
        QCoreApplication::processEvents();
        return view;
    }
    QWidget root;
};

// Holds the press until the long press has called its action, then lets go.
void longPress(QWidget *widget, const QStringList &calls) {
    // A failed check here leaves this helper only, and the calling test goes on to its next line.
    // The list is taken by reference because it has to grow while the helper waits.
    QVERIFY(widget);
    // The list may already hold earlier calls, so the wait is for one more than now, not for the
    // first.
    const qsizetype before = calls.size();
    QTest::mousePress(widget, Qt::LeftButton);
    // Waiting runs the event loop, which the long press needs in order to fire while the button is
    // still down.
    QTRY_VERIFY(calls.size() > before);
    // The release must not add a tap on top of the long press: the callers compare the whole list
    // of calls, and an extra "add" would fail them.
    QTest::mouseRelease(widget, Qt::LeftButton);
}

}  // namespace

// The tests build real widgets and reach their parts by object name, such as "variant-latte-m" or
// "dish-raf", so those names are a contract between the views and this class. A slot ending in
// _data fills the rows of the test it is named after.
class TestMenuViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // the till's own fonts, as its glyphs are drawn with them
    void initTestCase() { kaldro::loadKaldroFonts(); }
    void sectionsAndCurrent_data();
    void sectionsAndCurrent();
    void productsByTheFirstRuleThatApplies_data();
    void productsByTheFirstRuleThatApplies();
    void dishNotes_data();
    void dishNotes();
    void fitWordsShrinksToTheLongestWord_data();
    void fitWordsShrinksToTheLongestWord();
    void laidTextDrawsAsDrawText_data();
    void laidTextDrawsAsDrawText();
    void facesFromImagesLookAsDrawn_data();
    void facesFromImagesLookAsDrawn();
    void columnHeadingsNameASharedSize();
    void tableWideTestAndTileColumns_data();
    void tableWideTestAndTileColumns();
    void tableRowsTapAndHold();
    void narrowTableLabelsEveryPrice();
    void unsellableDishIsMuted();
    void tilesTapHoldAndCountInPlace();
    void sectionsPickAndMark();
    void rowsAreMadeOnlyAsTheyComeIntoView();
    void hiddenViewShowsWhatItWasGivenLastWhenShown_data();
    void hiddenViewShowsWhatItWasGivenLastWhenShown();
    void tileOrRowGivenToAnotherDishShowsOnlyThatDish_data();
    void tileOrRowGivenToAnotherDishShowsOnlyThatDish();
    void pressedTileOrRowIsNotGivenToAnotherDish_data();
    void pressedTileOrRowIsNotGivenToAnotherDish();
    void keystrokeAndNewerMenuKeepTheWidgetsThatStay_data();
    void keystrokeAndNewerMenuKeepTheWidgetsThatStay();
};

void TestMenuViews::sectionsAndCurrent_data() {
    QTest::addColumn<QStringList>("popular");
    QTest::addColumn<QString>("chosen");  // "" for none
    QTest::addColumn<QString>("sections");
    QTest::addColumn<QString>("current");

    QTest::newRow("no popular list: first category") << QStringList{} << "" << "coffee,food,desserts" << "coffee";
    // One unknown id among known ones does not lose the section. It comes first and, with nothing
    // chosen, is the current one.
    QTest::newRow("popular first") << QStringList{"latte", "gone", "croissant"} << ""
                                   << "popular,coffee,food,desserts" << "popular";
    QTest::newRow("popular ids all unknown: no popular section") << QStringList{"gone"} << ""
                                                                 << "coffee,food,desserts" << "coffee";
    QTest::newRow("chosen category") << QStringList{"latte"} << "food" << "popular,coffee,food,desserts" << "food";
    // A choice that no longer exists falls back to the first section instead of leaving the screen
    // with none.
    QTest::newRow("chosen category gone after a reload") << QStringList{} << "soups" << "coffee,food,desserts"
                                                         << "coffee";
    // With no popular products there is no such section, so choosing it counts as a choice that is
    // gone.
    QTest::newRow("popular chosen but empty") << QStringList{} << "popular" << "coffee,food,desserts" << "coffee";
}

void TestMenuViews::sectionsAndCurrent() {
    QFETCH(QStringList, popular);
    QFETCH(QString, chosen);
    // An empty cell in the row stands for no choice at all, which is not the same as choosing a
    // section whose id is empty.
    const MenuView view(cafe(), popular, chosen.isEmpty() ? std::nullopt : std::optional(chosen), {}, false);
    QStringList shown;
    for (const MenuSection &s : view.sections(Strings::of())) shown.append(s.id);
    QFETCH(QString, sections);
    QCOMPARE(shown.join(','), sections);
    QFETCH(QString, current);
    QCOMPARE(orNone(view.current()), current);
    // Without a search or the stop-only switch the marked section is the current one;
    // productsByTheFirstRuleThatApplies covers the cases where none is marked.
    QCOMPARE(orNone(view.marked()), orNone(view.current()));
    // The condition is needed for the row whose popular ids are all unknown: its list is not
    // empty, yet its first section is an ordinary category.
    if (!popular.isEmpty() && view.sections(Strings::of()).first().id == MenuView::popularId())
        QCOMPARE(view.sections(Strings::of()).first().label, Strings::of().popular());
    // An empty menu has no first section to fall back to, so there is no current one either.
    QCOMPARE(MenuView(Menu(), {}, std::nullopt, {}, false).current(), std::nullopt);
}

void TestMenuViews::productsByTheFirstRuleThatApplies_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("stopOnly");
    QTest::addColumn<QString>("products");
    QTest::addColumn<QString>("marked");

    QTest::newRow("category") << "b" << "" << false << "twice,stop" << "b";
    // A search of blanks counts as no search; otherwise it would find nothing and empty the
    // screen.
    QTest::newRow("blank search keeps the section") << "b" << "   " << false << "twice,stop" << "b";
    // "a" gives "twice", "b" gives "twice" again and "stop". No section is marked because the list
    // runs across categories, although "a" is still chosen.
    QTest::newRow("stop-only: stopped dishes of every category, twice when listed twice")
        << "a" << "" << true << "twice,twice,stop" << "<none>";
    // "one" is found although it is not stopped: a search is not narrowed by the stop-only switch,
    // nor by the chosen section "b".
    QTest::newRow("search wins over stop-only") << "b" << "борщ" << true << "one" << "<none>";
    // A category without products is still a valid choice and stays marked; it does not fall back
    // to another.
    QTest::newRow("empty category") << "empty" << "" << false << "" << "empty";
}

void TestMenuViews::productsByTheFirstRuleThatApplies() {
    QFETCH(QString, chosen);
    QFETCH(QString, search);
    QFETCH(bool, stopOnly);
    const MenuView view(twoCategories(), {}, chosen, search, stopOnly);
    QFETCH(QString, products);
    QCOMPARE(ids(view.products()).join(','), products);
    QFETCH(QString, marked);
    QCOMPARE(orNone(view.marked()), marked);
    // "twice" counts once per category it is listed in, and "stop" once for its stopped size.
    QCOMPARE(view.stopped().size(), 3);
}

void TestMenuViews::dishNotes_data() {
    QTest::addColumn<QByteArray>("product");
    QTest::addColumn<QString>("note");

    // The only size is stopped and has a reason, yet the time wins: when the dish will be on sale
    // is asked first.
    QTest::newRow("sold later") << QByteArray(R"({"id":"p","name":"n","availableFromText":"с 12:00","variants":[
        {"id":"v","name":"n","price":"1","availability":"STOP_LIST","stopReason":"нет"}]})")
                                << "с 12:00";
    // The second size has no reason of its own, and the dish still shows the one given for the
    // first.
    QTest::newRow("all stopped, reason of the first") << QByteArray(R"({"id":"p","name":"n","variants":[
        {"id":"v","name":"n","price":"1","availability":"STOP_LIST","stopReason":"нет свёклы"},
        {"id":"w","name":"n","price":"1","availability":"STOP_LIST"}]})")
                                                      << "нет свёклы";
    QTest::newRow("all stopped, no reason") << QByteArray(R"({"id":"p","name":"n","variants":[
        {"id":"v","name":"n","price":"1","availability":"STOP_LIST"}]})")
                                            << Strings::of().inStopList();
    // This size is not in the stop list but cannot be sold, so the note is the general one.
    QTest::newRow("none sellable") << QByteArray(R"({"id":"p","name":"n","variants":[
        {"id":"v","name":"n","price":"1","sellable":false}]})")
                                   << Strings::of().notForSale();
    // One size can still be sold, so the dish as a whole carries no note although its other size
    // is stopped.
    QTest::newRow("one stopped of two, other sellable") << QByteArray(R"({"id":"p","name":"n","variants":[
        {"id":"v","name":"n","price":"1","availability":"STOP_LIST"},{"id":"w","name":"n","price":"1","sellable":true}]})")
                                                        << "<none>";
}

void TestMenuViews::dishNotes() {
    QFETCH(QByteArray, product);
    const QByteArray json =
        R"({"outOfSchedule":"SHOW","categories":[{"id":"c","name":"c","products":[)" + product + "]}]}";
    const Menu menu = Menu::fromJson(test::jsonObject(json));
    QFETCH(QString, note);
    QCOMPARE(orNone(dishNote(*menu.categories().at(0).products.at(0), Strings::of())), note);
}

void TestMenuViews::fitWordsShrinksToTheLongestWord_data() {
    QTest::addColumn<double>("widthShare");  // the room, as a share of the longest word's width
    QTest::addColumn<double>("size");

    // Room of exactly the longest word's width is enough, so the size stays 15.
    QTest::newRow("fits") << 1.0 << 15.0;
    QTest::newRow("a little short") << 0.9 << 13.0;      // floor(15 × 0.9) = 13
    QTest::newRow("never below 11") << (100.0 / 150.0) << 11.0;  // floor(10) raised to 11
}

void TestMenuViews::fitWordsShrinksToTheLongestWord() {
    kaldro::TextStyle style;
    style.size = 15;
    style.weight = 700;
    // The two blanks in a row are meant: what lies between them is an empty word, and it must not
    // disturb the search for the longest one.
    const QString text = QStringLiteral("Сок  облепиховый");
    // Measured in the same font the style gives, so that a share of 0.9 means nine tenths of what
    // the word takes at size 15 on whatever machine runs the test.
    const double longest = QFontMetricsF(style.font()).horizontalAdvance(QStringLiteral("облепиховый"));
    QFETCH(double, widthShare);
    const double room = longest * widthShare;
    QFETCH(double, size);
    QCOMPARE(fitWords(text, style, room).size, size);
    // A width without limit never shrinks the text.
    QCOMPARE(fitWords(text, style, std::numeric_limits<double>::infinity()).size, 15.0);
}

void TestMenuViews::laidTextDrawsAsDrawText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<int>("weight");
    // These flags wrap at words from the top left corner, and the next ones centre a single line.
    // Together with the rows that set their own flags they are the ways of laying text that are
    // compared.
    const int wrapTop = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    const int centred = Qt::AlignCenter | Qt::TextSingleLine;
    QTest::newRow("wrapped title") << "Плов по-ташкентски с бараниной" << wrapTop << QRectF(12, 10, 120, 80) << 800;
    // At this width the title needs more height than the box has. What runs past the box must come
    // out just as drawText leaves it.
    QTest::newRow("wrapped, box too low") << "Плов по-ташкентски с бараниной" << wrapTop << QRectF(12, 10, 120, 30) << 800;
    QTest::newRow("line break in a title") << "Чай\nчёрный" << wrapTop << QRectF(0, 0, 140, 80) << 700;
    // The half pixels in the box bring out a difference in rounding between the two ways of
    // drawing.
    QTest::newRow("centred, half pixels") << "Большой" << centred << QRectF(4, 7.5, 61.5, 18) << 800;
    // A blank at the end could shift the centre, depending on whether it counts towards the width,
    // so both ways must treat it alike.
    QTest::newRow("centred, trailing blank") << "0,5 л " << centred << QRectF(4, 3, 80, 14.4) << 600;
    QTest::newRow("centred, wider than the box") << "Очень длинное название" << centred << QRectF(4, 3, 50, 14) << 600;
    QTest::newRow("centred both ways, no line flag") << "1" << int(Qt::AlignCenter) << QRectF(6, 5, 22, 22) << 600;
    QTest::newRow("left, vertical centre") << "1 250 ₸" << int(Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine)
                                           << QRectF(38, 0, 70, 40) << 700;
    QTest::newRow("tab goes to drawText") << "a\tb" << centred << QRectF(0, 0, 80, 20) << 500;
}

void TestMenuViews::laidTextDrawsAsDrawText() {
    QFETCH(QString, text);
    QFETCH(int, flags);
    QFETCH(QRectF, box);
    QFETCH(int, weight);
    kaldro::TextStyle style;
    style.size = 15;
    style.weight = weight;
    const QFont font = style.tracked().font();
    // Both pictures start from the same white image, hints, font and pen, so a difference can come
    // from the drawing call alone. LaidText::draw is passed no font, hence the one set on the
    // painter.
    const auto paint = [&](auto draw) {
        // Wide and high enough for every box in the rows: the lowest ends at 10 + 80 = 90 and the
        // one furthest right at 140.
        QImage image(160, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(font);
        painter.setPen(QColor(20, 30, 40));
        draw(painter);
        return image;
    };
    // measured first, as a tile does, then drawn twice: the second time from what the first laid out
    LaidText laid;
    // Alignment moves a text but does not change its height, so only the wrapping and single-line
    // flags go into the measuring.
    const int measureFlags = flags & (Qt::TextWordWrap | Qt::TextSingleLine);
    // The width changes to 40 and back, so a height remembered for one width must not be given for
    // another. The last pass leaves the object measured at the box's own width.
    for (const double width : {box.width(), 40.0, box.width()})
        QCOMPARE(laid.height(font, width, measureFlags, text),
                 QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 1e6), measureFlags, text).height());
    const QImage expected = paint([&](QPainter &p) { p.drawText(box, flags, text); });
    for (int round = 0; round < 2; ++round)
        QCOMPARE(paint([&](QPainter &p) { laid.draw(p, box, flags, text); }), expected);
    // a text said to fit is one that eliding gives back whole
    for (const double width : {box.width(), 40.0, 20.0})
        if (LaidText().fitsOnOneLine(font, width, text))
            QCOMPARE(QFontMetricsF(font).elidedText(text, Qt::ElideRight, width), text);
}

void TestMenuViews::facesFromImagesLookAsDrawn_data() {
    QTest::addColumn<bool>("text");
    QTest::addColumn<bool>("onWidget");  // else on an image
    // Used only where the row draws on an image; a widget's picture is taken by grab(), and those
    // rows hold 1.0.
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QPointF>("at");
    QTest::newRow("border") << false << true << 1.0 << QPointF(7, 5);
    QTest::newRow("border, twice the pixels") << false << false << 2.0 << QPointF(7, 5);
    // A shift of half a pixel puts the face between pixels. Such rows must match exactly, without
    // the small tolerance given to a border on the grid.
    QTest::newRow("border off the pixel grid") << false << true << 1.0 << QPointF(7.5, 5);
    QTest::newRow("text") << true << true << 1.0 << QPointF(7, 5);
    QTest::newRow("text on an image") << true << false << 1.0 << QPointF(7, 5);
    QTest::newRow("text, twice the pixels") << true << false << 2.0 << QPointF(3, 9);
    QTest::newRow("text off the pixel grid") << true << true << 1.0 << QPointF(3, 9.25);
}

namespace {

// Paints what it is given, as a tile's part paints itself.
class Painted : public QWidget {
public:
    // Calling an empty function throws, so this must be set before the widget is grabbed.
    std::function<void(QPainter &)> paint;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        paint(painter);
    }
};

}  // namespace

// A face drawn from an image, the first time and again from the image kept, against the same
// drawn straight: the text over its colour to the pixel, a border's antialiased rim within 2 of
// each channel and the rest to the pixel.
void TestMenuViews::facesFromImagesLookAsDrawn() {
    QFETCH(bool, text);
    QFETCH(bool, onWidget);
    QFETCH(double, ratio);
    QFETCH(QPointF, at);
    // At the largest shifts in the rows the face ends at 7.5 + 130 = 137.5 and 9.25 + 44 = 53.25,
    // inside the 160 by 60 page, so no edge is cut off.
    const QSize size(130, 44);
    const QColor page(236, 238, 242), under(255, 253, 248), edge(40, 90, 200), ink(25, 30, 40);
    kaldro::TextStyle style;
    style.size = 15;
    style.weight = 700;
    const QFont font = style.tracked().font();
    const QRectF box(8, 6, 110, 30);
    const QString words = QStringLiteral("Плов 1 250 ₸");
    // The same drawing makes the expected picture and is handed to the face functions, so only the
    // way through a kept image is under test.
    const auto draw = [&](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        if (text) {
            p.setFont(font);
            p.setPen(ink);
            p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, words);
        } else {
            p.setPen(QPen(edge, 1));
            p.setBrush(under);
            // Moving the outline in by half a pixel puts a pen of width 1 onto whole pixels, which
            // keeps the straight sides sharp.
            p.drawRoundedRect(QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        }
    };
    // a look of this row alone: the images kept by the rows before are not this one's
    const FaceLook look{{edge.rgba(), ink.rgba(), quint32(qHash(QTest::currentDataTag()))}, text ? words : QString()};
    // Draws the page, then the face at its place, through a widget or onto an image, and returns
    // the result in one pixel format so that pictures can be compared.
    const auto picture = [&](std::function<void(QPainter &)> paint) {
        const auto onto = [&](QPainter &painter) {
            // Filled before the shift to the face's place, so that the colour covers the page from
            // its corner and no pixel of the image is left unset.
            painter.fillRect(QRect(0, 0, 160, 60), page);
            painter.translate(at);
            // paintFaceOver is told which colour lies beneath the text, so that colour must really
            // be there, for the expected picture as well.
            if (text) painter.fillRect(QRectF(QPointF(0, 0), size), under);
            paint(painter);
        };
        // through a widget's paint, as the tiles are drawn, or straight onto an image
        if (onWidget) {
            Painted widget;
            widget.resize(160, 60);
            widget.paint = onto;
            return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
        }
        QImage image(QSize(160, 60) * ratio, QImage::Format_RGB32);
        // Set before the painter begins, which then takes the same coordinates at either ratio: at
        // 2 the image has 320 by 120 pixels, but the face is still 130 by 44.
        image.setDevicePixelRatio(ratio);
        QPainter painter(&image);
        onto(painter);
        return image;
    };
    const QImage expected = picture(draw);
    for (int round = 0; round < 2; ++round) {
        const QImage got = picture([&](QPainter &p) {
            if (text)
                paintFaceOver(p, size, look, under, {box.adjusted(-2, -2, 2, 2)}, draw);
            else
                paintFace(p, size, look, draw);
        });
        // Text, and anything off the pixel grid, must be equal in every pixel. Only a border on
        // whole pixels goes on to the looser checks below.
        if (text || at.x() != std::floor(at.x()) || at.y() != std::floor(at.y())) {
            QCOMPARE(got, expected);
            continue;
        }
        // The largest difference in one channel and the number of pixels that differ are limited
        // separately: many tiny differences are as wrong as one big one.
        int largest = 0, changed = 0;
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x) {
                // Coordinates here are those of the image's own pixels, so at ratio 2 all 320 by
                // 120 are walked.
                const QRgb a = expected.pixel(x, y), b = got.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                largest = std::max(largest, d);
                // The corners have radius 10, so the limit on this count is 80 at ratio 1 and 160
                // at ratio 2. The straight sides alone hold about 2 × (110 + 24) = 268 at ratio 1,
                // so a border that was off along its sides would pass the limit.
                changed += d > 0;
            }
        QVERIFY2(largest <= 2, qPrintable(QString::number(largest)));
        // only the rim of the corners: far fewer pixels than the border holds
        QVERIFY2(changed < 8 * 10 * ratio, qPrintable(QString::number(changed)));
        // inside, the fill and the straight border to the pixel
        const QPoint inside = ((at + QPointF(size.width() / 2, size.height() / 2)) * ratio).toPoint();
        QCOMPARE(got.pixel(inside), expected.pixel(inside));
        // For the border at (7, 5) this is pixel (72, 5), or (144, 10) at ratio 2: the middle of
        // the top side, far from the corners where a difference is allowed.
        const QPoint onTop = ((at + QPointF(size.width() / 2, 0)) * ratio).toPoint();
        QCOMPARE(got.pixel(onTop), expected.pixel(onTop));
    }
}

void TestMenuViews::columnHeadingsNameASharedSize() {
    // Two dishes of two sizes: the first sizes agree, the second do not; a single dish adds nothing.
    const Menu menu = Menu::fromJson(test::jsonObject(R"({"categories":[{"id":"c","name":"c","products":[
        {"id":"a","name":"a","variants":[{"id":"a1","name":"a","price":"1","sizeLabel":"S"},
                                         {"id":"a2","name":"a","price":"1","sizeLabel":"M"}]},
        {"id":"b","name":"b","variants":[{"id":"b1","name":"b","price":"1","sizeLabel":"S"},
                                         {"id":"b2","name":"b","price":"1","sizeLabel":"L"}]},
        {"id":"c","name":"c","variants":[{"id":"c1","name":"c","price":"1","sizeLabel":"XL"}]}]}]})"));
    // The count is that of the dish with the most sizes. Both dishes call their first size "S", so
    // the heading adds it to the number; "M" and "L" differ, so the second heading is the bare
    // "2".
    const MenuList::Columns columns = MenuList::columnsFor(menu.categories().at(0).products, 112);
    QCOMPARE(columns.count, 2);
    QCOMPARE(columns.headings, (QStringList{QStringLiteral("1 · S"), QStringLiteral("2")}));

    Window window({1000, 600});
    Recorded recorded;
    auto *table = window.hold(new MenuList);
    table->setProducts(menu.categories().at(0).products, recorded.actions());
    QVERIFY(table->wide());
    // The first column's heading already names its size; the second column's buttons name theirs.
    const auto *first = table->findChild<QWidget *>("variant-a1");
    const auto *second = table->findChild<QWidget *>("variant-a2");
    QVERIFY(first && second);
    // The price "1" is 100 in the units Money takes. The name is compared whole, so a size label
    // left in front of it would fail.
    QCOMPARE(first->accessibleName(), Money(100).format());
    QVERIFY(second->accessibleName().startsWith(QStringLiteral("M ")));
    // The single dish's price spans both columns and carries the key cap "1".
    const auto *single = table->findChild<QWidget *>("variant-c1");
    // The 8 is the gap between the two columns, which a price spanning both takes in. Rounding
    // comes after the sum, as rounding each column by itself could end a pixel off.
    QCOMPARE(single->width(), qRound(2 * MenuList::columnWidth(table) + 8));
    QCOMPARE(first->width(), qRound(MenuList::columnWidth(table)));
}

void TestMenuViews::tableWideTestAndTileColumns_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("tileColumns");

    QTest::newRow("400") << 400.0 << 1.0 << 2;
    QTest::newRow("1200") << 1200.0 << 1.0 << 6;
    // At 1200 the limit of six is already reached, so more width makes wider tiles and not more of
    // them.
    QTest::newRow("1400, six at most") << 1400.0 << 1.0 << 6;
    QTest::newRow("100, one at least") << 100.0 << 1.0 << 1;
    // Tiles grow with the scale: 700 at 1.5 gives the two columns that 400 gives at 1.0.
    QTest::newRow("700 at 1.5") << 700.0 << 1.5 << 2;
}

void TestMenuViews::tableWideTestAndTileColumns() {
    QFETCH(double, width);
    QFETCH(double, scale);
    QFETCH(int, tileColumns);
    QCOMPARE(MenuTiles::columnsAt(width, scale), tileColumns);
    // Filled in by hand without headings, so that the width test is checked on the count and width
    // of the columns alone.
    MenuList::Columns three;
    three.count = 3;
    three.width = 112 * scale;
    // Wide while the name column keeps scale(200) beside 28 px of padding and the columns.
    const double edge = 28 + 3 * (three.width + 8) + 200 * scale;
    // The edge itself still counts as wide, and one pixel less does not. At scale 1 it lies at 28
    // + 3 × 120 + 200 = 588, at 1.5 at 28 + 3 × 176 + 300 = 856; the padding and the gaps of 8 do
    // not grow.
    QVERIFY(MenuList::wideAt(edge, three, scale));
    QVERIFY(!MenuList::wideAt(edge - 1, three, scale));
}

void TestMenuViews::tableRowsTapAndHold() {
    Window window({1100, 600});
    Recorded recorded;
    const Menu menu = cafe();
    const MenuView view(menu, {}, QStringLiteral("coffee"), {}, false);
    auto *table = window.hold(new MenuList);
    table->setProducts(view.products(), recorded.actions());
    // The first row is the keyboard's, and carries that key instead of its own.
    QVERIFY(table->findChild<QWidget *>("keyboardRow"));
    QVERIFY(!table->findChild<QWidget *>("row-latte"));
    QVERIFY(table->findChild<QWidget *>("row-cappuccino"));
    // The key moves with the selection: the latte's row gets its own name back and the
    // cappuccino's gives its name up. Code that looks a row up by dish must allow for this.
    table->setSelectedRow(1);
    QVERIFY(table->findChild<QWidget *>("row-latte"));
    QVERIFY(!table->findChild<QWidget *>("row-cappuccino"));

    // A tap on a price adds that very size, while a tap on the dish's name opens its choice.
    QTest::mouseClick(table->findChild<QWidget *>("variant-latte-m"), Qt::LeftButton);
    QTest::mouseClick(table->findChild<QWidget *>("dish-raf"), Qt::LeftButton);
    // The cocoa is stopped, yet its price must still answer a long press, as that is the way to
    // the stop list.
    longPress(table->findChild<QWidget *>("variant-cocoa-1"), recorded.calls);
    QCOMPARE(recorded.calls, (QStringList{"add:latte-m", "open:raf-s", "hold:cocoa-1"}));

    // Without the stop-list right a price has no long press: however long it is held, it adds.
    recorded.calls.clear();
    table->setProducts(view.products(), recorded.actions(false));
    QTest::mousePress(table->findChild<QWidget *>("variant-espresso-1"), Qt::LeftButton);
    // Held for longer than a long press takes, so one would have fired by now if the price had it.
    QTest::qWait(kaldro::KaldroPressable::kLongPressMs + 50);
    QTest::mouseRelease(table->findChild<QWidget *>("variant-espresso-1"), Qt::LeftButton);
    // The release after the long hold counts as an ordinary tap, and there is exactly one call.
    QCOMPARE(recorded.calls, QStringList{"add:espresso-1"});
    QVERIFY(table->findChild<QWidget *>("stop-cocoa-1"));
}

void TestMenuViews::narrowTableLabelsEveryPrice() {
    Window window({420, 600});
    Recorded recorded;
    const MenuView view(cafe(), {}, QStringLiteral("coffee"), {}, false);
    auto *table = window.hold(new MenuList);
    table->setProducts(view.products(), recorded.actions());
    // The checks below concern the narrow arrangement alone, so the test first makes sure that the
    // table is in it.
    QVERIFY(!table->wide());
    const auto *name = table->findChild<QWidget *>("dish-latte");
    const auto *small = table->findChild<QWidget *>("variant-latte-s");
    // A narrow table has no column headings to name a size, so each button carries its own label
    // in front of the price.
    QVERIFY(small->accessibleName().startsWith(QStringLiteral("0,3 л ")));
    // The prices stand under the name, not beside it.
    QVERIFY(small->geometry().top() >= name->geometry().bottom());
    // Widened past the test, the same table puts them beside it and drops the labels.
    window.root.resize(1100, 600);
    // The new size arrives through the event loop, so the test waits for it.
    QTRY_VERIFY(table->wide());
    // The button is looked up again, as the change of arrangement may have replaced it. The whole
    // name is the price now: 1100.00 is 110000 in Money's units.
    QTRY_COMPARE(table->findChild<QWidget *>("variant-latte-s")->accessibleName(), Money(110000).format());
}

void TestMenuViews::unsellableDishIsMuted() {
    Window window({1100, 600});
    Recorded recorded;
    const MenuView view(cafe(), {}, QStringLiteral("coffee"), {}, false);
    auto *table = window.hold(new MenuList);
    table->setProducts(view.products(), recorded.actions());
    // Read from the table itself, so the colours compared are those of the theme it is drawn with.
    const kaldro::KaldroTheme theme = kaldro::KaldroTheme::of(table);
    // Takes the first text inside the dish's name part as its title. If another text were put in
    // front of it, this would read the wrong label.
    const auto titleOf = [&](const QString &dishId) {
        return table->findChild<QWidget *>("dish-" + dishId)->findChildren<kaldro::KaldroText *>().first();
    };
    // The colour the label is drawn in, inside the list's viewport.
    const auto drawn = [](const QWidget *w) { return w->palette().color(w->foregroundRole()); };
    // The cocoa cannot be sold and its title is muted, the latte's keeps the normal ink. The stop
    // mark has the problem colour, so it stands out beside the muted title.
    QCOMPARE(drawn(titleOf("cocoa")), theme.neutrals.muted);
    QCOMPARE(drawn(titleOf("latte")), theme.neutrals.ink);
    QCOMPARE(drawn(table->findChild<kaldro::KaldroText *>("stop-cocoa-1")), theme.problem.foreground);
}

void TestMenuViews::tilesTapHoldAndCountInPlace() {
    Window window({900, 700});
    Recorded recorded;
    const MenuView view(cafe(), {}, QStringLiteral("coffee"), {}, false);
    auto *tiles = window.hold(new MenuTiles);
    // Counts are keyed by product id, not by variant, so the 2 belongs to the latte in all its
    // sizes.
    tiles->setProducts(view.products(), {{QStringLiteral("latte"), 2}}, recorded.actions());
    // Holds because the window has no margins and the test theme's scale is 1.
    QCOMPARE(tiles->columns(), MenuTiles::columnsAt(900, 1.0));

    QWidget *latte = tiles->findChild<QWidget *>("tile-latte");
    QVERIFY(latte);
    QVERIFY(tiles->findChild<QWidget *>("count-latte")->isVisible());
    // The badge exists on a tile without a count and is only hidden. A new count can thus be shown
    // without making the tile again, and shownFor() can find a tile by its badge.
    QVERIFY(!tiles->findChild<QWidget *>("count-americano")->isVisible());
    // A tap on the tile outside its size buttons adds the first size, "latte-s"; the button tapped
    // next adds its own.
    QTest::mouseClick(latte, Qt::LeftButton);
    QTest::mouseClick(tiles->findChild<QWidget *>("variant-latte-l"), Qt::LeftButton);
    QTest::mouseClick(tiles->findChild<QWidget *>("variant-espresso-1"), Qt::LeftButton);
    // A long press opens the choice, but offers the stop list for a dish stopped in full.
    longPress(latte, recorded.calls);
    // The cocoa's only size is stopped, so the same gesture that opened the latte's choice calls
    // hold here.
    longPress(tiles->findChild<QWidget *>("variant-cocoa-1"), recorded.calls);
    QCOMPARE(recorded.calls,
             (QStringList{"add:latte-s", "add:latte-l", "add:espresso-1", "open:latte-s", "hold:cocoa-1"}));

    // The same products with new counts keep their tiles.
    tiles->setProducts(view.products(), {{QStringLiteral("americano"), 1}}, recorded.actions());
    // The same pointer as before shows that the tile was updated in place and not replaced by a
    // new one.
    QCOMPARE(tiles->findChild<QWidget *>("tile-latte"), latte);
    QVERIFY(!tiles->findChild<QWidget *>("count-latte")->isVisible());
    QVERIFY(tiles->findChild<QWidget *>("count-americano")->isVisible());
    // Without the stop-list right a fully stopped dish opens its choice too.
    recorded.calls.clear();
    tiles->setProducts(view.products(), {}, recorded.actions(false));
    // With no hold action the long press is not lost: it falls back to opening the choice.
    longPress(tiles->findChild<QWidget *>("variant-cocoa-1"), recorded.calls);
    QCOMPARE(recorded.calls, QStringList{"open:cocoa-1"});
}

void TestMenuViews::sectionsPickAndMark() {
    Window window({900, 300});
    QStringList picked;
    auto *chips = window.hold(new CategoryChips);
    const Menu menu = cafe();
    // The callback reports the id of the section tapped. The choice comes back through the next
    // setView, as it does in this test.
    chips->setView(MenuView(menu, {}, std::nullopt, {}, false), [&](QString id) { picked.append(id); });
    auto *food = chips->findChild<QWidget *>("category-food");
    QVERIFY(food);
    QTest::mouseClick(food, Qt::LeftButton);
    QCOMPARE(picked, QStringList{"food"});
    // The same sections keep their buttons; a search marks none.
    chips->setView(MenuView(menu, {}, QStringLiteral("food"), QStringLiteral("лат"), false), [](QString) {});
    // The sections are the same, so the button must be the same widget, although the view and the
    // callback given with it are new.
    QCOMPARE(chips->findChild<QWidget *>("category-food"), food);
    // A reload that brings the popular list makes its section first.
    chips->setView(MenuView(menu, {QStringLiteral("latte")}, std::nullopt, {}, false), [](QString) {});
    QVERIFY(chips->findChild<QWidget *>("category-popular"));
}

void TestMenuViews::rowsAreMadeOnlyAsTheyComeIntoView() {
    // With 3000 dishes, making them all at once would go far past the limits checked below.
    QJsonArray products;
    for (int i = 0; i < 3000; ++i)
        products.append(QJsonObject{{"id", QString("p%1").arg(i)},
                                    {"name", QString("Блюдо %1").arg(i)},
                                    {"variants", QJsonArray{QJsonObject{{"id", QString("v%1").arg(i)},
                                                                        {"name", QString("Блюдо %1").arg(i)},
                                                                        {"price", "100.00"},
                                                                        {"sellable", true}}}}});
    const Menu menu =
        Menu::fromJson(QJsonObject{{"categories", QJsonArray{QJsonObject{{"id", "c"}, {"name", "c"}, {"products", products}}}}});
    Window window({1100, 700});
    Recorded recorded;
    auto *table = window.hold(new MenuList);
    table->setProducts(menu.categories().at(0).products, recorded.actions());
    // The lower limit guards against a table that shows nothing, the upper one against rows made
    // far outside the window.
    QVERIFY(table->body()->madeCount() > 5);
    QVERIFY(table->body()->madeCount() < 40);
    // The keyboard's row far down is made when it is brought into view.
    table->setSelectedRow(2500);
    table->showSelectedRow();
    QVERIFY(table->findChild<QWidget *>("keyboardRow"));
    QVERIFY(table->findChild<QWidget *>("keyboardRow")->isVisible());
    // The jump of some 2,500 rows must not make the rows it passes over, only those around the
    // place it lands.
    QVERIFY(table->body()->madeCount() < 80);

    auto *tiles = window.hold(new MenuTiles);
    // Both views share the window's layout, so the table is hidden to leave the tiles the whole
    // height.
    table->hide();
    tiles->setProducts(menu.categories().at(0).products, {}, recorded.actions());
    QCoreApplication::processEvents();
    // The body counts rows of tiles here, not single tiles. At six columns at most, 3000 dishes
    // take 500 rows or more, so fewer than 20 means that only those near the view were made.
    QVERIFY(tiles->body()->madeCount() < 20);
}

// The tile or the table row of a product, when it has been made.
QWidget *shownFor(QWidget *view, const QString &productId) {
    // The badge is keyed by product id and sits two levels below its tile, so the tile is its
    // grandparent. If the nesting changes, this walk has to change with it.
    if (qobject_cast<MenuTiles *>(view)) {
        auto *badge = view->findChild<QWidget *>("count-" + productId);
        return badge ? badge->parentWidget()->parentWidget() : nullptr;
    }
    // A row is found through its name part because its own key is not reliable: the selected row
    // is called "keyboardRow" and not by its dish.
    auto *name = view->findChild<QWidget *>("dish-" + productId);
    return name ? name->parentWidget() : nullptr;
}

// A view the screen has put aside (the other arrangement's) makes nothing for what a keystroke
// gives it; shown again, it shows what it was given last.
void TestMenuViews::hiddenViewShowsWhatItWasGivenLastWhenShown_data() {
    QTest::addColumn<bool>("tiles");
    QTest::newRow("table") << false;
    QTest::newRow("tiles") << true;
}

void TestMenuViews::hiddenViewShowsWhatItWasGivenLastWhenShown() {
    QFETCH(bool, tiles);
    const Menu menu = cafe();
    Window window({1100, 700});
    Recorded recorded;
    QWidget *view = tiles ? static_cast<QWidget *>(window.hold(new MenuTiles)) : window.hold(new MenuList);
    // Searches the whole menu as a keystroke would and hands the view the result, with no section
    // chosen.
    const auto give = [&](const QString &search) {
        const QList<MenuProductRef> products = MenuView(menu, {}, std::nullopt, search, false).products();
        if (auto *t = qobject_cast<MenuTiles *>(view))
            t->setProducts(products, {}, recorded.actions());
        else
            static_cast<MenuList *>(view)->setProducts(products, recorded.actions());
    };
    give(QStringLiteral("латте"));
    QVERIFY(shownFor(view, QStringLiteral("latte")));
    QVERIFY(!shownFor(view, QStringLiteral("syrniki")));
    // From here on the view must only remember what it is given.
    view->hide();
    give(QStringLiteral("сыр"));
    // Two searches arrive while the view is hidden, so that it can be seen to show the second and
    // not the first.
    give(QStringLiteral("сырники"));
    QCoreApplication::processEvents();
    // nothing made or given again while hidden
    QVERIFY(shownFor(view, QStringLiteral("latte")));
    QVERIFY(!shownFor(view, QStringLiteral("syrniki")));
    view->show();
    QCoreApplication::processEvents();
    QVERIFY(shownFor(view, QStringLiteral("syrniki")));
    QVERIFY(shownFor(view, QStringLiteral("syrniki"))->isVisible());
    QVERIFY(!shownFor(view, QStringLiteral("omelette")));
    // The latte's widget may be kept for later use, so it is enough that it is out of sight.
    QVERIFY(!shownFor(view, QStringLiteral("latte")) || !shownFor(view, QStringLiteral("latte"))->isVisible());
    // with the actions it was given
    QTest::mouseClick(view->findChild<QWidget *>("variant-syrniki-1"), Qt::LeftButton);
    QCOMPARE(recorded.calls, QStringList{"add:syrniki-1"});
}

void TestMenuViews::tileOrRowGivenToAnotherDishShowsOnlyThatDish_data() {
    QTest::addColumn<bool>("tiles");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // Object names to tap in this order, followed by the one in "held" for a long press. The
    // expected calls list the taps first and the long press last.
    QTest::addColumn<QStringList>("taps");
    QTest::addColumn<QString>("held");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("keptBetween");  // a keystroke finding nothing comes between
    // The old tile shows three sizes and the new dish has one that is stopped, so the size buttons
    // must go and the long press must change from open to hold.
    QTest::newRow("tile: sizes to a dish stopped in full")
        << true << "latte" << "cocoa" << QStringList{"variant-cocoa-1"} << "variant-cocoa-1"
        << QStringList{"add:cocoa-1", "hold:cocoa-1"} << false;
    // The reverse way: the tile must gain size buttons and lose the note about when the dish is
    // sold. A tap on its body then adds the first size, "manty-4".
    QTest::newRow("tile: a dish sold later to sizes")
        << true << "lagman" << "manty" << QStringList{"tile-manty", "variant-manty-6"} << "tile-manty"
        << QStringList{"add:manty-4", "add:manty-6", "open:manty-4"} << false;
    QTest::newRow("tile: three sizes to two") << true << "latte" << "manty" << QStringList{"variant-manty-4"}
                                              << "variant-manty-6" << QStringList{"add:manty-4", "open:manty-6"} << false;
    QTest::newRow("tile: kept, then sizes to a dish stopped in full")
        << true << "latte" << "cocoa" << QStringList{"variant-cocoa-1"} << "variant-cocoa-1"
        << QStringList{"add:cocoa-1", "hold:cocoa-1"} << true;
    QTest::newRow("tile: kept, then a dish sold later to sizes")
        << true << "lagman" << "manty" << QStringList{"tile-manty", "variant-manty-6"} << "tile-manty"
        << QStringList{"add:manty-4", "add:manty-6", "open:manty-4"} << true;
    QTest::newRow("row: sizes to a dish stopped in full")
        << false << "latte" << "cocoa" << QStringList{"dish-cocoa", "variant-cocoa-1"} << "variant-cocoa-1"
        << QStringList{"open:cocoa-1", "add:cocoa-1", "hold:cocoa-1"} << false;
    QTest::newRow("row: a dish sold later to sizes")
        << false << "lagman" << "manty" << QStringList{"dish-manty", "variant-manty-6"} << "variant-manty-4"
        << QStringList{"open:manty-4", "add:manty-6", "hold:manty-4"} << false;
    QTest::newRow("row: three sizes to two") << false << "latte" << "manty" << QStringList{"variant-manty-4"}
                                             << "variant-manty-6" << QStringList{"add:manty-4", "hold:manty-6"} << false;
    // The height of the long name must not stay behind in a row whose new name needs a single
    // line.
    QTest::newRow("row: a long name over two lines to one")
        << false << "beshbarmak" << "espresso" << QStringList{"dish-espresso", "variant-espresso-1"}
        << "variant-espresso-1" << QStringList{"open:espresso-1", "add:espresso-1", "hold:espresso-1"} << false;
    QTest::newRow("row: kept, then sizes to a dish stopped in full")
        << false << "latte" << "cocoa" << QStringList{"dish-cocoa", "variant-cocoa-1"} << "variant-cocoa-1"
        << QStringList{"open:cocoa-1", "add:cocoa-1", "hold:cocoa-1"} << true;
    QTest::newRow("row: kept, then a dish sold later to sizes")
        << false << "lagman" << "manty" << QStringList{"dish-manty", "variant-manty-6"} << "variant-manty-4"
        << QStringList{"open:manty-4", "add:manty-6", "hold:manty-4"} << true;
}

void TestMenuViews::tileOrRowGivenToAnotherDishShowsOnlyThatDish() {
    QFETCH(bool, tiles);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, taps);
    QFETCH(QString, held);
    QFETCH(QStringList, calls);
    QFETCH(bool, keptBetween);
    const Menu menu = cafe();
    // An unknown id gives an empty reference, which is checked right after, so that a changed menu
    // fails plainly there and not somewhere inside a view.
    const auto product = [&](const QString &id) {
        for (const MenuCategory &category : menu.categories())
            for (const MenuProductRef &p : category.products)
                if (p->id == id) return p;
        return MenuProductRef();
    };
    QVERIFY(product(from) && product(to));
    Recorded recorded;
    const auto make = [&](Window &window) {
        return tiles ? static_cast<QWidget *>(window.hold(new MenuTiles)) : window.hold(new MenuList);
    };
    // The table has no counts, so they are passed on to the tiles alone.
    const auto show = [&](QWidget *view, const QList<MenuProductRef> &products, const QHash<QString, int> &counts) {
        if (tiles)
            static_cast<MenuTiles *>(view)->setProducts(products, counts, recorded.actions());
        else
            static_cast<MenuList *>(view)->setProducts(products, recorded.actions());
    };
    Window window({500, 400});
    QWidget *view = make(window);
    // the pointer away from the view: a part made under it would be drawn hovered
    QTest::mouseMove(&window.root, QPoint(495, 395));
    // The first dish gets a count of 2 and the next one none. A badge left standing would
    // therefore show up in the comparison of pictures.
    show(view, {product(from)}, {{from, 2}});
    // This pointer turns null if the view deletes the widget, so the test can tell a kept widget
    // from a deleted one without touching freed memory.
    const QPointer<QWidget> given = shownFor(view, from);
    QVERIFY(given);
    if (keptBetween) {
        // kept out of sight and keyless, and deaf to taps meanwhile
        show(view, {}, {});
        // Deletions put off with deleteLater are carried out now. If the widget is still there
        // afterwards, it was really kept and not just waiting to go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(given);
        // Asked relative to the view, so the answer speaks of the widget being hidden inside it,
        // whatever the window's own state.
        QVERIFY(!given->isVisibleTo(view));
        QVERIFY(given->objectName().isEmpty());
        // A part that kept its name would still be found by the old dish's key.
        for (const QObject *part : given->findChildren<QObject *>())
            QVERIFY2(part->objectName().isEmpty(), qPrintable(part->objectName()));
        // The clicks are sent straight to the hidden parts, so an old action still attached to one
        // of them would be recorded.
        for (auto *pressable : given->findChildren<kaldro::KaldroPressable *>()) QTest::mouseClick(pressable, Qt::LeftButton);
        QVERIFY(recorded.calls.isEmpty());
    }
    // the next keystroke finds the other dish only
    show(view, {product(to)}, {});
    // The same widget must now stand for the new dish; making a second one would pass the later
    // checks but waste the one kept.
    QCOMPARE(shownFor(view, to), given.data());
    QVERIFY(given->isVisible());
    // No part may still carry the old dish's id in its name, or a lookup by key would reach the
    // wrong dish.
    for (const QWidget *child : view->findChildren<QWidget *>())
        QVERIFY2(!child->objectName().contains(from), qPrintable(child->objectName()));

    // the picture of a tile or row made for the dish
    Window other({500, 400});
    QWidget *made = make(other);
    show(made, {product(to)}, {});
    // Any trace of the earlier dish, such as a colour, a line of text or a size button, would make
    // the two pictures differ. Both windows have the same size, so the layouts can be compared
    // pixel by pixel.
    QCOMPARE(given->grab().toImage(), shownFor(made, to)->grab().toImage());

    for (const QString &key : taps) QTest::mouseClick(view->findChild<QWidget *>(key), Qt::LeftButton);
    longPress(view->findChild<QWidget *>(held), recorded.calls);
    // The whole list is compared, so one tap that acts twice, or once for each dish the widget has
    // shown, fails as well.
    QCOMPARE(recorded.calls, calls);
}

void TestMenuViews::pressedTileOrRowIsNotGivenToAnotherDish_data() {
    QTest::addColumn<bool>("tiles");
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<QString>("other");  // the key of the dish the keystroke finds
    QTest::newRow("tile") << true << "variant-espresso-1" << "tile-latte";
    QTest::newRow("row's price") << false << "variant-espresso-1" << "dish-latte";
    QTest::newRow("row's name") << false << "dish-espresso" << "dish-latte";
}

void TestMenuViews::pressedTileOrRowIsNotGivenToAnotherDish() {
    QFETCH(bool, tiles);
    QFETCH(QString, pressed);
    QFETCH(QString, other);
    const Menu menu = cafe();
    // A reference into the menu above, which has to live as long as it is used. The dishes needed
    // are at place 4, the espresso, and at place 0, the latte.
    const QList<MenuProductRef> &coffee = menu.categories().at(0).products;
    Recorded recorded;
    Window window({500, 400});
    QWidget *view = tiles ? static_cast<QWidget *>(window.hold(new MenuTiles)) : window.hold(new MenuList);
    const auto show = [&](const MenuProductRef &product) {
        if (tiles)
            static_cast<MenuTiles *>(view)->setProducts({product}, {}, recorded.actions());
        else
            static_cast<MenuList *>(view)->setProducts({product}, recorded.actions());
    };
    show(coffee.at(4));
    // The view may delete the pressed part when the products change, so it is held by a pointer
    // that turns null.
    const QPointer<QWidget> espresso = view->findChild<QWidget *>(pressed);
    QVERIFY(espresso);
    const QPointer<QWidget> espressoShown = shownFor(view, QStringLiteral("espresso"));
    // a key typed while the finger is down on the espresso
    QTest::mousePress(espresso, Qt::LeftButton);
    show(coffee.at(0));
    QWidget *latte = view->findChild<QWidget *>(other);
    // The new dish must appear at once, even though the old one is still being pressed.
    QVERIFY(latte);
    QVERIFY(latte != espresso.data());
    // Neither the pressed part nor the tile or row around it may pass to the latte, or the finger
    // would be lifted on a dish it never touched.
    QVERIFY(shownFor(view, QStringLiteral("latte")) != espressoShown.data());
    // The part may be gone by now, and then there is nothing left to release.
    if (espresso) QTest::mouseRelease(espresso, Qt::LeftButton);
    // The release adds neither dish: the espresso is no longer shown, and the latte was never
    // pressed.
    QVERIFY(recorded.calls.isEmpty());
}

void TestMenuViews::keystrokeAndNewerMenuKeepTheWidgetsThatStay_data() {
    QTest::addColumn<bool>("tiles");
    QTest::newRow("tiles") << true;
    QTest::newRow("table") << false;
}

void TestMenuViews::keystrokeAndNewerMenuKeepTheWidgetsThatStay() {
    QFETCH(bool, tiles);
    Window window({1100, 700});
    // The references themselves are kept, not ids, as the end of the test must tell a size of the
    // newer menu from the same size in the older one.
    QList<MenuVariantRef> added;
    // Adding and opening are recorded alike, and hold stays empty as for a user without the
    // stop-list right.
    MenuActions actions{.add = [&](MenuVariantRef v) { added.append(v); }, .open = [&](MenuVariantRef v) { added.append(v); }, .hold = {}};
    QWidget *view = tiles ? static_cast<QWidget *>(window.hold(new MenuTiles)) : window.hold(new MenuList);
    // Returns the ids in the order given to the view, which is the order the widgets are checked
    // against.
    const auto show = [&](const Menu &menu, const std::optional<QString> &section, const QString &search) {
        const QList<MenuProductRef> products = MenuView(menu, {}, section, search, false).products();
        if (tiles)
            static_cast<MenuTiles *>(view)->setProducts(products, {}, actions);
        else
            static_cast<MenuList *>(view)->setProducts(products, actions);
        return ids(products);
    };
    const Menu menu = cafe();
    const QStringList before = show(menu, std::nullopt, QStringLiteral("а"));
    // Rows are noted from the top until the first that has not been made.
    QList<QPointer<QWidget>> rowsBefore;
    if (tiles)
        for (int r = 0; QWidget *row = static_cast<MenuTiles *>(view)->body()->rowAt(r); ++r) rowsBefore.append(row);
    // Holds only the dishes whose widgets exist: those found further down than the view reaches
    // have none and are left out.
    QHash<QString, QPointer<QWidget>> made;
    for (const QString &id : before)
        if (QWidget *widget = shownFor(view, id)) made.insert(id, widget);

    // The next keystroke keeps the widgets of the dishes still found and lets the others go.
    const QStringList after = show(menu, std::nullopt, QStringLiteral("ла"));
    QStringList stayed, left;
    for (const QString &id : made.keys()) (after.contains(id) ? stayed : left).append(id);
    // Both groups must have members, otherwise the loops below would run over nothing and prove
    // nothing.
    QVERIFY(!stayed.isEmpty() && !left.isEmpty());
    for (const QString &id : stayed) {
        QCOMPARE(shownFor(view, id), made.value(id).data());
        QVERIFY2(made.value(id)->isVisible(), qPrintable(id));
    }
    // A widget let go is found by no dish's key and is out of sight, or shows a dish found now.
    const auto keyed = [&](const QWidget *widget) {
        // Collects the names on the widget and its parts and drops the empty ones, so an empty
        // result means that no key leads to it.
        QStringList keys{widget->objectName()};
        for (const QObject *part : widget->findChildren<QObject *>()) keys.append(part->objectName());
        keys.removeAll(QString());
        return keys;
    };
    for (const QString &id : left) {
        QVERIFY2(!shownFor(view, id), qPrintable(id));
        const QWidget *widget = made.value(id);
        // A widget let go may also have been deleted, which is fine and leaves nothing to check.
        if (!widget) continue;
        const QStringList keys = keyed(widget);
        for (const QString &key : keys) QVERIFY2(!key.contains(id), qPrintable(key));
        // A hidden widget is waiting to be used again and must have no keys at all, while a
        // visible one must by now belong to a dish that was found.
        if (!widget->isVisibleTo(view)) {
            QVERIFY2(keys.isEmpty(), qPrintable(keys.join(' ')));
        } else {
            QVERIFY(std::any_of(after.cbegin(), after.cend(), [&](const QString &now) { return shownFor(view, now) == widget; }));
        }
    }
    // Each product made stands at its place in the new order: its row of the list, and its
    // column within a row of tiles; the rows of tiles in view are the ones that were there.
    kaldro::KaldroLazyList *body =
        tiles ? static_cast<MenuTiles *>(view)->body() : static_cast<MenuList *>(view)->body();
    // The table counts as one column, so the same arithmetic serves both views. With six columns
    // the dish at i = 7 is in row 7 / 6 = 1, column 7 % 6 = 1.
    const int columns = tiles ? static_cast<MenuTiles *>(view)->columns() : 1;
    QVERIFY(body->madeCount() >= 1);
    // Stops at the first row that has not been made, as dishes below the view have no widgets to
    // check.
    for (int i = 0; i < after.size() && body->rowAt(i / columns); ++i) {
        QWidget *shown = shownFor(view, after[i]);
        QVERIFY2(shown && shown->isVisible(), qPrintable(after[i]));
        QWidget *row = body->rowAt(i / columns);
        // A tile is a child of its row in the list, while a table row is that row itself.
        QCOMPARE(tiles ? shown->parentWidget() : shown, row);
        // Within a row of tiles each one must lie to the right of the dish before it, so a kept
        // tile that was not moved to its new place is noticed.
        if (tiles && i % columns > 0) QVERIFY(shown->x() > shownFor(view, after[i - 1])->x());
    }
    if (tiles)
        for (int r = 0; r < rowsBefore.size() && body->rowAt(r); ++r) QCOMPARE(body->rowAt(r), rowsBefore[r].data());

    // A newer read of the menu in which one dish's price changed: the other dishes keep their
    // widgets and act on the newer read; the changed one is made anew.
    show(menu, QStringLiteral("coffee"), {});
    QHash<QString, QPointer<QWidget>> coffee;
    const QStringList coffeeIds = ids(menu.categories().at(0).products);
    // Pointers that turn null, since the espresso's old widget is expected to be deleted.
    for (const QString &id : coffeeIds) coffee.insert(id, shownFor(view, id));
    // Place 4 of the first category is the espresso. The rest of the JSON is the same but is read
    // again, so its dishes are equal in content and yet other objects.
    const Menu newer =
        Menu::fromJson(test::withMember(test::cafeMenuJson(), "categories[0].products[4].variants[0].price", "750.00"));
    show(newer, QStringLiteral("coffee"), {});
    for (const QString &id : coffeeIds) {
        if (id == QLatin1String("espresso")) continue;
        // Checked first on its own: if the old widget and the new lookup were both null, the
        // comparison after it would pass.
        QVERIFY2(coffee.value(id), qPrintable(id));
        QCOMPARE(shownFor(view, id), coffee.value(id).data());
    }
    // The old widget is deleted through the event loop, so the test waits for it to go.
    QTRY_VERIFY(!coffee.value(QStringLiteral("espresso")));
    QWidget *espresso = view->findChild<QWidget *>("variant-espresso-1");
    QVERIFY(espresso);
    // Only the table is asked for the name, which must be the new price: "750.00" is 75000 in
    // Money's units.
    if (!tiles) QCOMPARE(espresso->accessibleName(), Money(75000).format());
    const MenuProduct &latte = *newer.categories().at(0).products.at(0);
    QTest::mouseClick(view->findChild<QWidget *>("variant-latte-m"), Qt::LeftButton);
    QTest::mouseClick(espresso, Qt::LeftButton);
    QCOMPARE(added.size(), 2);
    // Addresses are compared, not ids: "latte-m" has the same id in both menus, and only the
    // address shows that the kept widget now acts on the newer one.
    QCOMPARE(added[0].get(), &latte.variants[1]);
    QCOMPARE(added[1].get(), &newer.categories().at(0).products.at(4)->variants[0]);
}

// The views are widgets and need a full QApplication, which this macro creates before it runs the
// tests.
QTEST_MAIN(TestMenuViews)
#include "test_menu_views.moc"
