#pragma once
// LookupsArea: what the delivery and guest screens look up besides the current order and the
// places (lookups_area.cpp) — guests and their notes, an order's delivery and the couriers, the
// delivery reasons and the ready-time settings. Built by `PosController` on PosCore; none of it
// raises the busy flag or moves money.

#include "till/core/async.h"
#include "till/models/delivery_details.h"
#include "till/state/pos_core.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvu {

class LookupsArea : public QObject {
    Q_OBJECT
public:
    explicit LookupsArea(PosCore &core, QObject *parent = nullptr);

    // Those that name the branch need an open one.
    QList<DeliveryReason> deliveryReasons() const { return deliveryReasons_; }

    // The first guest with this phone, the phone sent as typed.
    QCoro::Task<std::optional<QJsonObject>> findCustomer(QString phone);
    // One load per guest while the current order lasts, shared by every caller; never fails
    // (a failed load gives nothing and is asked again next time).
    QCoro::Task<std::optional<QJsonObject>> guestNotes(QString customerId);
    QCoro::Task<QJsonObject> addGuestNote(QString customerId, QString text);
    QCoro::Task<std::optional<QJsonObject>> orderDelivery(QString orderId);
    // The couriers of the board who can take a delivery, in the server's order.
    QCoro::Task<QList<QJsonObject>> shiftCouriers();
    QCoro::Task<QJsonObject> assignCourier(QString deliveryId, QString courierUserId);
    // A new event for the server (a fresh client event id), except the repeat of the delivery's
    // last mark, the same one, whose outcome is unknown: it keeps that mark's id, so the server
    // records it once.
    QCoro::Task<QJsonObject> markForCourier(QString deliveryId, QString status, QString reason,
                                            std::optional<QString> method = std::nullopt);
    // Never fails: on any failure the last list loaded (empty at first).
    QCoro::Task<QList<DeliveryReason>> loadDeliveryReasons();
    QCoro::Task<QList<QJsonObject>> ertNorms();
    QCoro::Task<QJsonObject> ertSettings();

    // The order reset empties the whole cache; a note, complaint or no-show drops one guest.
    void clearGuestNotes() { guestNotesCache_.clear(); }
    void dropGuestNotes(const QString &customerId) { guestNotesCache_.remove(customerId); }

    // One courier action at a time per delivery, from its first question to its answer: false
    // when one already runs (the press is then ignored).
    bool startCourierAction(const QString &deliveryId);
    void endCourierAction(const QString &deliveryId);
    bool courierActing(const QString &deliveryId) const { return courierActing_.contains(deliveryId); }

Q_SIGNALS:
    void changed();

private:
    void notify() { Q_EMIT changed(); }

    struct GuestNotesLoad {
        quint64 id = 0;
        Completion<std::optional<QJsonObject>> notes;
    };
    QCoro::Task<void> loadGuestNotes(QString customerId, quint64 id, Completion<std::optional<QJsonObject>> notes);

    PosCore &core_;
    QMap<QString, GuestNotesLoad> guestNotesCache_;
    quint64 guestNotesLoads_ = 0;
    QList<DeliveryReason> deliveryReasons_;
    QSet<QString> courierActing_;
    // per delivery: the last mark whose outcome is unknown, and its client event id
    QHash<QString, std::pair<QString, QString>> markEvents_;
};

}  // namespace tolvu
