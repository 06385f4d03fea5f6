// Compares two renders of the screens gallery picture by picture: screens_diff BEFORE AFTER
// [family/ ...]. A change passes when it touches only edge pixels (a pixel with a neighbour of
// another colour in BEFORE, as the antialiased rim of a border or a glyph is) and moves no channel
// by more than 2. Prints each changed picture, the largest difference and where, and fails when
// a picture is missing, resized or changed past that.

#include <QCoreApplication>
#include <QDirIterator>
#include <QImage>
#include <QTextStream>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kMostPerChannel = 2;

int channelDifference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

bool onAnEdge(const QImage &image, int x, int y) {
    const QRgb here = image.pixel(x, y);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if ((dx || dy) && nx >= 0 && ny >= 0 && nx < image.width() && ny < image.height() &&
                image.pixel(nx, ny) != here)
                return true;
        }
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        out << "screens_diff BEFORE AFTER [family/ ...]\n";
        return 2;
    }
    const QString before = args[0], after = args[1];
    const QStringList families = args.mid(2);
    int pictures = 0, changedPictures = 0, worst = 0;
    bool failed = false;
    QString worstWhere;
    QDirIterator it(before, {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
    QStringList names;
    while (it.hasNext()) names.append(QDir(before).relativeFilePath(it.next()));
    names.sort();
    for (const QString &name : std::as_const(names)) {
        if (!families.isEmpty() &&
            std::none_of(families.cbegin(), families.cend(), [&](const QString &f) { return name.startsWith(f); }))
            continue;
        ++pictures;
        const QImage a = QImage(before + '/' + name).convertToFormat(QImage::Format_ARGB32);
        const QImage b = QImage(after + '/' + name).convertToFormat(QImage::Format_ARGB32);
        if (b.isNull() || a.size() != b.size()) {
            out << name << ": " << (b.isNull() ? "missing" : "resized") << '\n';
            failed = true;
            continue;
        }
        int changed = 0, inside = 0, most = 0;
        QString at;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const int d = channelDifference(a.pixel(x, y), b.pixel(x, y));
                if (!d) continue;
                ++changed;
                if (!onAnEdge(a, x, y)) ++inside;
                if (d > most) {
                    most = d;
                    at = QStringLiteral("%1,%2").arg(x).arg(y);
                }
            }
        if (!changed) continue;
        ++changedPictures;
        out << name << ": " << changed << " pixels changed, " << inside << " off an edge, largest " << most << " at "
            << at << '\n';
        if (most > kMostPerChannel || inside > 0) failed = true;
        if (most > worst) {
            worst = most;
            worstWhere = name + QStringLiteral(" at ") + at;
        }
    }
    out << pictures << " pictures, " << changedPictures << " changed, largest difference " << worst
        << (worstWhere.isEmpty() ? QString() : QStringLiteral(" (") + worstWhere + ')') << '\n';
    return failed ? 1 : 0;
}
