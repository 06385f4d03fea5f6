// Every reader of the server's answers fed with mutated answers: each ends in its record or in
// its own read failure, never in a crash, a hang or another exception. The inputs come from the
// stand-in's answers (tests/fuzz/seeds) and one fixed run seed, so a failure is made again
// from what it prints. TOLVU_FUZZ_ITERATIONS sets the inputs per reader (the long runs of
// scripts/bench), TOLVU_FUZZ_SEED another run seed; TOLVU_FUZZ_READER with TOLVU_FUZZ_INPUT
// (Base64) replays one input.

#include "tests/fuzz/fuzz_readers.h"
#include "tests/fuzz/fuzz_report.h"
#include "tests/fuzz/mutator.h"
#include "tests/support/await.h"
#include "tests/support/fake_core.h"
#include "tests/support/fake_realtime.h"
#include "till/api/realtime_io.h"
#include "till/api/core_api.h"
#include "till/core/json_read.h"
#include "till/models/order.h"
#include "till/models/order_lists.h"
#include "till/state/checkin_point.h"
#include "till/i18n/strings.h"
#include "till/models/order_history.h"
#include "till/printing/print_models.h"
#include "till/ui/map/tile_source.h"
#include "till/ui/map/tile_store.h"
#include "till/ui/map/zone_map.h"
#include "till/ui/orders/order_history_dialog.h"
#include "till/ui/printing/print_jobs.h"
#include "till/ui/printing/printers_screen.h"
#include "tests/support/branch_till.h"
#include "ui_kit/widgets/route_stack.h"
#include "till/ui/till_desk/till_report_panels.h"

#include <QBuffer>
#include <QImage>
#include <QLoggingCategory>
#include <QVBoxLayout>

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace tolvu::fuzz;

namespace {

constexpr std::uint64_t kRunSeed = 0x70C0FFEE2026ull;
constexpr int kIterations = 600;

std::uint64_t runSeed() {
    bool ok = false;
    const qulonglong seed = qEnvironmentVariable("TOLVU_FUZZ_SEED").toULongLong(&ok, 0);
    return ok ? seed : kRunSeed;
}

int iterations() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("TOLVU_FUZZ_ITERATIONS", &ok);
    return ok && n > 0 ? n : kIterations;
}

struct Corpus {
    QList<std::pair<QString, QByteArray>> files;
    QList<QByteArray> answers;  // every file's text: the pieces spliced in
    QList<QByteArray> texts;    // every text member of them

    static const Corpus &get() {
        static const Corpus corpus = [] {
            Corpus c;
            c.files = seedFiles(QStringLiteral(TOLVU_SOURCE_DIR "/tests/fuzz/seeds"));
            for (const auto &file : c.files) c.answers.append(file.second);
            c.texts = textMembers(c.answers);
            return c;
        }();
        return corpus;
    }

    QList<QByteArray> seedsOf(const Reader &r) const {
        if (r.readsTexts && r.seeds.isEmpty()) return texts;
        QList<QByteArray> out;
        for (const auto &file : files)
            if (r.seeds.contains(file.first)) out.append(file.second);
        return r.readsTexts ? textMembers(out) : out;
    }
};

// One call of the client whose answer it reads itself, before any record reader.
struct ClientCall {
    const char *name;
    const char *seed;        // the seed answer of a success
    QByteArray method, path; // what the stand-in of the server answers
    QCoro::Task<void> (*call)(tolvu::CoreApi &api);
};

QCoro::Task<void> getOrder(tolvu::CoreApi &api) {
    const QJsonValue answer = co_await api.get(QStringLiteral("/orders/o-1"));
    tolvu::Order::fromJson(tolvu::json::answerObject(answer, QStringLiteral("order")));
}
QCoro::Task<void> listOrders(tolvu::CoreApi &api) {
    co_await api.getItems(QStringLiteral("/orders"), std::nullopt, tolvu::OrderSummary::fromJson);
}
QCoro::Task<void> pair(tolvu::CoreApi &api) { co_await api.pairDevice(QStringLiteral("K7M2QX")); }
QCoro::Task<void> pinLogin(tolvu::CoreApi &api) { co_await api.pinLogin(QStringLiteral("d-1"), QStringLiteral("1234")); }
QCoro::Task<void> pointCode(tolvu::CoreApi &api) {
    const tolvu::DeviceAnswer answer = co_await api.deviceGet(QStringLiteral("d-1"));
    tolvu::PointCode::fromJson(tolvu::json::answerObject(answer.body, QStringLiteral("code")), answer.serverTime,
                               QDateTime::currentDateTimeUtc());
}

const QList<ClientCall> &clientCalls() {
    static const QList<ClientCall> calls{
        {"client-get", "order", "GET", "/api/v1/orders/o-1", getOrder},
        {"client-items", "orders", "GET", "/api/v1/orders", listOrders},
        {"client-pairing", "pairing", "POST", "/api/v1/devices/pair", pair},
        {"client-pin-login", "session", "POST", "/api/v1/auth/pin-login", pinLogin},
        {"client-point-code", "point-code", "GET", "/api/v1/shift-qr/current", pointCode},
    };
    return calls;
}

// ---- the views built from what was read ----

// What a view step came to: nothing read, a view built, or something thrown where the view was
// built (a misread, with its text).
struct Built {
    bool read = false;
    QString thrown;
};

template <typename Read, typename View>
Built readAndView(const QByteArray &text, Read read, View view) {
    Built out;
    std::optional<decltype(read(std::declval<const tolvu::json::Object &>()))> record;
    try {
        record = read(tolvu::json::answerObject(tolvu::json::parse(text, QStringLiteral("answer")), QStringLiteral("answer")));
    } catch (const tolvu::JsonReadError &) {
        return out;
    }
    out.read = true;
    try {
        view(*record);
    } catch (const std::exception &e) {
        out.thrown = QString::fromUtf8(e.what());
    } catch (...) {
        out.thrown = QStringLiteral("a non-standard exception");
    }
    return out;
}

// The map as the till shows it: every tile address the source gives for the views round its
// centre judged again, and the view itself painted (with no tile host, so nothing is asked).
void zoneMapView(const tolvu::DeliveryMap &m) {
    using namespace tolvu::map;
    const std::optional<TileSource> source = TileSource::from(m.urlTemplate, m.subdomains);
    const tolvu::GeoPoint centre = m.center.value_or(m.middle().value_or(tolvu::GeoPoint{}));
    if (source) {
        for (double zoom : {0.0, 12.0, 17.0, 24.0}) {
            const QPointF at = mapCrs(m.crs).latLngToXY(centre, MapCrs::scale(zoom));
            for (const TileMath::Slot &slot : TileMath::covering(QRectF(at, QSizeF(640, 400)), zoom)) {
                const QUrl url = source->url(slot.tile.z, slot.tile.x, slot.tile.y);
                if (url.isEmpty()) continue;
                if (url.scheme() != u"https" && url.scheme() != u"http") throw std::runtime_error("a tile off http(s)");
                if (url.host().isEmpty() || !url.userInfo().isEmpty()) throw std::runtime_error("a tile address without its host");
            }
        }
    }
    tolvu::DeliveryMap offline = m;
    offline.urlTemplate.clear();
    ZoneMap view(ZoneMapFields{.map = offline, .centre = centre, .marked = m.center});
    view.resize(320, 200);
    (void)view.grab();
    view.zoomBy(3, QPointF(10, 10));
    (void)view.grab();
}

// The history dialog's rule: an event it cannot show fails the read (shown with its retry);
// what passes is built without a throw.
void historyView(const tolvu::OrderOperationHistory &history) {
    try {
        tolvu::OrderHistoryView::check(history);
    } catch (const tolvu::FormatError &) {
        return;
    }
    tolvu::OrderHistoryView view(history, QDate(2026, 12, 28));
}

void reportViews(const tolvu::TillTabState &state) {
    const tolvu::PanelActions none;
    std::unique_ptr<QWidget> methods(tolvu::methodsContent(state, none));
    std::unique_ptr<QWidget> cash(tolvu::cashRows(state, none));
    std::unique_ptr<QWidget> note(tolvu::cashNote(state));
}

struct ViewCheck {
    const char *reader;  // whose seeds it starts from
    Built (*build)(const QByteArray &text);
};

const QList<ViewCheck> &viewChecks() {
    using namespace tolvu;
    static const QList<ViewCheck> checks{
        {"delivery-map", [](const QByteArray &t) { return readAndView(t, DeliveryMap::fromJson, zoneMapView); }},
        {"order-history", [](const QByteArray &t) { return readAndView(t, OrderOperationHistory::fromJson, historyView); }},
        {"till-session", [](const QByteArray &t) {
             return readAndView(
                 t, [](const json::Object &o) { return json::optRecord(o, "session", TillSession::fromJson); },
                 [](const std::optional<TillSession> &session) {
                     TillTabState state;
                     state.session = session;
                     reportViews(state);
                 });
         }},
        {"till-report", [](const QByteArray &t) {
             return readAndView(t, TillReport::fromJson, [](const TillReport &report) {
                 TillTabState state;
                 state.session = TillSession{};
                 state.session->report = report;
                 reportViews(state);
             });
         }},
        {"payment-report", [](const QByteArray &t) {
             return readAndView(t, PaymentReport::fromJson, [](const PaymentReport &report) {
                 TillTabState state;
                 state.dayReport = report;
                 reportViews(state);
             });
         }},
        {"cash-operations", [](const QByteArray &t) {
             return readAndView(
                 t, [](const json::Object &o) { return json::list(o, "items", CashOperation::fromJson); },
                 [](const QList<CashOperation> &operations) {
                     for (const CashOperation &operation : operations)
                         std::unique_ptr<QWidget>(cashMovementRow(operation, PanelActions{}));
                 });
         }},
        {"print-jobs", [](const QByteArray &t) {
             return readAndView(
                 t, [](const json::Object &o) { return json::list(o, "items", PrintJob::fromJson); },
                 [](const QList<PrintJob> &jobs) {
                     for (const PrintJob &job : jobs) (void)printJobActions(job, Strings::of());
                 });
         }},
    };
    return checks;
}

// The answer with each outermost list repeated to kWide elements (the ids, names and points
// repeat too): a de-duplicated or indexed list is read in one pass or this takes for ever.
constexpr int kWide = 3000;
QJsonValue widened(const QJsonValue &value) {
    if (value.isObject()) {
        QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) it.value() = widened(it.value());
        return o;
    }
    if (!value.isArray() || value.toArray().isEmpty()) return value;
    const QJsonArray original = value.toArray();
    QJsonArray wide;
    while (wide.size() < kWide)
        for (const QJsonValue &element : original) wide.append(element);
    return wide;
}

void addReaderRows() {
    QTest::addColumn<QString>("reader");
    for (const Reader &r : readers()) QTest::newRow(r.name) << QString::fromLatin1(r.name);
}

}  // namespace

class TestFuzzReaders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { watchInputs(30); }

    void seedsRead_data() { addReaderRows(); }
    void seedsRead();
    void mutatedAnswers_data() { addReaderRows(); }
    void mutatedAnswers();
    void clientAnswers_data();
    void clientAnswers();
    void realtimeFrames();
    void viewsOfMutatedAnswers_data();
    void viewsOfMutatedAnswers();
    void mutatedTiles();
    void printersPageOfMutatedAnswers();
    void wideAnswers_data();
    void wideAnswers();
    void replay();
};

// The stand-in's own answers read, so the mutations start from answers that reach each
// reader's every member (a reader of texts: some of the answers' texts are what it reads).
void TestFuzzReaders::seedsRead() {
    QFETCH(QString, reader);
    const Reader &r = *tolvu::fuzz::reader(reader);
    const QList<QByteArray> seeds = Corpus::get().seedsOf(r);
    QVERIFY2(!seeds.isEmpty(), "no seed answer: run tests/fuzz/capture-seeds");
    int read = 0;
    for (const QByteArray &seed : seeds) {
        setCurrentInput(r.name, 0, seed);
        const Outcome outcome = readOnce(r, seed);
        QVERIFY2(outcome.misread.isEmpty(), qPrintable(outcome.misread + describeInput(r.name, 0, seed)));
        if (outcome.read) ++read;
        else if (!r.readsTexts) QFAIL(qPrintable(QStringLiteral("a seed answer does not read") + describeInput(r.name, 0, seed)));
    }
    clearCurrentInput();
    QVERIFY(read > 0);
}

// Mutated answers end as records or as the reader's own failures; both come out, so the
// mutations neither all break the text at once nor all leave it as it was.
void TestFuzzReaders::mutatedAnswers() {
    QFETCH(QString, reader);
    const Reader &r = *tolvu::fuzz::reader(reader);
    const Corpus &corpus = Corpus::get();
    const QList<QByteArray> seeds = corpus.seedsOf(r);
    QVERIFY(!seeds.isEmpty());
    const QList<QByteArray> &pieces = r.readsTexts ? corpus.texts : corpus.answers;
    const std::uint64_t run = runSeed();
    const int n = iterations();
    int read = 0;
    int refused = 0;
    for (int i = 0; i < n; ++i) {
        const std::uint64_t seed = inputSeed(run, r.name, std::uint64_t(i));
        Random random(seed);
        const QByteArray input = mutate(seeds[qsizetype(random.below(std::size_t(seeds.size())))], pieces, random);
        setCurrentInput(r.name, seed, input);
        const Outcome outcome = readOnce(r, input);
        if (!outcome.misread.isEmpty()) {
            clearCurrentInput();
            QFAIL(qPrintable(outcome.misread + QString::fromUtf8(describeInput(r.name, seed, input))));
        }
        ++(outcome.read ? read : refused);
    }
    clearCurrentInput();
    QVERIFY2(read > 0 && refused > 0, qPrintable(QStringLiteral("%1 read, %2 refused").arg(read).arg(refused)));
}

void TestFuzzReaders::clientAnswers_data() {
    QTest::addColumn<int>("call");
    for (int i = 0; i < clientCalls().size(); ++i) QTest::newRow(clientCalls()[i].name) << i;
}

// A client pointed at a scripted server that gives one answer (status, "Date" head, body) to
// the call's request.
struct ClientUnderTest {
    explicit ClientUnderTest(const ClientCall &call) : call(call) {
        if (!core.listen()) qFatal("the scripted server cannot listen");
        core.onHandler(call.method, call.path, [this](const tolvu::test::RecordedRequest &) { return next; });
        api = std::make_unique<tolvu::CoreApi>(core.url(QStringLiteral("/api/v1")).toString(), std::nullopt);
    }

    // The input as one text, as a failure prints it: "<status> <Date head>\n<body>".
    static QByteArray input(int status, const QByteArray &head, const QByteArray &body) {
        return QByteArray::number(status) + ' ' + head + '\n' + body;
    }

    // Whether the call read a record; a misread (anything but a record, the server's refusal,
    // the server being away or a read failure) in `misread`.
    bool answer(const QByteArray &input, QString &misread) {
        const qsizetype cut = input.indexOf('\n');
        const qsizetype blank = input.indexOf(' ');
        next = tolvu::test::FakeResponse::json(input.left(blank).toInt(), input.mid(cut + 1));
        next.headers.append({"Date", input.mid(blank + 1, cut - blank - 1)});
        try {
            tolvu::test::await(call.call(*api), 60000);
            return true;
        } catch (const tolvu::ApiException &e) {
            e.userMessage();
        } catch (const tolvu::OfflineException &) {
        } catch (const tolvu::FormatError &) {  // a read failure of the client's or of a reader
        } catch (const std::exception &e) {
            misread = QStringLiteral("%1: %2").arg(QString::fromLatin1(typeid(e).name()), QString::fromUtf8(e.what()));
        }
        return false;
    }

    const ClientCall &call;
    tolvu::test::FakeCore core;
    tolvu::test::FakeResponse next;
    std::unique_ptr<tolvu::CoreApi> api;
};

const ClientCall *clientCall(const QString &name) {
    for (const ClientCall &c : clientCalls())
        if (name == QLatin1StringView(c.name)) return &c;
    return nullptr;
}

// The client's own reading of answers (the body's JSON, an error's body and its texts for the
// cashier, a "Date" head) over a real socket, with mutated bodies and heads under success and
// error statuses: the call ends in a record, the server's refusal, the server being away or a
// read failure.
void TestFuzzReaders::clientAnswers() {
    QFETCH(int, call);
    const ClientCall &c = clientCalls()[call];
    const Corpus &corpus = Corpus::get();
    QByteArray success, refusal, date;
    for (const auto &file : corpus.files) {
        if (file.first == QLatin1StringView(c.seed)) success = file.second;
        if (file.first == u"login") refusal = file.second;  // the sign-in's challenge comes as an error
        if (file.first == u"headers") date = QJsonDocument::fromJson(file.second).object().value(u"date").toString().toUtf8();
    }
    QVERIFY(!success.isEmpty() && !refusal.isEmpty() && !date.isEmpty());
    ClientUnderTest client(c);

    static const int statuses[] = {400, 404, 409, 422, 423, 500, 502, 503};
    const std::uint64_t run = runSeed();
    const int n = std::max(20, iterations() / 8);
    int read = 0;
    int refused = 0;
    for (int i = 0; i < n; ++i) {
        const std::uint64_t seed = inputSeed(run, c.name, std::uint64_t(i));
        Random random(seed);
        const bool fails = random.chance(30);
        const int status = fails ? statuses[random.below(std::size(statuses))] : 200;
        const QByteArray &given = fails && random.chance(60) ? refusal : success;
        const QByteArray body = random.chance(20) ? given : mutate(given, corpus.answers, random);
        // a head stays one line: a line break would end the head, not test the reader
        const QByteArray head = random.chance(30) ? mutate(date, corpus.texts, random).replace('\r', ' ').replace('\n', ' ') : date;
        const QByteArray input = ClientUnderTest::input(status, head, body);
        setCurrentInput(c.name, seed, input);
        QString misread;
        ++(client.answer(input, misread) ? read : refused);
        if (!misread.isEmpty()) {
            clearCurrentInput();
            QFAIL(qPrintable(misread + QString::fromUtf8(describeInput(c.name, seed, input))));
        }
    }
    clearCurrentInput();
    QVERIFY2(read > 0 && refused > 0, qPrintable(QStringLiteral("%1 read, %2 refused").arg(read).arg(refused)));
}

// Mutated frames on the realtime socket (the answers' objects as events): each is handed on as
// an event or ends the socket as a frame that is no JSON object, and a new socket goes on.
void TestFuzzReaders::viewsOfMutatedAnswers_data() {
    QTest::addColumn<int>("check");
    for (int i = 0; i < viewChecks().size(); ++i) QTest::newRow(viewChecks()[i].reader) << i;
}

// What a mutated answer reads into is shown without a throw: the view built from it ends in the
// view or in the read failure the screen shows with its retry. Views are dearer than reads, so
// a quarter of the readers' inputs.
void TestFuzzReaders::viewsOfMutatedAnswers() {
    QFETCH(int, check);
    const ViewCheck &c = viewChecks()[check];
    const Reader &r = *tolvu::fuzz::reader(QString::fromLatin1(c.reader));
    const Corpus &corpus = Corpus::get();
    const QList<QByteArray> seeds = corpus.seedsOf(r);
    QVERIFY(!seeds.isEmpty());
    const std::uint64_t run = runSeed();
    const int n = std::max(1, iterations() / 4);
    int built = 0;
    for (int i = 0; i < n; ++i) {
        const std::uint64_t seed = inputSeed(run, c.reader, std::uint64_t(i) + 1'000'000);
        Random random(seed);
        const QByteArray input = i == 0 ? seeds.first() : mutate(seeds[qsizetype(random.below(std::size_t(seeds.size())))], corpus.answers, random);
        setCurrentInput(c.reader, seed, input);
        const Built outcome = c.build(input);
        if (!outcome.thrown.isEmpty()) {
            clearCurrentInput();
            QFAIL(qPrintable(QStringLiteral("the view threw: ") + outcome.thrown + QString::fromUtf8(describeInput(c.reader, seed, input))));
        }
        if (outcome.read) ++built;
    }
    clearCurrentInput();
    QVERIFY(built > 0);
}

// Tile bodies mutated from a PNG and a JPEG: each decodes to nothing or to a picture no larger
// than a tile may be.
void TestFuzzReaders::mutatedTiles() {
    QList<QByteArray> bodies;
    for (const char *format : {"PNG", "JPG"}) {
        QImage image(256, 256, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        bodies.append(bytes);
    }
    // broken pictures are what this feeds the decoders: their complaints are expected
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio*=false"));
    const std::uint64_t run = runSeed();
    const int n = iterations();
    int decoded = 0;
    for (int i = 0; i < n; ++i) {
        const std::uint64_t seed = inputSeed(run, "tile", std::uint64_t(i));
        Random random(seed);
        QByteArray body = bodies[qsizetype(random.below(2))];
        // the header's sizes are where a small body claims a huge picture
        for (int k = 0, flips = 1 + int(random.below(4)); k < flips; ++k)
            body[qsizetype(random.below(std::size_t(std::min<qsizetype>(body.size(), 64))))] = char(random.next());
        const QImage image = tolvu::map::TileStore::decode(body);
        if (image.isNull()) continue;
        ++decoded;
        QVERIFY2(image.width() <= tolvu::map::TileStore::kMaxSide && image.height() <= tolvu::map::TileStore::kMaxSide,
                 qPrintable(QString::fromLatin1(body.toBase64())));
    }
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(decoded > 0);
}

// The printers and agents page against a server that answers mutated lists: what reads is shown,
// what does not is the page's own failure; nothing is thrown out of its load.
void TestFuzzReaders::printersPageOfMutatedAnswers() {
    using tolvu::test::BranchTill;
    const Corpus &corpus = Corpus::get();
    const QList<QByteArray> printers = corpus.seedsOf(*tolvu::fuzz::reader(QStringLiteral("printers")));
    const QList<QByteArray> agents = corpus.seedsOf(*tolvu::fuzz::reader(QStringLiteral("print-agents")));
    QVERIFY(!printers.isEmpty() && !agents.isEmpty());
    BranchTill till;
    till.PosTill::signedIn(QJsonObject{{"categories", QJsonArray{}}},
                           {QStringLiteral("order.create"), QStringLiteral("device.manage")});
    // not shown: only the load asked for here runs
    QWidget window;
    new QVBoxLayout(&window);
    window.resize(900, 700);
    const std::uint64_t run = runSeed();
    const int n = std::max(2, iterations() / 8);
    int shown = 0;
    for (int i = 0; i < n; ++i) {
        const std::uint64_t seed = inputSeed(run, "printers-page", std::uint64_t(i));
        Random random(seed);
        const bool ofAgents = i % 2;
        const QList<QByteArray> &seeds = ofAgents ? agents : printers;
        const QByteArray input = i < 2 ? seeds.first() : mutate(seeds[qsizetype(random.below(std::size_t(seeds.size())))], corpus.answers, random);
        till.core.on("GET", BranchTill::at("/printers"), tolvu::test::FakeResponse::json(200, ofAgents ? printers.first() : input));
        till.core.on("GET", BranchTill::at("/print-agents"), tolvu::test::FakeResponse::json(200, ofAgents ? input : agents.first()));
        setCurrentInput(ofAgents ? "print-agents" : "printers", seed, input);
        auto *page = new tolvu::PrintersScreen(till.controller->print(), *till.controller);
        window.layout()->addWidget(page);
        try {
            tolvu::test::await(page->load());
        } catch (const std::exception &e) {
            clearCurrentInput();
            QFAIL(qPrintable(QStringLiteral("the page threw: ") + QString::fromUtf8(e.what()) +
                             QString::fromUtf8(describeInput(ofAgents ? "print-agents" : "printers", seed, input))));
        }
        if (page->printers()) ++shown;
        delete page;
    }
    clearCurrentInput();
    kaldro::RouteStack::of(&window)->closeAll();
    QVERIFY(shown > 0);
}

void TestFuzzReaders::wideAnswers_data() {
    QTest::addColumn<QString>("reader");
    for (const Reader &r : readers())
        if (!r.readsTexts) QTest::newRow(r.name) << QString::fromLatin1(r.name);
}

// Every reader of an answer given its seeds with their lists made wide: the reader still ends in
// its record or its own failure.
void TestFuzzReaders::wideAnswers() {
    QFETCH(QString, reader);
    const Reader &r = *tolvu::fuzz::reader(reader);
    for (const QByteArray &seed : Corpus::get().seedsOf(r)) {
        if (seed.size() > 256 * 1024) continue;  // already wide
        const QJsonDocument document = QJsonDocument::fromJson(seed);
        if (!document.isObject()) continue;
        const QByteArray input = QJsonDocument(widened(document.object()).toObject()).toJson(QJsonDocument::Compact);
        setCurrentInput(r.name, 0, input);
        const Outcome outcome = readOnce(r, input);
        QVERIFY2(outcome.misread.isEmpty(), qPrintable(outcome.misread));
    }
    clearCurrentInput();
}

void TestFuzzReaders::realtimeFrames() {
    tolvu::test::FakeRealtime server;
    QVERIFY(server.listen());
    const Corpus &corpus = Corpus::get();
    const std::uint64_t run = runSeed();
    const int n = std::max(20, iterations() / 8);
    std::unique_ptr<tolvu::TillRealtime> socket;
    std::unique_ptr<QSignalSpy> events, ended;
    int read = 0;
    int refused = 0;
    for (int i = 0; i < n; ++i) {
        if (!socket || socket->isEnded()) {
            QTRY_COMPARE(server.clientCount(), 0);
            socket = tolvu::tillRealtime(server.url(QStringLiteral("/realtime")), QStringLiteral("d-1"), {});
            events = std::make_unique<QSignalSpy>(socket.get(), &tolvu::TillRealtime::received);
            ended = std::make_unique<QSignalSpy>(socket.get(), &tolvu::TillRealtime::ended);
            const qsizetype auths = server.received().size();
            socket->start();
            QTRY_COMPARE(server.received().size(), auths + 1);  // it has said who it is
        }
        const std::uint64_t seed = inputSeed(run, "realtime", std::uint64_t(i));
        Random random(seed);
        const QByteArray frame = mutate(corpus.answers[qsizetype(random.below(std::size_t(corpus.answers.size())))],
                                        corpus.answers, random);
        setCurrentInput("realtime", seed, frame);
        const qsizetype before = events->size();
        server.send(QString::fromUtf8(frame));
        QTRY_VERIFY2(events->size() > before || !ended->isEmpty(), describeInput("realtime", seed, frame).constData());
        QCOMPARE(events->size() + ended->size(), before + 1);
        if (!ended->isEmpty()) QVERIFY(!ended->first().first().toString().isEmpty());  // a failure, not the server's close
        ++(ended->isEmpty() ? read : refused);
    }
    clearCurrentInput();
    QVERIFY2(read > 0 && refused > 0, qPrintable(QStringLiteral("%1 read, %2 refused").arg(read).arg(refused)));
}

// One input given in the environment, as a failure printed it.
void TestFuzzReaders::replay() {
    const QString name = qEnvironmentVariable("TOLVU_FUZZ_READER");
    const QByteArray input = QByteArray::fromBase64(qgetenv("TOLVU_FUZZ_INPUT"));
    if (name.isEmpty()) QSKIP("no input to replay");
    if (const ClientCall *c = clientCall(name)) {
        ClientUnderTest client(*c);
        QString misread;
        client.answer(input, misread);
        QVERIFY2(misread.isEmpty(), qPrintable(misread));
        return;
    }
    const Reader *r = reader(name);
    QVERIFY2(r, "no such reader");
    setCurrentInput(r->name, 0, input);
    const Outcome outcome = readOnce(*r, input);
    clearCurrentInput();
    QVERIFY2(outcome.misread.isEmpty(), qPrintable(outcome.misread));
}

QTEST_MAIN(TestFuzzReaders)
#include "test_fuzz_readers.moc"
