#include "ui_kit/connect/network_join.h"

namespace kaldro {

QCoro::Task<std::optional<NetworkLink>> NetworkJoin::restore(std::shared_ptr<KeyValueStore> store) {
    std::optional<QString> text;
    try {
        text = co_await store->read(linkKey());
    } catch (...) {
        co_return std::nullopt;
    }
    co_return NetworkLink::fromJsonText(text);
}

NetworkJoin::NetworkJoin(std::shared_ptr<NetworkDirectory> directory, std::shared_ptr<KeyValueStore> store,
                         std::optional<NetworkLink> link)
    : directory_(std::move(directory)), store_(std::move(store)), link_(std::move(link)) {}

QCoro::Task<void> NetworkJoin::joined(NetworkLink link) {
    link_ = link;
    moveChecked_ = false;
    co_await store_->write(linkKey(), link.toJsonText());
}

void NetworkJoin::left() {
    link_.reset();
    moveChecked_ = false;
}

QCoro::Task<void> NetworkJoin::manual() {
    link_.reset();
    co_await store_->write(linkKey(), std::nullopt);
}

// The holder lives as long as the controller, so `this` outlives every call. A link that was
// joined, left or dropped while the answer was on its way is not overwritten by it.
QCoro::Task<std::optional<QString>> NetworkJoin::followMove() {
    if (!link_ || moveChecked_) co_return std::nullopt;
    moveChecked_ = true;
    const NetworkLink asked = *link_;
    const std::optional<NetworkLink> moved = co_await directory_->recheck(asked);
    if (!moved || link_ != asked) co_return std::nullopt;
    co_await joined(*moved);
    co_return QString(moved->serverUrl);
}

QCoro::Task<bool> NetworkJoin::refreshCode() {
    if (!link_) co_return false;
    const NetworkLink asked = *link_;
    const std::optional<QString> code = co_await directory_->currentCode(asked);
    if (!code || link_ != asked) co_return false;
    co_await joined(asked.copyWith(code));
    co_return true;
}

}  // namespace kaldro
