#pragma once
// A till signed in to branch "r-1" for controller tests of operations that need an open branch and
// nothing of its catalogue: the requests of the sign-in and the opening are forgotten.

#include "tests/support/pos_till.h"

#include <QTest>

namespace tolvu::test {

struct BranchTill : PosTill {
    static QByteArray at(const char *path) { return test::at(path); }

    explicit BranchTill(const QString &languageCode = QStringLiteral("ru")) : PosTill(1000, languageCode) {}

    void signIn() {
        signedIn();
        if (!controller->restaurant()) qFatal("the branch did not open");
        core.clearRequests();
    }
};

}  // namespace tolvu::test
