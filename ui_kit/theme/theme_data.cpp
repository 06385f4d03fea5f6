/*
 * Builds the complete look of the interface for one brand palette in one form, and hands the stock
 * part of it to Qt. kaldroTheme() picks the Kaldro colours, spreads them over the colour roles,
 * makes the type scale from the same neutrals and then derives the control styles from these, so
 * the order of its blocks matters. kaldroSystemBars() may then shrink the field labels.
 * applyStockTheme() takes the finished data, has stockPalette() make a QPalette and sets it with
 * the body font on the root and the application.
 */
#include "ui_kit/theme/theme_data.h"

#include "ui_kit/brand/color_math.h"
#include "ui_kit/theme/fonts.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kaldro {

TextStyle TextStyle::withSize(double s) const {
    TextStyle t = *this;
    t.size = s;
    return t;
}

TextStyle TextStyle::withWeight(int w) const {
    TextStyle t = *this;
    t.weight = w;
    return t;
}

TextStyle TextStyle::withColor(const QColor &c) const {
    TextStyle t = *this;
    t.color = c;
    return t;
}

TextStyle TextStyle::tracked() const {
    TextStyle t = *this;
    t.tracking = interTracking(size);
    return t;
}

// The pixel size must be a whole number of at least 1, as Qt refuses zero and less: 14 at a scale
// of 1.25 is 17.5 and becomes 18. The tracking goes to the nearest 64th: 0.12 px is 7.68 steps and
// becomes 8, or 0.125 px, where a plain cut would leave 7.
QFont TextStyle::font(double textScale) const {
    QFont f(tabularFigures ? interTabularFamily() : interFamily());
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size * textScale))));
    f.setWeight(static_cast<QFont::Weight>(weight));
    // Qt keeps the spacing in 1/64 px and cuts toward zero: give it the nearest step.
    f.setLetterSpacing(QFont::AbsoluteSpacing, std::round(tracking * 64) / 64);
    return f;
}

// The list holds copies, so changing an entry leaves the scale as it is. A style added to
// TypeScale has to be added here by hand.
QList<TextStyle> TypeScale::all() const {
    return {displayLarge, displayMedium, displaySmall, headlineLarge, headlineMedium,
            headlineSmall, titleLarge,    titleMedium,  titleSmall,    bodyLarge,
            bodyMedium,    bodySmall,     labelLarge,   labelMedium,   labelSmall};
}

namespace {
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kTransparent(0, 0, 0, 0);
// Serves twice: as the light form's error colour and as the danger button's fill in both forms, so
// a change here shows in both places.
const QColor kLightError(0xB4, 0x23, 0x18);

// Material's 2021 type scale: size, weight and line height; Inter's tracking replaces
// Material's letter spacing.
TextStyle style(double size, int weight, double height, const QColor &ink) {
    return TextStyle{.size = size,
                     .weight = weight,
                     .height = height,
                     .tracking = interTracking(size),
                     .color = ink,
                     .tabularFigures = true};
}

// The styles are written in ink except bodySmall, which is muted; the tool tip, which needs
// another colour, sets it with withColor(). The height is a multiple: bodyMedium has lines of 14 ×
// 1.43 = 20.02 px.
TypeScale typeScale(const KaldroNeutrals &n) {
    TypeScale t;
    t.displayLarge = style(57, 400, 1.12, n.ink);
    t.displayMedium = style(45, 400, 1.16, n.ink);
    t.displaySmall = style(36, 400, 1.22, n.ink);
    t.headlineLarge = style(32, 400, 1.25, n.ink);
    t.headlineMedium = style(28, 400, 1.29, n.ink);
    t.headlineSmall = style(24, 400, 1.33, n.ink);
    t.titleLarge = style(22, 600, 1.27, n.ink);
    t.titleMedium = style(16, 500, 1.50, n.ink);
    t.titleSmall = style(14, 600, 1.43, n.ink);
    t.bodyLarge = style(16, 400, 1.50, n.ink);
    t.bodyMedium = style(14, 400, 1.43, n.ink);
    t.bodySmall = style(12, 400, 1.33, n.muted);
    t.labelLarge = style(14, 600, 1.43, n.ink);
    t.labelMedium = style(12, 500, 1.33, n.ink);
    t.labelSmall = style(11, 500, 1.45, n.ink);
    return t;
}
}  // namespace

// Only the sizes of the two field labels change; the other styles go on growing with the text
// scale. At a scale of 2 a 14 px label becomes 14 × 1.3 / 2 = 9.1, and font() multiplies by 2
// again to 18.2, drawn as 18 px. The early return also keeps a scale of zero out of the division.
ThemeData kaldroSystemBars(ThemeData data, double textScale) {
    constexpr double kMostGrowth = 1.3;
    if (textScale <= kMostGrowth) return data;
    for (TextStyle *label : {&data.input.label, &data.input.floatingLabel})
        *label = label->withSize(label->size * kMostGrowth / textScale);
    return data;
}

// t, n and, further down, ty are references into d, so d.kaldro and d.type must be filled before
// the styles copy from them. A later change to either would not reach the styles already built.
ThemeData kaldroTheme(const BrandPalette &palette, Brightness brightness) {
    const bool dark = brightness == Brightness::dark;
    ThemeData d;
    d.brightness = brightness;
    d.kaldro = dark ? KaldroTheme::dark(palette) : KaldroTheme::light(palette);
    const KaldroTheme &t = d.kaldro;
    const KaldroNeutrals &n = t.neutrals;
    const QColor action = t.action(), onAction = t.onAction();
    // The soft brand pair marks containers, chosen chips and chosen segments. Fill and text switch
    // by form together, so that they stay matched.
    const QColor brandFill = dark ? palette.darkSoft : palette.soft;
    const QColor onBrandFill = dark ? palette.darkAccent : palette.onSoft;
    // The dark form reuses the problem pair, its foreground as the error colour and its background
    // as the text on it; the light form has a fixed red with white text.
    const QColor error = dark ? t.problem.foreground : kLightError;
    const QColor onError = dark ? t.problem.background : kWhite;
    const QColor disabledFill = dark ? n.line : n.fill;
    const QColor disabledText = lerpColor(n.muted, n.ink, 0.5);
    const QColor brandLine = dark ? palette.darkAccent : palette.color;

    ColorScheme &c = d.colors;
    c.brightness = brightness;
    c.primary = action;
    c.onPrimary = onAction;
    c.secondary = n.secondary;
    c.onSecondary = n.surface;
    c.error = error;
    c.onError = onError;
    c.surface = n.surface;
    c.onSurface = n.ink;
    c.primaryContainer = c.secondaryContainer = brandFill;
    c.onPrimaryContainer = c.onSecondaryContainer = onBrandFill;
    c.tertiary = t.attention.foreground;
    c.onTertiary = n.surface;
    c.tertiaryContainer = t.attention.background;
    c.onTertiaryContainer = t.attention.foreground;
    c.errorContainer = t.problem.background;
    c.onErrorContainer = t.problem.foreground;
    c.surfaceDim = n.page;
    c.surfaceBright = c.surfaceContainerLowest = c.surfaceContainerLow = n.surface;
    c.surfaceContainer = n.page;
    c.surfaceContainerHigh = n.fill;
    c.surfaceContainerHighest = n.line;
    c.onSurfaceVariant = n.muted;
    c.outline = n.strongLine;
    c.outlineVariant = n.line;
    c.shadow = c.scrim = kBlack;
    c.inverseSurface = n.ink;
    c.onInverseSurface = n.surface;
    // The reverse of brandLine: an inverse surface is filled with ink, so the accent on it is the
    // one of the other form.
    c.inversePrimary = dark ? palette.color : palette.darkAccent;
    c.surfaceTint = kTransparent;

    d.scaffoldBackground = n.page;

    d.type = typeScale(n);
    const TypeScale &ty = d.type;
    // tracked() comes last because it reads the size: the label gets the spacing of 15 px, not
    // that of labelLarge's 14.
    d.buttonLabel = ty.labelLarge.withSize(15).withWeight(600).tracked();

    // With no vertical padding the height rests on the minimum: a label line of 15 × 1.43 = 21.45
    // px fits inside 52. The overlay is the text colour, at 6 % on hover and 12 % when pressed.
    d.filledButton = ButtonStyle{.label = d.buttonLabel,
                                 .background = action,
                                 .disabledBackground = disabledFill,
                                 .foreground = onAction,
                                 .disabledForeground = disabledText,
                                 .overlay = onAction,
                                 .hoverOverlayOpacity = 0.06,
                                 .pressedOverlayOpacity = 0.12,
                                 .paddingHorizontal = 20,
                                 .paddingVertical = 0,
                                 .minimumSize = QSizeF(64, 52),
                                 .radius = 14};
    // The outlined and text buttons are the filled one with these changed.
    d.outlinedButton = d.filledButton;
    d.outlinedButton.background = d.outlinedButton.disabledBackground = n.surface;
    d.outlinedButton.foreground = d.outlinedButton.overlay = n.ink;
    d.outlinedButton.disabledForeground = n.muted;
    d.outlinedButton.pressedOverlayOpacity = 0.06;
    d.outlinedButton.border = Border{.width = 1, .color = n.strongLine};
    // Copied once the outlined button is complete, so its ink text, muted disabled text and 0.06
    // overlay come along; only fill, padding, minimum size and border change.
    d.textButton = d.outlinedButton;
    d.textButton.background = d.textButton.disabledBackground = kTransparent;
    d.textButton.paddingHorizontal = 12;  // Material's own padding for text buttons
    d.textButton.minimumSize = QSizeF(48, 44);
    d.textButton.border = {};
    // Starts from the filled button again, so size, padding and the disabled colours match it: a
    // disabled danger button carries the same colours as a disabled filled one.
    d.dangerButton = d.filledButton;
    d.dangerButton.background = kLightError;
    d.dangerButton.foreground = d.dangerButton.overlay = kWhite;

    InputStyle &in = d.input;
    in.fill = n.surface;
    // Both labels have the same size and spacing, so only the colour tells a floating label from a
    // resting one. These are the two styles that kaldroSystemBars() scales back.
    in.label = ty.bodyLarge.withSize(14).tracked().withColor(n.muted);
    in.floatingLabel = ty.bodyLarge.withSize(14).tracked().withColor(n.secondary);
    in.helper = ty.bodySmall.withColor(n.muted);
    in.hint = ty.bodyLarge.withColor(n.muted);
    in.error = ty.bodySmall.withColor(error);
    in.radius = 12;
    // The 56 px are 16 above, a bodyLarge line of 16 × 1.5 = 24, and 16 below.
    in.contentPadding = QMarginsF(12, 16, 12, 16);  // Material's 56 px outlined field
    in.enabledBorder = {.width = 1, .color = n.faint};
    in.focusedBorder = {.width = 1.5, .color = n.ink};
    in.errorBorder = {.width = 1, .color = error};
    in.focusedErrorBorder = {.width = 1.5, .color = error};
    in.disabledBorder = {.width = 1, .color = n.fill};

    const Border line{.width = 1, .color = n.line};
    const Border strongLine{.width = 1, .color = n.strongLine};
    d.card = CardStyle{.background = n.surface, .margin = QMarginsF(0, 6, 0, 6), .radius = 20, .border = line};
    // The barrier's last number is its alpha: 0x73 is 115 of 255, about 45 %. The bottom sheet's
    // 82 gives about 32 %.
    d.dialog = DialogStyle{.background = n.surface,
                           .radius = 28,
                           .title = ty.titleLarge.withColor(n.ink),
                           .content = ty.bodyMedium.withColor(n.ink),
                           .inset = QMarginsF(16, 24, 16, 24),
                           .barrier = QColor(0x15, 0x17, 0x1C, 0x73)};
    d.bottomSheet = BottomSheetStyle{.background = n.surface,
                                     .topRadius = 28,
                                     .showDragHandle = true,
                                     .dragHandle = n.strongLine,
                                     .barrier = QColor(0, 0, 0, 82)};

    // Shrunk first and tracked after, so the spacing suits 11 px. The labels made from it differ
    // in weight, 700 against 500, so the same text can take more width once selected.
    const TextStyle navLabel = ty.labelMedium.withSize(11).tracked();
    d.navigationBar = NavigationStyle{.background = n.surface,
                                      .indicator = action,
                                      .selectedIcon = onAction,
                                      .icon = n.muted,
                                      .selectedLabel = navLabel.withColor(action).withWeight(700),
                                      .label = navLabel.withColor(n.muted).withWeight(500)};
    d.tabBar = TabBarStyle{.indicator = brandLine,
                           .divider = n.fill,
                           .selectedLabel = ty.titleSmall.withColor(n.ink),
                           .label = ty.titleSmall.withWeight(500).withColor(n.muted)};
    d.chip = ChipStyle{.background = n.surface,
                       .selectedBackground = brandFill,
                       .checkmark = onBrandFill,
                       .border = strongLine,
                       .radius = 10,
                       .label = ty.labelLarge.withWeight(500),
                       .secondaryLabel = ty.labelLarge.withColor(onBrandFill)};
    d.segmentedButton = SegmentedButtonStyle{.selectedLabel = ty.labelLarge.withWeight(700),
                                             .label = ty.labelLarge.withWeight(600),
                                             .selectedBackground = brandFill,
                                             .background = n.surface,
                                             .selectedForeground = onBrandFill,
                                             .foreground = n.ink,
                                             .minimumSize = QSizeF(48, 40),
                                             .selectedBorder = {.width = 1.5, .color = action},
                                             .border = strongLine,
                                             .radius = 14};
    d.checkbox = CheckboxStyle{
        .selectedFill = action, .checkmark = onAction, .radius = 5, .border = {.width = 1.5, .color = n.faint}};
    d.progress = ProgressStyle{.color = brandLine, .linearTrack = n.fill, .circularTrack = kTransparent};
    // The light form inverts, with surface-coloured text on ink and no border. The dark form stays
    // on the surface colour and is set off by a thin line instead.
    d.snackBar = dark ? SnackBarStyle{.floating = true,
                                      .radius = 14,
                                      .background = n.surface,
                                      .actionText = n.ink,
                                      .content = ty.bodyMedium.withColor(n.ink),
                                      .border = line}
                      : SnackBarStyle{.floating = true,
                                      .radius = 14,
                                      .background = n.ink,
                                      .actionText = n.surface,
                                      .content = ty.bodyMedium.withColor(n.surface)};
    d.divider = DividerStyle{.color = n.fill, .space = 1, .thickness = 1};
    d.popupMenu =
        MenuStyle{.background = n.surface, .elevation = 2, .radius = 14, .border = line, .text = ty.bodyMedium};
    // Material's own elevation and item text for menus.
    d.menu = MenuStyle{.background = n.surface, .elevation = 3, .radius = 14, .border = line, .text = ty.labelLarge};
    // These also feed the stock tool tips: stockPalette() copies the background and text colour,
    // applyStockTheme() the font.
    d.tooltip = dark ? TooltipStyle{.radius = 10, .background = n.line, .text = ty.bodySmall.withColor(n.ink)}
                     : TooltipStyle{.radius = 10, .background = n.ink, .text = ty.bodySmall.withColor(n.surface)};
    d.datePicker = DatePickerStyle{.background = n.surface,
                                   .radius = 28,
                                   .headerHeadline = ty.headlineSmall,
                                   .selectedDayForeground = onAction,
                                   .selectedDayBackground = action,
                                   .selectedTodayForeground = onAction,
                                   .todayForeground = n.ink,
                                   .todayBorder = {.width = 1, .color = n.ink},
                                   .modeToggle = ty.titleSmall.withSize(13).withWeight(500).tracked()};
    d.badge = BadgeStyle{.background = error, .foreground = onError};
    // 20 px, but with the spacing of the style's own 22 px.
    d.appBar = AppBarStyle{.background = n.page,
                           .foreground = n.ink,
                           .centerTitle = false,
                           .title = ty.titleLarge.withSize(20).withColor(n.ink)};
    return d;
}

// setColor() without a group writes the active, inactive and disabled groups alike, so the
// disabled colours have to be set after the general ones or they would be overwritten.
QPalette stockPalette(const ThemeData &data) {
    const KaldroNeutrals &n = data.kaldro.neutrals;
    const QColor action = data.colors.primary, onAction = data.colors.onPrimary;
    QPalette p;
    p.setColor(QPalette::Window, n.page);
    p.setColor(QPalette::WindowText, n.ink);
    p.setColor(QPalette::Base, n.surface);
    p.setColor(QPalette::AlternateBase, n.fill);
    p.setColor(QPalette::Text, n.ink);
    p.setColor(QPalette::PlaceholderText, n.muted);
    p.setColor(QPalette::Button, n.surface);
    p.setColor(QPalette::ButtonText, n.ink);
    p.setColor(QPalette::BrightText, data.colors.onError);
    p.setColor(QPalette::ToolTipBase, data.tooltip.background);
    p.setColor(QPalette::ToolTipText, data.tooltip.text.color);
    p.setColor(QPalette::Highlight, action);
    p.setColor(QPalette::HighlightedText, onAction);
    p.setColor(QPalette::Link, action);
    p.setColor(QPalette::LinkVisited, action);
    // The frame shades Fusion draws outlines and bevels from.
    p.setColor(QPalette::Light, n.surface);
    p.setColor(QPalette::Midlight, n.line);
    p.setColor(QPalette::Mid, n.strongLine);
    p.setColor(QPalette::Dark, n.faint);
    p.setColor(QPalette::Shadow, data.colors.shadow);

    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, n.muted);
    p.setColor(QPalette::Disabled, QPalette::Button, data.filledButton.disabledBackground);
    p.setColor(QPalette::Disabled, QPalette::Highlight, n.fill);
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, n.muted);
    return p;
}

// The style is settled first, as switching it can bring back the style's own palette. When Fusion
// already runs it is left alone, so a change of colours does not build a new style each time. A
// null root is allowed: then only the application and the tool tips are set.
void applyStockTheme(QWidget *root, const ThemeData &data, double textScale) {
    // The Windows styles draw many controls from the system theme and ignore the palette.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QPalette palette = stockPalette(data);
    const QFont font = data.type.bodyMedium.font(textScale);
    if (root) {
        root->setPalette(palette);
        root->setFont(font);
    }
    // These hold for the whole application, so with several themed roots the pop-ups follow the
    // last one applied.
    QApplication::setPalette(palette);
    QApplication::setFont(font);
    // QToolTip keeps a palette and font of its own. The tip's 12 px text becomes 18 px at a scale
    // of 1.5.
    QToolTip::setPalette(palette);
    QToolTip::setFont(data.tooltip.text.font(textScale));
}

}  // namespace kaldro
