#pragma once
// Items in a row that wraps onto as many lines as it needs, in reading order, each at its
// size hint (never wider than the line), a fixed gap apart along and across the lines.

#include <QLayout>
#include <QList>

namespace kaldro {

class KaldroFlowLayout : public QLayout {
public:
    explicit KaldroFlowLayout(QWidget *parent = nullptr, int gap = 6, int lineGap = 6);
    ~KaldroFlowLayout() override;

    void addItem(QLayoutItem *item) override;
    void insertWidget(int index, QWidget *widget);
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem *itemAt(int index) const override { return items_.value(index); }
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> items_;
    int gap_;
    int lineGap_;
};

}  // namespace kaldro
