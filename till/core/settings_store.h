#pragma once
// The till's local settings: texts under keys, in the preferences or in the secure store.
// Every reader and writer goes through SettingsStore; the keys are in settings_keys.h.

#include "till/core/exceptions.h"
#include "ui_kit/core/key_value_store.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

class QSettings;

namespace tolvu {

// One store shape for the till and the shared UI package: read gives nothing for an absent
// key; writing nothing deletes the key (absent already is fine).
using SettingsStore = kaldro::KeyValueStore;

// The preferences cannot be read or written (file not accessible, registry refused).
class PrefsStoreUnavailable : public TillException {
public:
    using TillException::TillException;
};

// The secure credential store is missing, locked or refused the call.
class SecureStoreUnavailable : public TillException {
public:
    using TillException::TillException;
};

// The platform's preferences (QSettings). Opens them afresh at every call and caches nothing,
// so every instance over the same place sees the same values.
class PrefsStore : public SettingsStore {
public:
    // The application's default QSettings (the registry on Windows).
    PrefsStore();
    // An INI file of its own (tests, a portable set-up).
    explicit PrefsStore(QString iniFile);
    ~PrefsStore() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, std::optional<QString> value) override;

private:
    std::unique_ptr<QSettings> open() const;
    QString iniFile_;  // empty: the default QSettings
};

// Process memory only: forgotten at exit.
class MemoryStore : public SettingsStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, std::optional<QString> value) override;

private:
    QHash<QString, QString> values_;
};

// The shared UI package's store shape (language, theme, screen-mode choices) over the preferences.
class LanguageStore : public kaldro::KeyValueStore {
public:
    explicit LanguageStore(PrefsStore &prefs) : prefs_(&prefs) {}

    QCoro::Task<std::optional<QString>> read(QString key) override { return prefs_->read(std::move(key)); }
    QCoro::Task<void> write(QString key, std::optional<QString> value) override {
        return prefs_->write(std::move(key), std::move(value));
    }

private:
    PrefsStore *prefs_;
};

}  // namespace tolvu
