#pragma once
// The secure store over the host program's plug-in: it lives next to the entry, the one floor
// of the application that speaks to the host.

#include "till/core/async.h"
#include "till/core/settings_store.h"

namespace tolvu {

namespace host {
class SecureStoragePlugin;
}

// The host's secure credential storage (qtkeychain). "Not found" reads as nothing; every other
// failure raises SecureStoreUnavailable. Never falls back to the preferences.
class SecureStore : public SettingsStore {
public:
    // plugin: from the host's registry; null when the host has none (every call then fails).
    explicit SecureStore(host::SecureStoragePlugin *plugin);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, std::optional<QString> value) override;

    // Starts reading `key` now, so that start-up waits for the keychain only where its answer
    // is needed: the next read of the key takes this answer, unless the key is written first.
    void readAhead(QString key);
    // True while the keychain has not yet answered the read started ahead for `key`.
    bool awaitingAhead(const QString &key) const;

private:
    struct Ahead {
        QString key;
        Completion<std::optional<QString>> answer;
        bool taken = false;  // by a read: the next one asks the keychain again
    };

    host::SecureStoragePlugin *plugin_;
    std::optional<Ahead> ahead_;
};

}  // namespace tolvu
