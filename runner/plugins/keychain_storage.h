#pragma once
// Secure credential storage over the system's keychain (Windows Credential Manager,
// the Secret Service on Linux) through qtkeychain.

#include "runner/host_interface.h"

namespace tolvu::host {

// The keychain's jobs run on a thread of their own, one after another, so that loading the
// keyring's library and its key exchange never hold the UI thread; every answer is given on the
// application's thread. Needs a QCoreApplication.
class KeychainStorage final : public SecureStoragePlugin {
public:
    explicit KeychainStorage(QString service = QStringLiteral("tolvu_pos"));

    void read(const QString &key, Done done) override;
    void write(const QString &key, const QString &value, Done done) override;
    void remove(const QString &key, Done done) override;

private:
    QString service_;
};

}  // namespace tolvu::host
