#pragma once
// The theme data every control reads: colour roles, the Inter type scale and the
// looks of each kind of control, for one brand palette in the light or the dark form.
// Kaldro controls paint themselves from it; stock widgets take it through the QPalette
// that stockPalette() makes. Sizes are logical pixels before the user's text scale.

#include "ui_kit/brand/brand_palette.h"
#include "ui_kit/core/brightness.h"
#include "ui_kit/theme/kaldro_theme.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QMarginsF>
#include <QPalette>
#include <QSizeF>

#include <memory>

class QWidget;

namespace kaldro {

struct TextStyle {
    double size = 14;
    int weight = 400;     // 100..900, as QFont::Weight
    double height = 1.0;  // line height as a multiple of the size
    double tracking = 0;  // letter spacing in logical pixels; does not grow with the text scale
    QColor color;
    bool tabularFigures = true;

    // These keep the tracking; tracked() sets the Inter spacing of the current size.
    TextStyle withSize(double s) const;
    TextStyle withWeight(int w) const;
    TextStyle withColor(const QColor &c) const;
    TextStyle tracked() const;

    // Inter (Inter Tabular for tabular figures) at the size times the text scale.
    QFont font(double textScale = 1.0) const;
    double lineHeight(double textScale = 1.0) const { return size * textScale * height; }
};

struct TypeScale {
    TextStyle displayLarge, displayMedium, displaySmall;
    TextStyle headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;

    QList<TextStyle> all() const;  // the fifteen, in the order above
};

struct ColorScheme {
    Brightness brightness = Brightness::light;
    QColor primary, onPrimary;
    QColor secondary, onSecondary;
    QColor error, onError;
    QColor surface, onSurface;
    QColor primaryContainer, onPrimaryContainer;
    QColor secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary;
    QColor tertiaryContainer, onTertiaryContainer;
    QColor errorContainer, onErrorContainer;
    QColor surfaceDim, surfaceBright;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer;
    QColor surfaceContainerHigh, surfaceContainerHighest;
    QColor onSurfaceVariant;
    QColor outline, outlineVariant;
    QColor shadow, scrim;
    QColor inverseSurface, onInverseSurface, inversePrimary;
    QColor surfaceTint;
};

struct Border {
    double width = 0;  // 0: none
    QColor color;
};

struct ButtonStyle {
    TextStyle label;
    QColor background;  // transparent for text buttons
    QColor disabledBackground;
    QColor foreground;
    QColor disabledForeground;
    QColor overlay;  // laid over the whole button with the opacities below
    double hoverOverlayOpacity = 0;    // hover and focus
    double pressedOverlayOpacity = 0;
    double paddingHorizontal = 0;
    double paddingVertical = 0;
    QSizeF minimumSize;
    double radius = 0;
    Border border = {};  // none unless named
};

struct InputStyle {
    QColor fill;
    TextStyle label;          // inside the empty field
    TextStyle floatingLabel;  // above the field
    TextStyle helper;
    int helperMaxLines = 4;
    TextStyle hint;
    TextStyle error;
    int errorMaxLines = 4;
    double radius = 0;
    QMarginsF contentPadding;
    Border enabledBorder, focusedBorder, errorBorder, focusedErrorBorder, disabledBorder;
};

struct CardStyle {
    QColor background;
    QMarginsF margin;
    double radius = 0;
    Border border;
};

struct DialogStyle {
    QColor background;
    double radius = 0;
    TextStyle title;
    TextStyle content;
    QMarginsF inset;  // from the window's edges
    QColor barrier;   // dims the screen behind a Kaldro dialog, the same in both forms
};

struct BottomSheetStyle {
    QColor background;
    double topRadius = 0;  // the bottom corners are square
    bool showDragHandle = true;
    QColor dragHandle;
    QColor barrier;  // behind bottom sheets and side panels
};

struct NavigationStyle {
    QColor background, indicator;
    QColor selectedIcon, icon;
    TextStyle selectedLabel, label;
};

struct TabBarStyle {
    QColor indicator, divider;
    TextStyle selectedLabel, label;
};

struct ChipStyle {
    QColor background, selectedBackground, checkmark;
    Border border;
    double radius = 0;
    TextStyle label, secondaryLabel;
};

struct SegmentedButtonStyle {
    TextStyle selectedLabel, label;
    QColor selectedBackground, background;
    QColor selectedForeground, foreground;
    QSizeF minimumSize;
    Border selectedBorder, border;
    double radius = 0;
};

struct CheckboxStyle {
    QColor selectedFill, checkmark;
    double radius = 0;
    Border border;
};

struct ProgressStyle {
    QColor color, linearTrack, circularTrack;
};

struct SnackBarStyle {
    bool floating = true;
    double radius = 0;
    QColor background, actionText;
    TextStyle content;
    Border border = {};  // none unless named
};

struct DividerStyle {
    QColor color;
    double space = 0;
    double thickness = 0;
};

struct MenuStyle {
    QColor background;
    double elevation = 0;
    double radius = 0;
    Border border;
    TextStyle text;
};

struct TooltipStyle {
    double radius = 0;
    QColor background;
    TextStyle text;
};

struct DatePickerStyle {
    QColor background;
    double radius = 0;
    TextStyle headerHeadline;
    QColor selectedDayForeground, selectedDayBackground;
    QColor selectedTodayForeground, todayForeground;
    Border todayBorder;
    TextStyle modeToggle;
};

struct BadgeStyle {
    QColor background, foreground;
};

struct AppBarStyle {
    QColor background, foreground;
    bool centerTitle = false;
    TextStyle title;
};

struct ThemeData {
    Brightness brightness = Brightness::light;
    KaldroTheme kaldro;  // the colours screens read through KaldroTheme::of
    ColorScheme colors;
    bool paddedTapTargets = true;  // KaldroSizes::touchTarget then gives at least 48

    QColor scaffoldBackground;  // behind every page

    TypeScale type;  // the text theme and the primary text theme alike
    TextStyle buttonLabel;  // the label every button shares

    ButtonStyle filledButton;  // filled and elevated buttons
    ButtonStyle outlinedButton;
    ButtonStyle textButton;
    ButtonStyle dangerButton;  // destructive actions: the same red in both forms
    InputStyle input;
    CardStyle card;
    DialogStyle dialog;
    BottomSheetStyle bottomSheet;
    NavigationStyle navigationBar;
    TabBarStyle tabBar;
    ChipStyle chip;
    SegmentedButtonStyle segmentedButton;
    CheckboxStyle checkbox;
    ProgressStyle progress;
    SnackBarStyle snackBar;
    DividerStyle divider;
    MenuStyle popupMenu;
    MenuStyle menu;
    TooltipStyle tooltip;
    DatePickerStyle datePicker;
    BadgeStyle badge;
    AppBarStyle appBar;

    // The data of the widget's tree (see ThemeService::of); the light data of the
    // default palette when no theme service is alive.
    static std::shared_ptr<const ThemeData> of(const QWidget *widget);
};

// The theme data for a palette in one form.
ThemeData kaldroTheme(const BrandPalette &palette, Brightness brightness = Brightness::light);

// The data every screen is given at the text scale: above 1.3 the field labels grow by no
// more than 1.3 (their size is scaled back by 1.3 / textScale). The system bars of phones have
// no counterpart on the desktop; the title bar follows the form in the host window.
ThemeData kaldroSystemBars(ThemeData data, double textScale);

// The palette stock widgets (line edits, scroll areas, menus, tool tips) take.
QPalette stockPalette(const ThemeData &data);

// Puts the theme on a root widget and everything below it: the stock palette and the
// body font at the text scale. Also the application's and tool tips' palette and font,
// since pop-up windows do not inherit from their parent widget.
void applyStockTheme(QWidget *root, const ThemeData &data, double textScale);

}  // namespace kaldro
