// An order's history of 1,000 events, the server on a thread of its own: the dialog opened to
// its first frame with events, and its retry (the same history read again) to the frame with
// the events; each beside the same dialog with 20 events, measured in turn. Budget: the first
// frame within 50 ms and no UI-thread stall over 16 ms, at the worst.

#include "bench/first_frame.h"
#include "tests/support/order_server.h"
#include "tests/support/pos_till.h"
#include "tests/support/test_theme.h"
#include "till/core/async.h"
#include "till/core/json_read.h"
#include "till/models/order.h"
#include "till/state/pos_controller.h"
#include "till/ui/orders/order_history_dialog.h"
#include "ui_kit/widgets/kaldro_lazy_column.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVBoxLayout>

#include <atomic>
#include <memory>
#include <vector>

using namespace tolvu;

namespace {

// Both sizes also serve as keys of History::answers, so a further size to measure needs its own
// entry there before count may hold it.
constexpr int kEvents = 1000;
constexpr int kBaseline = 20;
constexpr double kFirstFrameMs = 50;
constexpr double kStallMs = 16;

// Builds the reply text for count events by cycling through four kinds, so 1,000 events hold 250
// of each and 20 hold five of each; a count of zero gives an empty list.
QByteArray historyAnswer(int count) {
    const QJsonObject plov{{"name", "Плов"}, {"sizeLabel", "1 порция"}, {"modifiers", QJsonArray{"лук", "чеснок"}}};
    const QJsonObject one{{"quantity", 1}, {"unitPrice", "1500.00"}, {"lineTotal", "1500.00"}};
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        // Ids stay unique, but times repeat: neighbours alternate between two days, the hour is i
        // / 60 % 10 and the minute i % 60. Event 75 falls on the second day at 01:15, and event
        // 600 carries the same time as event 0.
        QJsonObject e{{"id", QStringLiteral("e%1").arg(i)},
                      {"occurredAt", QStringLiteral("2026-12-2%1T0%2:%3:00Z").arg(i % 2).arg(i / 60 % 10).arg(i % 60, 2, 10, QLatin1Char('0'))},
                      {"userName", "Айгерим"}};
        switch (i % 4) {
        case 0:
            e.insert("kind", "STATUS_CHANGED");
            e.insert("before", QJsonObject{{"status", "ACCEPTED"}});
            e.insert("after", QJsonObject{{"status", "COOKING"}});
            break;
        case 1:
            e.insert("kind", "ITEM_ADDED");
            e.insert("item", plov);
            e.insert("after", one);
            break;
        case 2:
            e.insert("kind", "PAYMENT");
            e.insert("after", QJsonObject{{"amount", "1500.00"}, {"method", "CASH"}});
            e.insert("comment", "без сдачи");
            break;
        default:
            e.insert("kind", "CANCELLED");
            e.insert("reason", "гость ушёл");
            break;
        }
        items.append(e);
    }
    return QJsonDocument(QJsonObject{{"orderNumber", 41}, {"items", items}}).toJson(QJsonDocument::Compact);
}

// One signed-in till, its window and its server, shared by all rounds of a benchmark. A round sets
// count, which picks the reply the handler gives and the size shows() waits for.
struct History {
    History() {
        till.signedIn(QJsonObject{{"categories", QJsonArray{}}}, {"order.create", "order.history.view"});
        answers[kEvents] = historyAnswer(kEvents);
        answers[kBaseline] = historyAnswer(kBaseline);
        // Both replies are built before this and only looked up here, so making the text adds
        // nothing to a measured load. The handler holds this, so it must not run once the fixture
        // is gone.
        till.core.onHandler("GET", test::at("/orders/o-1/history"), [this](const test::RecordedRequest &) {
            return test::FakeResponse::json(200, answers.at(count.load()));
        });
        test::testTheme(&window);
        new QVBoxLayout(&window);
        window.resize(1280, 800);
        window.show();
        served = till.core.serveOnOwnThread();
    }
    ~History() {
        // The dialogs close while the till still exists, then the server's thread is let go before
        // the answers and count that its handler reads are destroyed.
        kaldro::RouteStack::of(&window)->closeAll();
        QCoreApplication::processEvents();
        served.reset();
    }
    OrderHistoryDialog *dialog() const { return window.findChild<OrderHistoryDialog *>(); }
    // the last event's row made and shown: the events of this load are on screen
    bool shows() const {
        // A dialog without a history yet, or with one of another size, does not count as shown.
        OrderHistoryDialog *d = dialog();
        if (!d || !d->history() || d->history()->items.size() != count.load()) return false;
        // The list can exist before its row does, so the row is checked for null before its
        // visibility is asked.
        auto *events = d->findChild<kaldro::KaldroLazyColumn *>(QStringLiteral("historyEvents"));
        return events && events->rowAt(0) && events->rowAt(0)->isVisible();
    }

    test::PosTill till{1};
    std::map<int, QByteArray> answers;
    // Atomic because the benchmark writes it on the UI thread while the handler reads it on the
    // server's.
    std::atomic<int> count{kEvents};
    bench::FrameWindow window;
    std::unique_ptr<test::FakeCore::OwnThread> served;
};

// The flag turns true only once load() has finished, so both pointers must stay valid until then.
QCoro::Task<void> loadThen(OrderHistoryDialog *dialog, bool *loaded) {
    co_await dialog->load();
    *loaded = true;
}

// Parsed on first use and kept for later rounds; its id matches the o-1 in the path the handler
// answers.
const Order &order() {
    static const Order o = Order::fromJson(json::Object(test::orderJson("o-1", 41, "ACCEPTED")));
    return o;
}

// From the tap's call to the first frame with events, the 1,000 and the 20 in turn.
void BM_HistoryOpened(benchmark::State &state) {
    History h;
    // Index 0 holds the 1,000-event figures and index 1 the 20-event ones, the order reportFrames
    // is given the sizes in.
    std::vector<double> first[2], stalls[2];
    for (auto _ : state) {
        for (int which : {0, 1}) {
            // Set before the dialog opens, since its request is answered by the value count has at
            // that moment.
            h.count = which ? kBaseline : kEvents;
            QCoro::Task<void> shown;
            const bench::Frames f = bench::timeFrames(
                h.window, [&] { shown = OrderHistoryDialog::show(&h.window, h.till.controller.get(), order()); },
                [&] { return h.shows(); }, [&] { return h.shows(); });
            if (!f.ok()) state.SkipWithError("the history was not shown");
            first[which].push_back(f.firstMs);
            stalls[which].push_back(f.stallMs);
            // The dialog is closed before the other size opens, because dialog() takes the first
            // one it finds in the window.
            kaldro::RouteStack::of(&h.window)->closeAll();
            QCoreApplication::processEvents();
        }
    }
    bench::reportFrames(state, "order history opened", kEvents, kBaseline, first, stalls, kFirstFrameMs, kStallMs);
}

// The same history read again in the open dialog (its retry, a language change).
void BM_HistoryReloaded(benchmark::State &state) {
    History h;
    std::vector<double> first[2], stalls[2];
    for (auto _ : state) {
        for (int which : {0, 1}) {
            h.count = which ? kBaseline : kEvents;
            QCoro::Task<void> shown = OrderHistoryDialog::show(&h.window, h.till.controller.get(), order());
            // The first load is waited out untimed: the loop ends at a painted frame where the
            // events are shown, so the timed part covers the second read alone.
            QEventLoop settle;
            h.window.painted = [&] {
                if (h.shows()) settle.quit();
            };
            settle.exec();
            OrderHistoryDialog *d = h.dialog();
            // shows() is already true from the first load, and the second brings the same number
            // of events, so only this flag tells the new read from the old.
            bool loaded = false;
            const bench::Frames f = bench::timeFrames(
                h.window, [&] { fireAndForget(loadThen(d, &loaded)); }, [&] { return loaded && h.shows(); },
                [&] { return loaded && h.shows(); });
            if (!f.ok()) state.SkipWithError("the history was not shown again");
            first[which].push_back(f.firstMs);
            stalls[which].push_back(f.stallMs);
            kaldro::RouteStack::of(&h.window)->closeAll();
            QCoreApplication::processEvents();
        }
    }
    bench::reportFrames(state, "order history read again", kEvents, kBaseline, first, stalls, kFirstFrameMs, kStallMs);
}

}  // namespace

// Ten iterations give ten samples for each size, as every iteration measures both; the benchmark's
// own time therefore spans both dialogs and their closing.
BENCHMARK(BM_HistoryOpened)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_HistoryReloaded)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv) { return tolvu::bench::runScreenBenchmarks(argc, argv); }
