// The orders board and the order card offscreen against the stand-in server: the tabs, filters
// and search over a loaded list, a paid order refunded from its card beside the list, the narrow
// board opening the card as a dialog, and the main screen's orders page.

#include "tests/support/await.h"
#include "tests/support/order_server.h"
#include "tests/support/pos_till.h"
#include "tests/support/standin_till.h"
#include "tests/support/temp_settings.h"
#include "tests/support/test_theme.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/orders/order_card.h"
#include "till/ui/orders/orders_screen.h"
#include "till/ui/order_entry/pos_screen.h"
#include "tools/standin/standin_server.h"
#include "ui_kit/theme/fonts.h"
#include "ui_kit/widgets/kaldro_lazy_list.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/kaldro_segmented.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QAccessible>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

using namespace tolvu;
using tolvu::standin::StandinServer;
using tolvu::test::await;

namespace {

constexpr int kAnswered = 20000;

QJsonObject espresso(QJsonObject order) {
    order.insert("items", QJsonArray{QJsonObject{{"productVariantId", "v-espresso"}, {"quantity", 1}}});
    return order;
}

// A till bound to the demo branch with cashier 2222 signed in, and the board in a window.
struct Board {
    explicit Board(int width, bool withBoard = true) {
        if (!server.start()) qFatal("the stand-in cannot listen");
        parts = std::make_unique<test::StandinParts>(server, std::make_shared<PrefsStore>(settings.filePath()),
                                                     std::make_shared<MemoryStore>());
        if (!test::bindDemoTill(pos(), QStringLiteral("Касса у окна"))) qFatal("the demo till is not bound");
        await(pos().session().pinSignIn(StandinServer::demo().staff[1].pin));
        window = std::make_unique<QWidget>();
        test::testTheme(window.get());
        column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        if (withBoard) {
            board = new OrdersScreen(pos(), true, [this](const QList<OrderSummary> &list) { loaded = int(list.size()); });
            column->addWidget(board);
        }
        window->resize(width, 800);
    }
    ~Board() {
        delete board.data();
        delete screen.data();
        window.reset();
    }
    void show() { window->show(); }
    PosController &pos() { return *parts->controller; }
    QWidget *find(const QString &key) const { return kaldro::findByKey(window.get(), key); }
    bool click(const QString &key) const {
        QWidget *w = nullptr;
        if (!QTest::qWaitFor([&] {
                w = find(key);
                auto *p = qobject_cast<kaldro::KaldroPressable *>(w);
                return w && w->isEnabled() && (!p || p->isActive());
            }, kAnswered))
            return false;
        QTest::mouseClick(w, Qt::LeftButton);
        return true;
    }
    bool type(const QString &key, const QString &text) const {
        QWidget *w = find(key);
        if (auto *line = qobject_cast<QLineEdit *>(w)) line->setText(text);
        else if (auto *lines = qobject_cast<QPlainTextEdit *>(w)) lines->setPlainText(text);
        else return false;
        return true;
    }
    qint64 numberOf(const QString &id) { return await(pos().order().getOrder(id)).number; }
    int logged(const QString &pattern) const {
        return int(server.requestLog().filter(QRegularExpression(pattern)).size());
    }
    // The keys of the rows the board shows, in order.
    QStringList rows() const {
        auto *list = board->findChild<kaldro::KaldroLazyList *>(QStringLiteral("ordersRows"));
        QStringList out;
        if (!list || !list->isVisible()) return out;
        for (int i = 0; i < list->rowCount(); ++i) {
            list->ensureVisible(i);
            out << list->rowAt(i)->objectName();
        }
        return out;
    }
    // Whether a line of the row's details column reads the text.
    bool detailsSay(qint64 number, const QString &text) const {
        QWidget *details = find(QStringLiteral("details-") + QString::number(number));
        if (!details) return false;
        for (DotText *line : details->findChildren<DotText *>())
            if (line->sourceText().contains(text)) return true;
        return false;
    }
    QString text(const QString &key) const {
        auto *label = qobject_cast<QLabel *>(find(key));
        return label ? label->text() : QString();
    }

    StandinServer server;
    test::TempSettings settings;
    std::unique_ptr<test::StandinParts> parts;
    std::unique_ptr<QWidget> window;
    QVBoxLayout *column = nullptr;
    QPointer<OrdersScreen> board;
    QPointer<PosScreen> screen;
    int loaded = -1;
};

QString rowKey(qint64 number) { return QStringLiteral("order-") + QString::number(number); }

// A shift of `count` orders numbered from 1 as the server lists them; `moved` orders are
// cooking instead of accepted.
QJsonObject shiftOf(int count, const QSet<int> &moved = {}) {
    QJsonArray items;
    for (int i = 0; i < count; ++i)
        items.append(QJsonObject{{"id", QStringLiteral("o-%1").arg(i + 1)},
                                 {"number", i + 1},
                                 {"status", moved.contains(i + 1) ? "COOKING" : "ACCEPTED"},
                                 {"orderType", "PICKUP"},
                                 {"total", "4200.00"},
                                 {"paymentStatus", "UNPAID"},
                                 {"itemCount", 2},
                                 {"createdAt", test::PosTill::startTime().toUTC().toString(Qt::ISODate)}});
    return QJsonObject{{"items", items}};
}

}  // namespace

class TestOrdersBoard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { kaldro::loadKaldroFonts(); }

    // Five orders of the shift; each row narrows the board one way. "shown": the orders by
    // letter; "counts": the tab counts all, active, ready, done, cancelled.
    void filtersTabsAndSearch_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("counts");
        QTest::newRow("everything") << QStringList() << "ABCDE" << "5 2 1 1 1";
        QTest::newRow("active tab") << QStringList{"filter-active"} << "AE" << "5 2 1 1 1";
        QTest::newRow("done tab") << QStringList{"filter-done"} << "C" << "5 2 1 1 1";
        QTest::newRow("site orders, counts follow") << QStringList{"source-WEB"} << "BE" << "2 1 1 0 0";
        QTest::newRow("a source chip again clears it") << QStringList{"source-WEB", "source-WEB"} << "ABCDE" << "5 2 1 1 1";
        QTest::newRow("pick-up on the active tab") << QStringList{"orderType-PICKUP", "filter-active"} << "AE" << "3 2 0 1 0";
        QTest::newRow("unpaid") << QStringList{"paymentFilter", "payment-unpaid"} << "ADE" << "3 2 0 0 1";
        QTest::newRow("paid in cash") << QStringList{"paymentFilter", "payment-pt-cash"} << "BC" << "2 0 1 1 0";
        QTest::newRow("payment back to all") << QStringList{"paymentFilter", "payment-unpaid", "paymentFilter", "payment-all"}
                                             << "ABCDE" << "5 2 1 1 1";
        QTest::newRow("three digits find phones") << QStringList{"search:701"} << "BE" << "2 1 1 0 0";
        QTest::newRow("a typed phone is its digits") << QStringList{"search: +7 (701) "} << "B" << "1 0 1 0 0";
        QTest::newRow("fewer digits find numbers only") << QStringList{"search:1"} << "A" << "1 1 0 0 0";
        QTest::newRow("nothing found") << QStringList{"search:99999"} << "" << "0 0 0 0 0";
    }
    void filtersTabsAndSearch() {
        QFETCH(QStringList, steps);
        QFETCH(QString, shown);
        QFETCH(QString, counts);
        Board b(1280);
        QMap<QChar, QString> ids;
        ids['A'] = b.server.addOrder(espresso({{"status", "ACCEPTED"}}));
        ids['B'] = b.server.addOrder(espresso({{"source", "WEB"}, {"orderType", "DELIVERY"}, {"status", "READY_FOR_PICKUP"},
                                               {"paid", true}, {"customer", QJsonObject{{"phone", "+77015551212"}}}}));
        ids['C'] = b.server.addOrder(espresso({{"source", "APP"}, {"status", "COMPLETED"}, {"paid", true},
                                               {"customer", QJsonObject{{"phone", "+77770001234"}}}}));
        ids['D'] = b.server.addOrder(espresso({{"orderType", "DINE_IN"}, {"status", "CANCELLED"}}));
        ids['E'] = b.server.addOrder(espresso({{"source", "WEB"}, {"status", "COOKING"},
                                               {"customer", QJsonObject{{"phone", "+77007019988"}}}}));
        QMap<QString, QChar> letterOf;
        for (auto it = ids.begin(); it != ids.end(); ++it) letterOf[rowKey(b.numberOf(it.value()))] = it.key();
        b.show();
        QTRY_COMPARE_WITH_TIMEOUT(b.loaded, 5, kAnswered);

        for (const QString &step : steps) {
            if (step.startsWith(u"search:")) {
                qobject_cast<QLineEdit *>(b.find(QStringLiteral("ordersSearch")))->setText(step.mid(7));
            } else {
                QVERIFY2(b.click(step), qPrintable(step));
                if (step == u"paymentFilter") QTRY_VERIFY(b.find(QStringLiteral("paymentMenu")));
                else if (step.startsWith(u"payment-")) QTRY_VERIFY(!b.find(QStringLiteral("paymentMenu")));
            }
        }
        auto letters = [&] {
            QString out;
            for (const QString &key : b.rows()) out += letterOf.value(key, '?');
            std::sort(out.begin(), out.end());
            return out;
        };
        // a menu's choice lands once the menu has closed
        QTRY_COMPARE(letters(), shown);
        const QString seen = letters();
        QCOMPARE(b.find(QStringLiteral("noOrders")) != nullptr, seen.isEmpty());

        const Strings &s = Strings::of();
        auto *tabs = qobject_cast<kaldro::KaldroSegmented *>(b.find(QStringLiteral("ordersFilter")));
        QVERIFY(tabs);
        QStringList got;
        for (const kaldro::KaldroSegment &segment : tabs->segments()) got << segment.label.section(u' ', -1);
        QCOMPARE(got.join(u' '), counts);
        QCOMPARE(tabs->segments().first().label, s.ordersFilter(QStringLiteral("all")) + u' ' + counts.section(u' ', 0, 0));
        QCOMPARE(b.find(QStringLiteral("soonestFirst")) != nullptr, b.board->query().tab == OrdersFilter::active);
        // the card beside the list shows the first order shown, drawn as selected
        if (!seen.isEmpty()) {
            QVERIFY(b.board->card());
            const QString first = b.rows().first();
            QCOMPARE(ids.value(letterOf.value(first)), b.board->card()->orderId());
            QVERIFY(static_cast<OrderRow *>(b.find(first))->shownInCard());
        } else {
            QVERIFY(!b.board->card());
            QCOMPARE(b.text(QStringLiteral("noOrderPicked")), s.pickOrder());
        }
    }

    // The road's last step: a paid order's card beside the list, the refund signed by the
    // administrator, the refund recorded at the server and shown on the card.
    void paidOrderIsRefundedFromItsCard() {
        Board b(1280);
        const QString paid = b.server.addOrder(espresso({{"status", "COMPLETED"}, {"paid", true}}));
        const QString other = b.server.addOrder(espresso({{"status", "ACCEPTED"}}));
        const qint64 number = b.numberOf(paid);
        b.show();
        QTRY_COMPARE_WITH_TIMEOUT(b.loaded, 2, kAnswered);
        // the first row's card stands beside the list; a tap on the paid row brings its card
        QTRY_VERIFY_WITH_TIMEOUT(b.board->card(), kAnswered);
        QVERIFY(b.board->card()->orderId() == other || b.board->card()->orderId() == paid);
        QVERIFY(b.click(rowKey(number)));
        QTRY_VERIFY_WITH_TIMEOUT(b.board->card()->order() && b.board->card()->order()->id == paid, kAnswered);
        const Strings &s = Strings::of();
        // the card shows the row's order first and its full read when that arrives
        QTRY_VERIFY_WITH_TIMEOUT(b.text(QStringLiteral("orderPaid")).startsWith(s.paymentStatus(QStringLiteral("PAID"))),
                                 kAnswered);
        QVERIFY(!b.find(QStringLiteral("payOrder")));

        QVERIFY(b.click(QStringLiteral("refundOrder")));
        QTRY_VERIFY(b.find(QStringLiteral("refundDialog")));
        QVERIFY(b.type(QStringLiteral("refundReason"), QStringLiteral("Гость передумал")));
        QVERIFY(b.click(QStringLiteral("refundByPassword")));
        const standin::DemoSignIn demo = StandinServer::demo();
        QVERIFY(b.type(QStringLiteral("refundAdminLogin"), demo.adminPhone));
        QVERIFY(b.type(QStringLiteral("refundAdminPassword"), demo.adminPassword));
        QVERIFY(b.click(QStringLiteral("refundSubmit")));
        QTRY_COMPARE_WITH_TIMEOUT(b.logged(QStringLiteral("^POST /api/v1/orders/%1/refunds/batch -> 20").arg(paid)), 1, kAnswered);
        QTRY_VERIFY_WITH_TIMEOUT(!b.find(QStringLiteral("refundDialog")), kAnswered);
        // the card reads the order again: refunded in full, the refund listed, nothing left to refund
        QTRY_VERIFY_WITH_TIMEOUT(b.text(QStringLiteral("orderPaid")).startsWith(s.paymentStatus(QStringLiteral("REFUNDED"))),
                                 kAnswered);
        const Order after = await(b.pos().order().getOrder(paid));
        QCOMPARE(after.refunds.size(), 1);
        QVERIFY(b.find(QStringLiteral("refund-") + after.refunds.first().id));
        QVERIFY(!b.find(QStringLiteral("refundOrder")));
        // and the board, told by the card, shows the row refunded
        const QString refunded = s.paymentStatus(QStringLiteral("REFUNDED"));
        QTRY_VERIFY_WITH_TIMEOUT(b.detailsSay(number, refunded), kAnswered);
    }

    // Narrow: no card beside the list; a row opens the card as a dialog, marks a site order
    // opened once, and the board loads again when the card closes.
    void narrowBoardOpensTheCardAsADialog() {
        Board b(720);
        const QString site = b.server.addOrder(espresso({{"source", "WEB"}, {"status", "ACCEPTED"}}));
        const qint64 number = b.numberOf(site);
        b.show();
        QTRY_COMPARE_WITH_TIMEOUT(b.loaded, 1, kAnswered);
        QVERIFY(!b.board->wide());
        QVERIFY(!b.board->card());
        QVERIFY(b.find(QStringLiteral("new-") + QString::number(number)));

        QVERIFY(b.click(rowKey(number)));
        QTRY_VERIFY_WITH_TIMEOUT(b.find(QStringLiteral("orderChannel")), kAnswered);
        auto *card = qobject_cast<OrderCard *>(b.find(QStringLiteral("orderCard")));
        QVERIFY(card);
        QCOMPARE(card->orderId(), site);
        QVERIFY(kaldro::RouteStack::of(b.window.get())->openCount() == 1);
        // an unpaid accepted order offers pay and send; the send goes first unless payment must
        QVERIFY(b.find(QStringLiteral("payOrder")) && b.find(QStringLiteral("sendOrder")));
        QTRY_COMPARE_WITH_TIMEOUT(b.logged(QStringLiteral("^POST /api/v1/orders/%1/opened-at-till").arg(site)), 1, kAnswered);

        const int lists = b.logged(QStringLiteral("^GET /api/v1/orders -> 200"));
        QVERIFY(b.click(QStringLiteral("kaldroClose")));
        QTRY_COMPARE_WITH_TIMEOUT(kaldro::RouteStack::of(b.window.get())->openCount(), 0, kAnswered);
        QTRY_VERIFY_WITH_TIMEOUT(b.logged(QStringLiteral("^GET /api/v1/orders -> 200")) > lists, kAnswered);
        // opened here: no new tag any more, and the mark went to the server only once
        QTRY_VERIFY_WITH_TIMEOUT(!b.find(QStringLiteral("new-") + QString::number(number)), kAnswered);
        QVERIFY(b.click(rowKey(number)));
        QTRY_VERIFY_WITH_TIMEOUT(b.find(QStringLiteral("orderChannel")), kAnswered);
        QCOMPARE(b.logged(QStringLiteral("^POST /api/v1/orders/%1/opened-at-till").arg(site)), 1);
    }

    // Wide: the tapped site order drops its new tag at once, before any reload.
    void wideTapClearsTheNewTag() {
        Board b(1280);
        b.server.addOrder(espresso({{"status", "ACCEPTED"}}));
        const qint64 number = b.numberOf(b.server.addOrder(espresso({{"source", "WEB"}, {"status", "ACCEPTED"}})));
        b.show();
        QTRY_COMPARE_WITH_TIMEOUT(b.loaded, 2, kAnswered);
        QTRY_VERIFY_WITH_TIMEOUT(b.find(QStringLiteral("new-") + QString::number(number)), kAnswered);
        const int lists = b.logged(QStringLiteral("^GET /api/v1/orders -> 200"));
        QVERIFY(b.click(rowKey(number)));
        QVERIFY(!b.find(QStringLiteral("new-") + QString::number(number)));
        QCOMPARE(b.logged(QStringLiteral("^GET /api/v1/orders -> 200")), lists);
    }

    // A tap moves the card's frame from row to row; the rows are not made again, and the row
    // in the card is announced as selected.
    void rowSelectionFollowsTheCard() {
        Board b(1280);
        const qint64 first = b.numberOf(b.server.addOrder(espresso({{"status", "ACCEPTED"}})));
        const qint64 second = b.numberOf(b.server.addOrder(espresso({{"status", "COOKING"}})));
        b.show();
        QTRY_COMPARE_WITH_TIMEOUT(b.loaded, 2, kAnswered);
        QTRY_VERIFY_WITH_TIMEOUT(b.find(rowKey(first)) && b.find(rowKey(second)), kAnswered);
        QPointer<OrderRow> a = static_cast<OrderRow *>(b.find(rowKey(first)));
        QPointer<OrderRow> c = static_cast<OrderRow *>(b.find(rowKey(second)));
        const bool firstShown = a->shownInCard();
        OrderRow *other = firstShown ? c.data() : a.data();
        QVERIFY(firstShown != c->shownInCard());
        QVERIFY(b.click(other->objectName()));
        QTRY_VERIFY(other->shownInCard());
        QVERIFY(a && c);
        QVERIFY((firstShown ? a : c)->shownInCard() == false);
        QTRY_COMPARE_WITH_TIMEOUT(b.board->card()->orderId(), b.board->shownId().value_or(QString()), kAnswered);
        QAccessibleInterface *announced = QAccessible::queryAccessibleInterface(other);
        QVERIFY(announced);
        QCOMPARE(announced->role(), QAccessible::Button);
        QVERIFY(announced->state().selected);
        QVERIFY(!QAccessible::queryAccessibleInterface(firstShown ? a.data() : c.data())->state().selected);
    }

    // A tab switch, a filter and a reload keep the row widgets of the orders that stay; a row
    // that takes an order new to the board says that order's texts, none of the one before.
    void rowsStayAcrossTabsAndFilters() {
        Board b(1280);
        QMap<QChar, qint64> n;
        n['A'] = b.numberOf(b.server.addOrder(espresso({{"status", "ACCEPTED"}})));
        n['B'] = b.numberOf(b.server.addOrder(espresso({{"source", "WEB"}, {"status", "COOKING"}, {"comment", "B note"}})));
        n['C'] = b.numberOf(b.server.addOrder(espresso({{"source", "APP"}, {"status", "COMPLETED"}, {"paid", true}})));
        n['D'] = b.numberOf(b.server.addOrder(espresso({{"source", "WEB"}, {"status", "READY_FOR_PICKUP"}, {"comment", "D note"}})));
        b.show();
        QTRY_COMPARE_WITH_TIMEOUT(b.loaded, 4, kAnswered);
        QTRY_COMPARE(b.rows().size(), 4);
        QMap<QChar, QPointer<OrderRow>> made;
        for (auto it = n.begin(); it != n.end(); ++it) made[it.key()] = qobject_cast<OrderRow *>(b.find(rowKey(it.value())));
        auto same = [&](const QString &letters) {
            for (const QChar l : letters)
                if (!made[l] || b.find(rowKey(n[l])) != made[l].data()) return false;
            return b.rows().size() == letters.size();
        };
        QVERIFY(same("ABCD"));
        QVERIFY(b.click(QStringLiteral("source-WEB")));
        QTRY_VERIFY(same("BD"));
        QVERIFY(b.click(QStringLiteral("filter-active")));
        QTRY_VERIFY(same("B"));
        QVERIFY(b.click(QStringLiteral("source-WEB")));
        QTRY_VERIFY(same("AB"));
        QVERIFY(b.click(QStringLiteral("filter-done")));
        QTRY_VERIFY(same("C"));

        // a new order comes in on a reload and takes a row out of view
        const qint64 e = b.numberOf(b.server.addOrder(espresso({{"source", "WEB"}, {"status", "COMPLETED"}, {"comment", "E note"}})));
        QVERIFY(b.click(QStringLiteral("ordersRefresh")));
        QTRY_VERIFY_WITH_TIMEOUT(b.find(rowKey(e)), kAnswered);
        QCOMPARE(b.rows().size(), 2);
        QCOMPARE(b.find(rowKey(n['C'])), made['C'].data());
        auto *row = b.find(rowKey(e));
        QVERIFY(row == made['A'].data() || row == made['B'].data() || row == made['D'].data());
        QStringList said;
        for (QLabel *label : row->findChildren<QLabel *>())
            if (label->isVisibleTo(row)) said << label->text();
        QVERIFY2(said.contains(QStringLiteral("\u00ABE note\u00BB")), qPrintable(said.join(u'|')));
        QVERIFY(!said.contains(QStringLiteral("\u00ABB note\u00BB")) && !said.contains(QStringLiteral("\u00ABD note\u00BB")));
        QVERIFY(said.contains(QStringLiteral("\u2116 ") + QString::number(e)));
        QVERIFY(b.find(QStringLiteral("details-") + QString::number(e)));
        for (const QChar l : QStringLiteral("ABD"))
            QVERIFY(!b.find(QStringLiteral("details-") + QString::number(n[l])));
    }

    // Five hundred orders: the row widgets stay as many as the view holds however far the list
    // scrolls; a reload keeps the scroll position and the rows of the orders in view, updated
    // in place; a keystroke keeps the row of the order that stays, and the rows of the orders
    // it hid come back when the search is cleared.
    void rowsAreWhatTheViewHolds() {
        test::PosTill till;
        till.signedIn();
        till.core.on("GET", test::at("/orders"), test::FakeResponse::json(shiftOf(500)));
        till.core.onPrefix("GET", test::at("/orders/"), test::FakeResponse::json(test::orderJson("o-1", 1, "ACCEPTED")));
        QWidget window;
        test::testTheme(&window);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto *board = new OrdersScreen(*till.controller, true);
        column->addWidget(board);
        window.resize(1280, 800);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(board->orders().has_value(), kAnswered);
        auto *list = board->findChild<kaldro::KaldroLazyList *>(QStringLiteral("ordersRows"));
        QVERIFY(list);
        QCOMPARE(list->rowCount(), 500);
        QScrollBar *bar = list->verticalScrollBar();
        auto rows = [board] { return board->findChildren<OrderRow *>(); };
        // what the view holds: as many of the lowest rows as fit in it, and one cut at each end
        int lowest = INT_MAX;
        for (OrderRow *row : rows())
            if (row->isVisible()) lowest = std::min(lowest, row->height());
        QVERIFY(lowest > 20 && lowest < INT_MAX);
        const int fit = list->viewport()->height() / lowest + 2;
        for (int at = 0; at <= bar->maximum(); at += bar->pageStep() / 2) {
            bar->setValue(at);
            QVERIFY2(list->madeCount() <= 2 * fit, qPrintable(QString::number(list->madeCount())));
            QVERIFY2(rows().size() <= 3 * fit, qPrintable(QString::number(rows().size())));
        }
        bar->setValue(bar->maximum());
        QVERIFY(list->rowAt(499) && list->rowAt(499)->objectName() == rowKey(500));

        // halfway down, a reload that moves on one order in view and one far away
        bar->setValue(bar->maximum() / 2);
        const int position = bar->value();
        OrderRow *inView = nullptr;
        for (int i = 0; i < list->rowCount() && !inView; ++i)
            if (auto *row = qobject_cast<OrderRow *>(list->rowAt(i));
                row && row->isVisible() && row->y() >= 0 && row->geometry().bottom() < list->viewport()->height())
                inView = row;
        QVERIFY(inView);
        const qint64 number = inView->objectName().mid(6).toLongLong();
        QPointer<OrderRow> kept(inView);
        const QList<OrderRow *> before = rows();
        const QString stageKey = QStringLiteral("stage-") + QString::number(number);
        auto *stage = qobject_cast<DotBadge *>(kaldro::findByKey(&window, stageKey));
        QVERIFY(stage && kept->isAncestorOf(stage));
        const QString accepted = stage->sourceText();
        till.core.on("GET", test::at("/orders"), test::FakeResponse::json(shiftOf(500, {int(number), 3})));
        test::await(board->load());
        QCOMPARE(bar->value(), position);
        QVERIFY(kept && kaldro::findByKey(&window, rowKey(number)) == kept.data());
        QCOMPARE(kaldro::findByKey(&window, stageKey), stage);
        QVERIFY(!stage->sourceText().isEmpty() && stage->sourceText() != accepted);
        for (OrderRow *row : rows()) QVERIFY(before.contains(row));

        // a search: the list starts at the top and order 1 keeps its row; the search cleared,
        // the top rows are the ones they were
        bar->setValue(0);
        QMap<int, QPointer<QWidget>> top;
        for (int n = 1; n <= 4; ++n) top[n] = kaldro::findByKey(&window, rowKey(n));
        QVERIFY(top[1] && top[4]);
        auto *search = qobject_cast<QLineEdit *>(kaldro::findByKey(&window, QStringLiteral("ordersSearch")));
        search->setText(QStringLiteral("1"));
        QVERIFY(list->rowCount() < 500);
        QCOMPARE(bar->value(), 0);
        QVERIFY(top[1] && kaldro::findByKey(&window, rowKey(1)) == top[1].data() && top[1]->isVisible());
        QVERIFY(kaldro::findByKey(&window, rowKey(10)) && !kaldro::findByKey(&window, rowKey(2)));
        QVERIFY2(rows().size() <= 3 * fit, qPrintable(QString::number(rows().size())));
        search->clear();
        for (auto it = top.begin(); it != top.end(); ++it)
            QVERIFY2(it.value() && kaldro::findByKey(&window, rowKey(it.key())) == it.value().data(),
                     qPrintable(rowKey(it.key())));
    }

    // The stand-in's demo shift gives every tab, source and type rows of its own.
    void demoShiftFillsEveryFilter() {
        Board b(1280);
        b.server.placeShiftOrders();
        b.show();
        QTRY_VERIFY_WITH_TIMEOUT(b.loaded > 0, kAnswered);
        QStringList steps{"filter-all", "filter-active", "filter-ready", "filter-done", "filter-cancelled"};
        for (const QString &step : steps) {
            QVERIFY2(b.click(step), qPrintable(step));
            QTRY_VERIFY2(!b.rows().isEmpty(), qPrintable(step));
        }
        QVERIFY(b.click(QStringLiteral("filter-all")));
        for (const char *chip : {"source-POS", "source-WEB", "source-APP", "source-AGGREGATOR", "orderType-PICKUP",
                                 "orderType-DELIVERY", "orderType-DINE_IN"}) {
            QVERIFY2(b.click(QLatin1StringView(chip)), chip);
            QTRY_VERIFY2(!b.rows().isEmpty(), chip);
            QVERIFY2(b.click(QLatin1StringView(chip)), chip);
        }
    }

    // The main screen shows the board as its orders section when wide, and opens it as a page
    // with the refresh in the page's bar when compact.
    void mainScreenShowsTheBoard() {
        Board b(1280, false);
        const qint64 number = b.numberOf(b.server.addOrder(espresso({{"status", "ACCEPTED"}})));
        b.screen = new PosScreen(b.pos());
        b.column->addWidget(b.screen);
        b.show();
        QVERIFY(b.click(QStringLiteral("shiftOrders")));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<OrdersScreen *>(b.find(QStringLiteral("ordersSection"))), kAnswered);
        QTRY_VERIFY_WITH_TIMEOUT(b.find(rowKey(number)), kAnswered);
        QVERIFY(b.find(QStringLiteral("ordersRefresh")));

        b.window->resize(700, 800);
        QTRY_VERIFY_WITH_TIMEOUT(b.find(QStringLiteral("shiftOrders")) && !b.find(QStringLiteral("ordersSection")), kAnswered);
        QVERIFY(b.click(QStringLiteral("shiftOrders")));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<OrdersScreen *>(b.find(QStringLiteral("ordersPage"))), kAnswered);
        QVERIFY(b.find(QStringLiteral("ordersRefresh")));
        QTRY_VERIFY_WITH_TIMEOUT(b.find(rowKey(number)), kAnswered);
        QVERIFY(b.click(QStringLiteral("pageBack")));
        QTRY_VERIFY_WITH_TIMEOUT(!b.find(QStringLiteral("ordersPage")), kAnswered);
    }
};

QTEST_MAIN(TestOrdersBoard)
#include "test_orders_board.moc"
