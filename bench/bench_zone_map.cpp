// The zone map over a full window of cached tiles with three zone polygons: one repaint after
// a pan and one after a zoom step, driven offscreen. Target: at most 16 ms a frame; each tile
// decoded once however many frames show it. BM_WheelZoom: a wheel step to a zoom whose tiles are
// not kept, its frame and the longest the UI thread then goes without a 1 ms tick while the new
// tiles come from a server on its own thread and the zones settle, beside the same wait on an
// idle loop.

#include "bench/ui_gap.h"
#include "tests/support/fake_core.h"
#include "tests/support/test_theme.h"
#include "till/ui/map/tile_store.h"
#include "till/ui/map/zone_map.h"
#include "tools/standin/standin_server.h"
#include "ui_kit/theme/fonts.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWheelEvent>
#include <QElapsedTimer>
#include <QTest>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

using namespace tolvu;
using namespace tolvu::map;

namespace {

DeliveryMap demoMap(const QString &origin) {
    DeliveryMap m;
    m.center = GeoPoint{43.238, 76.909};
    m.urlTemplate = origin + QStringLiteral("/tiles/{z}/{x}/{y}.png");
    m.attribution = QStringLiteral("Demo");
    m.crs = QStringLiteral("EPSG:3857");
    const auto zone = [](const char *id, const char *colour) {
        DeliveryZone z;
        z.id = QString::fromLatin1(id);
        z.name = z.id;
        z.color = QString::fromLatin1(colour);
        return z;
    };
    m.zones = {zone("near", "#2e7d32"), zone("mid", "#f9a825"), zone("far", "#c62828")};
    // rounded shapes of many points, as drawn zones are
    const auto ring = [](double radius, int points) {
        QList<GeoPoint> out;
        for (int i = 0; i < points; ++i) {
            const double a = 2 * M_PI * i / points;
            out.append(GeoPoint{43.238 + radius * std::sin(a), 76.909 + radius * 1.4 * std::cos(a)});
        }
        return out;
    };
    m.areas = {ZoneArea{ring(0.012, 200), "near"}, ZoneArea{ring(0.03, 400), "mid"}, ZoneArea{ring(0.06, 800), "far"}};
    return m;
}

struct Window {
    explicit Window(const QString &origin, bool zones = true) {
        tolvu::test::testTheme(&window);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        DeliveryMap m = demoMap(origin);
        if (!zones) m.areas.clear();
        map = new ZoneMap(ZoneMapFields{.map = m, .centre = GeoPoint{43.238, 76.909}}, &store);
        column->addWidget(map);
        window.resize(1280, 800);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        // every tile of the view and of the frames around it in the store before measuring
        for (int round = 0; round < 2000 && (store.fetches() == 0 || store.fetches() != store.decodes()); ++round) {
            map->repaint();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        for (int i = 0; i < 3; ++i) {
            map->zoomBy(0.5, QPointF(640, 400));
            warm();
        }
        map->zoomBy(-1.5, QPointF(640, 400));
        warm();
    }
    void warm() {
        for (int round = 0; round < 2000; ++round) {
            map->repaint();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (store.fetches() == store.decodes()) break;
        }
    }
    TileStore store;
    QWidget window;
    ZoneMap *map;
};

standin::StandinServer *server = nullptr;

// range 0: with the three zones (1) or the tiles alone (0), to see what the zones cost
void BM_PanFrame(benchmark::State &state) {
    Window w(server->origin(), state.range(0) != 0);
    int step = 0;
    for (auto _ : state) {
        ++step;
        w.map->panBy(QPointF((step % 2) ? 6 : -6, 3 * ((step % 4) - 1.5)));
        w.map->repaint();
    }
    state.counters["decodes"] = w.store.decodes();
    state.counters["fetches"] = w.store.fetches();
}

void BM_ZoomFrame(benchmark::State &state) {
    Window w(server->origin());
    int step = 0;
    for (auto _ : state) {
        w.map->zoomBy((step++ % 2) ? 0.25 : -0.25, QPointF(640, 400));
        w.map->repaint();
    }
    state.counters["decodes"] = w.store.decodes();
}

// The frame after the zoom comes to rest, when the zones are drawn afresh.
void BM_ZoomRests(benchmark::State &state) {
    Window w(server->origin());
    int step = 0;
    for (auto _ : state) {
        w.map->zoomBy((step++ % 2) ? 0.25 : -0.25, QPointF(640, 400));
        w.map->repaint();
        state.PauseTiming();
        QTest::qWait(ZoneMap::kLayerSettleMs + 20);
        state.ResumeTiming();
        w.map->repaint();
    }
}

// One of the stand-in's own tiles, as the till would decode it, served for every address.
QByteArray standinTile() {
    const QPointF at = Epsg3857().latLngToXY(GeoPoint{43.238, 76.909}, MapCrs::scale(12));
    const TileId tile = TileMath::tileAt(at, 12);
    QNetworkAccessManager network;
    QNetworkReply *reply =
        network.get(QNetworkRequest(QUrl(server->origin() + QStringLiteral("/tiles/12/%1/%2.png").arg(tile.x).arg(tile.y))));
    while (!reply->isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const QByteArray bytes = reply->readAll();
    delete reply;
    return bytes;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_WheelZoom(benchmark::State &state) {
    tolvu::test::FakeCore tiles;
    if (!tiles.listen()) state.SkipWithError("no tile server");
    tolvu::test::FakeResponse answer;
    answer.headers = {{"Content-Type", "image/png"}};
    answer.body = standinTile();
    if (answer.body.isEmpty()) state.SkipWithError("no stand-in tile");
    tiles.onPrefix("GET", "/tiles/", answer);
    const auto own = tiles.serveOnOwnThread();
    Window w(tiles.url().toString());
    bench::UiGapMeter meter;
    std::vector<double> frames, gaps, idle;
    int step = 0;
    const auto settle = [&w] {
        // until the new zoom's tiles are in and the zones have been drawn afresh
        QElapsedTimer since;
        since.start();
        while (since.elapsed() < 2000 && (w.store.fetches() != w.store.decodes() || since.elapsed() < ZoneMap::kLayerSettleMs + 60))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    for (auto _ : state) {
        // a new place each time, so the zoom's tiles are never kept yet
        const QPointF at(200 + (step * 97) % 880, 150 + (step * 61) % 500);
        const double delta = (step++ % 2) ? -120 : 120;
        QElapsedTimer frame;
        frame.start();
        QWheelEvent wheel(at, w.map->mapToGlobal(at), QPoint(), QPoint(0, int(delta)), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(w.map, &wheel);
        w.map->repaint();
        frames.push_back(double(frame.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        meter.start();
        settle();
        gaps.push_back(meter.stop());
        // the baseline: the same wait with nothing to do
        meter.start();
        QElapsedTimer since;
        since.start();
        while (since.elapsed() < ZoneMap::kLayerSettleMs + 60) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        idle.push_back(meter.stop());
        w.map->panBy(QPointF(300, 0));
        w.map->repaint();
        settle();
        state.ResumeTiming();
    }
    state.counters["frame_ms_median"] = median(frames);
    state.counters["frame_ms_worst"] = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
    state.counters["gap_ms_median"] = median(gaps);
    state.counters["gap_ms_worst"] = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
    state.counters["idle_gap_ms_worst"] = idle.empty() ? 0 : *std::max_element(idle.begin(), idle.end());
    state.counters["decodes"] = w.store.decodes();
    std::printf("wheel zoom: frame %.1f ms median, %.1f worst; UI gap after it %.1f median, %.1f worst; "
                "idle loop's worst gap %.1f\n",
                median(frames), state.counters["frame_ms_worst"].value, median(gaps), state.counters["gap_ms_worst"].value,
                state.counters["idle_gap_ms_worst"].value);
}

}  // namespace

BENCHMARK(BM_WheelZoom)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_PanFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomRests)->Unit(benchmark::kMillisecond)->Iterations(30);

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kaldro::loadKaldroFonts();
    standin::StandinServer tiles;
    if (!tiles.start()) return 1;
    server = &tiles;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
