/*
 * Turns the three theme modes into names for storage and back, and carries the user's choice
 * between the key-value store and the running application. restore() reads the stored name and
 * hands out the object, since the constructor is private. choose() changes the value in memory,
 * signals, then waits for keep() to write it.
 */
#include "ui_kit/theme/theme_choice.h"

#include <QPointer>

namespace kaldro {

QString themeModeName(KaldroThemeMode mode) {
    switch (mode) {
        case KaldroThemeMode::light:
            return QStringLiteral("light");
        case KaldroThemeMode::dark:
            return QStringLiteral("dark");
        case KaldroThemeMode::system:
            break;
    }
    return QStringLiteral("system");
}

std::optional<KaldroThemeMode> themeModeNamed(const QString &name) {
    for (const KaldroThemeMode mode : {KaldroThemeMode::light, KaldroThemeMode::dark, KaldroThemeMode::system})
        if (name == themeModeName(mode)) return mode;
    return std::nullopt;
}

QCoro::Task<std::unique_ptr<KaldroThemeChoice>> KaldroThemeChoice::restore(std::shared_ptr<KeyValueStore> store) {
    std::optional<KaldroThemeMode> value;
    try {
        const std::optional<QString> text = co_await store->read(key());
        if (text) value = themeModeNamed(*text);
    } catch (...) {
    }
    co_return std::unique_ptr<KaldroThemeChoice>(new KaldroThemeChoice(std::move(store), value));
}

std::optional<Brightness> KaldroThemeChoice::themeMode() const {
    switch (mode()) {
        case KaldroThemeMode::light:
            return Brightness::light;
        case KaldroThemeMode::dark:
            return Brightness::dark;
        case KaldroThemeMode::system:
            break;
    }
    return std::nullopt;
}

QCoro::Task<void> KaldroThemeChoice::choose(KaldroThemeMode mode) {
    // An empty value differs from system, so a first choice of system still signals. Choosing the
    // same mode again only writes it once more.
    if (value_ != mode) {
        value_ = mode;
        Q_EMIT changed();
    }
    co_await keep();
}

QCoro::Task<void> KaldroThemeChoice::keep() {
    // Store and name are copied before the write can suspend, so the coroutine reads no member
    // after it.
    const std::shared_ptr<KeyValueStore> store = store_;
    const std::optional<QString> name = value_ ? std::optional<QString>(themeModeName(*value_)) : std::nullopt;
    try {
        co_await store->write(key(), name);
    } catch (...) {
    }
}

}  // namespace kaldro
