/*
 * Keeps the theme data of a root widget and rebuilds it when the palette, the forced form or the
 * display settings change. A change of colours is announced by aboutToRecolour() while the old
 * ones still stand; the new value is then stored, and rebuild() applies fresh data and emits
 * changed(). Static registries let of() find the service for a widget, and the lookups at the end
 * read theme, data and scale through it.
 */
#include "ui_kit/theme/theme_service.h"

#include "ui_kit/theme/fonts.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <memory>

namespace kaldro {

namespace {
QHash<const QWidget *, ThemeService *> &servicesByRoot() {
    static QHash<const QWidget *, ThemeService *> map;
    return map;
}
// In order of creation; the last one is current.
QList<ThemeService *> &liveServices() {
    static QList<ThemeService *> list;
    return list;
}
}  // namespace

// The facts are read before rebuild() needs them, and watching starts last, when there is data to
// replace. This first rebuild emits no changed().
ThemeService::ThemeService(QWidget *root, std::unique_ptr<DisplaySettings> display)
    : QObject(root), root_(root), display_(display ? std::move(display) : platformDisplaySettings()) {
    loadKaldroFonts();
    facts_ = display_->read();
    if (root) servicesByRoot().insert(root, this);
    liveServices().append(this);
    rebuild(false);
    display_->watch([this] { reloadDisplaySettings(); });
}

ThemeService::~ThemeService() {
    // Matched by service, not by root, so an entry that a later service has taken over for the
    // same root stays.
    servicesByRoot().removeIf([this](const auto &entry) { return entry.value() == this; });
    liveServices().removeAll(this);
}

ThemeService *ThemeService::of(const QWidget *widget) {
    const auto &roots = servicesByRoot();
    // The nearest ancestor with a service wins; without one, the service created last answers.
    for (const QWidget *w = widget; w && !roots.isEmpty(); w = w->parentWidget())
        if (ThemeService *service = roots.value(w)) return service;
    return current();
}

ThemeService *ThemeService::current() { return liveServices().isEmpty() ? nullptr : liveServices().constLast(); }

void ThemeService::setPalette(const BrandPalette &palette) {
    if (palette == palette_) return;
    Q_EMIT aboutToRecolour();
    palette_ = palette;
    rebuild(false);
}

void ThemeService::setBrightness(std::optional<Brightness> brightness) {
    if (brightness == chosen_) return;
    const Brightness before = this->brightness();
    // With nothing forced and the system dark, forcing dark only stores the choice: the form stays
    // the same, so nothing is emitted or rebuilt.
    if (brightness.value_or(facts_.systemBrightness) != before) Q_EMIT aboutToRecolour();
    chosen_ = brightness;
    if (this->brightness() != before) rebuild(false);
}

void ThemeService::reloadDisplaySettings() {
    const DisplayFacts next = display_->read();
    if (next == facts_) return;
    const Brightness before = brightness();
    const bool remeasure = next.textScale != facts_.textScale;
    const bool motion = next.reducedMotion != facts_.reducedMotion;
    if (chosen_.value_or(next.systemBrightness) != before) Q_EMIT aboutToRecolour();
    facts_ = next;
    // A new text scale alone rebuilds without aboutToRecolour(), as no colour changes. Reduced
    // motion alone leaves the data as it is and only emits changed().
    if (remeasure || brightness() != before)
        rebuild(remeasure);
    else if (motion)
        Q_EMIT changed();
}

void ThemeService::rebuild(bool remeasure) {
    const bool first = !data_;
    // Each rebuild makes a new object, so whoever still holds the old pointer keeps unchanged
    // values.
    data_ = std::make_shared<const ThemeData>(kaldroSystemBars(kaldroTheme(palette_, brightness()), facts_.textScale));
    applyStockTheme(root_, *data_, facts_.textScale);
    if (first) return;
    if (root_) {
        // Kaldro controls measure with uiScale; a size whose font did not change still moves.
        if (remeasure)
            for (QWidget *w : root_->findChildren<QWidget *>()) w->updateGeometry();
        // A brand colour that no palette role carries repaints too.
        root_->update();
    }
    Q_EMIT changed();
}

double uiScale(const QWidget *widget) {
    const ThemeService *service = ThemeService::of(widget);
    return service ? service->textScale() : 1.0;
}

// Where a widget finds its theme: the service of its window, else the Kaldro light form.

KaldroTheme KaldroTheme::of(const QWidget *widget) {
    if (const ThemeService *service = ThemeService::of(widget)) return service->theme();
    return light(BrandPalette::kaldro());
}

std::shared_ptr<const ThemeData> ThemeData::of(const QWidget *widget) {
    if (const ThemeService *service = ThemeService::of(widget)) return service->data();
    // Made once and without kaldroSystemBars(), since the text scale comes from a service.
    static const auto fallback = std::make_shared<const ThemeData>(kaldroTheme(BrandPalette::kaldro()));
    return fallback;
}

double KaldroSizes::touchTarget(const QWidget *widget, double size) {
    return ThemeData::of(widget)->paddedTapTargets ? std::max(size, kMinTouchTarget) : size;
}

}  // namespace kaldro
