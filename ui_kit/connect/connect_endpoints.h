#pragma once
// The outside services of the way in: the maker's network directory and the public
// connectivity check. Built in here, in one place; a deployment (or a test) points them at
// other servers through two preferences.

#include "ui_kit/core/key_value_store.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace kaldro {

struct ConnectEndpoints {
    QString directoryUrl;  // REST base address of the directory, ending in "/api/v1"
    QString probeUrl;      // any answer from it proves that the internet works

    static QString builtInDirectoryUrl() { return QStringLiteral("https://directory.tolvu.kz/api/v1"); }
    static QString builtInProbeUrl() { return QStringLiteral("https://connectivitycheck.gstatic.com/generate_204"); }

    static QString directoryUrlKey() { return QStringLiteral("kaldro.directoryUrl"); }
    static QString probeUrlKey() { return QStringLiteral("kaldro.connectivityCheckUrl"); }

    static ConnectEndpoints builtIn() { return {builtInDirectoryUrl(), builtInProbeUrl()}; }
    // The built-in addresses, each replaced by its preference when that holds a text that is
    // not blank. Preferences that cannot be read leave the built-in ones.
    static QCoro::Task<ConnectEndpoints> read(std::shared_ptr<KeyValueStore> store);
};

}  // namespace kaldro
