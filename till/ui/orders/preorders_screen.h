#pragma once
// The branch's preorders: a notice for each one whose kitchen start is near, chips that narrow
// the list to one day, and a row per preorder (when it is promised, whether it went to the
// kitchen or when it will, what it holds, the guest, unpaid or late). A row opens the order's
// card. A section of the main screen, or a page of its own.

#include "till/models/order_lists.h"
#include "ui_kit/widgets/kaldro_pressable.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace kaldro {
class KaldroCircularProgress;
class KaldroLazyList;
class KaldroText;
}  // namespace kaldro

namespace tolvu {

class PosController;
class PreordersArea;

// What the list shows of the server's preorders for a chosen day (or all days).
struct PreordersView {
    QStringList days;          // the distinct days, ascending
    QList<Preorder> shown;     // of the chosen day, in the server's order
    QList<Preorder> soon;      // starting soon, of every day, training ones left out
};
PreordersView preordersView(const QList<Preorder> &preorders, const std::optional<QString> &day);

// The texts of one row.
struct PreorderRowTexts {
    QString title;
    QStringList lines;        // status, items (when any), guest
    std::optional<QString> unpaid;
    bool late = false;
};
PreorderRowTexts preorderRowTexts(const Preorder &p);

class PreorderRow : public kaldro::KaldroPressable {
    Q_OBJECT
public:
    PreorderRow(const Preorder &preorder, bool narrow, QWidget *parent = nullptr);
};

class PreordersScreen : public QWidget {
    Q_OBJECT
public:
    PreordersScreen(PosController &controller, bool embedded, QWidget *parent = nullptr);

    // A new request, in place of the last one.
    QCoro::Task<void> reload();
    // The bar action of the page: refresh.
    QWidget *pageAction();
    std::optional<QString> chosenDay() const { return day_; }
    void chooseDay(std::optional<QString> day);
    bool narrow() const { return narrow_; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void sync();
    QWidget *head(const PreordersView &view);
    QCoro::Task<void> openCard(QString orderId);

    PosController &controller_;
    PreordersArea &area_;
    bool embedded_;
    bool started_ = false;
    bool narrow_ = false;
    std::optional<QString> day_;
    // what the rows were last made from, so that a refresh of anything else keeps them
    std::optional<QList<QString>> madeFrom_;
    QList<Preorder> shown_;
    PreordersView view_;

    kaldro::KaldroText *failed_;
    kaldro::KaldroCircularProgress *progress_;
    kaldro::KaldroText *empty_;
    kaldro::KaldroLazyList *rows_;
};

// The list as a page over the screen, with its refresh in the bar; completes when it closes.
QCoro::Task<void> openPreordersPage(QWidget *screen, PosController &controller);

}  // namespace tolvu
