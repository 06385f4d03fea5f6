#pragma once
// Qt's read of a JSON text for benchmarks to measure against: the parse, and every value visited
// with one QString per text (what a reader on QJsonObject does at the least; it builds no record,
// so a ratio to it is a floor).

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <benchmark/benchmark.h>

namespace tolvu::test {

inline qsizetype qtWalk(const QJsonValue &v) {
    if (v.isString()) return v.toString().size();
    qsizetype n = 1;
    if (v.isArray())
        for (const QJsonValue &e : v.toArray()) n += qtWalk(e);
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) n += it.key().size() + qtWalk(it.value());
    }
    return n;
}

inline qsizetype qtRead(const QByteArray &text) { return qtWalk(QJsonDocument::fromJson(text).object()); }

// Times read(text) (manual time: register with UseManualTime), each round followed by Qt's read
// of the same text, so that a loaded machine slows both alike; counts the ratio between them.
template <typename Read>
void versusQt(benchmark::State &state, const QByteArray &text, Read read) {
    double ours = 0, qt = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        benchmark::DoNotOptimize(read(text));
        const double spent = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(spent);
        ours += spent;
        clock.restart();
        benchmark::DoNotOptimize(qtRead(text));
        qt += double(clock.nsecsElapsed()) / 1e9;
    }
    state.counters["MB"] = double(text.size()) / 1e6;
    state.counters["qt_ms"] = qt * 1e3 / double(state.iterations());
    state.counters["x_faster_than_qt"] = qt / ours;
}

}  // namespace tolvu::test
