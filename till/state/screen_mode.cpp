/*
 * Decides between the two screen arrangements from a stored choice or, without one, from the
 * connected devices. Construction starts an asynchronous read of the store, and choose() may
 * overtake it, so chosen_ tells the late read to give way. Both paths end in setValue(), which
 * announces real changes only.
 */
#include "till/state/screen_mode.h"

#include "till/core/async.h"
#include "till/core/settings_keys.h"

#include <QInputDevice>
#include <QPointer>

namespace tolvu {

namespace {
// Empty until setPointerDetector() fills it, and an empty detector makes detectScreenMode() ask
// the system.
PointerDetector &installedDetector() {
    static PointerDetector detector;
    return detector;
}

bool systemHasMouse() {
    const auto devices = QInputDevice::devices();
    return std::any_of(devices.begin(), devices.end(),
                       [](const QInputDevice *d) { return d->type() == QInputDevice::DeviceType::Mouse; });
}
}  // namespace

QString screenModeName(PosScreenMode mode) {
    return mode == PosScreenMode::computer ? QStringLiteral("computer") : QStringLiteral("tablet");
}

// Compares against screenModeName(), so writing and reading share one spelling: "tablet" is found,
// "Tablet" is not.
std::optional<PosScreenMode> screenModeFromName(const QString &name) {
    for (const auto mode : {PosScreenMode::computer, PosScreenMode::tablet})
        if (name == screenModeName(mode)) return mode;
    return std::nullopt;
}

void setPointerDetector(PointerDetector detector) {
    installedDetector() = std::move(detector);
}

PosScreenMode detectScreenMode() {
    const auto &detector = installedDetector();
    const bool mouse = detector ? detector() : systemHasMouse();
    return mouse ? PosScreenMode::computer : PosScreenMode::tablet;
}

PosScreenModeChoice::PosScreenModeChoice(kaldro::KeyValueStore &store, QObject *parent)
    : QObject(parent), store_(&store) {
    fireAndForget(restore(QPointer<PosScreenModeChoice>(this), store_));
}

QCoro::Task<void> PosScreenModeChoice::restore(QPointer<PosScreenModeChoice> self, kaldro::KeyValueStore *store) {
    const QString key(keys::prefs::screenMode);
    std::optional<QString> stored;
    try {
        stored = co_await store->read(key);
    } catch (...) {
        co_return;  // unreadable: stays automatic
    }
    // chosen_ is needed beside value_: a cashier who picked automatic leaves value_ empty, which
    // alone would look like no choice and let the old stored mode return.
    if (!self || self->chosen_ || !stored) co_return;
    if (const auto mode = screenModeFromName(*stored)) self->setValue(mode);
}

QCoro::Task<void> PosScreenModeChoice::choose(std::optional<PosScreenMode> mode) {
    chosen_ = true;
    setValue(mode);
    const QString key(keys::prefs::screenMode);
    std::optional<QString> name;
    // Automatic has no name of its own and is written as nothing, which restore() reads as no
    // choice.
    if (mode) name = screenModeName(*mode);
    // nothing of `this` is touched after the wait: the choice may be gone by then
    co_await store_->write(key, name);
}

void PosScreenModeChoice::setValue(std::optional<PosScreenMode> value) {
    if (value == value_) return;
    value_ = value;
    Q_EMIT changed();
}

}  // namespace tolvu
