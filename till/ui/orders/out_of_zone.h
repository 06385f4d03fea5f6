#pragma once
// A delivery whose address lies outside every zone of the branch: the cart's notice with its
// two ways on (the map again, or deliver anyway), the picker in which the cashier takes a
// zone's price or an own one and names a reason, the cart line that then shows the choice,
// and the folded line that stands for the cart's lines meanwhile.

#include "till/models/order.h"
#include "till/models/order_lists.h"
#include "till/ui/common/zone_color.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/status_blocks.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QLineEdit;

namespace kaldro {
class KaldroButton;
class KaldroCircularProgress;
class KaldroText;
}  // namespace kaldro

namespace tolvu {

class DialogField;
class PosController;

// The cart's notice that the address is outside the zones (key "outOfZone").
class OutOfZoneBlock : public kaldro::KaldroBox {
    Q_OBJECT
public:
    // putOnMap: the delivery details opened straight on the map.
    OutOfZoneBlock(PosController &controller, bool tall, std::function<void()> putOnMap, QWidget *parent = nullptr);
    void setTall(bool tall);

private:
    void sync();
    PosController &controller_;
    kaldro::KaldroButton *map_;
    kaldro::KaldroButton *anyway_;
    std::function<void()> putOnMap_;
};

// The cart line of a zone picked by hand or an own delivery price (key "manualDelivery").
class ManualDeliveryLine : public kaldro::KaldroBox {
    Q_OBJECT
public:
    ManualDeliveryLine(PosController &controller, const Order &order, QWidget *parent = nullptr);
    void setOrder(const Order &order);
    QString text() const;

private:
    void sync();
    PosController &controller_;
    Order order_;
    QWidget *dot_;
    kaldro::KaldroText *text_;
    kaldro::KaldroButton *change_;
};

// The cart's lines folded into one: their number and the subtotal (key "foldedLines").
class FoldedLines : public kaldro::KaldroBox {
    Q_OBJECT
public:
    explicit FoldedLines(const Order &order, QWidget *parent = nullptr);
    void setOrder(const Order &order);
    QString text() const;

private:
    kaldro::KaldroText *text_;
};

// One choice of the picker: a zone, the own price, a reason, the own reason.
class PickTile : public kaldro::KaldroPressable {
    Q_OBJECT
public:
    PickTile(QString title, QString sub, std::optional<QColor> dot, bool feeLook, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    void setHeight(int height);
    void setCentred(bool centred) { centred_ = centred; }
    QString title() const { return title_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintContent(QPainter &painter) override;

private:
    QString title_, sub_;
    std::optional<QColor> dot_;
    bool feeLook_;
    bool selected_ = false;
    bool centred_ = false;
    int height_ = 52;
};

// The panel shown in place of the cart's lines while zone picking lasts (key "zonePicker").
class OutOfZonePicker : public kaldro::KaldroBox {
    Q_OBJECT
public:
    OutOfZonePicker(PosController &controller, bool tall, QWidget *parent = nullptr);

    // Loads the zones and the reasons side by side; started when first shown.
    QCoro::Task<void> load();
    void pickOwn();
    void pickZone(const QString &zoneId);
    void pickReason(const QString &name);
    void pickOwnReason();

    const std::optional<QList<DeliveryZone>> &zones() const { return zones_; }
    const QList<DeliveryReason> &reasons() const { return reasons_; }
    // The own price typed, when it is a whole number of tenge.
    std::optional<Money> priceNow() const;
    bool chosen() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void sync();
    void fillZones();
    void fillReasons();
    QCoro::Task<void> save(QString reason);

    PosController &controller_;
    bool tall_;
    bool started_ = false;
    std::optional<QList<DeliveryZone>> zones_;
    QList<DeliveryReason> reasons_;
    std::optional<QString> zoneId_;
    bool ownPrice_ = false;
    std::optional<QString> reasonName_;
    bool ownReason_ = false;

    kaldro::KaldroText *step_;
    kaldro::KaldroCircularProgress *progress_;
    QWidget *zoneGrid_;
    QMap<QString, PickTile *> zoneTiles_;
    PickTile *ownPriceTile_ = nullptr;
    QWidget *priceBox_;
    QLineEdit *price_;
    QWidget *reasonGrid_;
    QMap<QString, PickTile *> reasonTiles_;
    PickTile *ownReasonTile_;
    QWidget *ownReasonRow_;
    DialogField *ownReasonField_;
    kaldro::KaldroButton *ownReasonDone_;
};

}  // namespace tolvu
