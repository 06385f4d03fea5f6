// Delivering outside the zones: the zone colours, the cart's notice and the start of zone
// picking, the manual line and the folded lines, and the picker — zones and reasons loaded side
// by side (a failed zone load leaves an empty grid), the own price in whole tenge, the rights it
// needs, and the save at the moment both a price and a reason are chosen.

#include "tests/support/any_key.h"
#include "tests/support/await.h"
#include "tests/support/order_server.h"
#include "tests/support/pos_till.h"
#include "tests/support/test_theme.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/dialog_fields.h"
#include "till/ui/map/zone_map.h"
#include "till/ui/orders/out_of_zone.h"
#include "ui_kit/i18n/kaldro_language.h"
#include "ui_kit/i18n/text_scope.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace tolvu;
using tolvu::test::anyByKey;
using tolvu::test::at;
using tolvu::test::await;
using tolvu::test::FakeResponse;

namespace {

// Drives the out-of-zone widgets against a scripted till and checks both what the cashier sees and
// the PATCH bodies that result. Delivery signs a till in, turns its order into delivery draft o-1
// and owns the window; picker() scripts the zone and reason answers before it builds the widget.
// Tests then press widgets by key through tap() and read the saves back with patches(). A save
// needs two halves, a zone or an own price and a reason, and the tests give them in different
// orders. The scripted zones include one whose colour text is no colour and one with no colour.
QJsonArray zones() {
    return {QJsonObject{{"id", "z-1"}, {"name", "Центр"}, {"color", "#FF8800"}, {"fee", "800.00"}},
            QJsonObject{{"id", "z-2"}, {"name", "Окраина"}, {"color", "nonsense"}, {"fee", "1500.00"}},
            QJsonObject{{"id", "z-3"}, {"name", "Без цвета"}, {"fee", "2000.00"}}};
}

// dr-2 has no nameKk: in a Kazakh session its tile must fall back to the Russian name, while dr-1
// shows the Kazakh one.
QJsonArray reasons() {
    return {QJsonObject{{"id", "dr-1"}, {"name", "Постоянный гость"}, {"nameKk", "Тұрақты қонақ"}},
            QJsonObject{{"id", "dr-2"}, {"name", "Рядом с границей"}}};
}

// A delivery draft o-1 with an address outside every zone, at a till whose cashier may or may
// not set an own price; the widgets in a themed window.
struct Delivery {
    // till is declared before server, so its core exists when server is built on it. The body
    // signs in first, then changes the server's copy of the order, syncs it to the till and clears
    // the request record.
    explicit Delivery(bool ownPriceRight = true, const QString &language = QStringLiteral("ru"))
        : till(1, language), server(till.core) {
        QStringList rights{QStringLiteral("order.create")};
        if (ownPriceRight) rights << QStringLiteral("delivery.price.manual");
        till.signedIn(QJsonObject{{"categories", QJsonArray{}}}, rights);
        await(pos().order().setComment(QString()));
        // The server's copy is edited in place, so the till's own order has to be synced
        // afterwards. The sync is awaited, so no widget is built before it finishes.
        server.order["orderType"] = "DELIVERY";
        server.order["deliveryAddress"] = QJsonObject{{"text", "Абая, 10"}};
        server.becomes("DRAFT");
        await(pos().order().syncCurrent(true));
        // Requests made while setting up are dropped here, so a test can count from zero, as
        // failedZoneLoadLeavesAnEmptyGrid does when it expects one GET for each path.
        till.core.clearRequests();
        test::testTheme(&window);
        column = new QVBoxLayout(&window);
        window.resize(700, 900);
    }
    // The shown widget is deleted before settle(), so the till settles with no picker left in the
    // window. Deleting it is harmless if it has already gone, because the QPointer is then null.
    ~Delivery() {
        window.hide();
        delete shown.data();
        till.settle();
    }
    PosController &pos() { return *till.controller; }
    // Gives null while the widget is not there, so a test can poll it with QTRY_VERIFY until a
    // load has built the tile.
    QWidget *find(const QString &key) const { return kaldro::findByKey(&window, key); }
    // addWidget makes the window the widget's parent, so tests do not delete what they show. Call
    // it once for each Delivery: a second call would overwrite the pointer the destructor uses.
    void show(QWidget *w) {
        shown = w;
        column->addWidget(w);
        window.show();
    }
    // Waits for the widget and, if it is a KaldroPressable, for it to become active, then clicks
    // its centre. The key is looked up again in every round, so a widget rebuilt meanwhile is not
    // clicked through an old pointer. False means that the wait ran out.
    bool tap(const QString &key) {
        QWidget *w = nullptr;
        if (!QTest::qWaitFor([&] {
                w = find(key);
                auto *p = qobject_cast<kaldro::KaldroPressable *>(w);
                return w && (!p || p->isActive());
            }))
            return false;
        QTest::mouseClick(w, Qt::LeftButton);
        return true;
    }
    // An empty list shows that nothing was saved; size 1 followed by first() shows a single save
    // and its fields.
    QList<QJsonObject> patches() const { return server.bodies("PATCH", "/orders/o-1"); }
    // The branch's zones and reasons scripted, picking started, and the picker shown.
    OutOfZonePicker *picker(bool tall = false) {
        // Both answers are in place before the picker exists, so its loads find them however early
        // they start.
        till.core.on("GET", at("/delivery-zones"), FakeResponse::json(QJsonObject{{"minOrder", "0.00"}, {"items", zones()}}));
        till.core.on("GET", at("/delivery-reasons"), FakeResponse::json(QJsonObject{{"items", reasons()}}));
        // Picking is switched on directly, without OutOfZoneBlock, so that a test can later see a
        // save switch it off.
        pos().order().setZonePicking(true);
        auto *made = new OutOfZonePicker(pos(), tall);
        show(made);
        return made;
    }
    // Declared first because server takes till.core; being destroyed last, it also outlives the
    // window and the server.
    test::PosTill till;
    test::OrderServer server;
    QWidget window;
    QVBoxLayout *column;
    QPointer<QWidget> shown;
};

}  // namespace

// Qt Test pairs a slot with its _data slot by name and runs it once for each row. Tests that need
// a till build their own Delivery, so no order state passes from one to the next.
class TestOutOfZone : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void zoneColours_data();
    void zoneColours();
    void deliverAnywayStartsPickingOnce();
    void manualLine_data();
    void manualLine();
    void foldedLines();
    void failedZoneLoadLeavesAnEmptyGrid();
    void reasonThenZoneSavesAtOnce();
    void ownPriceInWholeTenge_data();
    void ownPriceInWholeTenge();
    void ownReasonNeedsThreeCharacters();
    void withoutTheRightNoOwnPrice();
    void kazakhNameShownRussianNameSaved();
};

// Grey 9E9E9E stands for text that cannot be read as a colour. The other rows fit reading the
// digits as one hexadecimal number and keeping its last six digits.
void TestOutOfZone::zoneColours_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    const QColor grey(0x9E, 0x9E, 0x9E);
    QTest::newRow("with #") << "#FF8800" << QColor(255, 136, 0);
    QTest::newRow("without #") << "FF8800" << QColor(255, 136, 0);
    // CC is dropped and FF, 88, 00 give 255, 136, 0. The result must still be opaque, so alpha is
    // 255 and not 0xCC.
    QTest::newRow("alpha pair ignored") << "#CCFF8800" << QColor(255, 136, 0);
    QTest::newRow("lower case") << "#0a0b0c" << QColor(10, 11, 12);
    QTest::newRow("empty") << "" << grey;
    QTest::newRow("a word") << "orange" << grey;
    QTest::newRow("only #") << "#" << grey;
    // Five digits read as the number 0x12345, which is 0x012345 with its leading zero: red 0x01,
    // green 0x23, blue 0x45. parseHexColor in the brand palette refuses the same length.
    QTest::newRow("five digits") << "#12345" << QColor(0x01, 0x23, 0x45);
    QTest::newRow("not hexadecimal") << "#gg0000" << grey;
}

void TestOutOfZone::zoneColours() {
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    const QColor got = zoneColor(text);
    QCOMPARE(got, colour);
    QCOMPARE(got.alpha(), 255);
    // the map, its legend and the suggestions read it the same way
    QCOMPARE(map::zoneColour(text), colour);
}

void TestOutOfZone::deliverAnywayStartsPickingOnce() {
    Delivery d;
    bool mapOpened = false;
    d.show(new OutOfZoneBlock(d.pos(), true, [&mapOpened] { mapOpened = true; }));
    // The spy is attached after the set-up and the showing of the block, so it counts signals from
    // the presses below.
    QSignalSpy changed(&d.pos(), &PosCore::changed);
    QVERIFY(d.tap("deliverAnyway"));
    QVERIFY(d.pos().order().zonePicking());
    // a second press changes nothing, so nothing is told again
    QVERIFY(d.tap("deliverAnyway"));
    // Two presses, one signal. The count is read before putPointOnMap is pressed, so that press
    // cannot disturb it.
    QCOMPARE(changed.size(), 1);
    QVERIFY(d.tap("putPointOnMap"));
    QVERIFY(mapOpened);
}

void TestOutOfZone::manualLine_data() {
    QTest::addColumn<QJsonObject>("fields");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dot");
    QTest::addColumn<bool>("change");
    const Strings &s = Strings::of();
    const QJsonObject ownPrice{{"deliveryFeeManual", QJsonObject{{"amount", "1500.00"}, {"reason", ""}}}};
    // The last two rows share this object and differ in status alone, which isolates the rule that
    // a placed order shows no change control.
    const QJsonObject byHand{{"deliveryZone", QJsonObject{{"id", "z-1"}, {"name", "Центр"}, {"color", "#FF8800"},
                                                           {"fee", "800.00"}, {"source", "MANUAL_ZONE"}}}};
    // An own price has no zone behind it, hence no coloured dot, but a draft can still be changed.
    QTest::newRow("own price, empty reason") << ownPrice << "DRAFT"
                                             << s.ownPriceLine(QStringLiteral("1\u00A0500\u00A0\u20B8"), QString())
                                             << false << true;
    QTest::newRow("zone by hand, no reason") << byHand << "DRAFT" << s.zoneByHandLine("Центр", QString()) << true
                                             << true;
    QTest::newRow("placed order: no change") << byHand << "ACCEPTED" << s.zoneByHandLine("Центр", QString()) << true
                                             << false;
}

void TestOutOfZone::manualLine() {
    QFETCH(QJsonObject, fields);
    QFETCH(QString, status);
    QFETCH(QString, text);
    QFETCH(bool, dot);
    QFETCH(bool, change);
    Delivery d;
    // The order is parsed here and handed to the line directly, so it can be ACCEPTED while the
    // till's own order stays the draft made by Delivery.
    const Order order = Order::fromJson(json::Object(test::orderJson("o-1", 1, status.toLatin1().constData(), 1, fields)));
    auto *line = new ManualDeliveryLine(d.pos(), order);
    d.show(line);
    QCOMPARE(line->text(), text);
    // the empty reason still closes its parentheses
    QVERIFY(text.endsWith(u')'));
    // Both parts are dereferenced in every row, so the line has to build them even where they are
    // hidden.
    QCOMPARE(anyByKey(line, "changeManualDelivery")->isVisible(), change);
    QCOMPARE(anyByKey(line, "manualDeliveryDot")->isVisible(), dot);
    if (change) {
        QVERIFY(d.tap("changeManualDelivery"));
        QVERIFY(d.pos().order().zonePicking());
    }
}

// The summary counts lines, not pieces: one лагман and three teas make 2, not 4. The sum is 1500 +
// 3 × 1000 = 4500.
void TestOutOfZone::foldedLines() {
    const Order order = Order::fromJson(json::Object(test::orderJson(
        "o-1", 1, "DRAFT", 1,
        {{"subtotal", "4500.00"},
         {"items", QJsonArray{QJsonObject{{"id", "i-1"}, {"productVariantId", "v-1"}, {"name", "Лагман"},
                                          {"quantity", 1}, {"unitPrice", "1500.00"}, {"lineTotal", "1500.00"}},
                              QJsonObject{{"id", "i-2"}, {"productVariantId", "v-2"}, {"name", "Чай"},
                                          {"quantity", 3}, {"unitPrice", "1000.00"}, {"lineTotal", "3000.00"}}}}})));
    FoldedLines folded(order);
    QCOMPARE(folded.text(), Strings::of().itemsSummary(2, QStringLiteral("4\u00A0500\u00A0\u20B8")));
}

void TestOutOfZone::failedZoneLoadLeavesAnEmptyGrid() {
    Delivery d;
    // The picker is built by hand in this test, because picker() would script a good zone answer
    // in place of this 500.
    d.till.core.on("GET", at("/delivery-zones"), FakeResponse::json(QJsonObject{{"message", "нет"}}, 500));
    d.till.core.on("GET", at("/delivery-reasons"), FakeResponse::json(QJsonObject{{"items", reasons()}}));
    auto *picker = new OutOfZonePicker(d.pos(), false);
    d.show(picker);
    // zones() has no value until the load has finished and holds an empty list once it has failed.
    // Waiting for a value first tells a finished failure from a load still under way.
    QTRY_VERIFY(picker->zones().has_value());
    QVERIFY(picker->zones()->isEmpty());
    QVERIFY(anyByKey(picker, "zoneGrid")->isVisible());
    QVERIFY(!picker->findChild<QWidget *>(QStringLiteral("pickZone-z-1")));
    // the own price stays, and the reasons came anyway
    QTRY_VERIFY(d.find("ownPrice"));
    QTRY_VERIFY(d.find("reason-dr-1") && d.find("reason-dr-2"));
    // both went out together
    QCOMPARE(d.till.core.requestsTo("GET", at("/delivery-zones")).size(), 1);
    QCOMPARE(d.till.core.requestsTo("GET", at("/delivery-reasons")).size(), 1);
}

void TestOutOfZone::reasonThenZoneSavesAtOnce() {
    Delivery d;
    d.picker(true);
    QTRY_VERIFY(d.find("pickZone-z-1"));
    // a reason first: chosen, nothing saved
    QVERIFY(d.tap("reason-dr-2"));
    QVERIFY(d.patches().isEmpty());
    // then a zone: saved at once with the reason, and picking ends
    QVERIFY(d.tap("pickZone-z-1"));
    QTRY_COMPARE(d.patches().size(), 1);
    // The zone is saved by its id but the reason by its text: dr-2 goes out as its name.
    QCOMPARE(d.patches().first().value("deliveryZoneId").toString(), QStringLiteral("z-1"));
    QCOMPARE(d.patches().first().value("deliveryZoneReason").toString(), QStringLiteral("Рядом с границей"));
    QTRY_VERIFY(!d.pos().order().zonePicking());
}

// A blank between thousands is accepted and two decimals are added. Zero is a valid price, and
// hundredths are refused rather than rounded.
void TestOutOfZone::ownPriceInWholeTenge_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");  // empty: nothing saved
    QTest::newRow("1 500") << "1 500" << "1500.00";
    QTest::newRow("zero") << "0" << "0.00";
    QTest::newRow("hundredths") << "1 500,50" << "";
    QTest::newRow("negative") << "-5" << "";
    QTest::newRow("letters") << "abc" << "";
}

void TestOutOfZone::ownPriceInWholeTenge() {
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    Delivery d;
    OutOfZonePicker *picker = d.picker(true);
    QVERIFY(d.tap("ownPrice"));
    auto *price = qobject_cast<QLineEdit *>(d.find("ownPriceField"));
    QVERIFY(price);
    price->setText(typed);
    // chosen() is already true for a good price with no reason given, so it speaks for the
    // zone-or-price half of the pair alone.
    QCOMPARE(picker->chosen(), !sent.isEmpty());
    // Here the reason comes second and completes the pair, so a good price is saved with no
    // further press.
    QVERIFY(d.tap("reason-dr-1"));
    if (sent.isEmpty()) {
        // the reason is chosen and nothing goes out
        QVERIFY(d.patches().isEmpty());
        QVERIFY(d.pos().order().zonePicking());
        return;
    }
    QTRY_COMPARE(d.patches().size(), 1);
    // An own price travels in deliveryFeeManual and deliveryFeeReason, a chosen zone in
    // deliveryZoneId and deliveryZoneReason.
    QCOMPARE(d.patches().first().value("deliveryFeeManual").toString(), sent);
    QCOMPARE(d.patches().first().value("deliveryFeeReason").toString(), QStringLiteral("Постоянный гость"));
    QTRY_VERIFY(!d.pos().order().zonePicking());
}

void TestOutOfZone::ownReasonNeedsThreeCharacters() {
    Delivery d;
    OutOfZonePicker *picker = d.picker(false);
    QVERIFY(d.tap("ownReason"));
    auto *field = qobject_cast<QLineEdit *>(d.find("ownReasonField"));
    // Fetched without tap(), which would wait for the control to become active, while this test
    // first needs to see it inactive.
    auto *done = qobject_cast<kaldro::KaldroPressable *>(anyByKey(picker, "ownReasonDone"));
    QVERIFY(field && done);
    // with own reason chosen a zone tap saves nothing
    QVERIFY(d.tap("pickZone-z-2"));
    // Outer blanks do not count: five characters are typed, but two remain after trimming, below
    // the three needed.
    field->setText(QStringLiteral("  ок "));
    QVERIFY(!done->isActive());
    bool tooShortShown = false;
    for (QLabel *l : picker->findChildren<QLabel *>())
        if (l->isVisible() && l->text() == Strings::of().reasonTooShort()) tooShortShown = true;
    QVERIFY(tooShortShown);
    field->setText(QStringLiteral("  далеко  "));
    QTRY_VERIFY(done->isActive());
    // Zone z-2 and a valid reason are both there, yet nothing goes out. Unlike a listed reason, a
    // typed one is saved when ownReasonDone is pressed.
    QVERIFY(d.patches().isEmpty());
    QVERIFY(d.tap("ownReasonDone"));
    QTRY_COMPARE(d.patches().size(), 1);
    QCOMPARE(d.patches().first().value("deliveryZoneId").toString(), QStringLiteral("z-2"));
    QCOMPARE(d.patches().first().value("deliveryZoneReason").toString(), QStringLiteral("далеко"));
}

void TestOutOfZone::withoutTheRightNoOwnPrice() {
    Delivery d(false);
    OutOfZonePicker *picker = d.picker(false);
    // Waiting for a zone tile first means the missing own price is judged on a loaded grid, not on
    // one still waiting for its answer.
    QTRY_VERIFY(d.find("pickZone-z-3"));
    QVERIFY(!anyByKey(picker, "ownPrice"));
    QCOMPARE(qobject_cast<QLabel *>(d.find("zonePickerStep"))->text(), Strings::of().zoneAndFee());
}

void TestOutOfZone::kazakhNameShownRussianNameSaved() {
    Delivery d(true, QStringLiteral("kk"));
    // TextScope::instance() is shared by the whole program, so the destructor resets it even when
    // a failed check returns early. The guard is declared after d and so is destroyed first, while
    // the language it follows still exists.
    struct Kazakh {
        explicit Kazakh(const kaldro::KaldroLanguage *language) { kaldro::TextScope::instance().follow(language); }
        ~Kazakh() { kaldro::TextScope::instance().follow(nullptr); }
    } kazakh(d.till.language.get());
    d.picker(false);
    QTRY_VERIFY(d.find("reason-dr-1"));
    QCOMPARE(qobject_cast<PickTile *>(d.find("reason-dr-1"))->title(), QStringLiteral("Тұрақты қонақ"));
    QCOMPARE(qobject_cast<PickTile *>(d.find("reason-dr-2"))->title(), QStringLiteral("Рядом с границей"));
    QVERIFY(d.tap("pickZone-z-1"));
    QVERIFY(d.tap("reason-dr-1"));
    QTRY_COMPARE(d.patches().size(), 1);
    // The tile showed the Kazakh name, but the save carries the Russian one, so the stored reason
    // does not depend on the cashier's language.
    QCOMPARE(d.patches().first().value("deliveryZoneReason").toString(), QStringLiteral("Постоянный гость"));
}

// Creates the QApplication that widgets need. The include below brings in the moc output for a
// Q_OBJECT class defined in a .cpp file.
QTEST_MAIN(TestOutOfZone)
#include "test_out_of_zone.moc"
