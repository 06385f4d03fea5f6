#pragma once
// A till signed in to branch "r-1" for controller tests of operations that need an open branch and
// nothing of its catalogue; and what those tests ask of the wire: error answers and lists.

#include "tests/support/await.h"
#include "tests/support/pos_till.h"

#include <QJsonArray>
#include <QTest>

namespace tolvu::test {

// An error answer as the server words it.
inline FakeResponse failed(int status, const char *code, const QJsonObject &details = {}) {
    return FakeResponse::json(
        QJsonObject{{"error", QJsonObject{{"code", code}, {"message", "отказ"}, {"details", details}}}}, status);
}

inline FakeResponse items(const QJsonArray &list) { return FakeResponse::json(QJsonObject{{"items", list}}); }

// Runs an operation for its effect on the wire and on the controller.
template <typename T>
QCoro::Task<void> discard(QCoro::Task<T> task) {
    co_await std::move(task);
}

struct BranchTill : PosTill {
    static QByteArray at(const char *path) { return test::at(path); }

    // Every period of the controller divided by 100: the 5 s poll lasts 50 ms.
    BranchTill() : PosTill(100) {}
    explicit BranchTill(int divisor) : PosTill(divisor) {}
    explicit BranchTill(const QString &languageCode) : PosTill(100, languageCode) {}

    // The cashier u1 signs in; the branch opens with the given till-shift answer.
    void signedIn(const QJsonObject &tillShift = {}) {
        shiftAnswer = FakeResponse::json(tillShift);
        PosTill::signedIn();
    }
    // The same, with the requests of the sign-in and the opening forgotten.
    void signIn() {
        signedIn();
        if (!controller->restaurant()) qFatal("the branch did not open");
        core.clearRequests();
    }
};

}  // namespace tolvu::test
