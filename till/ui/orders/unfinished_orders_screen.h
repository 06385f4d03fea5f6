#pragma once
// The branch's orders left open after their own business day, each to be completed or
// cancelled with a reason; a cancel may need an administrator's approval. A row opens the
// order's card; the list is read again after a settlement and after the card closes.

#include "till/models/order_lists.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QBoxLayout;

namespace tolvu {

class PosController;
class Strings;

class UnfinishedOrdersScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWideFrom = 600;

    // The page over the screen (the more-menu's entry, the till closing); completes when closed.
    static QCoro::Task<void> open(QWidget *screen, PosController &controller);

    explicit UnfinishedOrdersScreen(PosController &controller, QWidget *parent = nullptr);

    QCoro::Task<void> load();
    // complete: close the order's day by completing it, else by cancelling it.
    QCoro::Task<void> settle(UnfinishedOrder row, bool complete);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();
    QWidget *row(const UnfinishedOrder &order, bool wide);
    bool wide() const;

    PosController &controller_;
    QBoxLayout *column_;
    QWidget *body_ = nullptr;
    std::optional<QList<UnfinishedOrder>> shownList_;
    bool shownWide_ = false;
    const Strings *shownTexts_ = nullptr;  // the rows are made again in another language
};

}  // namespace tolvu
