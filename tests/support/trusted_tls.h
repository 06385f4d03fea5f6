#pragma once
// Lets the platform's ordinary certificate checks accept FakeCore's TLS mode in this test
// process, for clients that must see a real HTTPS server and have no pinning of their own.

#include "tests/support/fake_core.h"

#include <QSslConfiguration>

namespace tolvu::test {

inline void trustFakeCoreTls(const FakeCore &core) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(core.certificate());
    QSslConfiguration::setDefaultConfiguration(config);
}

}  // namespace tolvu::test
