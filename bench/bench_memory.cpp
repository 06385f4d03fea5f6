// Resident memory and heap in use with the main screen shown: a signed-in till over the café
// menu and over the 5,000-product menu, beside a bare themed window. Each case runs in a process
// of its own (this program started again with the case's name), the cases taken in turn so that
// a loaded machine weighs on each alike; the figure is the median of the rounds.
// The server runs in the same process, so its share is kept small: the menu's text is made by
// the parent and read from a file, served as it is, and replaced by a small answer before the
// figures are taken.
// Target: the 5,000-product menu's main screen under 100 MiB resident.

#include "bench/main_screen.h"
#include "tests/support/await.h"
#include "tests/support/big_menu.h"
#include "tests/support/cafe_menu.h"
#include "tests/support/pos_till.h"
#include "tests/support/test_theme.h"
#include "till/core/json_value.h"
#include "till/core/slices.h"
#include "till/ui/order_entry/pos_screen.h"
#include "ui_kit/theme/fonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace tolvu;

namespace {

double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

double heapMiB() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void report() {
    std::printf("%.2f %.2f\n", residentMiB(), heapMiB());
    std::fflush(stdout);
}

int runBare() {
    QWidget window;
    tolvu::test::testTheme(&window);
    window.resize(1280, 800);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    settle();
    report();
    return 0;
}

int runScreen(const QString &menuFile) {
    test::PosTill till(1);
    till.signedIn();
    {
        QFile file(menuFile);
        if (!file.open(QIODevice::ReadOnly)) return 1;
        till.core.on("GET", test::at("/menu"), test::FakeResponse::json(200, file.readAll()));
    }
    test::await(till.controller->catalogue().refreshMenu());
    if (!till.controller->catalogue().menu() || till.controller->catalogue().menu()->categories().isEmpty()) return 1;
    // the server's script let go (its answers keep the menu's text): what it answers from now on is small
    till.core.clearScript();
    till.core.clearRequests();
    till.core.on("GET", test::at("/menu"), test::FakeResponse::json(QJsonObject{{"categories", QJsonArray{}}}));
    till.core.on("POST", test::at("/auth/logout"), test::FakeResponse::empty());
    {
        QWidget window;
        auto *screen = bench::holdMainScreen(window, *till.controller);
        window.resize(1280, 800);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        settle();
        // the screen as it stands a few seconds on: the buffers kept for a big text's reads soon
        // after it are let go by then
        QElapsedTimer waited;
        waited.start();
        while (json::detail::keptSpares().bytes > (std::size_t(8) << 20) && waited.elapsed() < 20'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
        }
        waitForLater();
        settle();
        report();
        delete screen;  // before the controller it listens to
    }
    return 0;
}

int runCase(const std::string &name, const QString &menuFile) {
    if (name == "bare") return runBare();
    return runScreen(menuFile);
}

bool writeMenu(const QString &path, const QJsonObject &menu) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(menu).toJson(QJsonDocument::Compact)) > 0;
}

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && std::strcmp(argv[1], "--case") == 0) {
        QApplication app(argc, argv);
        kaldro::loadKaldroFonts();
        return runCase(argv[2], QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const std::map<std::string, QString> menus{{"bare", QString()},
                                               {"demo", dir.filePath(QStringLiteral("demo.json"))},
                                               {"big", dir.filePath(QStringLiteral("big.json"))}};
    if (!dir.isValid() || !writeMenu(menus.at("demo"), test::cafeMenuJson()) ||
        !writeMenu(menus.at("big"), test::bigMenuJson())) {
        std::fprintf(stderr, "cannot write the menus\n");
        return 1;
    }
    const std::vector<std::string> cases{"bare", "demo", "big"};
    std::map<std::string, std::vector<std::pair<double, double>>> figures;
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round)
        for (const std::string &name : cases) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--case"), QString::fromStdString(name), menus.at(name)});
            if (!child.waitForFinished(300'000) || child.exitCode() != 0) {
                std::fprintf(stderr, "the %s case did not end cleanly\n", name.c_str());
                return 1;
            }
            const QList<QByteArray> got = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
            if (got.size() != 2) return 1;
            figures[name].emplace_back(got[0].toDouble(), got[1].toDouble());
        }
    const auto median = [](std::vector<std::pair<double, double>> v, bool heap) {
        std::sort(v.begin(), v.end(), [heap](auto a, auto b) { return heap ? a.second < b.second : a.first < b.first; });
        return heap ? v[v.size() / 2].second : v[v.size() / 2].first;
    };
    const double bareRss = median(figures["bare"], false);
    for (const std::string &name : cases) {
        const double rss = median(figures[name], false), heap = median(figures[name], true);
        std::printf("main screen, %s: resident %.1f MiB, heap in use %.1f MiB; bare window resident %.1f MiB; ratio %.2f%s\n",
                    name == "bare" ? "none (the bare window)" : name == "demo" ? "café menu" : "5,000-product menu", rss,
                    heap, bareRss, rss / bareRss, name == "big" ? " (budget: resident < 100 MiB)" : "");
    }
    return 0;
}
