// The main screen's keyboard against a till on a real HTTP server: the keys the search field
// takes in the computer arrangement, in their order, the function keys with and without
// modifiers and held down, and the focus staying in the search field.

#include "tests/support/await.h"
#include "tests/support/cafe_menu.h"
#include "tests/support/order_desk.h"
#include "tests/support/pos_till.h"
#include "tests/support/test_theme.h"
#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/order_entry/menu_views.h"
#include "till/ui/order_entry/pos_screen.h"
#include "till/ui/order_entry/search_field.h"
#include "ui_kit/theme/fonts.h"
#include "ui_kit/widgets/kaldro_lazy_list.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QApplication>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace tolvu;
using test::at;
using test::FakeResponse;

namespace {

// Upper limit in milliseconds for waits on the server's answers. A QTRY wait ends as soon as its
// condition holds, so the large value costs time only in a failing run.
constexpr int kSlow = 15000;

// One key press as a table row holds it. With an empty text, Keys::press works the text out from
// the key code, so most rows name just the key and perhaps a modifier.
struct Press {
    int key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text = {};
};
using Presses = QList<Press>;

// Qt reports a keypad key through KeypadModifier. Enter also has its own code there, Key_Enter,
// where the main keyboard sends Key_Return, so both need a row.
Press keypad(int key, const char *text = "") { return {key, Qt::KeypadModifier, QString::fromLatin1(text)}; }

CartLine line(const char *variant) {
    CartLine out;
    out.productVariantId = QString::fromLatin1(variant);
    out.quantity = 1;
    return out;
}

// A signed-in till with the café menu, its order desk, and the main screen in the computer
// arrangement in an active window.
struct Keys {
    // The order of steps matters: the empty lists are scripted and the modules put in the profile
    // before sign-in, and the computer arrangement is chosen before the screen is built, so the
    // screen starts in it.
    explicit Keys(const QJsonObject &modules = {}) : desk(till.core) {
        till.core.on("GET", at("/orders"), FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
        till.core.on("GET", at("/preorders"), FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
        till.core.on("GET", at("/print-jobs"), FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
        // An empty object leaves the profile as PosTill made it. The "hall not listed" row of
        // typeKey relies on this.
        if (!modules.isEmpty()) till.profile["features"] = QJsonObject{{"modules", modules}};
        till.signedIn(test::cafeMenuJson(), {QStringLiteral("order.create")});
        test::await(till.controller->screenMode().choose(PosScreenMode::computer));
        window = std::make_unique<QWidget>();
        test::testTheme(window.get());
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        screen = new PosScreen(*till.controller);
        column->addWidget(screen);
        window->resize(1280, 800);
        window->show();
        // Key presses go to the application's focus widget, and a widget gets the focus only in an
        // active window. A window that fails to activate gives just a warning here; the tests' own
        // waits for searchFocused() then fail.
        QApplication::setActiveWindow(window.get());
        if (!QTest::qWaitForWindowActive(window.get())) qWarning("the window is not active");
    }
    // The screen goes first, while the controller it was built on still exists; the window
    // follows. The QPointer makes the delete harmless if the screen is already gone.
    ~Keys() {
        delete screen.data();
        window.reset();
        till.core.clearScript();  // the desk's answers go before the desk does
    }
    PosController &pos() { return *till.controller; }
    QLineEdit *search() const { return screen->searchField()->edit(); }
    QWidget *find(const QString &key) const { return kaldro::findByKey(screen, key); }
    bool searchFocused() const { return QApplication::focusWidget() == search(); }
    // The search text as the cashier types it (Cyrillic does not go through keyClicks).
    void type(const QString &text) const {
        // setText replaces the whole query, and end(false) leaves the caret after the last letter
        // with nothing selected. The Right key rows depend on that: at the end it opens the
        // choice, inside the text it moves the caret.
        search()->setText(text);
        search()->end(false);
    }
    // Sends the press and its release to whatever has the focus, or to the screen if nothing has.
    // The receiver is picked once, so the release goes to the same widget even if the press moved
    // the focus. sendEvent is synchronous: what the key handler does directly is done when this
    // returns.
    void press(const Press &p) const {
        QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : screen.data();
        QString text = p.text;
        // Qt's codes for printable ASCII keys equal the characters, so Key_2 (0x32) becomes "2"
        // and Key_Minus (0x2d) becomes "-". Arrows, Enter, Esc and function keys lie far above
        // 0x7f and keep an empty text, as do Ctrl combinations.
        if (text.isEmpty() && p.key < 0x7f && !(p.modifiers & Qt::ControlModifier)) text = QString(QChar(p.key)).toLower();
        QKeyEvent down(QEvent::KeyPress, p.key, p.modifiers, text);
        QKeyEvent up(QEvent::KeyRelease, p.key, p.modifiers, text);
        QApplication::sendEvent(to, &down);
        QApplication::sendEvent(to, &up);
    }
    // A key held down: its repeats arrive as further presses marked as such.
    void repeat(int key) const {
        // The last argument marks the event as an auto-repeat. No release follows, since the key
        // is still down.
        QKeyEvent again(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : screen.data(), &again);
    }
    // True when no sync or other work is running and the server's order has as many items as the
    // cart has lines. It compares counts, not quantities, and stays false while there is no order,
    // so a test with an empty cart must not wait for it.
    bool settled() {
        return !pos().order().syncing() && !pos().busy() && pos().order().current() &&
               pos().order().current()->items.size() == pos().order().cart().size();
    }
    // Adds the lines one after another through the controller, not by clicks, so no cart line ends
    // up selected. The request log is emptied at the end: accepts() then counts only what the test
    // itself causes. A timeout here returns from this helper alone, and the test goes on, already
    // marked as failed.
    void lines(std::initializer_list<const char *> variants) {
        for (const char *v : variants) test::await(pos().order().addLine(line(v)));
        QTRY_VERIFY_WITH_TIMEOUT(settled(), kSlow);
        till.core.clearRequests();
    }
    QStringList variants() const {
        QStringList out;
        for (const CartLine &l : till.controller->order().cart()) out.append(l.productVariantId);
        return out;
    }
    QList<qint64> quantities() const {
        QList<qint64> out;
        for (const CartLine &l : till.controller->order().cart()) out.append(l.quantity);
        return out;
    }
    // Counts the requests since the log was last cleared, whatever the answer was; an accept
    // answered with 500 counts too.
    qsizetype accepts() const { return till.core.requestsTo("POST", at("/orders/o-1/accept")).size(); }

    // Must stay declared before the desk, which is constructed from till.core. Members are
    // destroyed in reverse, so the desk also goes before the till.
    test::PosTill till{1};
    test::OrderDesk desk;
    std::unique_ptr<QWidget> window;
    QPointer<PosScreen> screen;
};

}  // namespace

// QTest keeps table values as metatypes, and Presses is a column type in productKeys and lineKeys.
Q_DECLARE_METATYPE(Press)
Q_DECLARE_METATYPE(Presses)

class TestPosKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test, so the screens built later find the kit's fonts loaded.
    void initTestCase() { kaldro::loadKaldroFonts(); }

    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row, so every row below gets a fresh till and screen.
    void searchFieldForms_data();
    void searchFieldForms();
    void productKeys_data();
    void productKeys();
    void lineKeys_data();
    void lineKeys();
    void highlightedRowScrollsIntoView();
    void tabletTypesEveryKey();
    void sendAndPayKeys_data();
    void sendAndPayKeys();
    void heldKeyStartsOneFlow();
    void paidInFull();
    void typeKey_data();
    void typeKey();
    void guestKey();
    void focusStaysInSearch();
};

// ---- the field ----

void TestPosKeys::searchFieldForms_data() {
    // Hints need both the computer arrangement and room: 900 px without the arrangement shows
    // none, 519 px with it shows none, 520 px does. The longer placeholder needs more width still:
    // it is absent at 520 and there at 720.
    QTest::addColumn<bool>("computer");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("hints");
    QTest::addColumn<QString>("placeholder");
    QTest::newRow("plain, wide") << false << 900 << false << Strings::of().searchMenu();
    QTest::newRow("computer, narrow") << true << 519 << false << Strings::of().searchMenu();
    QTest::newRow("computer, hints") << true << 520 << true << Strings::of().searchMenu();
    QTest::newRow("computer, long hint") << true << 720 << true << Strings::of().typeToSearch();
}

void TestPosKeys::searchFieldForms() {
    QFETCH(bool, computer);
    QFETCH(int, width);
    QFETCH(bool, hints);
    QFETCH(QString, placeholder);
    QWidget root;
    test::testTheme(&root);
    auto *field = new SearchField({}, &root);
    field->setComputer(computer);
    // No layout holds the field, so it keeps exactly this width, which the 519 and 520 rows need.
    field->resize(width, 56);
    root.show();
    // the field fills its box, after the search icon
    QTRY_VERIFY(field->edit()->height() >= 44 && field->edit()->mapTo(field, QPoint()).x() > 20);
    QCOMPARE(field->hintsShown(), hints);
    QCOMPARE(field->edit()->placeholderText(), placeholder);
    // The hint's label is found by its exact text, so a label that still had the key's name in
    // front would not match.
    QLabel *add = nullptr;
    for (QLabel *label : field->findChildren<QLabel *>())
        if (label->text() == QStringLiteral("добавить")) add = label;
    QVERIFY(add);  // "Enter " taken out of "Enter добавить"
    // isVisibleTo asks whether the label would show inside root, so a hidden parent between them
    // counts as hidden too.
    QCOMPARE(add->isVisibleTo(&root), hints);
    QCOMPARE(field->edit()->font().weight() == QFont::DemiBold, computer);
}

// ---- the search field's keys, in their order ----

void TestPosKeys::productKeys_data() {
    // "added" lists the cart's variants afterwards, "text" what is left in the field, "row" the
    // highlighted row counted from 0, and "panel" the key of the choice panel, empty when none is
    // expected.
    QTest::addColumn<QString>("query");
    QTest::addColumn<Presses>("presses");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("panel");

    const QString cap = QStringLiteral("Капуч");
    const QString esp = QStringLiteral("Эспр");
    const QString m = QStringLiteral("Ка");  // cappuccino, cocoa, americano
    // The highlight starts on row 0, so two Downs go 0, 1, 2 and Enter adds the americano. The
    // query stays in the field after the addition.
    QTest::newRow("down twice: the third, Enter adds it")
        << m << Presses{{Qt::Key_Down}, {Qt::Key_Down}, {Qt::Key_Return}} << QStringList{"americano-s"} << m << 2
        << QString();
    // Four Downs over three rows give 1, 2, 2, 2: no wrap to the top.
    QTest::newRow("down past the end stays on the last")
        << m << Presses{{Qt::Key_Down}, {Qt::Key_Down}, {Qt::Key_Down}, {Qt::Key_Down}} << QStringList{} << m << 2
        << QString();
    QTest::newRow("up at the top stays") << m << Presses{{Qt::Key_Up}} << QStringList{} << m << 0 << QString();
    QTest::newRow("enter: the default variant") << esp << Presses{{Qt::Key_Return}} << QStringList{"espresso-1"} << esp
                                                << 0 << QString();
    QTest::newRow("keypad enter") << esp << Presses{keypad(Qt::Key_Enter)} << QStringList{"espresso-1"} << esp << 0
                                  << QString();
    // A digit picks a variant of the highlighted dish by its place, counted from 1. It is used up
    // by that: the text stays "Капуч", not "Капуч2".
    QTest::newRow("2 of three sizes: the second") << cap << Presses{{Qt::Key_2}} << QStringList{"cappuccino-m"} << cap
                                                  << 0 << QString();
    QTest::newRow("keypad 3") << cap << Presses{keypad(Qt::Key_3, "3")} << QStringList{"cappuccino-l"} << cap << 0
                              << QString();
    // A digit beyond the number of variants is swallowed as well, so a mistyped size does not
    // spoil the query.
    QTest::newRow("2 of one variant: nothing, not typed")
        << esp << Presses{{Qt::Key_2}} << QStringList{} << esp << 0 << QString();
    QTest::newRow("→ at the end: the choice") << esp << Presses{{Qt::Key_Right}} << QStringList{} << esp << 0
                                              << QStringLiteral("panel-espresso");
    // Home puts the caret at 0, Right moves it past "Э", and Delete takes out the "с": "Эспр"
    // becomes "Эпр". Had Right opened the choice here, the text would be whole.
    QTest::newRow("→ inside the text: the caret moves")
        << esp << Presses{{Qt::Key_Home}, {Qt::Key_Right}, {Qt::Key_Delete}} << QStringList{} << QStringLiteral("Эпр")
        << 0 << QString();
    QTest::newRow("esc clears") << esp << Presses{{Qt::Key_Escape}} << QStringList{} << QString() << 0 << QString();
    // The cart is empty, so there is no line to change, and still neither sign reaches the text.
    // The three presses cover Shift with plus, the plain minus and the keypad minus.
    QTest::newRow("+ and - are not typed")
        << esp << Presses{{Qt::Key_Plus, Qt::ShiftModifier, "+"}, {Qt::Key_Minus}, keypad(Qt::Key_Minus, "-")}
        << QStringList{} << esp << 0 << QString();
    // With text in the field Delete belongs to the text. In lineKeys the field is empty, and the
    // same key removes the selected line.
    QTest::newRow("Delete with text deletes") << esp << Presses{{Qt::Key_Home}, {Qt::Key_Delete}} << QStringList{}
                                              << QStringLiteral("спр") << 0 << QString();
    QTest::newRow("other keys are typed") << esp << Presses{{Qt::Key_Space, Qt::NoModifier, " "}} << QStringList{}
                                          << QStringLiteral("Эспр ") << 0 << QString();
}

// The presses follow one another with no wait between them, and the results are compared at once:
// the cart shows a new line before the server has answered.
void TestPosKeys::productKeys() {
    QFETCH(QString, query);
    QFETCH(Presses, presses);
    QFETCH(QStringList, added);
    QFETCH(QString, text);
    QFETCH(int, row);
    QFETCH(QString, panel);
    Keys k;
    QTRY_VERIFY(k.searchFocused());
    k.type(query);
    for (const Press &p : presses) k.press(p);
    QCOMPARE(k.variants(), added);
    QCOMPARE(k.search()->text(), text);
    QCOMPARE(k.screen->highlightedRow(), row);
    if (!panel.isEmpty()) QTRY_VERIFY(k.find(panel));
    // Lets the addition reach the server before the till is torn down. Rows that add nothing have
    // no order, so settled() would never come true for them.
    if (!added.isEmpty()) QTRY_VERIFY_WITH_TIMEOUT(k.settled(), kSlow);
}

// Lines are chosen with Ctrl and the arrows and changed with "+", "-" and Delete; each key
// waits for the cart to settle, as the cart's own steppers do.
void TestPosKeys::lineKeys_data() {
    // Lines are counted from 0, and -1 stands for no selected line, both before and after the
    // presses.
    QTest::addColumn<int>("selected");
    QTest::addColumn<Presses>("presses");
    QTest::addColumn<int>("selectedAfter");
    QTest::addColumn<QStringList>("variants");
    QTest::addColumn<QList<qint64>>("quantities");

    const QStringList all{"espresso-1", "croissant-1", "syrniki-1"};
    // With nothing selected, the keys count from the last of the three lines, index 2: Up goes to
    // 1, while Down in the next row has nowhere further to go and gives 2.
    QTest::newRow("ctrl+↑ from none: the second") << -1 << Presses{{Qt::Key_Up, Qt::ControlModifier}} << 1 << all
                                                  << QList<qint64>{1, 1, 1};
    QTest::newRow("ctrl+↓ from none: the last") << -1 << Presses{{Qt::Key_Down, Qt::ControlModifier}} << 2 << all
                                                << QList<qint64>{1, 1, 1};
    QTest::newRow("ctrl+↑ at the top stays") << 0 << Presses{{Qt::Key_Up, Qt::ControlModifier}} << 0 << all
                                             << QList<qint64>{1, 1, 1};
    // Quantity goes 1, 2, 3, 2. Shift on the plus is part of typing the sign and does not turn the
    // key off, unlike the modifiers on the function keys.
    QTest::newRow("+ twice, then -: 2") << 1
                                        << Presses{{Qt::Key_Plus, Qt::ShiftModifier, "+"}, keypad(Qt::Key_Plus, "+"),
                                                   {Qt::Key_Minus}}
                                        << 1 << all << QList<qint64>{1, 2, 1};
    QTest::newRow("- on quantity 1 removes") << 2 << Presses{keypad(Qt::Key_Minus, "-")} << 1
                                             << QStringList{"espresso-1", "croissant-1"} << QList<qint64>{1, 1};
    QTest::newRow("Delete removes the selected line") << 0 << Presses{{Qt::Key_Delete}} << 0
                                                      << QStringList{"croissant-1", "syrniki-1"} << QList<qint64>{1, 1};
    QTest::newRow("no line selected: nothing changes")
        << -1 << Presses{{Qt::Key_Plus, Qt::ShiftModifier, "+"}, {Qt::Key_Delete}} << -1 << all
        << QList<qint64>{1, 1, 1};
}

void TestPosKeys::lineKeys() {
    QFETCH(int, selected);
    QFETCH(Presses, presses);
    QFETCH(int, selectedAfter);
    QFETCH(QStringList, variants);
    QFETCH(QList<qint64>, quantities);
    Keys k;
    k.window->resize(1280, 1000);  // every line shown
    k.lines({"espresso-1", "croissant-1", "syrniki-1"});
    QTRY_VERIFY(k.searchFocused());
    // A line is selected by a click, as a cashier would do it. The wait for the focus afterwards
    // is needed because the presses go to the focus widget.
    if (selected >= 0) {
        QTRY_VERIFY(k.find(QStringLiteral("cart-%1").arg(selected)));
        QTest::mouseClick(k.find(QStringLiteral("cart-%1").arg(selected)), Qt::LeftButton);
        QCOMPARE(k.screen->selectedCartLine(), std::optional<int>(selected));
        QTRY_VERIFY(k.searchFocused());  // selecting a line hands the keys back
    }
    for (const Press &p : presses) {
        QTRY_VERIFY_WITH_TIMEOUT(k.settled(), kSlow);
        k.press(p);
    }
    QTRY_VERIFY_WITH_TIMEOUT(k.settled(), kSlow);
    QCOMPARE(k.variants(), variants);
    QCOMPARE(k.quantities(), quantities);
    QCOMPARE(k.screen->selectedCartLine(), selectedAfter < 0 ? std::nullopt : std::optional<int>(selectedAfter));
    // The cart alone could differ from what was saved; this checks that the server's order has the
    // same number of lines.
    QCOMPARE(k.pos().order().current()->items.size(), variants.size());
    if (variants.size() < 3) QVERIFY(k.find(QStringLiteral("lineRemoved")));  // with its undo note
}

void TestPosKeys::highlightedRowScrollsIntoView() {
    Keys k;
    // A low window leaves the list less height than its rows need, so following the highlight
    // means scrolling.
    k.window->resize(1280, 420);
    QTRY_VERIFY(k.searchFocused());
    k.type(QStringLiteral("а"));
    // More presses than there are matches is fine, since the highlight stops on the last row.
    for (int i = 0; i < 30; ++i) k.press({Qt::Key_Down});
    const int row = k.screen->highlightedRow();
    // Guards the test itself: with only a few matches every row could fit, and the scroll check
    // would prove nothing.
    QVERIFY(row >= 5);
    auto *menu = k.screen->findChild<MenuList *>();
    QVERIFY(menu);
    kaldro::KaldroLazyList *list = menu->body();
    QTRY_VERIFY(k.find(QStringLiteral("keyboardRow")));
    QWidget *shown = k.find(QStringLiteral("keyboardRow"));
    // The row's rectangle is mapped into the viewport's coordinates and must lie in it entirely,
    // not just touch it. The adjustment forgives one pixel at the right and bottom edges.
    QTRY_VERIFY(list->viewport()->rect().contains(
        QRect(shown->mapTo(list->viewport(), QPoint(0, 0)), shown->size()).adjusted(0, 0, -1, -1)));
}

// The tablet arrangement takes no keys: arrows, digits, "+", "-" and Delete are typing.
void TestPosKeys::tabletTypesEveryKey() {
    // The line is added while the screen is in the computer arrangement, then the same screen is
    // switched over, so this also covers a change of arrangement at run time.
    Keys k;
    k.lines({"espresso-1"});
    test::await(k.pos().screenMode().choose(PosScreenMode::tablet));
    k.search()->setFocus();
    QTRY_VERIFY(k.searchFocused());
    QVERIFY(!k.screen->searchField()->hintsShown());
    k.type(QStringLiteral("Эспр"));
    for (const Press &p : Presses{{Qt::Key_2}, {Qt::Key_Plus, Qt::ShiftModifier, "+"}, {Qt::Key_Minus}, {Qt::Key_Return}})
        k.press(p);
    // "2", "+" and "-" land in the text in the order pressed. Enter has no text, and the cart
    // checks below show that it adds no dish either.
    QCOMPARE(k.search()->text(), QStringLiteral("Эспр2+-"));
    QCOMPARE(k.variants(), QStringList{"espresso-1"});
    QCOMPARE(k.quantities(), QList<qint64>{1});
}

// ---- function keys ----

void TestPosKeys::sendAndPayKeys_data() {
    // "starts" says whether the key leads to an accept request. Modifiers travel as int and are
    // turned back into Qt flags for the press.
    QTest::addColumn<bool>("withLines");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("starts");
    QTest::newRow("F8") << true << int(Qt::Key_F8) << 0 << true;
    QTest::newRow("F10") << true << int(Qt::Key_F10) << 0 << true;
    QTest::newRow("F9") << true << int(Qt::Key_F9) << 0 << true;
    QTest::newRow("shift+F8") << true << int(Qt::Key_F8) << int(Qt::ShiftModifier) << false;
    QTest::newRow("ctrl+F9") << true << int(Qt::Key_F9) << int(Qt::ControlModifier) << false;
    QTest::newRow("alt+F10") << true << int(Qt::Key_F10) << int(Qt::AltModifier) << false;
    QTest::newRow("F8, empty cart") << false << int(Qt::Key_F8) << 0 << false;
    QTest::newRow("F9, empty cart") << false << int(Qt::Key_F9) << 0 << false;
}

void TestPosKeys::sendAndPayKeys() {
    QFETCH(bool, withLines);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, starts);
    Keys k;
    // The accept is answered with an error, so the test needs no payment or kitchen answers: the
    // request alone proves that the flow began.
    k.till.core.on("POST", at("/orders/o-1/accept"), FakeResponse::json(QJsonObject{{"error", "x"}}, 500));
    if (withLines) k.lines({"espresso-1"});
    QTRY_VERIFY(k.searchFocused());
    k.press({key, Qt::KeyboardModifiers(modifiers)});
    if (starts) {
        QTRY_COMPARE_WITH_TIMEOUT(k.accepts(), 1, kSlow);
    } else {
        QVERIFY(!k.screen->flowRunning());
        // anything started would have asked the server by the time a sync round trip ends
        test::await(k.pos().order().syncCurrent());
        QCOMPARE(k.accepts(), 0);
    }
}

// A held F8 starts one send; its repeats, during the flow and after it, start nothing. F9 the
// same, and a first line still on its way to the server leaves both keys dead.
void TestPosKeys::heldKeyStartsOneFlow() {
    Keys k;
    // The 300 ms delay keeps the flow open while the repeats are sent, so they really arrive
    // during it.
    FakeResponse slow = FakeResponse::json(QJsonObject{{"error", "x"}}, 500);
    slow.headDelayMs = 300;
    k.till.core.on("POST", at("/orders/o-1/accept"), slow);
    k.lines({"espresso-1"});
    QTRY_VERIFY(k.searchFocused());
    k.press({Qt::Key_F8});
    QVERIFY(k.screen->flowRunning());
    for (int i = 0; i < 5; ++i) k.repeat(Qt::Key_F8);
    QTRY_VERIFY_WITH_TIMEOUT(!k.screen->flowRunning(), kSlow);
    // Once the flow has ended nothing is running to hold these repeats back, so they must be
    // ignored for being repeats.
    for (int i = 0; i < 5; ++i) k.repeat(Qt::Key_F8), k.repeat(Qt::Key_F9);
    QVERIFY(!k.screen->flowRunning());
    QCOMPARE(k.accepts(), 1);

    // the first line of a new order: the cart shows it, the server has no order yet
    Keys first;
    // The delayed failure holds open the moment under test: one line in the cart and no order at
    // the server.
    FakeResponse creating = FakeResponse::json(QJsonObject{{"error", "x"}}, 500);
    creating.headDelayMs = 400;
    first.desk.failCreate = creating;
    QTRY_VERIFY(first.searchFocused());
    // Not awaited: the keys below have to arrive while this request is still out.
    fireAndForget(first.pos().order().addLine(line("croissant-1")));
    QCOMPARE(first.pos().order().cart().size(), 1);
    QVERIFY(!first.pos().order().current());
    first.press({Qt::Key_F8});
    first.press({Qt::Key_F9});
    QVERIFY(!first.screen->flowRunning());
    // settled() does not fit here, because it also asks for a server order and the create is
    // answered with an error.
    QTRY_VERIFY_WITH_TIMEOUT(!first.pos().order().syncing() && !first.pos().busy(), kSlow);
    QCOMPARE(first.accepts(), 0);
}

// An order paid in full: F9 does nothing, F8 still sends; F2 and F4 leave a placed order alone.
void TestPosKeys::paidInFull() {
    Keys k;
    k.lines({"espresso-1"});
    // The desk's order is turned into an accepted one with nothing due and set as the answer to
    // the next read; the sync below brings it to the till.
    QJsonObject paid = k.desk.changed("ACCEPTED");
    paid["payment"] = QJsonObject{{"status", "PAID"}, {"paid", "1500.00"}, {"pending", "0.00"}, {"due", "0.00"},
                                  {"refundDue", "0.00"}};
    k.desk.reread = paid;
    test::await(k.pos().order().syncCurrent(true));
    QTRY_COMPARE(k.pos().order().current()->status, QStringLiteral("ACCEPTED"));
    // Makes sure the till has taken in the placed order before the keys are tried. On a draft, F2
    // and F4 would act.
    QVERIFY(!k.screen->canEdit());
    // An error is enough for F8, as only the start and the end of its flow are checked.
    k.till.core.on("POST", at("/orders/o-1/send-to-production"), FakeResponse::json(QJsonObject{{"error", "x"}}, 500));
    k.till.core.clearRequests();
    QTRY_VERIFY(k.searchFocused());
    const QString type = k.pos().order().current()->orderType;
    for (int key : {int(Qt::Key_F9), int(Qt::Key_F2), int(Qt::Key_F4)}) k.press({key});
    QVERIFY(!k.screen->flowRunning());
    QCOMPARE(kaldro::RouteStack::of(k.screen)->openCount(), 0);
    QCOMPARE(k.pos().order().current()->orderType, type);
    QCOMPARE(k.accepts(), 0);
    k.press({Qt::Key_F8});
    QVERIFY(k.screen->flowRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!k.screen->flowRunning(), kSlow);
}

void TestPosKeys::typeKey_data() {
    // "types" holds the order type expected after each F4, starting from PICKUP. Without the hall
    // the key swaps two types; with it the round is PICKUP, DELIVERY, DINE_IN and PICKUP again. A
    // profile that does not mention the hall behaves as if it were on.
    QTest::addColumn<QJsonObject>("modules");
    QTest::addColumn<QStringList>("types");
    QTest::newRow("no hall") << QJsonObject{{"hall", false}} << QStringList{"DELIVERY", "PICKUP", "DELIVERY"};
    QTest::newRow("hall on") << QJsonObject{{"hall", true}} << QStringList{"DELIVERY", "DINE_IN", "PICKUP"};
    QTest::newRow("hall not listed") << QJsonObject{} << QStringList{"DELIVERY", "DINE_IN", "PICKUP"};
}

void TestPosKeys::typeKey() {
    QFETCH(QJsonObject, modules);
    QFETCH(QStringList, types);
    Keys k(modules);
    QCOMPARE(k.pos().order().orderType(), QStringLiteral("PICKUP"));
    QTRY_VERIFY(k.searchFocused());
    for (const QString &type : types) {
        k.press({Qt::Key_F4});
        QTRY_COMPARE_WITH_TIMEOUT(k.pos().order().orderType(), type, kSlow);
        // The type can show before the till has finished with the change, so the next press waits
        // for both.
        QTRY_VERIFY_WITH_TIMEOUT(!k.pos().busy(), kSlow);
    }
    // With Shift the key must do nothing, so the type is still the last one of the round.
    k.press({Qt::Key_F4, Qt::ShiftModifier});
    QCOMPARE(k.pos().order().orderType(), types.last());
}

// F2: nothing on an empty pickup cart, the guest phone once the server holds a line, the
// delivery details on a delivery order; the keys come back to the search when they close.
void TestPosKeys::guestKey() {
    Keys k;
    QTRY_VERIFY(k.searchFocused());
    k.press({Qt::Key_F2});
    QCOMPARE(kaldro::RouteStack::of(k.screen)->openCount(), 0);

    k.lines({"espresso-1"});
    k.press({Qt::Key_F2});
    QTRY_COMPARE(kaldro::RouteStack::of(k.screen)->openCount(), 1);
    k.press({Qt::Key_F2});  // the dialog has the keys now
    QCOMPARE(kaldro::RouteStack::of(k.screen)->openCount(), 1);
    // Closes the dialog from code; the focus has to return by the screen's own doing, with no
    // click to help it.
    kaldro::RouteStack::of(k.screen)->closeAll();
    QTRY_COMPARE(kaldro::RouteStack::of(k.screen)->openCount(), 0);
    QTRY_VERIFY(k.searchFocused());

    // This cart is empty, which on the pickup order above made F2 do nothing. On a delivery order
    // the details open without any line.
    Keys delivery;
    test::await(delivery.pos().order().setOrderType(QStringLiteral("DELIVERY")));
    QTRY_VERIFY(delivery.searchFocused());
    delivery.press({Qt::Key_F2});
    QTRY_VERIFY(delivery.find(QStringLiteral("delivery-phone")));
    kaldro::RouteStack::of(delivery.screen)->closeAll();
    QTRY_VERIFY(delivery.searchFocused());
}

// ---- the focus ----

void TestPosKeys::focusStaysInSearch() {
    Keys k;
    QTRY_VERIFY(k.searchFocused());
    // the stop-list chip: only the stopped dishes, the keys still typing; Esc shows all again
    QWidget *stop = k.find(QStringLiteral("stopListCount"));
    QVERIFY(stop);
    QTest::mouseClick(stop, Qt::LeftButton);
    QVERIFY(stop->property("selected").toBool());
    QVERIFY(k.searchFocused());
    // Esc goes to the search field, whose text is empty here, so what it clears is the stop-list
    // filter.
    k.press({Qt::Key_Escape});
    QVERIFY(!stop->property("selected").toBool());
    // Clicks on a category and then on a dish must leave the focus where it was, so the cashier
    // can go on typing.
    QTest::mouseClick(k.find(QStringLiteral("category-food")), Qt::LeftButton);
    QVERIFY(k.searchFocused());
    QTRY_VERIFY(k.find(QStringLiteral("variant-croissant-1")));
    QTest::mouseClick(k.find(QStringLiteral("variant-croissant-1")), Qt::LeftButton);
    QTRY_COMPARE(k.variants(), QStringList{"croissant-1"});
    QVERIFY(k.searchFocused());
    QTRY_VERIFY_WITH_TIMEOUT(k.settled(), kSlow);
    // The server's answer changes the order under the screen, so the focus is checked again after
    // it.
    QVERIFY(k.searchFocused());

    // a dialog over the screen keeps the focus while the controller changes under it
    k.press({Qt::Key_F2});
    QTRY_COMPARE(kaldro::RouteStack::of(k.screen)->openCount(), 1);
    QTRY_VERIFY(!k.searchFocused());
    test::await(k.pos().order().syncCurrent());
    // Runs whatever the sync left queued, so a focus change that comes late is caught by the next
    // check.
    QCoreApplication::processEvents();
    QVERIFY(!k.searchFocused());
    kaldro::RouteStack::of(k.screen)->closeAll();
    QTRY_VERIFY(k.searchFocused());

    // a focus put on the screen itself comes back to the search at the next change
    k.screen->setFocus();
    test::await(k.pos().order().syncCurrent());
    QTRY_VERIFY(k.searchFocused());
}

// Supplies main() with a QApplication. The class is declared in this .cpp, so the moc file
// included below must stay for its slots to be found.
QTEST_MAIN(TestPosKeys)
#include "test_pos_keys.moc"
