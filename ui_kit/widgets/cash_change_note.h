#pragma once
// The bank note a guest will pay a delivery or pickup with, and the change to take along.

#include "ui_kit/widgets/status_blocks.h"

#include <QString>

namespace kaldro {

class KaldroText;

class CashChangeNote : public KaldroBox {
    Q_OBJECT
public:
    // cashChangeFrom: the order's "cashChangeFrom"; due: what is still due, as a decimal text.
    CashChangeNote(const QString &cashChangeFrom, const QString &due, QWidget *parent = nullptr);

    // For a screen's sync(): shows the note for new values.
    void setAmounts(const QString &cashChangeFrom, const QString &due);

    QString cashChangeFrom() const { return cashChangeFrom_; }
    QString due() const { return due_; }
    bool isEmpty() const { return empty_; }

private:
    void sync();

    QString cashChangeFrom_;
    QString due_;
    bool empty_ = false;
    KaldroText *main_;
    KaldroText *change_;
};

}  // namespace kaldro
