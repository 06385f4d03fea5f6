#pragma once
// The colours every screen takes: the neutral set of the light or dark form, the brand
// palette as that form uses it, the status pairs and the action colour. Screens never
// write a colour literal; they read KaldroTheme::of(this).

#include "ui_kit/brand/brand_palette.h"
#include "ui_kit/core/brightness.h"

#include <QColor>

class QWidget;

namespace kaldro {

struct KaldroNeutrals {
    QColor page;        // behind everything
    QColor surface;     // cards, dialogs, sheets, menus, input fields
    QColor line;        // hairlines, card and menu borders
    QColor ink;         // main text
    QColor muted;       // small text, hints, unselected labels
    QColor secondary;   // icons, field labels, strong secondary text
    QColor fill;        // quiet fills, dividers, progress and switch tracks
    QColor strongLine;  // outlines of outlined controls and chips, drag handles
    QColor faint;       // borders of input fields and check boxes

    static const KaldroNeutrals &light();
    static const KaldroNeutrals &dark();
};

struct StatusColors {
    QColor foreground;  // text and icons
    QColor background;  // the fill behind them
    bool operator==(const StatusColors &o) const { return foreground == o.foreground && background == o.background; }
};

struct KaldroTheme {
    Brightness brightness = Brightness::light;
    KaldroNeutrals neutrals;
    // In the dark form soft and onSoft already hold darkSoft and darkAccent, so a
    // screen reading palette.soft / palette.onSoft gets the right pair in both forms.
    BrandPalette palette;
    StatusColors attention;
    StatusColors info;
    StatusColors problem;
    StatusColors neutral;
    StatusColors success;

    static KaldroTheme light(const BrandPalette &palette);
    static KaldroTheme dark(const BrandPalette &palette);
    // The theme of the widget's tree (see ThemeService::of); the light theme of the
    // default palette when no theme service is alive.
    static KaldroTheme of(const QWidget *widget);

    bool isDark() const { return brightness == Brightness::dark; }
    // Filled buttons, the selected item of navigation, switch and check box fills.
    QColor action() const;
    QColor onAction() const;
};

struct KaldroSizes {
    static constexpr double kMinTouchTarget = 48;
    // At least 48 logical pixels where the theme pads tap targets (ours always does).
    static double touchTarget(const QWidget *widget, double size);
};

// Letter spacing of Inter in logical pixels for a font size in logical pixels.
double interTracking(double size);

}  // namespace kaldro
