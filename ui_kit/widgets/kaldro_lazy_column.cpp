/*
 * Stacks rows and makes their widgets only as they come near the view. rows_ and heights_ run in
 * parallel: an unmade row is null and counts with the estimated height. New rows, scrolling,
 * resizing, showing and changed size hints lead to layoutRows(), which makes what is needed,
 * places the made rows and reports a changed total height. follow() finds the scroll area around
 * the column, whose viewport decides what is near.
 */
#include "ui_kit/widgets/kaldro_lazy_column.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QHash>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <limits>
#include <utility>

namespace kaldro {

namespace {
// Rows made beyond the view on both sides, so a short scroll shows no empty space.
constexpr int kAhead = 96;

// Takes the largest of the wanted height and both minimums, so a row is not squeezed below what it
// demands.
int heightOf(QWidget *row, int width) {
    const int height = row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
    return std::max({height, row->minimumSizeHint().height(), row->minimumHeight()});
}
}  // namespace

KaldroLazyColumn::KaldroLazyColumn(QWidget *parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void KaldroLazyColumn::setRows(Rows rows) {
    // Made widgets and their heights are set aside by key before the lists are replaced, so they
    // can be matched with the new rows.
    QHash<QString, QWidget *> made;
    QHash<QString, int> measured;
    for (int i = 0; i < rows_.size(); ++i) {
        if (!rows_[i]) continue;
        const QString key = rows_[i]->property("kaldroRowKey").toString();
        made.insert(key, rows_[i]);
        measured.insert(key, heights_[i]);
    }
    source_ = std::move(rows);
    const int count = std::max(0, source_.count);
    rows_ = QList<QPointer<QWidget>>(count);
    heights_ = QList<int>(count, estimated_);
    // Ends as soon as no old widget is left to place, so key() is not called for the rest of a
    // long list.
    for (int i = 0; i < count && !made.isEmpty(); ++i) {
        const QString key = source_.key(i);
        // take() removes the entry, so a widget is given out once; if a key is repeated in the new
        // list, the first row gets it and the later one is made anew.
        QWidget *row = made.take(key);
        if (!row) continue;
        rows_[i] = row;
        heights_[i] = measured.value(key, estimated_);
        if (source_.refresh) source_.refresh(row, i);
    }
    // a row may be the one whose tap led here: it goes once the event has been handled
    for (QWidget *gone : std::as_const(made)) {
        gone->hide();
        gone->deleteLater();
    }
    // No real width is -1, so this forces the kept rows to be measured again; refresh may have
    // changed their content.
    measuredWidth_ = -1;
    layoutRows();
    updateGeometry();
}

void KaldroLazyColumn::setGap(int gap) {
    gap_ = std::max(0, gap);
    layoutRows();
    updateGeometry();
}

// Only rows not yet made take the new estimate; made rows keep their measured height.
void KaldroLazyColumn::setEstimatedRowHeight(int height) {
    estimated_ = std::max(1, height);
    for (int i = 0; i < rows_.size(); ++i)
        if (!rows_[i]) heights_[i] = estimated_;
    layoutRows();
    updateGeometry();
}

QWidget *KaldroLazyColumn::rowAt(int index) const {
    if (index < 0 || index >= rows_.size()) return nullptr;
    return rows_[index];
}

int KaldroLazyColumn::madeCount() const {
    return int(std::count_if(rows_.cbegin(), rows_.cend(), [](const QPointer<QWidget> &r) { return !r.isNull(); }));
}

void KaldroLazyColumn::ensureVisible(int index) {
    if (index < 0 || index >= rows_.size()) return;
    if (!rows_[index]) {
        QWidget *row = make(index);
        heights_[index] = heightOf(row, width());
    }
    // The rows must be placed before scrolling, because ensureWidgetVisible() goes by the row's
    // geometry.
    layoutRows();
    if (auto *scroll = qobject_cast<QScrollArea *>(area_.data())) scroll->ensureWidgetVisible(rows_[index], 0, 0);
}

// The gap stands between rows only: heights 48, 48 and 60 with a gap of 8 give 156 + 16 = 172. An
// empty column gives 0.
int KaldroLazyColumn::total() const {
    int sum = 0;
    for (int h : heights_) sum += h;
    return sum + gap_ * std::max(0, int(heights_.size()) - 1);
}

int KaldroLazyColumn::heightForWidth(int) const { return total(); }

// The width comes from the made rows alone, so it can grow as more rows are made.
QSize KaldroLazyColumn::sizeHint() const {
    int width = 0;
    for (const QPointer<QWidget> &row : rows_)
        if (row) width = std::max(width, row->sizeHint().width());
    return {width, total()};
}

QSize KaldroLazyColumn::minimumSizeHint() const { return {0, total()}; }

bool KaldroLazyColumn::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::LayoutRequest:  // a row's content changed its size hint
        measuredWidth_ = -1;
        layoutRows();
        return true;
    case QEvent::ParentChange:
        follow();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool KaldroLazyColumn::eventFilter(QObject *watched, QEvent *event) {
    if (area_ && watched == area_->viewport() && event->type() == QEvent::Resize) layoutRows();
    return QWidget::eventFilter(watched, event);
}

void KaldroLazyColumn::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutRows();
}

void KaldroLazyColumn::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    follow();
    layoutRows();
}

void KaldroLazyColumn::follow() {
    QAbstractScrollArea *found = nullptr;
    QWidget *below = this;
    // An area counts only when its viewport is the ancestor directly below it on the way up, so a
    // column placed elsewhere inside a scroll area does not follow it. The nearest match wins.
    for (QWidget *p = parentWidget(); p && !found; below = p, p = p->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(p);
        if (area && area->viewport() == below) found = area;
    }
    // showEvent() calls this each time, so an unchanged area must return here, or the scroll bar
    // would be connected again and again.
    if (found == area_) return;
    if (area_) {
        area_->viewport()->removeEventFilter(this);
        disconnect(area_->verticalScrollBar(), nullptr, this, nullptr);
    }
    area_ = found;
    if (!area_) return;
    area_->viewport()->installEventFilter(this);
    connect(area_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutRows(); });
}

QWidget *KaldroLazyColumn::make(int index) {
    QWidget *row = source_.make(index);
    // The key is stored on the widget because setRows() later needs it, when the old key function
    // may no longer match.
    row->setProperty("kaldroRowKey", source_.key(index));
    row->setParent(this);
    rows_[index] = row;
    return row;
}

void KaldroLazyColumn::layoutRows() {
    // Making, resizing or showing a row can lead back here; the flag stops a nested pass from
    // changing the lists during the walk.
    if (laying_ || !source_.make) return;
    laying_ = true;
    const int w = width();
    if (w != measuredWidth_) {
        measuredWidth_ = w;
        for (int i = 0; i < rows_.size(); ++i)
            if (rows_[i]) heights_[i] = heightOf(rows_[i], w);
    }
    // Without a scroll area the lower limit is practically endless, so all rows are made. Half the
    // maximum leaves room to add to it without overflow.
    int viewTop = 0, viewBottom = std::numeric_limits<int>::max() / 2;
    if (area_) {
        const QWidget *viewport = area_->viewport();
        // For a column at the top of a page scrolled by 1000 in a viewport 600 high, the range is
        // 904 to 904 + 600 + 192 = 1696, which is 96 beyond the view on both sides.
        viewTop = mapFrom(viewport, QPoint(0, 0)).y() - kAhead;
        viewBottom = viewTop + viewport->height() + 2 * kAhead;
    }
    // each row made moves the ones under it, so the walk down takes the real heights; nothing
    // is made before the column knows where it stands
    int y = isVisible() && (w > 0 || !area_) ? 0 : viewBottom + 1;
    for (int i = 0; i < rows_.size() && y <= viewBottom; ++i) {
        // With a viewTop of 904, an estimate of 48 and a gap of 8, row 15 ends at 888 and stays
        // unmade, while row 16 ends at 944 and is made.
        if (!rows_[i] && y + heights_[i] >= viewTop) heights_[i] = heightOf(make(i), w);
        y += heights_[i] + gap_;
    }
    // Placing takes a second pass from the top, after the heights have settled, and covers made
    // rows outside the view too.
    y = 0;
    for (int i = 0; i < rows_.size(); ++i) {
        if (QWidget *row = rows_[i]) {
            row->setGeometry(0, y, w, heights_[i]);
            if (row->isHidden()) row->show();
        }
        y += heights_[i] + gap_;
    }
    laying_ = false;
    // Asks for the new height after the flag is cleared, since the resize that follows comes back
    // through resizeEvent() and must not be ignored.
    if (height() != total()) updateGeometry();
}

}  // namespace kaldro
