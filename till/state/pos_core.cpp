/*
 * Gives the till's controllers their common ground: services and stores, request paths, the open
 * branch's id and a one-time notice.
 */
#include "till/state/pos_core.h"

#include "till/core/exceptions.h"
#include "till/i18n/strings.h"

namespace tolvu {

// The API, language, timers and clock are held as plain pointers and must outlive this object; the
// two stores are shared.
PosCore::PosCore(CoreApi &api, kaldro::KaldroLanguage &language, std::shared_ptr<SettingsStore> secrets,
                 std::shared_ptr<PrefsStore> prefs, const TimerFactory &timers, const Clock &clock, QObject *parent)
    : QObject(parent),
      api_(&api),
      language_(&language),
      secrets_(std::move(secrets)),
      prefs_(std::move(prefs)),
      timers_(&timers),
      clock_(&clock) {}

const Strings &PosCore::strings() const { return stringsFor(language_->value()); }

QString PosCore::orderPath(const QString &id, const char *tail) {
    return QStringLiteral("/orders/") + pathSegment(id) + QLatin1StringView(tail);
}

QString PosCore::branchPath(const QString &restaurantId, const char *tail) {
    return QStringLiteral("/restaurants/") + pathSegment(restaurantId) + QLatin1StringView(tail);
}

QString PosCore::openBranchId() const {
    if (!restaurant_) throw StateError(QStringLiteral("no branch is open"));
    return restaurant_->id;
}

// Hands the notice out once. A moved-from optional still counts as filled, so without the reset a
// second call would return a leftover string.
std::optional<QString> PosCore::takeNotice() {
    std::optional<QString> out = std::move(notice_);
    notice_.reset();
    return out;
}

}  // namespace tolvu
