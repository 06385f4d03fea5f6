// The order card's companions offscreen against a scripted server: the history view for every
// kind of event with its was and became, the history dialog's refusal and retry, the orders
// left unfinished on their day with their rows and settlement, and the courier panel's rule
// of when to read its delivery again.

#include "tests/support/await.h"
#include "tests/support/order_server.h"
#include "tests/support/pos_till.h"
#include "tests/support/test_theme.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/orders/courier_delivery_load.h"
#include "till/ui/orders/order_history_dialog.h"
#include "till/ui/orders/unfinished_orders_screen.h"
#include "ui_kit/i18n/kaldro_language.h"
#include "ui_kit/widgets/kaldro_lazy_column.h"
#include "ui_kit/widgets/kaldro_note_bar.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace tolvu;
using namespace tolvu::test;

namespace {

// A signed-in till and a window for the screens under test.
struct Desk {
    // Signs in first, with an empty menu and the given rights, and then builds the window. The
    // defaults hold the rights the dialogs and screens below are tested with; a test that needs a
    // narrower set passes its own list.
    explicit Desk(QStringList rights = {"order.create", "order.cancel", "order.history.view", "assembly.override"}) {
        till.signedIn(QJsonObject{{"categories", QJsonArray{}}}, rights);
        window = std::make_unique<QWidget>();
        testTheme(window.get());
        column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        window->resize(1024, 768);
        // Shown at once, because a child widget counts as visible only when its window is shown
        // too, and click() waits for exactly that.
        window->show();
    }
    // The order matters: the window goes first and takes the screens with it, since they work with
    // the controller that belongs to the till. Only then is the till settled, while its members
    // are still alive.
    ~Desk() {
        window.reset();
        till.settle();
    }
    PosController &pos() { return *till.controller; }
    // Gives null when no widget carries the key. The tests lean on this to prove that a button, a
    // row or a dialog is absent.
    QWidget *find(const QString &key) const { return kaldro::findByKey(window.get(), key); }
    // A missing widget and one that is not a QLabel both read as an empty string, so a failed
    // comparison may mean that the label was never made.
    QString text(const QString &key) const {
        auto *label = qobject_cast<QLabel *>(find(key));
        return label ? label->text() : QString();
    }
    // Waits until the widget is there, visible and active, so a test may click straight after
    // starting a read. On a timeout the check reports the key and leaves this method before the
    // mouse event, so a null widget is never clicked.
    void click(const QString &key) const {
        QVERIFY2(QTest::qWaitFor([&] {
                     auto *p = qobject_cast<kaldro::KaldroPressable *>(find(key));
                     return p && p->isVisible() && p->isActive();
                 }),
                 qPrintable(key));
        QTest::mouseClick(find(key), Qt::LeftButton);
    }
    // Empty both when the window has no note bar and when the bar shows nothing at the moment.
    QString note() const {
        kaldro::KaldroNoteBar *bar = kaldro::KaldroNoteBar::of(window.get());
        return bar && bar->note() ? bar->note()->text : QString();
    }
    // Declared before the window, so it is built earlier and destroyed later than the widgets that
    // use its controller.
    PosTill till{1000};
    std::unique_ptr<QWidget> window;
    // Owned by the window, which is its parent, so it must not be touched once the window has been
    // reset.
    QVBoxLayout *column;
};

// Takes the extra fields by value and writes id, kind and time over them, so those three cannot be
// overridden through extra. The id comes back as the suffix of the widget keys: an event "e" has
// its title under "historyKind-e".
QJsonObject historyEvent(const char *id, const char *kind, const char *at, QJsonObject extra = {}) {
    extra.insert("id", id);
    extra.insert("kind", kind);
    extra.insert("occurredAt", at);
    return extra;
}

// Spaces as the cashier reads them: the no-break ones of amounts made plain.
QString plain(QString text) { return text.replace(QChar(0x00A0), u' '); }

// The smallest state an event can carry before or after a change of status.
QJsonObject status(const char *code) { return QJsonObject{{"status", code}}; }

// Day, type, status and total are fixed; a test varies the debt and the two permissions, which
// decide the row's text and buttons. The row's widget keys end in the number, not the id: order
// o-1 with number 7 is found as "unfinished-7".
QJsonObject unfinished(const char *id, int number, const char *due, bool complete, bool cancel) {
    return QJsonObject{{"orderId", id},       {"number", number},      {"day", "2026-12-19"},   {"orderType", "PICKUP"},
                       {"status", "COOKING"}, {"total", "2500.00"},    {"due", due},            {"canComplete", complete},
                       {"canCancel", cancel}, {"training", false}};
}

}  // namespace

// Each test that needs the server builds its own Desk, so scripted answers and recorded requests
// do not pass from one test to the next. Within a test, a later answer for the same route takes
// the place of the earlier one, and the tests use this to change the server's mind.
class TestOrderCompanions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function, and for a table of data before each row, so
    // they start from the same fixed time.
    void init() { setTillClock(&clock_); }
    // Takes the pointer back after each test, so the till's clock never points at a member of a
    // destroyed test object.
    void cleanup() { setTillClock(nullptr); }

    // One event of each kind: its title, who, the line, was and became, and its facts.
    void historyEvents_data() {
        // The values of each row below must follow the order of these columns.
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("was");     // empty: no line
        QTest::addColumn<QString>("became");  // empty: no line
        QTest::addColumn<QString>("fact");    // a detail line shown, or empty
        // The title joins name and size into "Плов 1 порция", while the modifiers go on a line of
        // their own.
        const QJsonObject plov{{"name", "Плов"}, {"sizeLabel", "1 порция"}, {"modifiers", QJsonArray{"лук", "чеснок"}}};
        // One piece is worded without a line total, as "1 шт, 1 500 ₸". Two pieces name the unit
        // price and the total, 2 × 1 500 = 3 000, so this pair covers both wordings.
        const QJsonObject one{{"quantity", 1}, {"unitPrice", "1500.00"}, {"lineTotal", "1500.00"}};
        const QJsonObject two{{"quantity", 2}, {"unitPrice", "1500.00"}, {"lineTotal", "3000.00"}};
        // The state after creation is sent but must not appear as a "became" line.
        QTest::newRow("created") << historyEvent("e", "ORDER_CREATED", "2026-12-21T05:00:00Z", {{"after", status("DRAFT")}})
                                 << "Создан заказ" << "" << "" << "";
        QTest::newRow("status") << historyEvent("e", "STATUS_CHANGED", "2026-12-21T05:00:00Z",
                                         {{"before", status("ACCEPTED")}, {"after", status("COOKING")}})
                                << "Статус" << "Принят" << "Готовится" << "";
        QTest::newRow("cancelled") << historyEvent("e", "CANCELLED", "2026-12-21T05:00:00Z",
                                            {{"before", status("COOKING")}, {"after", status("CANCELLED")}})
                                   << "Отмена" << "Готовится" << "Отменён" << "";
        // An added line has no state before it, so only "became" is expected; the removed line in
        // the next row is the mirror of this.
        QTest::newRow("item added") << historyEvent("e", "ITEM_ADDED", "2026-12-21T05:00:00Z", {{"item", plov}, {"after", one}})
                                    << "Добавлена позиция" << "" << "1 шт, 1 500 ₸" << "";
        QTest::newRow("item removed") << historyEvent("e", "ITEM_REMOVED", "2026-12-21T05:00:00Z", {{"item", plov}, {"before", one}})
                                      << "Удалена позиция" << "1 шт, 1 500 ₸" << "" << "";
        QTest::newRow("quantity") << historyEvent("e", "QUANTITY_CHANGED", "2026-12-21T05:00:00Z",
                                           {{"item", plov}, {"before", one}, {"after", two}})
                                  << "Количество" << "1 шт, 1 500 ₸" << "2 шт по 1 500 ₸, всего 3 000 ₸" << "";
        // Uses the quantity row's states in reverse, which shows that each side is worded from its
        // own object and not from the difference between them.
        QTest::newRow("price") << historyEvent("e", "PRICE_CHANGED", "2026-12-21T05:00:00Z", {{"item", plov}, {"before", two}, {"after", one}})
                               << "Цена" << "2 шт по 1 500 ₸, всего 3 000 ₸" << "1 шт, 1 500 ₸" << "";
        // Two sources meet here: before and after make the state lines (3 000 less 300 gives 2
        // 700), and details makes the fact that says what was added.
        QTest::newRow("discount") << historyEvent("e", "DISCOUNT_CHANGED", "2026-12-21T05:00:00Z",
                                           {{"before", QJsonObject{{"discountTotal", "0.00"}, {"total", "3000.00"}}},
                                            {"after", QJsonObject{{"discountTotal", "300.00"}, {"total", "2700.00"}}},
                                            {"details", QJsonObject{{"action", "ADDED"}, {"kind", "MANUAL"}, {"amount", "300.00"}}}})
                                  << "Скидка" << "скидка 0 ₸, итог 3 000 ₸" << "скидка 300 ₸, итог 2 700 ₸"
                                  << "Добавили: скидка вручную, 300 ₸";
        // An empty object before the change still gives a line, "не выбран". That differs from a
        // missing one, which gives no line.
        QTest::newRow("payment type") << historyEvent("e", "PAYMENT_TYPE_CHANGED", "2026-12-21T05:00:00Z",
                                               {{"before", QJsonObject{}}, {"after", QJsonObject{{"method", "CARD"}}}})
                                      << "Сменили способ оплаты" << "не выбран" << "Карта" << "";
        QTest::newRow("started early") << historyEvent("e", "KITCHEN_STARTED_EARLY", "2026-12-21T05:00:00Z")
                                       << "Начато раньше расчёта («Начать сейчас»)" << "" << "" << "";
        QTest::newRow("renumbered") << historyEvent("e", "ORDER_RENUMBERED", "2026-12-21T05:00:00Z")
                                    << "Номер изменён (номер своего рабочего дня)" << "" << "" << "";
        // For money events the state after feeds the fact line, method and then amount, and no
        // "became" line is made.
        QTest::newRow("payment") << historyEvent("e", "PAYMENT", "2026-12-21T05:00:00Z",
                                          {{"after", QJsonObject{{"amount", "3000.00"}, {"method", "CASH"}}}})
                                 << "Оплата" << "" << "" << "Наличные, 3 000 ₸";
        // With paidTotal and orderTotal present a second fact follows the amount, and it is this
        // second one the row looks for.
        QTest::newRow("partial") << historyEvent("e", "PARTIAL_PAYMENT", "2026-12-21T05:00:00Z",
                                          {{"after", QJsonObject{{"amount", "1000.00"}, {"method", "CASH"},
                                                                 {"paidTotal", "1000.00"}, {"orderTotal", "3000.00"}}}})
                                 << "Частичная оплата" << "" << "" << "Оплачено 1 000 ₸ из 3 000 ₸";
        QTest::newRow("payment failed") << historyEvent("e", "PAYMENT_FAILED", "2026-12-21T05:00:00Z",
                                                 {{"after", QJsonObject{{"amount", "3000.00"}, {"method", "CARD"}}}})
                                        << "Оплата не прошла" << "" << "" << "Карта, 3 000 ₸";
        QTest::newRow("refund") << historyEvent("e", "REFUND", "2026-12-21T05:00:00Z", {{"after", QJsonObject{{"amount", "500.00"}}}})
                                << "Возврат" << "" << "" << "Вернули 500 ₸";
        // An empty fact here means that none is looked for, not that none is shown: the view may
        // still name the printer.
        QTest::newRow("receipt") << historyEvent("e", "RECEIPT_PRINTED", "2026-12-21T05:00:00Z",
                                          {{"after", QJsonObject{{"printer", "Касса"}, {"status", "PRINTED"}}}})
                                 << "Печать чека" << "" << "" << "";
        // The number is written with a no-break space after the sign; the comparison goes through
        // plain(), so an ordinary space is expected here.
        QTest::newRow("reprint") << historyEvent("e", "RECEIPT_REPRINTED", "2026-12-21T05:00:00Z",
                                          {{"after", QJsonObject{{"reprintNo", 2}, {"printer", "Касса"}, {"status", "PRINTED"}}}})
                                 << "Перепечатка чека" << "" << "" << "Повтор № 2";
        QTest::newRow("risk") << historyEvent("e", "RISK_EVENT", "2026-12-21T05:00:00Z", {{"details", QJsonObject{{"riskKind", "CANCEL"}}}})
                              << "Опасная операция" << "" << "" << "Отмена заказа";
        // A kind the till does not know keeps its place in the history under a general title, and
        // its state is left out even though the status itself could be read.
        QTest::newRow("unknown kind") << historyEvent("e", "SOMETHING_NEW", "2026-12-21T05:00:00Z", {{"after", status("COOKING")}})
                                      << "Операция" << "" << "" << "";
    }
    // Goes the whole way from the server's JSON through the model to the labels, with a single
    // event, so every key ends in "-e".
    void historyEvents() {
        QFETCH(QJsonObject, json);
        QFETCH(QString, kind);
        QFETCH(QString, was);
        QFETCH(QString, became);
        QFETCH(QString, fact);
        const QJsonObject answer{{"orderNumber", 41}, {"items", QJsonArray{json}}};
        const OrderOperationHistory history = OrderOperationHistory::fromJson(json::Object(answer));
        // The date given is the day the view treats as today. The events fall on that same day,
        // which is why no day label is expected below.
        OrderHistoryView view(history, QDate(2026, 12, 21));
        testTheme(&view);
        view.show();
        // An absent label reads as empty text, so the checks of absence below look for the widget
        // itself instead.
        const auto textOf = [&](const QString &key) {
            auto *l = qobject_cast<QLabel *>(kaldro::findByKey(&view, key));
            return l ? plain(l->text()) : QString();
        };
        QCOMPARE(textOf("historyKind-e"), kind);
        // 05:00 in UTC is shown as 10:00, the time at the restaurant, five hours ahead.
        QCOMPARE(textOf("historyTime-e"), QStringLiteral("10:00"));
        QVERIFY(!kaldro::findByKey(&view, "historyDay-e"));
        // Compares presence with presence: a label that existed but was empty would fail here, as
        // would one that is missing when a text is expected.
        QCOMPARE(bool(kaldro::findByKey(&view, "historyWas-e")), !was.isEmpty());
        QCOMPARE(bool(kaldro::findByKey(&view, "historyBecame-e")), !became.isEmpty());
        // Only the end is compared, because the label may carry its own words before the state.
        // The expected text is escaped since the label holds markup.
        if (!was.isEmpty()) QVERIFY2(textOf("historyWas-e").endsWith(was.toHtmlEscaped()), qPrintable(textOf("historyWas-e")));
        if (!became.isEmpty()) QVERIFY2(textOf("historyBecame-e").endsWith(became.toHtmlEscaped()), qPrintable(textOf("historyBecame-e")));
        if (!fact.isEmpty()) {
            bool shown = false;
            // Searches every label of the view, as the facts are not looked up by key; one exact
            // match is enough.
            for (QLabel *l : view.findChildren<QLabel *>()) shown = shown || plain(l->text()) == fact;
            QVERIFY2(shown, qPrintable(fact));
        }
        if (json.contains("item")) {
            QCOMPARE(textOf("historyItem-e"), QStringLiteral("Плов 1 порция"));
            bool modifiers = false;
            // The modifiers are drawn by a DotText and not by a QLabel, so the label search cannot
            // see them. Each gets a plus and a dot stands between them.
            for (DotText *t : view.findChildren<DotText *>()) modifiers = modifiers || t->sourceText() == QStringLiteral("+ лук · + чеснок");
            QVERIFY(modifiers);
        }
        // The only event is also the last, and the last has no divider after it.
        QVERIFY(!kaldro::findByKey(&view, "historyDivider-e"));
    }

    // The parts around the events: the day of an older event, a courier mark without a
    // cashier, outside text kept plain, empty reasons, the not-recorded notice and the
    // divider between events only.
    void historyLayout() {
        // Event a is from the day before the view's date and names only the courier it was marked
        // for. Event b is from the day itself and has a cashier. Each therefore shows what the
        // other must lack.
        const QJsonArray items{
            historyEvent("a", "STATUS_CHANGED", "2026-12-20T05:00:00Z",
                  {{"after", status("ON_THE_WAY")}, {"details", QJsonObject{{"forUserName", "Ерлан"}}},
                   {"reason", "<b>быстро</b>"}, {"comment", ""}}),
            historyEvent("b", "PAYMENT", "2026-12-21T05:00:00Z",
                  {{"userName", "Айгерим"}, {"after", QJsonObject{{"amount", "1.00"}, {"method", "CASH"}}}, {"reason", ""}})};
        OrderHistoryView view(OrderOperationHistory::fromJson(json::Object(QJsonObject{{"orderNumber", 1}, {"items", items}})),
                              QDate(2026, 12, 21));
        testTheme(&view);
        view.show();
        // Null when the key is absent, which the negated checks below count on.
        const auto label = [&](const QString &key) { return qobject_cast<QLabel *>(kaldro::findByKey(&view, key)); };
        QCOMPARE(label("historyDay-a")->text(), QStringLiteral("20.12"));
        QVERIFY(!label("historyDay-b"));
        // With no userName the view says that a cashier marked it, then adds the courier from
        // forUserName. The two spaces between the parts belong to the expected text.
        QCOMPARE(label("historyWho-a")->text(), QStringLiteral("отмечено кассиром  за курьера Ерлан"));
        QCOMPARE(label("historyWho-b")->text(), QStringLiteral("Айгерим"));
        QCOMPARE(label("historyReason-a")->text(), QStringLiteral("Причина: <b>быстро</b>"));
        // text() would return the same string in a rich label too, so only the format proves that
        // the tags are shown as typed and not rendered as bold.
        QCOMPARE(label("historyReason-a")->textFormat(), Qt::PlainText);
        // An empty string counts as no reason, the same as a missing field, so no bare "Причина:"
        // is left on the card. The empty comment of event a follows the same rule.
        QVERIFY(!label("historyReason-b"));
        QVERIFY(!label("historyComment-a"));
        QVERIFY(kaldro::findByKey(&view, "historyDivider-a"));
        QVERIFY(!kaldro::findByKey(&view, "historyDivider-b"));

        // No events, but a date from which line changes are recorded: the notice and the "empty"
        // text must both appear, as neither stands in for the other.
        OrderHistoryView empty(OrderOperationHistory::fromJson(json::Object(
                                   QJsonObject{{"orderNumber", 1}, {"itemsRecordedSince", "2026-03-01T00:00:00Z"}, {"items", QJsonArray{}}})),
                               QDate(2026, 12, 21));
        empty.show();
        auto *notice = kaldro::findByKey(&empty, "historyNotRecorded");
        QVERIFY(notice);
        bool dated = false;
        // Looks inside the notice only, so the same words elsewhere in the view would not count.
        for (QLabel *l : notice->findChildren<QLabel *>()) dated = dated || l->text() == QStringLiteral("Изменения позиций до 01.03.2026 не записывались");
        QVERIFY(dated);
        QCOMPARE(qobject_cast<QLabel *>(kaldro::findByKey(&empty, "historyEmpty"))->text(), QStringLiteral("Операций пока нет"));
    }

    // Asks the strings directly, without a view, that each language has its own fallback title for
    // an unknown kind.
    void unknownKindInKazakh() {
        QCOMPARE(stringsFor(u"kk").historyKind("SOMETHING_NEW"), QStringLiteral("Басқа операция"));
        QCOMPARE(stringsFor(u"ru").historyKind("SOMETHING_NEW"), QStringLiteral("Операция"));
    }

    // A refusal of the right has its notice and no retry; another failure its text and a retry
    // that shows the events once the server answers.
    // A long history makes the rows the dialog shows, each with its key; read again, it keeps
    // them; scrolled to its end, it makes the last, which has no divider.
    void historyLongList() {
        // Three hundred rows are far more than the window of 768 pixels can show, so a list that
        // built them all would be caught by the count of rows made.
        Desk d;
        QJsonArray events;
        for (int i = 0; i < 300; ++i)
            events.append(historyEvent(qPrintable(QStringLiteral("e%1").arg(i)), "PAYMENT", "2026-12-21T05:00:00Z",
                                       {{"after", QJsonObject{{"amount", "1.00"}, {"method", "CASH"}}}}));
        d.till.core.on("GET", at("/orders/o-1/history"), FakeResponse::json(QJsonObject{{"orderNumber", 41}, {"items", events}}));
        const Order order = Order::fromJson(json::Object(orderJson("o-1", 41, "ACCEPTED")));
        // The result is kept while the dialog is open and awaited only after it is closed at the
        // end of the test.
        auto shown = OrderHistoryDialog::show(d.window.get(), &d.pos(), order);
        QTRY_VERIFY(d.find("historyEvent-e0"));
        QVERIFY(d.find("historyKind-e0") && d.find("historyDivider-e0"));
        auto *dialog = d.window->findChild<OrderHistoryDialog *>();
        auto *rows = dialog->findChild<kaldro::KaldroLazyColumn *>(QStringLiteral("historyEvents"));
        QCOMPARE(rows->rowCount(), 300);
        const int made = rows->madeCount();
        // The bounds are loose on purpose of the test: more than two rows proves the list is
        // filled, fewer than 60 of the 300 proves it is lazy, and a change in row height does not
        // break it.
        QVERIFY2(made > 2 && made < 60, qPrintable(QString::number(made)));
        QVERIFY(!d.find("historyEvent-e299"));

        // Compares the widget's address before and after the second read. The same pointer and the
        // same count mean that unchanged rows were kept and not built again.
        QWidget *first = rows->rowAt(0);
        await(dialog->load());
        QCOMPARE(rows->rowAt(0), first);
        QCOMPARE(rows->madeCount(), made);

        QScrollBar *bar = dialog->findChild<QScrollArea *>()->verticalScrollBar();
        // Jumps straight to the end. The rows there are made later, in the event loop, so the next
        // check has to wait for them.
        bar->setValue(bar->maximum());
        QTRY_VERIFY(d.find("historyEvent-e299"));
        QVERIFY(d.find("historyKind-e299"));
        QVERIFY(!d.find("historyDivider-e299"));
        // The jump passed over the middle, and a row that was passed over must not have been made.
        QVERIFY(!rows->rowAt(150));
        kaldro::RouteStack::of(d.window.get())->closeAll();
        await(std::move(shown));
    }

    // Opens the dialog three times over one Desk, closing it and awaiting its result each time, so
    // that the keys found belong to the dialog under test.
    void historyDialogFailures() {
        Desk d;
        const Order order = Order::fromJson(json::Object(orderJson("o-1", 41, "ACCEPTED")));
        const QJsonObject forbidden{{"error", QJsonObject{{"code", "FORBIDDEN"}, {"message", "Нет права"}}}};
        d.till.core.on("GET", at("/orders/o-1/history"), FakeResponse::json(forbidden, 403));
        auto shown = OrderHistoryDialog::show(d.window.get(), &d.pos(), order);
        QTRY_VERIFY(d.find("historyForbidden"));
        // Asking again would not give the cashier the right, so a refusal offers no retry.
        QVERIFY(!d.find("historyRetry"));
        kaldro::RouteStack::of(d.window.get())->closeAll();
        await(std::move(shown));

        // This error carries no message of its own, so the dialog has to show a failure without
        // help from the server.
        d.till.core.on("GET", at("/orders/o-1/history"), FakeResponse::json(QJsonObject{{"error", QJsonObject{{"code", "INTERNAL_ERROR"}}}}, 500));
        auto again = OrderHistoryDialog::show(d.window.get(), &d.pos(), order);
        QTRY_VERIFY(d.find("historyFailed"));
        QVERIFY(!d.find("historyForbidden"));
        // The good answer is set before the click; otherwise the retry would meet the same error
        // again. The event has no amount at all, which is allowed and reads as zero, unlike the
        // unreadable one further down.
        d.till.core.on("GET", at("/orders/o-1/history"),
                       FakeResponse::json(QJsonObject{{"orderNumber", 41}, {"items", QJsonArray{historyEvent("x", "PAYMENT", "2026-12-21T05:00:00Z")}}}));
        d.click("historyRetry");
        QTRY_VERIFY(d.find("historyEvent-x"));
        QVERIFY(!d.find("historyFailed"));
        kaldro::RouteStack::of(d.window.get())->closeAll();
        await(std::move(again));

        // an event that reads but cannot be shown (no amount where one must be) is a failed read
        // with its retry, not a spinner for ever
        d.till.core.on("GET", at("/orders/o-1/history"),
                       FakeResponse::json(QJsonObject{{"orderNumber", 41},
                                                      {"items", QJsonArray{historyEvent("y", "PAYMENT", "2026-12-21T05:00:00Z",
                                                                                        {{"after", QJsonObject{{"amount", "Ѱ"}}}})}}}));
        // The amount passes the reading of the JSON and fails later, when the event's line is
        // worded. The dialog must treat that late failure like a failed request.
        auto broken = OrderHistoryDialog::show(d.window.get(), &d.pos(), order);
        QTRY_VERIFY(d.find("historyFailed"));
        QVERIFY(d.find("historyRetry"));
        QVERIFY(!d.find("historyLoading"));
        QVERIFY(!d.find("historyEvent-y"));
        kaldro::RouteStack::of(d.window.get())->closeAll();
        await(std::move(broken));
    }

    // The rows with their texts and buttons as each order allows.
    void unfinishedRows() {
        // The three orders cover cancel alone, both buttons and neither, so each button is seen to
        // follow its own flag.
        Desk d;
        // Scripted before the screen is made, because the screen starts its first read by itself.
        d.till.core.on("GET", at("/restaurants/r-1/unfinished-orders"),
                       FakeResponse::json(QJsonObject{{"items", QJsonArray{unfinished("o-1", 7, "500.00", false, true),
                                                                            unfinished("o-2", 8, "0.00", true, true),
                                                                            unfinished("o-3", 9, "0.00", false, false)}}}));
        auto *screen = new UnfinishedOrdersScreen(d.pos());
        // The layout hands the screen to the window, which destroys it, so the test does not
        // delete it.
        d.column->addWidget(screen);
        QTRY_VERIFY(d.find("unfinished-7"));
        QCOMPARE(plain(d.text("unfinishedTitle-7")), QStringLiteral("№ 7 от 19 декабря · Самовывоз · 2 500 ₸"));
        // A debt of 500.00 is added after the status; order 8 owes 0.00 and shows the status
        // alone.
        QCOMPARE(plain(d.text("unfinishedStatus-7")), QStringLiteral("Готовится · не оплачено 500 ₸"));
        QCOMPARE(d.text("unfinishedStatus-8"), QStringLiteral("Готовится"));
        QVERIFY(d.find("cancelDay-7") && !d.find("completeDay-7"));
        QVERIFY(d.find("cancelDay-8") && d.find("completeDay-8"));
        // An order that allows neither action still has its row, so the cashier can see that it is
        // open.
        QVERIFY(d.find("unfinished-9") && !d.find("cancelDay-9") && !d.find("completeDay-9"));

        d.till.core.on("GET", at("/restaurants/r-1/unfinished-orders"), FakeResponse::json(QJsonObject{{"items", QJsonArray{}}}));
        // Reads again by hand with an empty list: the old rows must go and the message that
        // everything is closed take their place.
        await(screen->load());
        QTRY_VERIFY(d.find("allClosed"));
        QVERIFY(!d.find("unfinished-7"));
    }

    // Cancelling a day's order that the server wants approved: the approval dialog with its own
    // text, the cancel again with the PIN, the note with the new status and the list read again;
    // the same rule on completing only shows the error.
    void unfinishedSettle() {
        Desk d;
        d.till.core.on("GET", at("/restaurants/r-1/unfinished-orders"),
                       FakeResponse::json(QJsonObject{{"items", QJsonArray{unfinished("o-1", 7, "0.00", true, true)}}}));
        const QJsonObject refusal{{"error", QJsonObject{{"code", "FORBIDDEN"},
                                                        {"message", "Нужно подтверждение администратора"},
                                                        {"details", QJsonObject{{"rule", "APPROVAL_REQUIRED"}}}}}};
        // Counts the cancel requests so that the handler can refuse the first, which comes without
        // approval, and accept the second.
        int cancels = 0;
        d.till.core.onHandler("POST", at("/orders/o-1/day-close/cancel"), [&](const RecordedRequest &) {
            return ++cancels == 1 ? FakeResponse::json(refusal, 403) : FakeResponse::json(orderJson("o-1", 7, "CANCELLED"));
        });
        d.till.core.on("POST", at("/orders/o-1/day-close/complete"), FakeResponse::json(refusal, 403));
        auto *screen = new UnfinishedOrdersScreen(d.pos());
        d.column->addWidget(screen);
        // Also waits for the first read of the list, since the button exists only once the row
        // does.
        d.click("cancelDay-7");
        QTRY_VERIFY(d.find("reason"));
        qobject_cast<QLineEdit *>(d.find("reason"))->setText("забыли закрыть");
        d.click("confirm");
        QTRY_VERIFY(d.find("approvalDialog"));
        bool asked = false;
        for (QLabel *l : d.find("approvalDialog")->findChildren<QLabel *>())
            asked = asked || l->text() == QStringLiteral("Отмена заказа, который уже готовили: Заказ №\u00A07 от 19 декабря");
        QVERIFY(asked);
        qobject_cast<QLineEdit *>(d.find("approvalPin"))->setText("123456");
        d.click("approvalConfirm");
        QTRY_COMPARE(d.note(), QStringLiteral("Заказ №\u00A07: Отменён"));
        const auto sent = d.till.core.requestsTo("POST", at("/orders/o-1/day-close/cancel"));
        // The reason is typed once and sent twice: the second body is the first plus the approval,
        // so asking for the PIN must not lose what the cashier wrote.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.first().json(), (QJsonObject{{"reason", "забыли закрыть"}}));
        QCOMPARE(sent.last().json(), (QJsonObject{{"reason", "забыли закрыть"}, {"approval", QJsonObject{{"pin", "123456"}}}}));
        // One read at the start and one after the cancel. The second begins on its own time, hence
        // the wait.
        QTRY_COMPARE(d.till.core.requestsTo("GET", at("/restaurants/r-1/unfinished-orders")).size(), 2);

        // The scripted list still holds order 7 after the cancel, so its row and button are there
        // for the second half of the test.
        d.click("completeDay-7");
        QTRY_VERIFY(d.find("reason"));
        qobject_cast<QLineEdit *>(d.find("reason"))->setText("гость забрал");
        d.click("confirm");
        QTRY_COMPARE(d.note(), QStringLiteral("Нужно подтверждение администратора"));
        QVERIFY(!d.find("approvalDialog"));
        // Still two: a refused action changes nothing on the server, so the list is not read
        // again.
        QCOMPARE(d.till.core.requestsTo("GET", at("/restaurants/r-1/unfinished-orders")).size(), 2);
    }

    // The courier panel reads its delivery when it starts and again only for another order or
    // another status; a failed read keeps the delivery it had.
    void courierReloadRule() {
        Desk d;
        int reads = 0;
        bool fail = false;
        // Counts every request and looks at the flag when the request arrives, so the test can
        // switch between failure and success between two reads.
        d.till.core.onHandler("GET", at("/deliveries"), [&](const RecordedRequest &) {
            ++reads;
            if (fail) return FakeResponse::json(QJsonObject{{"error", QJsonObject{{"code", "INTERNAL_ERROR"}}}}, 500);
            return FakeResponse::json(QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "d-1"}, {"status", "ASSIGNED"}}}}});
        });
        // Builds a new Order each time. Two equal calls give different objects with the same id
        // and status, so the rule is tested on values and not on identity.
        const auto orderOf = [](const char *id, const char *state) {
            return Order::fromJson(json::Object(orderJson(id, 7, state, 1, QJsonObject{{"orderType", "DELIVERY"}})));
        };
        // The first read starts from the constructor, with no call to load it.
        CourierDeliveryLoad load(d.pos(), orderOf("o-1", "COOKING"));
        QTRY_VERIFY(load.delivery());
        QCOMPARE(reads, 1);
        load.setOrder(orderOf("o-1", "COOKING"));
        load.setOrder(orderOf("o-1", "COOKING"));
        QCOMPARE(reads, 1);
        // The status changes while the server fails: the read is made, and the delivery from the
        // first one, d-1, must survive it.
        fail = true;
        load.setOrder(orderOf("o-1", "READY_FOR_PICKUP"));
        QTRY_COMPARE(reads, 2);
        QCOMPARE(load.delivery()->value("id").toString(), QStringLiteral("d-1"));
        fail = false;
        // Keeps the status of the previous step and changes only the id, so this read can come
        // from nothing but the other order.
        load.setOrder(orderOf("o-2", "READY_FOR_PICKUP"));
        QTRY_COMPARE(reads, 3);
        const auto query = d.till.core.requestsTo("GET", at("/deliveries")).last().query();
        QCOMPARE(query.queryItemValue("orderId"), QStringLiteral("o-2"));
    }

    // The order's own method is returned when it is among those offered, even if another stands
    // first. With nothing offered, or with no method on the order, there is no choice, not even
    // when a single method is offered.
    void firstMarkMethod() {
        QCOMPARE(firstCourierMethod({"CASH", "CARD"}, QStringLiteral("CARD")), std::optional<QString>("CARD"));
        QCOMPARE(firstCourierMethod({}, QStringLiteral("CARD")), std::nullopt);
        QCOMPARE(firstCourierMethod({"CASH"}, std::nullopt), std::nullopt);
    }

private:
    // Filled by a lambda that runs once, when the test object is built. No test here moves it, so
    // time stands at the till's start.
    SettableClock clock_ = [] {
        SettableClock c;
        c.at = PosTill::startTime();
        return c;
    }();
};

// Widgets need a QApplication, which this main creates before the tests run.
QTEST_MAIN(TestOrderCompanions)
#include "test_order_companions.moc"
