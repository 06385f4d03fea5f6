#pragma once
// CatalogueArea: what the open branch sells and how (catalogue_area.cpp) — the till menu and the
// aggregator's view of it, the popular row, the stop lists, the branch settings, payment methods
// and types, the aggregators, the site-accept mode, and the realtime events that reload them.
// Built by `PosController` on PosCore, the order at the till (whose aggregator picks the menu) and
// the till shift (whose rule narrows the payment types); the session's needs come in as Neighbours.

#include "till/models/menu.h"
#include "till/models/order.h"
#include "till/models/payment_types.h"
#include "till/models/till_records.h"
#include "till/state/order_area.h"
#include "till/state/pos_core.h"
#include "till/state/till_area.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace tolvu {

class TillRealtime;

class CatalogueArea : public QObject {
    Q_OBJECT
public:
    struct Neighbours {
        // The cashier's rights and modules read again (a settings event may have moved them).
        std::function<QCoro::Task<void>()> refreshModules;
        // The till's device token, which opens the realtime stream; nothing while unbound.
        std::function<std::optional<QString>()> deviceToken;
    };

    CatalogueArea(PosCore &core, const OrderArea &order, const TillArea &till, Neighbours neighbours,
                  QObject *parent = nullptr);
    ~CatalogueArea() override;

    const std::optional<Menu> &menu() const { return menu_; }
    // The menu's answer text as it came.
    std::optional<QString> menuText() const {
        return menuText_ ? std::optional<QString>(QString::fromUtf8(*menuText_)) : std::nullopt;
    }
    QStringList popular() const { return popular_; }
    const std::optional<Menu> &aggregatorMenu() const { return aggregatorMenu_; }
    QList<TillAggregator> aggregators() const { return aggregators_; }
    std::optional<QJsonObject> settings() const { return settings_; }
    QList<PaymentMethod> paymentMethods() const { return paymentMethods_; }
    QList<PaymentType> paymentTypes() const { return paymentTypes_; }
    QList<PaymentType> offeredPaymentTypes() const { return offeredPaymentTypes_; }
    QStringList courierMethods() const { return courierMethods_; }
    std::optional<bool> siteManual() const { return siteManual_; }
    int lateAfterMinutes() const { return lateAfterMinutes_; }
    bool canChangeSiteAccept() const { return canChangeSiteAccept_; }

    // Quiet: never fails, and an unchanged menu is neither read again nor announced.
    QCoro::Task<void> refreshMenu();
    // Fails when the request fails; without an open branch it is a state error.
    QCoro::Task<void> reloadMenu();
    QCoro::Task<void> reloadPopular();
    std::optional<TillAggregator> orderAggregatorInfo() const;
    // The menu the order screen sells from: the aggregator's view while the order is theirs.
    const Menu *saleMenu() const;
    // The aggregator's view of the menu for the current order (dropped when it has none).
    QCoro::Task<void> loadAggregatorMenu();
    QCoro::Task<void> refreshSettings();
    // The payment methods and types of an opened branch.
    QCoro::Task<void> loadPaymentMethods(QString restaurantId);
    QCoro::Task<void> loadAggregators();
    QCoro::Task<void> refreshBranch();
    QCoro::Task<QJsonObject> branchSettings();
    bool printOnly() const;
    bool cashSlipPrint() const;
    QList<PaymentType> paymentTypesFor(const std::optional<Order> &order) const;
    QCoro::Task<void> refreshSiteAccept();
    // Whether the mode now is the one asked for.
    QCoro::Task<bool> setSiteManual(bool manual);
    QCoro::Task<void> setDishStop(QString variantId, std::optional<QString> reason, bool stop);
    // How many items the server changed.
    QCoro::Task<int> setCategoryStop(QString categoryId, std::optional<QString> reason, bool stop);
    QCoro::Task<void> setModifierStop(QString modifierId, std::optional<QString> reason, bool stop);

    // The realtime address for a server address: same host, port and query, "/realtime" appended.
    static QUrl realtimeUrl(const QString &serverUrl);
    bool eventsListening() const { return eventSubscription_ != nullptr; }
    bool eventsReconnecting() const;
    // Opens the stream with the device token (nothing without one, or while it is open).
    void listenEvents();
    // The stream was opened with a token that no longer holds.
    void stopEvents();

    // What the session keeps while it tries another branch, and puts back when that fails.
    struct Kept {
        std::optional<QJsonObject> settings;
        std::optional<QByteArray> menuText;
        std::optional<Menu> menu;
    };
    Kept kept() const { return Kept{settings_, menuText_, menu_}; }
    void restore(Kept kept);
    // Sign-out and a new cashier: the menu goes with them.
    void dropMenu();
    // Opening a branch reads its settings and site-accept mode afresh.
    void dropSettings() { settings_.reset(); }
    void dropSiteAccept() { siteManual_.reset(); }
    // The order reset: the aggregator's view goes with its order.
    void dropAggregatorMenu() { aggregatorMenu_.reset(); }

Q_SIGNALS:
    void changed();

private:
    void notify() { Q_EMIT changed(); }

    std::optional<QString> aggregatorCode() const;
    // Asks for the till menu and reads it off the UI thread; true when it took a new menu.
    QCoro::Task<bool> fetchMenu(bool forced);
    void applySiteAccept(const QJsonObject &answer);
    QCoro::Task<bool> putSiteManual(bool manual);
    QCoro::Task<QJsonValue> putStop(QString path, std::optional<QString> reason, bool stop);
    void eventsLost();
    void onEvent(const QJsonObject &event);

    PosCore &core_;
    const OrderArea &order_;
    const TillArea &till_;
    Neighbours neighbours_;

    // their loads fill these
    std::optional<QJsonObject> settings_;
    std::optional<Menu> menu_;
    std::optional<QByteArray> menuText_;
    quint64 menuRequest_ = 0;
    std::optional<Menu> aggregatorMenu_;
    QStringList popular_;
    std::optional<bool> siteManual_;
    int lateAfterMinutes_ = 5;
    bool canChangeSiteAccept_ = false;
    QList<PaymentMethod> paymentMethods_;
    QList<PaymentType> paymentTypes_;
    QList<PaymentType> offeredPaymentTypes_;
    QStringList courierMethods_;
    QList<TillAggregator> aggregators_;
    std::unique_ptr<TillRealtime> eventSubscription_;
    QTimer *reconnectTimer_ = nullptr;
    QTimer *menuDebounce_ = nullptr;
    QTimer *settingsDebounce_ = nullptr;
};

}  // namespace tolvu
