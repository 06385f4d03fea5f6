/*
 * Turns an order's state into a colour, elapsed minutes and a badge; nothing is kept between
 * calls, and the badge is judged by the till clock once, when it is made.
 */
#include "till/ui/orders/order_status.h"

#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/display_helpers.h"

namespace tolvu {

using kaldro::KaldroStatus;

// A status not listed falls through to attention, so an unfamiliar one stands out.
KaldroStatus orderStatusColor(const QString &status) {
    if (status == u"CANCELLED" || status == u"RETURNED") return KaldroStatus::problem;
    if (status == u"READY_FOR_PICKUP") return KaldroStatus::success;
    if (status == u"PICKED_UP" || status == u"ON_THE_WAY") return KaldroStatus::info;
    for (const char *quiet : {"COMPLETED", "DELIVERED", "DRAFT", "NEW", "ACCEPTED", "SCHEDULED"})
        if (status == QLatin1StringView(quiet)) return KaldroStatus::neutral;
    return KaldroStatus::attention;
}

qint64 wholeMinutesSince(const QDateTime &instant, const QDateTime &now) {
    // seconds, then minutes toward zero: 59 s either way is 0
    return instant.secsTo(now) / 60;
}

kaldro::StatusBadge *waitingBadge(const PosController &controller, const QDateTime &since, const QString &key) {
    const Strings &s = Strings::of();
    // The limit itself counts as long: with a limit of 5, a wait of 4 min 59 s gives 4 and
    // attention, 5 min 0 s gives problem.
    const bool long_ = wholeMinutesSince(since, tillClock()) >= controller.catalogue().lateAfterMinutes();
    auto *badge = new kaldro::StatusBadge(long_ ? KaldroStatus::problem : KaldroStatus::attention,
                                          long_ ? s.waitsLong() : s.awaitingAccept());
    badge->setObjectName(key);
    return badge;
}

}  // namespace tolvu
