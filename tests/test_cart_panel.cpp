// The cart panel offscreen over a till that talks to a real HTTP server: a line removed and
// put back by its undo note, the stepper's way down to a removal, the line controls held while
// the cart and the lines shown can disagree, the move of a preorder the kitchen cannot make in
// time, the aggregator's order number kept while it is typed, and the send and pay pair's
// stacking measured from the fonts.

#include "tests/support/await.h"
#include "tests/support/order_desk.h"
#include "tests/support/pos_till.h"
#include "tests/support/test_theme.h"
#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/ui/order_entry/cart_panel.h"
#include "till/ui/orders/delivery_dialog.h"
#include "till/ui/orders/map_picker.h"
#include "till/ui/order_entry/cart_panel_parts.h"
#include "till/ui/common/display_helpers.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/i18n/kaldro_language.h"
#include "ui_kit/i18n/text_scope.h"
#include "ui_kit/widgets/kaldro_choice_tiles.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/kaldro_segmented.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/themed.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace tolvu;
using tolvu::test::at;
using tolvu::test::await;
using tolvu::test::FakeResponse;
using tolvu::test::RecordedRequest;

namespace {

constexpr int kSlow = 15000;

CartLine line(const char *variant) {
    CartLine out;
    out.productVariantId = QString::fromLatin1(variant);
    out.quantity = 1;
    return out;
}

QStringList variantsOf(const QList<CartLine> &cart) {
    QStringList out;
    for (const CartLine &l : cart) out.append(l.productVariantId);
    return out;
}

// A signed-in till, its order desk and a themed window holding one cart panel.
struct Cart {
    explicit Cart(PosScreenMode mode = PosScreenMode::tablet, QSize size = {420, 900},
                  const QStringList &permissions = {QStringLiteral("order.create")})
        : desk(till.core) {
        desk.names = {{"a", "Борщ"}, {"b", "Чай"}, {"c", "Морс"}};
        till.signedIn(QJsonObject{{"categories", QJsonArray{}}}, permissions);
        root.resize(size);
        test::testTheme(&root);
        auto *column = new QVBoxLayout(&root);
        column->setContentsMargins(0, 0, 0, 0);
        PosController *pos = till.controller.get();
        panel = new CartPanel({.controller = pos,
                               .pay = [] {},
                               .send = [] {},
                               .mode = mode,
                               .removeLine =
                                   [this, pos](int index) {
                                       removed.append(index);
                                       fireAndForget(removeLineWithUndo(
                                           panel, pos, index, [this](std::optional<int> s) { selected = s; }));
                                   }},
                              &root);
        column->addWidget(panel);
        root.show();
        QApplication::setActiveWindow(&root);
        QCoreApplication::processEvents();
    }
    PosController &pos() { return *till.controller; }
    void lines(std::initializer_list<const char *> variants) {
        for (const char *v : variants) await(pos().order().addLine(line(v)));
        QTRY_VERIFY_WITH_TIMEOUT(!pos().order().syncing() && pos().order().current() &&
                                     pos().order().current()->items.size() == pos().order().cart().size(),
                                 kSlow);
        till.core.clearRequests();
    }
    template <typename T = kaldro::KaldroPressable>
    T *find(const QString &key) const {
        return root.findChild<T *>(key);
    }
    void press(const QString &key) {
        auto *w = find(key);
        QVERIFY2(w, qPrintable(key));
        QVERIFY2(w->isActive(), qPrintable(key + " is not live"));
        QTest::mouseClick(w, Qt::LeftButton);
    }
    bool settled() {
        return !pos().order().syncing() && pos().order().current() &&
               pos().order().current()->items.size() == pos().order().cart().size();
    }

    test::PosTill till;
    test::OrderDesk desk;
    QWidget root;
    CartPanel *panel = nullptr;
    std::optional<int> selected;
    QList<int> removed;
};

QJsonObject refusal(const char *rule, const QJsonObject &details) {
    QJsonObject d = details;
    d["rule"] = rule;
    return QJsonObject{
        {"error", QJsonObject{{"code", "BUSINESS_RULE_VIOLATED"}, {"message", "Не успеть"}, {"details", d}}}};
}

}  // namespace

class TestCartPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Minus on the last line of three hands the index to the screen's removal; the note names
    // the dish, the last remaining line is selected, and undo puts the dish back in its place.
    void removeThenUndo() {
        Cart cart;
        cart.lines({"a", "b", "c"});
        cart.press(QStringLiteral("dec-2"));
        QCOMPARE(cart.removed, QList<int>{2});
        QCOMPARE(variantsOf(cart.pos().order().cart()), (QStringList{"a", "b"}));
        QCOMPARE(cart.selected, std::optional<int>(1));
        auto *note = cart.find<QLabel>(QStringLiteral("lineRemoved"));
        QVERIFY(note);
        QCOMPARE(note->text(), Strings::of().lineRemoved(QStringLiteral("Морс")));
        QTRY_VERIFY_WITH_TIMEOUT(cart.settled(), kSlow);
        QCOMPARE(cart.pos().order().current()->items.size(), 2);

        cart.press(QStringLiteral("undoRemove"));
        QCOMPARE(cart.selected, std::optional<int>(2));
        QTRY_VERIFY_WITH_TIMEOUT(cart.settled() && cart.pos().order().current()->items.size() == 3, kSlow);
        QCOMPARE(variantsOf(cart.pos().order().cart()), (QStringList{"a", "b", "c"}));
        QCOMPARE(cart.desk.putQuantities().last(), (QList<qint64>{1, 1, 1}));
        QCOMPARE(cart.find<QWidget>(QStringLiteral("cart-2"))->findChild<QLabel *>()->text(), QStringLiteral("Морс"));
    }

    // Plus and minus change the quantity by one; minus at 1 goes to the removal and never sends
    // a quantity of 0.
    void stepperDownToRemoval() {
        Cart cart;
        cart.lines({"a"});
        cart.press(QStringLiteral("inc-0"));
        QTRY_VERIFY_WITH_TIMEOUT(cart.settled() && cart.pos().order().current()->items[0].quantity == 2, kSlow);
        cart.press(QStringLiteral("dec-0"));
        QTRY_VERIFY_WITH_TIMEOUT(cart.settled() && cart.pos().order().current()->items[0].quantity == 1, kSlow);
        QVERIFY(cart.removed.isEmpty());
        cart.press(QStringLiteral("dec-0"));
        QCOMPARE(cart.removed, QList<int>{0});
        QTRY_VERIFY_WITH_TIMEOUT(!cart.pos().order().syncing() && cart.pos().order().cart().isEmpty(), kSlow);
        const QList<QList<qint64>> sent = cart.desk.putQuantities();
        QCOMPARE(sent.mid(0, 2), (QList<QList<qint64>>{{2}, {1}}));
        for (const QList<qint64> &quantities : sent) QVERIFY(!quantities.contains(0));
    }

    // Line controls name lines by index: while the server has not answered, a press can never
    // land on another dish, so every stepper waits for the lines shown to match the cart.
    void lineControlsWaitForTheSync() {
        Cart cart;
        cart.lines({"a", "b", "c"});
        cart.desk.putDelayMs = 1500;
        const auto live = [&](const char *key) { return cart.find(QString::fromLatin1(key))->isActive(); };
        cart.press(QStringLiteral("dec-2"));
        // the cart is shorter than the lines shown before the sync has even started
        QCOMPARE(cart.pos().order().cart().size(), 2);
        QVERIFY(!live("inc-0"));
        QTRY_VERIFY_WITH_TIMEOUT(cart.pos().order().syncing(), kSlow);
        for (const char *key : {"inc-0", "dec-0", "inc-1", "dec-1"}) QVERIFY2(!live(key), key);
        QVERIFY(!cart.panel->lineControlsLive());
        // a press meanwhile changes nothing
        QTest::mouseClick(cart.find(QStringLiteral("inc-1")), Qt::LeftButton);
        QCOMPARE(cart.pos().order().cart()[1].quantity, 1);
        QVERIFY(cart.find<QWidget>(QStringLiteral("cartCounting"))->isVisible());

        QTRY_VERIFY_WITH_TIMEOUT(live("inc-1"), kSlow);
        QCOMPARE(cart.pos().order().current()->items.size(), 2);
        QVERIFY(!cart.find<QWidget>(QStringLiteral("cart-2")));
        QCOMPARE(cart.desk.putQuantities(), (QList<QList<qint64>>{{1, 1}}));
    }

    void preorderNotAchievable_data() {
        QTest::addColumn<bool>("move");
        QTest::newRow("moved") << true;
        QTest::newRow("kept") << false;
    }
    // The kitchen can make it by 14:37: moving sets the promised time one minute later and
    // accepts again; going back accepts nothing.
    void preorderNotAchievable() {
        QFETCH(bool, move);
        Cart cart;
        cart.lines({"a"});
        const QDateTime achievable = QDateTime::fromString(QStringLiteral("2026-12-21T14:37:00Z"), Qt::ISODate);
        int accepts = 0;
        cart.till.core.onHandler("POST", at("/orders/o-1/accept"), [&](const RecordedRequest &) {
            if (accepts++ == 0) {
                FakeResponse r = FakeResponse::json(
                    refusal("PREORDER_NOT_ACHIEVABLE", {{"achievablePromisedAt", "2026-12-21T14:37:00Z"}}));
                r.status = 422;
                return r;
            }
            cart.desk.order["status"] = "ACCEPTED";
            return FakeResponse::json(cart.desk.order);
        });
        cart.till.core.onHandler("PATCH", at("/orders/o-1"), [&](const RecordedRequest &request) {
            const QJsonObject fields = request.json();
            for (auto it = fields.begin(); it != fields.end(); ++it) cart.desk.order[it.key()] = it.value();
            cart.desk.order["version"] = cart.desk.order.value("version").toInt() + 1;
            return FakeResponse::json(cart.desk.order);
        });

        bool done = false;
        std::optional<Order> accepted;
        const auto run = [&]() -> QCoro::Task<void> {
            accepted = co_await acceptCurrentOrder(cart.panel, &cart.pos());
            done = true;
        };
        fireAndForget(run());
        QTRY_VERIFY_WITH_TIMEOUT(cart.find(QStringLiteral("moveToAchievable")), kSlow);
        const QString time = hhmm(achievable.toLocalTime());
        QVERIFY(!cart.root.findChildren<QLabel *>().isEmpty());
        bool offered = false;
        for (QLabel *l : cart.root.findChildren<QLabel *>())
            offered = offered || l->text() == Strings::of().kitchenCanAt(time);
        QVERIFY(offered);
        cart.press(move ? QStringLiteral("moveToAchievable") : QStringLiteral("back"));
        QTRY_VERIFY_WITH_TIMEOUT(done, kSlow);

        const QList<QJsonObject> patches = cart.desk.bodies("PATCH", "/orders/o-1");
        if (!move) {
            QVERIFY(!accepted);
            QVERIFY(patches.isEmpty());
            QCOMPARE(accepts, 1);
            return;
        }
        QVERIFY(accepted);
        QCOMPARE(accepted->status, QStringLiteral("ACCEPTED"));
        QCOMPARE(accepts, 2);
        QCOMPARE(patches.size(), 1);
        QCOMPARE(patches[0].value("timing").toString(), QStringLiteral("PREORDER"));
        QCOMPARE(QDateTime::fromString(patches[0].value("promisedAt").toString(), Qt::ISODate), achievable.addSecs(60));
    }

    // An accepted order whose payment dialog closed after the cashier had started another one
    // goes to the kitchen by its own id; the new order at the till is left alone.
    void sendsTheAcceptedOrderByItsId() {
        Cart cart;
        cart.lines({"a"});
        cart.till.core.onHandler("POST", at("/orders/o-1/accept"), [&](const RecordedRequest &) {
            cart.desk.order["status"] = "ACCEPTED";
            return FakeResponse::json(cart.desk.order);
        });
        cart.till.core.onHandler("POST", at("/orders/o-1/send-to-production"), [&](const RecordedRequest &) {
            cart.desk.order["status"] = "IN_PROGRESS";
            return FakeResponse::json(cart.desk.order);
        });
        cart.till.core.on("GET", at("/orders"), FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
        const Order accepted = await(cart.pos().order().acceptCurrent());
        cart.pos().drafts().newOrder();
        QVERIFY(!cart.pos().order().current());
        const std::optional<Order> sent = await(sendAcceptedToKitchen(cart.panel, &cart.pos(), accepted));
        QVERIFY(sent);
        QCOMPARE(sent->id, QStringLiteral("o-1"));
        QCOMPARE(cart.till.core.requestsTo("POST", at("/orders/o-1/send-to-production")).size(), 1);
        QVERIFY(!cart.pos().order().current());
        QVERIFY(cart.pos().order().cart().isEmpty());
    }

    // A change of the number at the controller while the cashier types never touches the
    // field; leaving the field stores what was typed, once.
    void orderNumberKeptWhileTyped() {
        Cart cart;
        await(cart.pos().order().setOrderAggregator(QStringLiteral("YANDEX_EDA")));
        auto *field = cart.find<QLineEdit>(QStringLiteral("aggregatorOrderNo"));
        QVERIFY(field);
        QTRY_VERIFY(field->isVisible());
        QVERIFY(cart.find<QWidget>(QStringLiteral("aggregatorOrderNoRequired"))->isVisible());
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("A-12"));
        field->setCursorPosition(2);

        await(cart.pos().order().setAggregatorOrderNo(QStringLiteral("999")));
        QCOMPARE(field->text(), QStringLiteral("A-12"));
        QCOMPARE(field->cursorPosition(), 2);
        QVERIFY(field->hasFocus());

        cart.find<QWidget>(QStringLiteral("orderFrom"))->setFocus(Qt::OtherFocusReason);
        field->clearFocus();
        QTRY_COMPARE(cart.pos().order().aggregatorOrderNo(), std::optional<QString>(QStringLiteral("A-12")));
        QVERIFY(!cart.find<QWidget>(QStringLiteral("aggregatorOrderNoRequired"))->isVisible());

        // not focused, the field follows the controller
        await(cart.pos().order().setAggregatorOrderNo(QStringLiteral("777")));
        QCOMPARE(field->text(), QStringLiteral("777"));
    }

    void actions_data() {
        QTest::addColumn<PosScreenMode>("mode");
        QTest::addColumn<bool>("discounts");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("computer") << PosScreenMode::computer << true << "PICKUP"
                                  << QStringList{"promotions", "discount", "comment", "guestPhone"};
        QTest::newRow("tablet groups") << PosScreenMode::tablet << true << "PICKUP"
                                       << QStringList{"discountAndPromo", "guestPhone", "comment"};
        QTest::newRow("tablet, no discount right")
            << PosScreenMode::tablet << false << "PICKUP" << QStringList{"promotions", "guestPhone", "comment"};
        QTest::newRow("tablet delivery") << PosScreenMode::tablet << true << "DELIVERY"
                                         << QStringList{"discountAndPromo", "comment"};
    }
    // The actions in their order; in tablet mode a group of one member is that member, a group
    // of none is left out; a delivery order asks the phone in the delivery dialog instead.
    void actions() {
        QFETCH(PosScreenMode, mode);
        QFETCH(bool, discounts);
        QFETCH(QString, type);
        QFETCH(QStringList, ids);
        QStringList permissions{QStringLiteral("order.create")};
        if (discounts) permissions << QStringLiteral("discount.apply");
        Cart cart(mode, {420, 900}, permissions);
        if (type != u"PICKUP") await(cart.pos().order().setOrderType(type));
        QStringList shown;
        for (QObject *child : cart.panel->actionGrid()->children())
            if (auto *w = qobject_cast<QWidget *>(child); w && !w->isHidden()) shown << w->objectName();
        QCOMPARE(shown, ids);
        // with no lines only the comment can be pressed: saving one makes the draft
        for (const QString &id : ids) QCOMPARE(cart.find(id)->isActive(), id == u"comment");
    }

    void unitPrice_data() {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("quantity");
        QTest::addColumn<QString>("perUnit");  // empty: none shown
        QTest::newRow("one") << qint64(150000) << qint64(1) << QString();
        QTest::newRow("not divisible") << qint64(100000) << qint64(3) << QString();
        QTest::newRow("tiyn") << qint64(100100) << qint64(2) << QStringLiteral("500,50\u00A0\u20B8");
    }
    // The unit price only when the total divides by the quantity, never rounded.
    void unitPrice() {
        QFETCH(qint64, total);
        QFETCH(qint64, quantity);
        QFETCH(QString, perUnit);
        OrderItem item;
        item.lineTotal = Money(total);
        item.quantity = quantity;
        const std::optional<Money> unit = CartLineRow::unitPrice(item);
        QCOMPARE(unit ? unit->format() : QString(), perUnit);
    }

    // An address outside the zones: the notice's deliver-anyway folds the lines and shows the
    // picker in their place; closing the picker brings the lines back and the picker goes.
    void zonePickingTakesTheLinesPlace() {
        Cart cart;
        cart.lines({"a", "b"});
        cart.desk.order["orderType"] = "DELIVERY";
        cart.desk.order["deliveryAddress"] = QJsonObject{{"text", "Абая, 10"}};
        cart.till.core.on("GET", at("/delivery-zones"), FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
        cart.till.core.on("GET", at("/delivery-reasons"), FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
        await(cart.pos().order().syncCurrent(true));
        QTRY_VERIFY(cart.find<QWidget>(QStringLiteral("outOfZone"))->isVisible());
        QVERIFY(!cart.find<QWidget>(QStringLiteral("zonePicker")));
        cart.press(QStringLiteral("deliverAnyway"));
        QTRY_VERIFY(cart.find<QWidget>(QStringLiteral("zonePicker")) &&
                    cart.find<QWidget>(QStringLiteral("zonePicker"))->isVisible());
        QVERIFY(cart.find<QWidget>(QStringLiteral("foldedLines"))->isVisible());
        QVERIFY(!cart.find<QWidget>(QStringLiteral("cart-0"))->isVisible());
        cart.press(QStringLiteral("closeZonePicker"));
        QTRY_VERIFY(!cart.find<QWidget>(QStringLiteral("zonePicker")));
        QVERIFY(!cart.find<QWidget>(QStringLiteral("foldedLines"))->isVisible());
        QVERIFY(cart.find<QWidget>(QStringLiteral("cart-0"))->isVisible());
    }

    // Switched to Kazakh at run time, the texts the panel made once follow.
    void followsTheLanguage() {
        Cart cart(PosScreenMode::computer);
        struct Follow {
            explicit Follow(const kaldro::KaldroLanguage *language) { kaldro::TextScope::instance().follow(language); }
            ~Follow() { kaldro::TextScope::instance().follow(nullptr); }
        } follow(cart.till.language.get());
        const auto shown = [&cart] {
            QStringList texts;
            for (QLabel *l : cart.panel->findChildren<QLabel *>())
                if (l->isVisibleTo(&cart.root)) texts << l->text();
            return texts;
        };
        QTRY_VERIFY(shown().contains(QStringLiteral("Выберите позиции в меню")));
        await(cart.till.language->choose(QStringLiteral("kk")));
        QTRY_VERIFY(shown().contains(QStringLiteral("Мәзірден позицияларды таңдаңыз")));
        const QStringList texts = shown();
        for (const char *kk : {"Тапсырыс түрі", "Жиыны"}) QVERIFY2(texts.contains(QString::fromUtf8(kk)), kk);
        for (const char *ru : {"Тип заказа", "Итого", "Выберите позиции в меню"})
            QVERIFY2(!texts.contains(QString::fromUtf8(ru)), ru);
        QStringList types;
        for (auto *segmented : cart.panel->findChildren<kaldro::KaldroSegmented *>())
            for (const kaldro::KaldroSegment &segment : segmented->segments())
                if (segment.key.startsWith(u"type-")) types << segment.label;
        QVERIFY(!types.isEmpty());
        for (const QString &type : types)
            QVERIFY2(QStringList({"Залда", "Өзі алып кету", "Жеткізу"}).contains(type), qPrintable(type));
        auto *from = cart.panel->findChild<kaldro::KaldroSelectButton *>(QStringLiteral("orderFrom"));
        QVERIFY(from);
        QCOMPARE(from->label(), QStringLiteral("Тапсырыс қайдан"));
        await(cart.till.language->choose(QStringLiteral("ru")));
        QTRY_VERIFY(shown().contains(QStringLiteral("Итого")));
    }

    // The notice's map button lands on the map point picker, not on the delivery form.
    void putPointOnMapOpensThePicker() {
        Cart cart;
        cart.lines({"a"});
        cart.desk.order["orderType"] = "DELIVERY";
        cart.desk.order["deliveryAddress"] = QJsonObject{{"text", "Абая, 10"}};
        cart.till.core.on("GET", at("/delivery-zones"), FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
        await(cart.pos().order().syncCurrent(true));
        QTRY_VERIFY(cart.find<QWidget>(QStringLiteral("outOfZone"))->isVisible());
        cart.press(QStringLiteral("putPointOnMap"));
        QTRY_VERIFY(cart.root.findChild<MapPickerDialog *>());
        QVERIFY(cart.root.findChild<DeliveryDialog *>());
        kaldro::RouteStack::of(&cart.root)->closeAll();
        QTRY_VERIFY(!cart.root.findChild<DeliveryDialog *>());
    }

    // A removal stands without "+ "; modifiers, components and the comment take a line each.
    void lineDetails() {
        OrderItem item;
        item.modifierNames = {QStringLiteral("Сыр"), QStringLiteral("Лук")};
        item.excludedNames = {QStringLiteral("Лук")};
        item.componentNames = {QStringLiteral("Чай"), QStringLiteral("Пирожок")};
        item.comment = QStringLiteral("погорячее");
        QCOMPARE(CartLineRow::details(item),
                 QStringLiteral("+ Сыр \u00B7 Лук\nЧай \u00B7 Пирожок\n\u00ABпогорячее\u00BB"));
        item.componentNames.clear();
        item.comment.reset();
        QCOMPARE(CartLineRow::details(item), QStringLiteral("+ Сыр \u00B7 Лук"));
    }

    void payStacking_data() {
        QTest::addColumn<PosScreenMode>("mode");
        QTest::addColumn<int>("offset");  // from the width where the pair stops fitting in a row
        for (const auto &[name, mode] :
             {std::pair{"computer", PosScreenMode::computer}, std::pair{"tablet", PosScreenMode::tablet}}) {
            for (int offset : {-120, -1, 0, 1, 200}) QTest::addRow("%s %+d", name, offset) << mode << offset;
        }
    }
    // Measured on the sample "Оплатить · 10 280 ₸" in the pay button's style and, in tablet
    // mode, the send labels: stacked, the pay button stands on top.
    void payStacking() {
        QFETCH(PosScreenMode, mode);
        QFETCH(int, offset);
        QWidget root;
        test::testTheme(&root);
        auto *pair = new CartPayPair(&root);
        root.show();
        const kaldro::TextStyle body = kaldro::ThemeData::of(pair)->type.bodyMedium;
        const double scale = kaldro::uiScale(pair);
        const auto width = [&](const QString &text, double size, int weight) {
            return QFontMetricsF(body.withSize(size).withWeight(weight).font(scale)).horizontalAdvance(text);
        };
        const bool tablet = mode == PosScreenMode::tablet;
        const double sample = width(Strings::of().payAmount(QStringLiteral("10\u00A0280\u00A0\u20B8")),
                                    tablet ? 16 : 15, tablet ? 800 : 700);
        const double send =
            std::max(width(Strings::of().toKitchen(), 15, 700), width(Strings::of().sendSubPayOnReceipt(), 12, 500));
        // the least width at which the pair still stands in a row
        const double edge = tablet ? sample + 32 + send + 48 + 10 : (sample + 48) * 2 + 10;
        const int w = int(std::ceil(edge)) + offset;
        pair->setValues(
            {.mode = mode,
             .enabled = true,
             .send = {Strings::of().toKitchen(), Strings::of().sendSubPayOnReceipt(), std::nullopt},
             .pay = {Strings::of().payAmount(QStringLiteral("1\u00A0500\u00A0\u20B8")), std::nullopt, std::nullopt},
             .onSend = [] {},
             .onPay = [] {}});
        pair->setGeometry(0, 0, w, pair->heightForWidth(w));
        QCoreApplication::processEvents();
        const bool stacked = w < edge;
        QCOMPARE(pair->stacked(), stacked);
        const QWidget *payButton = pair->findChild<QWidget *>(QStringLiteral("pay"));
        const QWidget *sendButton = pair->findChild<QWidget *>(QStringLiteral("send"));
        if (stacked) {
            QVERIFY(payButton->geometry().bottom() < sendButton->geometry().top());
            QCOMPARE(payButton->width(), w);
        } else {
            QCOMPARE(payButton->y(), sendButton->y());
            QVERIFY(sendButton->geometry().right() < payButton->geometry().left());
        }
    }
};

QTEST_MAIN(TestCartPanel)
#include "test_cart_panel.moc"
