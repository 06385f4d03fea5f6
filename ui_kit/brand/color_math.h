#pragma once
// Colour arithmetic the brand palette and the theme rest on: hex texts, HSL, relative
// luminance and contrast. Every colour made here is opaque, with 8-bit channels; HSL
// results are rounded half away from zero (not QColor's own conversions), so contrast
// tests see the colours exactly as they are stored.

#include <QColor>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace kaldro {

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;

    static Rgb of(const QColor &colour);
    QColor toColor() const { return QColor(red, green, blue); }
    bool operator==(const Rgb &) const = default;
};

// Hue is a fraction of the full circle (0 and 1 are red); saturation and lightness in 0..1.
struct Hsl {
    double hue = 0;
    double saturation = 0;
    double lightness = 0;
};

Hsl toHsl(const Rgb &rgb);
Rgb toRgb(const Hsl &hsl);
inline QColor hslColor(double hue, double saturation, double lightness) {
    return toRgb({hue, saturation, lightness}).toColor();
}

// An optional "#" and exactly six hex digits, blanks around them allowed.
std::optional<QColor> parseHexColor(const QString &text);
// Anything but a JSON text gives nothing.
std::optional<QColor> parseHexColor(const QJsonValue &value);
// "#" and six upper-case hex digits.
QString hexOf(const QColor &colour);

double relativeLuminance(const QColor &colour);
double contrastRatio(const QColor &a, const QColor &b);
// White or #15171C, whichever stands out more; white on a tie.
QColor readableOn(const QColor &colour);

// The colour at t between a and b, channel by channel.
QColor lerpColor(const QColor &a, const QColor &b, double t);
// The colour with the given opacity (0..1).
QColor withOpacity(const QColor &colour, double opacity);

}  // namespace kaldro
