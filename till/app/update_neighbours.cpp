/*
 * Counts the holds placed on the updater and lays the current screen out in a scope widget. A view
 * reaches the updater by walking up its parents to that scope; a busy flag then turns its changes
 * into paired holds and releases.
 */
#include "till/app/update_neighbours.h"

#include <QVBoxLayout>

namespace tolvu {

QCoro::Task<KaldroAppInfo> KaldroAppInfo::load() {
    co_return KaldroAppInfo{.version = QStringLiteral("0.1.0"), .build = 17, .installSource = QString(),
                            .bundleId = QString()};
}

std::unique_ptr<KaldroUpdate> KaldroUpdate::released(ServerUrl serverUrl, KaldroAppInfo info,
                                                     MinimumVersions minimumVersions) {
    // std::make_unique cannot reach the private constructor.
    return std::unique_ptr<KaldroUpdate>(
        new KaldroUpdate(std::move(serverUrl), std::move(info), std::move(minimumVersions)));
}

KaldroUpdate::KaldroUpdate(ServerUrl serverUrl, KaldroAppInfo info, MinimumVersions minimumVersions)
    : serverUrl_(std::move(serverUrl)), info_(std::move(info)), minimumVersions_(std::move(minimumVersions)) {}

QCoro::Task<void> KaldroUpdate::prepare() { co_return; }

QCoro::Task<void> KaldroUpdate::start() {
    started_ = true;
    co_return;
}

void KaldroUpdate::hold() {
    ++holds_;
    Q_EMIT changed();
}

void KaldroUpdate::release() {
    // An unmatched release changes nothing and sends no signal.
    if (holds_ == 0) return;
    --holds_;
    Q_EMIT changed();
}

KaldroUpdateScope::KaldroUpdateScope(KaldroUpdate &update, QWidget *parent) : QWidget(parent), update_(&update) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

KaldroUpdate *KaldroUpdateScope::of(const QWidget *widget) {
    // Starts at the widget itself, so the nearest of nested scopes wins.
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (const auto *scope = qobject_cast<const KaldroUpdateScope *>(w)) return scope->update_;
    return nullptr;
}

void KaldroUpdateScope::setChild(QWidget *child) {
    // Without this return, setting the same child again would delete the widget being set.
    if (child_ == child) return;
    delete child_.data();
    child_ = child;
    if (child) layout()->addWidget(child);
}

void KaldroUpdateBusy::setBusy(bool busy) {
    // Only a change counts: true, true, false gives one hold and one release.
    if (busy == busy_) return;
    busy_ = busy;
    if (!update_) return;
    if (busy)
        update_->hold();
    else
        update_->release();
}

}  // namespace tolvu
