// Building a dish: the sections and their subtitles, hot keys by the key's place on Latin,
// Russian and Kazakh layouts, the panel's keyboard (options, the wish field, Esc, Enter) and
// its add button, and the sheet's results and footer.

#include "tests/support/json_mutation.h"
#include "tests/support/test_theme.h"
#include "till/i18n/strings.h"
#include "till/ui/common/till_field.h"
#include "till/ui/order_entry/dish_panel.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/kaldro_sheet.h"
#include "ui_kit/widgets/route_stack.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace tolvu;

namespace {

// A burger of two sizes: a required single sauce (two choices), up to three extras of six
// (one stopped), at least two syrups without a maximum; and a plain tea of one size.
Menu burgerMenu() {
    QByteArray extras;
    for (int i = 1; i <= 6; ++i)
        extras += QByteArray(R"({"id":"x)") + QByteArray::number(i) + R"(","groupId":"extras","name":"Добавка )" +
                  QByteArray::number(i) + R"(","priceDelta":"150.00")" +
                  (i == 6 ? R"(,"availability":"STOP_LIST")" : "") + "},";
    const QByteArray modifiers = "[" + extras +
                                 R"({"id":"ketchup","groupId":"sauce","name":"Кетчуп","isDefault":true},
        {"id":"mayo","groupId":"sauce","name":"Майонез"},
        {"id":"s1","groupId":"syrup","name":"Ваниль"},{"id":"s2","groupId":"syrup","name":"Карамель"},
        {"id":"s3","groupId":"syrup","name":"Мята"}])";
    return Menu::fromJson(test::jsonObject(R"({"modifierGroups":[
        {"id":"sauce","name":"Соус","minSelect":1,"maxSelect":1},
        {"id":"extras","name":"Добавки","maxSelect":3},
        {"id":"syrup","name":"Сиропы","minSelect":2}],
      "categories":[{"id":"c","name":"c","products":[
        {"id":"burger","name":"Бургер","variants":[
          {"id":"b-s","name":"Бургер","sizeLabel":"S","price":"1000.00","sellable":true,"modifiers":)" +
                                          modifiers + R"(},
          {"id":"b-l","name":"Бургер","sizeLabel":"L","price":"1500.00","sellable":true,"modifiers":)" +
                                          modifiers + R"(}]},
        {"id":"tea","name":"Чай","variants":[{"id":"tea-1","name":"Чай","price":"300.00","sellable":true}]}]}]})"));
}

std::shared_ptr<DishChoice> choiceOf(const Menu &menu, int product) {
    const MenuProduct &p = *menu.categories().at(0).products.at(product);
    return std::make_shared<DishChoice>(p.variants.front(), menu.modifierGroups());
}

QKeyEvent keyOf(int key, const QString &text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return QKeyEvent(QEvent::KeyPress, key, modifiers, text);
}

using SheetResult = std::shared_ptr<std::optional<std::optional<bool>>>;

QCoro::Task<void> openSheet(QWidget *window, std::shared_ptr<DishChoice> choice, bool canStop, SheetResult out) {
    *out = co_await DishSheet::show(window, std::move(choice), canStop);
}

QString orNone(std::optional<int> v) { return v ? QString::number(*v) : QStringLiteral("-"); }

struct PanelFixture {
    PanelFixture() : menu(burgerMenu()), choice(choiceOf(menu, 0)) {
        tolvu::test::testTheme(&window);
        auto *column = new QVBoxLayout(&window);
        panel = new DishPanel(choice, {.putInStop = {},
                                       .add = [this] { calls.append("add"); },
                                       .close = [this] { calls.append("close"); },
                                       .changed = [this] { calls.append("changed"); }});
        column->addWidget(panel);
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(panel->hasFocus());
    }
    QWidget *child(const QString &key) const { return window.findChild<QWidget *>(key); }
    bool selected(const QString &modifier) const { return choice->selected().contains(modifier); }
    bool addEnabled() const {
        auto *add = qobject_cast<kaldro::KaldroPressable *>(child("addToCart"));
        return add && add->isActive();
    }

    QWidget window;
    Menu menu;
    std::shared_ptr<DishChoice> choice;
    DishPanel *panel = nullptr;
    QStringList calls;
};

}  // namespace

class TestDishPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sectionsNameTheirLimits();
    void hotKeysByPlace_data();
    void hotKeysByPlace();
    void panelKeysToggleOptions();
    void wishFieldTypesAndEscLeavesIt();
    void addWaitsForTheMissingChoice();
    void sizeSwitchKeepsFittingChoices();
    void sheetResults();
};

void TestDishPanel::sectionsNameTheirLimits() {
    const Menu menu = burgerMenu();
    auto choice = choiceOf(menu, 0);
    const Strings &t = Strings::of();
    const QList<DishSection> sections = dishSections(*choice, t, {});
    QCOMPARE(sections.size(), 3);
    QCOMPARE(sections[0].title, QStringLiteral("Соус"));
    QCOMPARE(sections[0].subtitle, t.requiredOne());
    QVERIFY(sections[0].required);
    QCOMPARE(sections[1].subtitle, t.notMoreThan(3));
    QVERIFY(!sections[1].required);
    QCOMPARE(sections[2].subtitle, t.requiredAtLeast(2));
    // A priced option shows its delta; a stopped one cannot be chosen and says why.
    QCOMPARE(sections[1].options[0].price, QStringLiteral("+") + Money(15000).format());
    QCOMPARE(sections[0].options[1].price, QString());
    QVERIFY(!sections[1].options[5].action);
    QCOMPARE(sections[1].options[5].note, std::optional(t.inStopList()));
    // Numbered across the sections in display order, nineteen at most.
    QCOMPARE(optionHotKey(0), QStringLiteral("1"));
    QCOMPARE(optionHotKey(8), QStringLiteral("9"));
    QCOMPARE(optionHotKey(9), QStringLiteral("Q"));
    QCOMPARE(optionHotKey(18), QStringLiteral("P"));
    QCOMPARE(optionHotKey(19), QString());
    // A dish with nothing to choose has no sections.
    QVERIFY(dishSections(*choiceOf(menu, 1), t, {}).isEmpty());
}

void TestDishPanel::hotKeysByPlace_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("option");

    QTest::newRow("1") << int(Qt::Key_1) << "1" << 0 << "0";
    QTest::newRow("9") << int(Qt::Key_9) << "9" << 0 << "8";
    QTest::newRow("0 is no option") << int(Qt::Key_0) << "0" << 0 << "-";
    QTest::newRow("keypad 3") << int(Qt::Key_3) << "3" << int(Qt::KeypadModifier) << "2";
    QTest::newRow("Q") << int(Qt::Key_Q) << "q" << 0 << "9";
    QTest::newRow("P") << int(Qt::Key_P) << "p" << 0 << "18";
    QTest::newRow("Russian й is Q") << int(0x0439) << "й" << 0 << "9";
    QTest::newRow("Russian З is P, shifted") << int(0x0417) << "З" << int(Qt::ShiftModifier) << "18";
    QTest::newRow("Kazakh digit row ә is 1") << int(0x04D9) << "ә" << 0 << "0";
    QTest::newRow("Kazakh digit row қ is 9") << int(0x049B) << "қ" << 0 << "8";
    QTest::newRow("A is none") << int(Qt::Key_A) << "a" << 0 << "-";
    QTest::newRow("Russian ф is none") << int(0x0444) << "ф" << 0 << "-";
    QTest::newRow("a full stop is none") << int(Qt::Key_Period) << "." << 0 << "-";
}

void TestDishPanel::hotKeysByPlace() {
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, modifiers);
    QFETCH(QString, option);
    const QKeyEvent event = keyOf(key, text, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(orNone(optionIndexOf(event)), option);
}

void TestDishPanel::panelKeysToggleOptions() {
    PanelFixture f;
    QVERIFY(f.selected("ketchup"));
    // 2 moves the single sauce; 3 and Q... pick extras (options 2 to 7 are the six extras).
    QTest::keyClick(f.panel, Qt::Key_2);
    QVERIFY(f.selected("mayo") && !f.selected("ketchup"));
    QTest::keyClick(f.panel, Qt::Key_2);  // the only pick of a required single group stays
    QVERIFY(f.selected("mayo"));
    for (int key : {Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6}) QTest::keyClick(f.panel, key);
    QVERIFY(f.selected("x1") && f.selected("x2") && f.selected("x3"));
    QVERIFY(!f.selected("x4"));  // a fourth of at most three is ignored
    // The stopped extra (option 7, key 8) cannot be chosen; a key beyond the options is taken and does nothing.
    QTest::keyClick(f.panel, Qt::Key_8);
    QVERIFY(!f.selected("x6"));
    const auto before = f.choice->selected();
    QTest::keyClick(f.panel, Qt::Key_P);
    QCOMPARE(f.choice->selected(), before);
    // The syrups: 9 and Q (options 8 and 9) by the letter's place, also typed in Russian.
    QTest::keyClick(f.panel, Qt::Key_9);
    QKeyEvent russianQ(QEvent::KeyPress, 0x0439, Qt::NoModifier, QStringLiteral("й"));
    QCoreApplication::sendEvent(f.panel, &russianQ);
    QVERIFY(russianQ.isAccepted());
    QVERIFY(f.selected("s1") && f.selected("s2"));
    QVERIFY(f.calls.contains("changed"));
    // The tiles follow: the selected option carries its key and shows it selected.
    QVERIFY(f.child("modifier-s2"));
}

void TestDishPanel::wishFieldTypesAndEscLeavesIt() {
    PanelFixture f;
    auto *wish = qobject_cast<QLineEdit *>(f.child("itemComment"));
    QVERIFY(wish);
    // the till's field, with its border and focus ring, of touch height
    QVERIFY(qobject_cast<TillInputBox *>(wish->parentWidget()));
    QVERIFY(wish->parentWidget()->height() >= kaldro::KaldroSizes::kMinTouchTarget);
    wish->setFocus();
    QTRY_VERIFY(wish->hasFocus());
    QTest::keyClicks(wish, "no onion 2");
    QCOMPARE(wish->text(), QStringLiteral("no onion 2"));
    QCOMPARE(f.choice->comment(), QStringLiteral("no onion 2"));
    QVERIFY(f.selected("ketchup"));  // the digit was typed, not taken as a hot key
    QTest::keyClick(wish, Qt::Key_Escape);
    QTRY_VERIFY(f.panel->hasFocus());
    QCOMPARE(wish->text(), QStringLiteral("no onion 2"));
    QVERIFY(!f.calls.contains("close"));
    QTest::keyClick(f.panel, Qt::Key_Escape);
    QCOMPARE(f.calls.count("close"), 1);
}

void TestDishPanel::addWaitsForTheMissingChoice() {
    PanelFixture f;
    // Two syrups are still missing: Enter and the button do nothing, and the panel says why.
    QVERIFY(!f.addEnabled());
    QVERIFY(f.child("variantError")->isVisible());
    QTest::keyClick(f.panel, Qt::Key_Return);
    QTest::keyClick(f.panel, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(!f.calls.contains("add"));
    QTest::keyClick(f.panel, Qt::Key_9);
    QTest::keyClick(f.panel, Qt::Key_Q);
    QVERIFY(f.addEnabled());
    QVERIFY(!f.child("variantError")->isVisible());
    // The wish field's Enter adds too, once, with the wish in the choice.
    auto *wish = qobject_cast<QLineEdit *>(f.child("itemComment"));
    wish->setFocus();
    QTest::keyClicks(wish, "spicy");
    QTest::keyClick(wish, Qt::Key_Return);
    QCOMPARE(f.calls.count("add"), 1);
    QCOMPARE(f.choice->comment(), QStringLiteral("spicy"));
    // The price follows the quantity.
    const Money one = f.choice->hint();
    QTest::mouseClick(f.child("quantityInc"), Qt::LeftButton);
    QCOMPARE(f.choice->quantity(), 2);
    QCOMPARE(f.choice->hint(), Money(one.tiyn() * 2));
}

void TestDishPanel::sizeSwitchKeepsFittingChoices() {
    PanelFixture f;
    QTest::keyClick(f.panel, Qt::Key_2);  // mayo
    QTest::keyClick(f.panel, Qt::Key_3);  // the first extra
    QVERIFY(f.child("dishSizes"));
    QTest::mouseClick(f.child("size-b-l"), Qt::LeftButton);
    QCOMPARE(f.choice->variant().id, QStringLiteral("b-l"));
    QVERIFY(f.selected("mayo") && f.selected("x1"));
    QCOMPARE(qobject_cast<QWidget *>(f.child("dishTitle"))->property("text").toString(), f.choice->variant().title());
}

void TestDishPanel::sheetResults() {
    const Menu menu = burgerMenu();
    QWidget window;
    tolvu::test::testTheme(&window);
    window.resize(800, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Added: the tea needs nothing, so the button is on at once.
    {
        auto choice = choiceOf(menu, 1);
        auto result = std::make_shared<std::optional<std::optional<bool>>>();
        auto task = openSheet(&window, choice, false, result);
        QTRY_VERIFY(window.findChild<QWidget *>("dishSheet"));
        QVERIFY(!window.findChild<QWidget *>("dishToStop")->isVisible());
        QTest::mouseClick(window.findChild<QWidget *>("addToCart"), Qt::LeftButton);
        QTRY_VERIFY(result->has_value());
        QCOMPARE(**result, std::optional(true));
    }
    // Put on the stop list instead.
    {
        auto choice = choiceOf(menu, 1);
        auto result = std::make_shared<std::optional<std::optional<bool>>>();
        auto task = openSheet(&window, choice, true, result);
        QTRY_VERIFY(window.findChild<QWidget *>("dishToStop") && window.findChild<QWidget *>("dishToStop")->isVisible());
        QTest::mouseClick(window.findChild<QWidget *>("dishToStop"), Qt::LeftButton);
        QTRY_VERIFY(result->has_value());
        QCOMPARE(**result, std::optional(false));
    }
    // Dismissed: nothing, whatever was chosen; an incomplete burger cannot be added.
    {
        auto choice = choiceOf(menu, 0);
        auto result = std::make_shared<std::optional<std::optional<bool>>>();
        auto task = openSheet(&window, choice, false, result);
        QTRY_VERIFY(window.findChild<QWidget *>("dishSheet"));
        auto *add = qobject_cast<kaldro::KaldroPressable *>(window.findChild<QWidget *>("addToCart"));
        QVERIFY(add && !add->isActive());
        kaldro::RouteStack::of(&window)->closeAll();
        QTRY_VERIFY(result->has_value());
        QCOMPARE(**result, std::nullopt);
    }
}

QTEST_MAIN(TestDishPanel)
#include "test_dish_panel.moc"
