#pragma once
// A column of rows inside a page or dialog that scrolls as a whole: only the rows the scroll
// area shows (and a margin) are made, the rest count with the estimated height, so a list of
// thousands costs what the cashier has seen. A row once made is kept, and kept again by a new
// list that has a row of the same key. Outside a scroll area every row is made.

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;

namespace kaldro {

class KaldroLazyColumn : public QWidget {
    Q_OBJECT
public:
    struct Rows {
        int count = 0;
        std::function<QString(int index)> key;      // a row of the same key is given again
        std::function<QWidget *(int index)> make;   // the column owns it
        std::function<void(QWidget *row, int index)> refresh = {};  // a row given again, for its new place
    };

    explicit KaldroLazyColumn(QWidget *parent = nullptr);

    // Replaces the rows; a made row whose key is in the new list moves to its new place.
    void setRows(Rows rows);
    void setGap(int gap);
    void setEstimatedRowHeight(int height);

    int rowCount() const { return int(rows_.size()); }
    // The row widget when it has been made, else null.
    QWidget *rowAt(int index) const;
    int madeCount() const;
    // Makes the row if needed and scrolls the page the least so that it is in view.
    void ensureVisible(int index);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void follow();
    int total() const;
    QWidget *make(int index);
    void layoutRows();

    Rows source_;
    QList<QPointer<QWidget>> rows_;
    QList<int> heights_;
    QPointer<QAbstractScrollArea> area_;
    int gap_ = 0;
    int estimated_ = 48;
    int measuredWidth_ = -1;
    bool laying_ = false;
};

}  // namespace kaldro
