#pragma once
// Light, dark or the system's form, as the user chose it; kept under "kaldro.theme".

#include "ui_kit/core/key_value_store.h"
#include "ui_kit/theme/brightness.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace kaldro {

enum class KaldroThemeMode { light, dark, system };
QString themeModeName(KaldroThemeMode mode);
// Exactly "light", "dark" or "system"; anything else is nothing.
std::optional<KaldroThemeMode> themeModeNamed(const QString &name);

class KaldroThemeChoice : public QObject {
    Q_OBJECT
public:
    static QString key() { return QStringLiteral("kaldro.theme"); }

    // Nothing readable stored (or a failing read): not chosen.
    static QCoro::Task<std::unique_ptr<KaldroThemeChoice>> restore(std::shared_ptr<KeyValueStore> store);

    std::optional<KaldroThemeMode> value() const { return value_; }
    // The chosen mode; system when nothing is chosen.
    KaldroThemeMode mode() const { return value_.value_or(KaldroThemeMode::system); }
    // The form to force (ThemeService::setBrightness), or nothing to follow the system.
    std::optional<Brightness> themeMode() const;

    QCoro::Task<void> choose(KaldroThemeMode mode);
    // Writes the choice; a failing write is ignored (the choice holds until the end of the run).
    QCoro::Task<void> keep();

Q_SIGNALS:
    void changed();

private:
    KaldroThemeChoice(std::shared_ptr<KeyValueStore> store, std::optional<KaldroThemeMode> value)
        : store_(std::move(store)), value_(value) {}

    std::shared_ptr<KeyValueStore> store_;
    std::optional<KaldroThemeMode> value_;
};

}  // namespace kaldro
