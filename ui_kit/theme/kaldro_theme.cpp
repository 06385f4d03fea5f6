/*
 * Builds the light and dark themes from fixed neutral and status colours plus a brand palette,
 * which also supplies the success pair. The action colour is worked out on request from the
 * palette and the surface, and the colour on top of it is derived from that result, so the two
 * always match. Letter spacing is a separate formula that depends on the font size alone.
 */
#include "ui_kit/theme/kaldro_theme.h"

#include "ui_kit/brand/color_math.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace kaldro {

namespace {
// 0x1D4FA8 splits into red 0x1D, green 0x4F and blue 0xA8.
QColor hex(unsigned rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
StatusColors pair(unsigned foreground, unsigned background) { return {hex(foreground), hex(background)}; }
// Below this contrast with the surface the brand colour is too weak to carry an action.
constexpr double kActionContrast = 3;
}  // namespace

const KaldroNeutrals &KaldroNeutrals::light() {
    static const KaldroNeutrals n{hex(0xF4F5F7), hex(0xFFFFFF), hex(0xE3E5EA), hex(0x15171C), hex(0x5E6472),
                                  hex(0x3B404B), hex(0xEEF0F3), hex(0xDADDE3), hex(0x868C98)};
    return n;
}

const KaldroNeutrals &KaldroNeutrals::dark() {
    static const KaldroNeutrals n{hex(0x121418), hex(0x1C1F25), hex(0x2C3038), hex(0xF2F3F5), hex(0xA7ADB8),
                                  hex(0xD5D9E0), hex(0x262A31), hex(0x3A3F48), hex(0x6A707C)};
    return n;
}

KaldroTheme KaldroTheme::light(const BrandPalette &p) {
    KaldroTheme t;
    t.brightness = Brightness::light;
    t.neutrals = KaldroNeutrals::light();
    t.palette = p;
    t.attention = pair(0x8A4208, 0xFDF1E4);
    t.info = pair(0x1D4FA8, 0xE8F0FD);
    t.problem = pair(0xB42318, 0xFDECEA);
    t.neutral = pair(0x3B404B, 0xF0F1F4);
    t.success = {p.onSoft, p.soft};
    return t;
}

KaldroTheme KaldroTheme::dark(const BrandPalette &p) {
    KaldroTheme t;
    t.brightness = Brightness::dark;
    t.neutrals = KaldroNeutrals::dark();
    t.palette = p;
    // Only the soft pair is swapped; palette.color stays the brand's own, and action() tests it
    // against the dark surface.
    t.palette.soft = p.darkSoft;
    t.palette.onSoft = p.darkAccent;
    t.attention = pair(0xF5B567, 0x3A2A14);
    t.info = pair(0x8DB4FF, 0x17253F);
    t.problem = pair(0xFF8A80, 0x3D1A18);
    t.neutral = pair(0xD5D9E0, 0x2A2E36);
    t.success = {p.darkAccent, p.darkSoft};
    return t;
}

QColor KaldroTheme::action() const {
    // A contrast of exactly 3 still keeps the brand colour.
    if (contrastRatio(palette.color, neutrals.surface) >= kActionContrast) return palette.color;
    return isDark() ? palette.darkAccent : palette.onSoft;
}

QColor KaldroTheme::onAction() const { return readableOn(action()); }

// Spacing is positive for small sizes and negative from a little above 12: size 10 gives 0.10,
// size 16 gives about -0.175, rounded to -0.18. The trip through text does the rounding to two
// decimals.
double interTracking(double size) {
    const double spacing = (std::exp(-0.1745 * size) * 0.185 - 0.0223) * size;
    return QString::number(spacing, 'f', 2).toDouble();
}

}  // namespace kaldro
