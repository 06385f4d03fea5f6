#pragma once
// The one base of the kit's own layouts: it keeps the items, has no margins, and leaves the
// arranging to arrange(), which both measures (heightForWidth) and places (setGeometry), so
// that the two never disagree.

#include <QLayout>
#include <QList>
#include <QRect>

namespace kaldro {

class KaldroLayout : public QLayout {
public:
    explicit KaldroLayout(QWidget *parent);
    ~KaldroLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

protected:
    // The height the items take in `rect`; places them there only when `apply`.
    virtual int arrange(const QRect &rect, bool apply) const = 0;
    const QList<QLayoutItem *> &items() const { return items_; }
    // The items that take part (a hidden widget does not).
    QList<QLayoutItem *> visibleItems() const;
    // Straight to the widget: a widget that does not expand still takes the size it is given.
    static void put(QLayoutItem *item, const QRect &rect);

private:
    QList<QLayoutItem *> items_;
};

}  // namespace kaldro
