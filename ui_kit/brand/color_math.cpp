/*
 * Converts colours between 8-bit RGB, HSL and hex text, and measures and mixes them. Most
 * functions first reduce a QColor to rounded 8-bit channels through Rgb::of, so alpha is ignored
 * and contrast is measured on the rounded colour. HSL values are fractions, with hue counted in
 * turns rather than degrees.
 */
#include "ui_kit/brand/color_math.h"

#include <algorithm>
#include <cmath>

namespace kaldro {

namespace {
int channel(double unit) { return static_cast<int>(std::lround(std::clamp(unit, 0.0, 1.0) * 255.0)); }

// Gives one channel from the hue position t: a rise from p to q, a plateau, a fall, then p. It
// wraps t only once, so t must lie within -1 to 2.
double hueStep(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 1.0 / 2) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

double linear(int channel8) {
    const double c = channel8 / 255.0;
    // Undoes the sRGB curve, since luminance weights apply to linear light. Channel 10 (0.039)
    // takes the straight part, 11 (0.043) the power curve.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}
}  // namespace

Rgb Rgb::of(const QColor &colour) {
    const QColor c = colour.toRgb();
    return {channel(c.redF()), channel(c.greenF()), channel(c.blueF())};
}

Hsl toHsl(const Rgb &rgb) {
    const double r = rgb.red / 255.0, g = rgb.green / 255.0, b = rgb.blue / 255.0;
    const double max = std::max({r, g, b}), min = std::min({r, g, b});
    const double l = (max + min) / 2;
    // Greys have no hue, and returning here keeps the divisions by d and by the saturation terms
    // below away from zero.
    if (max == min) return {0, 0, l};
    const double d = max - min;
    const double s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
    double h;
    // Each branch places the hue in its sixth of the circle. Adding 6 when green is below blue
    // keeps reddish hues from going negative.
    if (max == r)
        h = (g - b) / d + (g < b ? 6 : 0);
    else if (max == g)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    return {h / 6, s, l};
}

Rgb toRgb(const Hsl &hsl) {
    const double s = std::clamp(hsl.saturation, 0.0, 1.0);
    const double l = std::clamp(hsl.lightness, 0.0, 1.0);
    if (s == 0) {
        const int v = channel(l);
        return {v, v, v};
    }
    // q and p are the highest and lowest channel levels, and their mean is the lightness.
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    return {channel(hueStep(p, q, hsl.hue + 1.0 / 3)), channel(hueStep(p, q, hsl.hue)),
            channel(hueStep(p, q, hsl.hue - 1.0 / 3))};
}

std::optional<QColor> parseHexColor(const QString &text) {
    QStringView digits = QStringView(text).trimmed();
    if (digits.startsWith(u'#')) digits = digits.mid(1);
    // Short three-digit forms and eight-digit forms with alpha are refused.
    if (digits.size() != 6) return std::nullopt;
    int value = 0;
    for (QChar c : digits) {
        const int d = hexDigit(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + d;
    }
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

std::optional<QColor> parseHexColor(const QJsonValue &value) {
    if (!value.isString()) return std::nullopt;
    return parseHexColor(value.toString());
}

QString hexOf(const QColor &colour) {
    const Rgb c = Rgb::of(colour);
    return QStringLiteral("#%1%2%3")
        .arg(c.red, 2, 16, QLatin1Char('0'))
        .arg(c.green, 2, 16, QLatin1Char('0'))
        .arg(c.blue, 2, 16, QLatin1Char('0'))
        .toUpper();
}

double relativeLuminance(const QColor &colour) {
    const Rgb c = Rgb::of(colour);
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

double contrastRatio(const QColor &a, const QColor &b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // Taking the lighter one on top makes argument order irrelevant. Black on white gives 1.05 /
    // 0.05 = 21, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor &colour) {
    const QColor white(255, 255, 255), ink(0x15, 0x17, 0x1C);
    return contrastRatio(white, colour) >= contrastRatio(ink, colour) ? white : ink;
}

QColor lerpColor(const QColor &a, const QColor &b, double t) {
    const Rgb x = Rgb::of(a), y = Rgb::of(b);
    // t is not clamped, so callers must keep it within 0 to 1 for channels to stay in range.
    const auto mix = [t](int p, int q) { return static_cast<int>(std::lround(p + (q - p) * t)); };
    return QColor(mix(x.red, y.red), mix(x.green, y.green), mix(x.blue, y.blue));
}

QColor withOpacity(const QColor &colour, double opacity) {
    QColor c = colour;
    // Replaces any alpha the colour already had rather than multiplying it.
    c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

}  // namespace kaldro
