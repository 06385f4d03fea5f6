#include "ui_kit/theme/fonts.h"

#include <QDir>
#include <QFontDatabase>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#define KALDRO_FONTCONFIG 1
#include <fontconfig/fontconfig.h>

#include <future>
#endif

// Q_INIT_RESOURCE must stand outside any namespace.
static void initKaldroFontResources() { Q_INIT_RESOURCE(kaldro_fonts); }

namespace kaldro {

#ifdef KALDRO_FONTCONFIG
namespace {
// Qt reads the configuration through fontconfig at its first font; fontconfig is thread-safe,
// and a second reader would only read it again.
std::future<void> &configRead() {
    static std::future<void> read;
    return read;
}
}  // namespace
#endif

void readFontConfigAhead() {
#ifdef KALDRO_FONTCONFIG
    if (!configRead().valid()) configRead() = std::async(std::launch::async, [] { FcInit(); });
#endif
}

bool loadKaldroFonts() {
    static const bool loaded = [] {
#ifdef KALDRO_FONTCONFIG
        if (configRead().valid()) configRead().wait();
#endif
        initKaldroFontResources();
        const QDir dir(QStringLiteral(":/kaldro/fonts"));
        const QStringList faces = dir.entryList({QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
        bool all = !faces.isEmpty();
        for (const QString &face : faces)
            if (QFontDatabase::addApplicationFont(dir.filePath(face)) < 0) all = false;
        return all;
    }();
    return loaded;
}

}  // namespace kaldro
