#pragma once
// An updater that never finds anything: for root views in tests and pictures.

#include "till/app/update_neighbours.h"

#include <QJsonObject>

#include <memory>

namespace tolvu::test {

inline QCoro::Task<QJsonObject> noMinimumVersions() { co_return QJsonObject(); }

inline std::unique_ptr<KaldroUpdate> quietUpdater() {
    return KaldroUpdate::released([] { return QString(); }, KaldroAppInfo{}, [] { return noMinimumVersions(); });
}

}  // namespace tolvu::test
