#pragma once
// A vertical list whose row widgets are made only as they scroll into view, and then kept
// (or, recycling, handed back once out of view), so that a list of thousands of rows costs only
// what the cashier has seen, while every row that exists is a real widget with its own key. Rows are stacked at the list's width, each
// as tall as it asks for that width; a row not yet made counts with the estimated height.

#include <QAbstractScrollArea>
#include <QList>
#include <QPointer>

#include <functional>

namespace kaldro {

class KaldroLazyList : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Makes row `index`; the list owns it.
    using RowFactory = std::function<QWidget *(int index)>;

    struct Spacing {
        int gap = 0;     // between two rows
        int top = 0;     // before the first row
        int bottom = 0;  // after the last row
        int side = 0;    // left and right of every row
    };

    explicit KaldroLazyList(QWidget *parent = nullptr);

    // A row out of view is handed back here (it is the caller's from then on).
    using RowRelease = std::function<void(QWidget *row)>;

    // Drops every row made so far and starts over with `count` rows, at the top or, with
    // `keepPosition`, at the scroll position it had, each row as tall as the one it replaces
    // was measured (after takeRows too) until it is made.
    void setRows(int count, RowFactory factory, bool keepPosition = false);
    // From now on a row that leaves the view and its margin is handed to `release` (which may
    // keep it for the factory to give again, for the same row or another) and made again when
    // it comes back, so the rows that exist stay as many as the view holds.
    void setRecycling(RowRelease release);
    // Hands the rows made so far to the caller, still in the list's viewport where they stood,
    // and leaves the list empty: a caller that keeps its rows gives them again from its factory
    // (a row given again is not hidden and shown on the way) and hides the others.
    QList<QWidget *> takeRows();
    int rowCount() const { return static_cast<int>(rows_.size()); }
    void setSpacing(Spacing spacing);
    void setEstimatedRowHeight(int height);

    // The row widget when it has been made, else null.
    QWidget *rowAt(int index) const;
    // The rows made so far (for tests and measurements).
    int madeCount() const;
    // Makes the row if needed and scrolls the least so that it is fully in view.
    void ensureVisible(int index);
    // Asks every made row for its height again (a row whose content changed calls it).
    void remeasure();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    void adopt(QWidget *row);
    int rowWidth() const;
    int heightOf(QWidget *row) const;
    int offsetOf(int index) const;
    void recomputeOffsets();
    void layoutRows();

    QList<QPointer<QWidget>> rows_;
    QList<int> heights_;
    QList<int> takenHeights_;  // of the rows last taken, for a list given again in place
    QList<int> offsets_;  // top of each row in content coordinates
    RowFactory factory_;
    RowRelease release_;
    Spacing spacing_;
    int estimated_ = 48;
    int lastWidth_ = -1;
    bool laying_ = false;
};

}  // namespace kaldro
