/*
 * Derives light and dark theme shades from one brand colour and carries them to and from JSON. The
 * same hue goes into each derived shade, and the two readable shades move in small lightness steps
 * until their measured contrast suffices. Palettes read back from JSON are taken as stored, with
 * no contrast check.
 */
#include "ui_kit/brand/brand_palette.h"

#include "ui_kit/brand/color_math.h"

#include <QHashFunctions>

#include <algorithm>

namespace kaldro {

namespace {
// The dark theme's surface: darkAccent must read on it.
const QColor kDarkSurface(0x1C, 0x1F, 0x25);

constexpr double kSoftLightness = 0.925;
constexpr double kDarkSoftLightness = 0.16;
constexpr double kOnSoftContrast = 7;
constexpr double kAccentContrast = 4.5;
constexpr double kStep = 0.01;
}  // namespace

BrandPalette BrandPalette::compute(const QColor &brand) {
    // Rounding to 8-bit channels first drops alpha, so the shades derive from the same colour that
    // the hex text records.
    const Rgb rgb = Rgb::of(brand);
    const Hsl hsl = toHsl(rgb);
    const double h = hsl.hue, s = hsl.saturation;

    BrandPalette p;
    p.color = rgb.toColor();
    p.soft = hslColor(h, s / 2, kSoftLightness);

    // Starts no lighter than 0.20: #15803D has lightness of about 0.29, so it begins at 0.20. soft
    // must be set before this, since the loop measures against it.
    double l = std::min(hsl.lightness, 0.20);
    p.onSoft = hslColor(h, s, l);
    while (contrastRatio(p.onSoft, p.soft) < kOnSoftContrast && l > 0) {
        // Stopping at exactly 0 makes the loop end, with black as the last shade tried.
        l = std::max(l - kStep, 0.0);
        p.onSoft = hslColor(h, s, l);
    }

    p.darkSoft = hslColor(h, s / 2, kDarkSoftLightness);

    l = std::max(hsl.lightness, 0.65);
    p.darkAccent = hslColor(h, s, l);
    // Both backgrounds must pass, so a shade that reads on only one is lightened again, up to
    // white.
    while (!(contrastRatio(p.darkAccent, kDarkSurface) >= kAccentContrast &&
             contrastRatio(p.darkAccent, p.darkSoft) >= kAccentContrast) &&
           l < 1) {
        l = std::min(l + kStep, 1.0);
        p.darkAccent = hslColor(h, s, l);
    }
    return p;
}

const BrandPalette &BrandPalette::kaldro() {
    static const BrandPalette palette = compute(QColor(0x15, 0x80, 0x3D));
    return palette;
}

std::optional<BrandPalette> BrandPalette::fromJson(const QJsonValue &value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto color = parseHexColor(o.value(QLatin1String("color")));
    const auto soft = parseHexColor(o.value(QLatin1String("soft")));
    const auto onSoft = parseHexColor(o.value(QLatin1String("onSoft")));
    const auto darkAccent = parseHexColor(o.value(QLatin1String("darkAccent")));
    const auto darkSoft = parseHexColor(o.value(QLatin1String("darkSoft")));
    if (!color || !soft || !onSoft || !darkAccent || !darkSoft) return std::nullopt;
    // The values fill the fields by position, so this order must match the declaration.
    return BrandPalette{*color, *soft, *onSoft, *darkAccent, *darkSoft};
}

QJsonObject BrandPalette::toJson() const {
    return QJsonObject{{QLatin1String("color"), hexOf(color)},
                       {QLatin1String("soft"), hexOf(soft)},
                       {QLatin1String("onSoft"), hexOf(onSoft)},
                       {QLatin1String("darkAccent"), hexOf(darkAccent)},
                       {QLatin1String("darkSoft"), hexOf(darkSoft)}};
}

bool BrandPalette::operator==(const BrandPalette &o) const {
    // Alpha and colour model play no part: an HSV colour equals an RGB one with the same rounded
    // channels.
    return Rgb::of(color) == Rgb::of(o.color) && Rgb::of(soft) == Rgb::of(o.soft) &&
           Rgb::of(onSoft) == Rgb::of(o.onSoft) && Rgb::of(darkAccent) == Rgb::of(o.darkAccent) &&
           Rgb::of(darkSoft) == Rgb::of(o.darkSoft);
}

size_t qHash(const BrandPalette &p, size_t seed) {
    return qHashMulti(seed, p.color.rgb(), p.soft.rgb(), p.onSoft.rgb(), p.darkAccent.rgb(), p.darkSoft.rgb());
}

}  // namespace kaldro
