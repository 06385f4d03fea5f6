// The zone map over a full window of cached tiles with three zone polygons: one repaint after
// a pan and one after a zoom step, driven offscreen. Target: at most 16 ms a frame; each tile
// decoded once however many frames show it.

#include "tests/support/test_theme.h"
#include "till/ui/map/tile_store.h"
#include "till/ui/map/zone_map.h"
#include "tools/standin/standin_server.h"
#include "ui_kit/theme/fonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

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

}  // namespace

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
