#include "ui_kit/theme/fonts.h"

#include <QDir>
#include <QFontDatabase>

// Q_INIT_RESOURCE must stand outside any namespace.
static void initKaldroFontResources() { Q_INIT_RESOURCE(kaldro_fonts); }

namespace kaldro {

bool loadKaldroFonts() {
    static const bool loaded = [] {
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
