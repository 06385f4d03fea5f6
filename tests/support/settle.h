#pragma once
// Lets a controller's unawaited work end before a test tears the till down: the cashier signs
// out (which stops the till-shift poll) and the client's requests in flight get their answers.
// A request still open when the client goes would never resume its coroutine.

#include "tests/support/await.h"
#include "till/core/async.h"
#include "till/api/core_api.h"
#include "till/state/pos_controller.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace tolvu::test {

inline void settle(PosController &controller, CoreApi &client) {
    if (controller.userId()) await(controller.session().logout());
    // Also the reads still on a pool thread: their coroutine goes on, and may ask more, when they return.
    const bool quiet = QTest::qWaitFor(
        [&client] { return client.client()->findChildren<QNetworkReply *>().isEmpty() && workersAway() == 0; }, 20000);
    if (!quiet) qWarning("requests still open when the till goes");
}

}  // namespace tolvu::test
