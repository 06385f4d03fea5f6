#pragma once
// DeliveryDialog: the guest, the address, the point on the map with its zone (or a zone chosen
// by hand with a reason), how the guest pays the courier and the order's comment, for the order
// at the till. The guest is looked up by phone, addresses are suggested while the cashier types,
// and saving sends only what changed, step by step.

#include "till/models/order.h"
#include "till/models/order_lists.h"
#include "till/ui/orders/delivery_form.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

class QBoxLayout;
class QLineEdit;
class QTimer;

namespace kaldro {
class KaldroBox;
class KaldroButton;
class KaldroCard;
class KaldroDialogFrame;
class KaldroFlowLayout;
class KaldroNotice;
class KaldroRoute;
class KaldroSegmented;
class KaldroText;
class StatusBadge;
}  // namespace kaldro

namespace tolvu {

class PosController;
class TillChip;
class TillField;

namespace map {
class ZoneMap;
}

class DeliveryDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 1200;
    static constexpr double kWideFrom = 900;
    static constexpr int kMapHeight = 260;
    static constexpr std::chrono::milliseconds kSuggestDelay{300};

    // Completes once the dialog is closed. openMap: the map point picker at once.
    static QCoro::Task<void> show(QWidget *screen, PosController *controller, bool openMap = false);

    DeliveryDialog(kaldro::KaldroRoute *route, PosController *controller, bool openMap);
    ~DeliveryDialog() override;

    QCoro::Task<void> loadZones();
    QCoro::Task<void> loadMap();
    QCoro::Task<void> pickOnMap();
    // Takes a point in and asks for its zone; an answer for a point since replaced is dropped.
    QCoro::Task<void> usePoint(GeoPoint point, QString source);
    QCoro::Task<void> find();
    QCoro::Task<void> save();
    void pickSuggestion(const AddressSuggestion &suggestion);
    QCoro::Task<void> useAddress(QJsonObject address);

    // The values the rules read, as they stand.
    DeliveryForm form() const;
    QLineEdit *field(const QString &name) const;
    bool searchPending() const;
    const QList<AddressSuggestion> &suggestions() const { return suggestions_; }
    const std::optional<DeliveryMap> &branchMap() const { return branchMap_; }
    map::ZoneMap *zoneMap() const { return zoneMap_; }
    bool marking() const { return marking_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildGuestColumn();
    QWidget *buildZoneColumn();
    QWidget *buildFooter();
    void sync();
    void syncGuest();
    void syncZones();
    void syncPayment();
    void syncMap();
    void syncFooter();
    void search();
    void runSearch(QString text);
    void addressEdited();
    void showSuggestions();
    void placePoint(GeoPoint point);
    QCoro::Task<void> saveSteps();
    bool isTyped(const QJsonObject &address) const;

    QPointer<kaldro::KaldroRoute> route_;
    QPointer<PosController> controller_;
    bool openMap_;

    // the state
    QHash<QString, TillField *> fields_;
    TillField *zoneReason_;
    TillField *changeFrom_;
    TillField *orderComment_;
    QList<DeliveryZone> zones_;
    bool zonesLoaded_ = false;
    std::optional<Money> minOrder_;
    std::optional<DeliveryMap> branchMap_;
    std::optional<GeoPoint> point_;
    std::optional<QString> pointSource_;
    std::optional<DeliveryZone> locatedZone_;
    bool located_ = false;
    bool zoneUnknown_ = false;
    quint64 points_ = 0;  // the newest point taken; older zone answers are dropped
    std::optional<QList<GeoPoint>> candidates_;
    bool manualZone_ = false;
    std::optional<QString> manualZoneId_;
    bool marking_ = false;
    std::optional<QString> guestPays_;
    std::optional<QString> intercom_;
    bool lookedUp_ = false;
    std::optional<QString> customerId_;
    QList<QJsonObject> savedAddresses_;
    QList<AddressSuggestion> suggestions_;
    quint64 searches_ = 0;
    QTimer *searchTimer_ = nullptr;
    bool filling_ = false;  // fields written by the dialog, not typed
    bool saving_ = false;

    // the face
    QBoxLayout *columns_ = nullptr;
    kaldro::KaldroDialogFrame *frame_;
    QWidget *lookupBlock_;
    kaldro::StatusBadge *guestBadge_;
    QWidget *savedBlock_;
    kaldro::KaldroFlowLayout *savedFlow_;
    QList<TillChip *> savedChips_;
    kaldro::KaldroCard *suggestionCard_;
    QWidget *suggestionList_;
    kaldro::KaldroNotice *doubt_;
    kaldro::KaldroSegmented *intercomChoice_;
    QWidget *mapHolder_;
    map::ZoneMap *zoneMap_ = nullptr;
    kaldro::KaldroText *mapHint_;
    kaldro::KaldroButton *markButton_;
    kaldro::KaldroFlowLayout *legendFlow_;
    QWidget *legend_;
    kaldro::KaldroButton *manualButton_;
    kaldro::KaldroBox *zoneBox_;
    kaldro::KaldroText *zoneTitle_;
    kaldro::KaldroText *zoneLine_;
    kaldro::KaldroText *noZones_;
    QWidget *manualBlock_;
    kaldro::KaldroFlowLayout *zoneChipsFlow_;
    QList<TillChip *> zoneChips_;
    kaldro::KaldroSegmented *guestPaysChoice_;
    QWidget *changeBlock_;
    kaldro::KaldroFlowLayout *changeFlow_;
    TillChip *noChange_;
    QList<TillChip *> changeChips_;
    QList<Money> shownSteps_;
    kaldro::KaldroText *changeError_;
    QWidget *summaryBlock_ = nullptr;
    kaldro::KaldroText *summary_;
    kaldro::KaldroText *totalLine_;
    kaldro::KaldroButton *saveButton_;
};

// The intercom's state under a delivery address: a warning for a broken one.
class IntercomStatusLine : public QWidget {
    Q_OBJECT
public:
    explicit IntercomStatusLine(const QString &status, QWidget *parent = nullptr);
    QString status() const { return status_; }

private:
    QString status_;
};

}  // namespace tolvu
