// Renders every registered shot into PNGs: scripts/screens [folder] [name filter].

#include "tools/gallery/gallery.h"

#include "tests/support/await.h"
#include "tests/support/memory_store.h"
#include "tests/support/test_theme.h"
#include "ui_kit/i18n/kaldro_language.h"
#include "ui_kit/i18n/text_scope.h"
#include "ui_kit/theme/fonts.h"
#include "ui_kit/theme/theme_service.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace tolvu::gallery {

std::vector<Shot> &shots() {
    static std::vector<Shot> all;
    return all;
}

std::vector<std::function<void()>> &releases() {
    static std::vector<std::function<void()>> all;
    return all;
}

void atGalleryEnd(std::function<void()> release) { releases().push_back(std::move(release)); }

namespace {

// Lets layouts, entrances and queued work of the shot finish before the grab.
void settle(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QString fileStem(const Shot &shot, const ShotForm &form) {
    QString stem = shot.name;
    stem.replace(QLatin1Char('/'), QLatin1Char('_'));
    return stem + QStringLiteral("__%1_%2_%3")
                      .arg(form.dark ? QStringLiteral("dark") : QStringLiteral("light"), form.language,
                           form.compact ? QStringLiteral("compact") : QStringLiteral("wide"));
}

}  // namespace
}  // namespace tolvu::gallery

int main(int argc, char **argv) {
    using namespace tolvu::gallery;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kaldro::loadKaldroFonts();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens");
    const QString filter = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(out);

    QStringList rows;
    int made = 0;
    for (const Shot &shot : shots()) {
        if (!filter.isEmpty() && !shot.name.contains(filter)) continue;
        rows << QStringLiteral("<h2>%1</h2><div class=row>").arg(shot.name.toHtmlEscaped());
        for (const bool compact : {false, true}) {
            if (compact && !shot.widthMatters) continue;
            for (const QString &lang : {QStringLiteral("ru"), QStringLiteral("kk")}) {
                for (const bool dark : {false, true}) {
                    ShotForm form{dark, lang, compact, compact ? shot.compact : shot.wide};
                    auto store = std::make_shared<tolvu::test::MemoryStore>();
                    store->values.insert(kaldro::KaldroLanguage::langKey(), lang);
                    auto language = tolvu::test::await(kaldro::KaldroLanguage::restore(store, lang));
                    kaldro::TextScope::instance().follow(language.get());

                    auto *window = new QWidget;
                    window->setObjectName(QStringLiteral("galleryWindow"));
                    window->setAttribute(Qt::WA_DontShowOnScreen);
                    new kaldro::ThemeService(
                        window, tolvu::test::testDisplay(1.0, true,
                                                         dark ? kaldro::Brightness::dark : kaldro::Brightness::light));
                    window->resize(form.size);
                    window->setAutoFillBackground(true);
                    window->show();
                    try {
                        shot.build(window, form);
                    } catch (const std::exception &e) {
                        std::fprintf(stderr, "gallery: %s failed: %s\n", qPrintable(shot.name), e.what());
                    }
                    settle(250);
                    const QString stem = fileStem(shot, form);
                    window->grab().save(out + QLatin1Char('/') + stem + QStringLiteral(".png"));
                    rows << QStringLiteral("<figure><img src=\"%1.png\" loading=lazy><figcaption>%1</figcaption></figure>")
                                .arg(stem);
                    ++made;
                    delete window;
                    kaldro::TextScope::instance().follow(nullptr);
                    settle(10);
                }
            }
        }
        rows << QStringLiteral("</div>");
    }

    for (const auto &release : releases()) release();
    releases().clear();

    QFile index(out + QStringLiteral("/index.html"));
    if (index.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QTextStream html(&index);
        html << "<!doctype html><meta charset=utf-8><title>Tolvu screens</title>"
                "<style>body{font-family:sans-serif}.row{display:flex;flex-wrap:wrap;gap:12px}"
                "img{max-width:640px;border:1px solid #ccc}</style>\n"
             << rows.join(QLatin1Char('\n'));
    }
    std::printf("gallery: %d pictures in %s\n", made, qPrintable(QDir(out).absolutePath()));
    return 0;
}
