#pragma once
// The holder of the till's network link, and the only writer of "kaldro.networkLink".

#include "ui_kit/connect/network_directory.h"
#include "ui_kit/connect/network_link.h"
#include "ui_kit/core/key_value_store.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace kaldro {

class NetworkJoin {
public:
    static QString linkKey() { return QStringLiteral("kaldro.networkLink"); }

    // The stored link; nothing when there is none or it cannot be read (nothing is repaired).
    static QCoro::Task<std::optional<NetworkLink>> restore(std::shared_ptr<KeyValueStore> store);

    NetworkJoin(std::shared_ptr<NetworkDirectory> directory, std::shared_ptr<KeyValueStore> store,
                std::optional<NetworkLink> link);

    const std::optional<NetworkLink> &link() const { return link_; }
    const std::shared_ptr<NetworkDirectory> &directory() const { return directory_; }
    // The directory was asked in this run whether the network moved.
    bool moveChecked() const { return moveChecked_; }

    // Keeps and stores the link; a failed write fails the call (the link is kept in memory).
    QCoro::Task<void> joined(NetworkLink link);
    // Forgets the link; the caller removes the stored keys itself.
    void left();
    // Forgets the link and removes the stored one: the server address was typed by hand.
    QCoro::Task<void> manual();

    // The new server address when the joined network moved. Asks the directory at most once a
    // run until a new link is joined.
    QCoro::Task<std::optional<QString>> followMove();
    // True when the network's server gave a new code and it was stored.
    QCoro::Task<bool> refreshCode();

private:
    std::shared_ptr<NetworkDirectory> directory_;
    std::shared_ptr<KeyValueStore> store_;
    std::optional<NetworkLink> link_;
    bool moveChecked_ = false;
};

}  // namespace kaldro
