#include "ui_kit/widgets/kaldro_lazy_list.h"

#include "ui_kit/theme/scrolling.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace kaldro {

namespace {
// Rows made ahead of the view on both sides, so a short scroll shows no empty space.
constexpr int kAhead = 96;
}  // namespace

KaldroLazyList::KaldroLazyList(QWidget *parent) : QAbstractScrollArea(parent) {
    // like the kit's scroll areas: a click on a row leaves the key focus where it was
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    KaldroScrollBehavior::install(this, Qt::Vertical);
}

void KaldroLazyList::setRecycling(RowRelease release) { release_ = std::move(release); }

void KaldroLazyList::setRows(int count, RowFactory factory, bool keepPosition) {
    // A row may be the one whose tap led here: it leaves the list now and goes once the
    // event has been handled.
    for (const QPointer<QWidget> &row : std::as_const(rows_)) {
        if (!row) continue;
        row->hide();
        row->setParent(nullptr);
        row->deleteLater();
    }
    factory_ = std::move(factory);
    count = std::max(0, count);
    rows_ = QList<QPointer<QWidget>>(count);
    // the heights measured stand for the same rows again, so the same rows come back in view
    QList<int> measured = heights_.isEmpty() ? takenHeights_ : heights_;
    takenHeights_.clear();
    heights_ = QList<int>(count, estimated_);
    if (keepPosition)
        std::copy_n(measured.cbegin(), std::min(measured.size(), heights_.size()), heights_.begin());
    // the range is set anew below, and the value is kept within it
    else
        verticalScrollBar()->setValue(0);
    layoutRows();
}

QList<QWidget *> KaldroLazyList::takeRows() {
    QList<QWidget *> taken;
    for (const QPointer<QWidget> &row : std::as_const(rows_)) {
        if (row) taken.append(row);
    }
    rows_.clear();
    takenHeights_ = std::exchange(heights_, {});
    offsets_.clear();
    return taken;
}

void KaldroLazyList::setSpacing(Spacing spacing) {
    spacing_ = spacing;
    lastWidth_ = -1;
    layoutRows();
}

void KaldroLazyList::setEstimatedRowHeight(int height) {
    estimated_ = std::max(1, height);
    for (int i = 0; i < heights_.size(); ++i)
        if (!rows_[i]) heights_[i] = estimated_;
    layoutRows();
}

QWidget *KaldroLazyList::rowAt(int index) const {
    if (index < 0 || index >= rows_.size()) return nullptr;
    return rows_[index];
}

int KaldroLazyList::madeCount() const {
    return static_cast<int>(std::count_if(rows_.cbegin(), rows_.cend(), [](const auto &r) { return !r.isNull(); }));
}

void KaldroLazyList::ensureVisible(int index) {
    if (index < 0 || index >= rows_.size()) return;
    if (!rows_[index] && factory_) {
        QWidget *row = factory_(index);
        adopt(row);
        rows_[index] = row;
        heights_[index] = heightOf(row);
    }
    recomputeOffsets();
    const int top = offsets_[index];
    const int bottom = top + heights_[index];
    QScrollBar *bar = verticalScrollBar();
    const int viewTop = bar->value();
    const int viewBottom = viewTop + viewport()->height();
    layoutRows();  // the range may have grown with the row's real height
    if (top < viewTop)
        bar->setValue(top - spacing_.top * (index == 0));
    else if (bottom > viewBottom)
        bar->setValue(bottom - viewport()->height() + (index == rows_.size() - 1 ? spacing_.bottom : 0));
    layoutRows();
}

void KaldroLazyList::remeasure() {
    lastWidth_ = -1;
    layoutRows();
}

QSize KaldroLazyList::sizeHint() const { return {240, 320}; }

void KaldroLazyList::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    layoutRows();
}

void KaldroLazyList::scrollContentsBy(int, int) { layoutRows(); }

bool KaldroLazyList::viewportEvent(QEvent *event) {
    // A row's content changed its size hint.
    if (event->type() == QEvent::LayoutRequest) {
        remeasure();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void KaldroLazyList::adopt(QWidget *row) {
    // a row given again where it stood is neither hidden nor moved out on the way
    if (row->parentWidget() != viewport()) row->setParent(viewport());
}

int KaldroLazyList::rowWidth() const { return std::max(0, viewport()->width() - 2 * spacing_.side); }

int KaldroLazyList::heightOf(QWidget *row) const {
    const int width = rowWidth();
    int height = row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
    height = std::max(height, row->minimumSizeHint().height());
    return std::max(height, row->minimumHeight());
}

int KaldroLazyList::offsetOf(int index) const { return offsets_.value(index, spacing_.top); }

void KaldroLazyList::recomputeOffsets() {
    offsets_.resize(heights_.size());
    int y = spacing_.top;
    for (int i = 0; i < heights_.size(); ++i) {
        offsets_[i] = y;
        y += heights_[i] + spacing_.gap;
    }
}

void KaldroLazyList::layoutRows() {
    if (laying_) return;
    laying_ = true;
    const int width = rowWidth();
    if (width != lastWidth_) {
        lastWidth_ = width;
        for (int i = 0; i < rows_.size(); ++i)
            if (rows_[i]) heights_[i] = heightOf(rows_[i]);
    }
    QScrollBar *bar = verticalScrollBar();
    int first = 0, last = -1;
    // Making rows changes the heights they stand on; a few rounds settle it.
    for (int round = 0; round < 4; ++round) {
        recomputeOffsets();
        const int viewTop = bar->value() - kAhead;
        const int viewBottom = bar->value() + viewport()->height() + kAhead;
        first = static_cast<int>(std::upper_bound(offsets_.cbegin(), offsets_.cend(), viewTop) - offsets_.cbegin()) - 1;
        first = std::max(first, 0);
        bool made = false;
        int end = first;
        while (end < rows_.size() && offsets_[end] <= viewBottom) ++end;
        last = end - 1;
        // rows out of view go back first, so the rows coming in can be made of them
        if (release_)
            for (int i = 0; i < rows_.size(); ++i)
                if ((i < first || i > last) && rows_[i]) {
                    QWidget *row = rows_[i];
                    rows_[i] = nullptr;
                    release_(row);
                }
        for (int i = first; i <= last; ++i) {
            if (rows_[i] || !factory_) continue;
            QWidget *row = factory_(i);
            adopt(row);
            rows_[i] = row;
            heights_[i] = heightOf(row);
            made = true;
        }
        if (!made) break;
    }
    const int total = rows_.isEmpty() ? 0
                                      : offsets_.constLast() + heights_.constLast() + spacing_.bottom;
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, total - viewport()->height()));
    const int scrollTop = bar->value();
    for (int i = 0; i < rows_.size(); ++i) {
        QWidget *row = rows_[i];
        if (!row) continue;
        if (i >= first && i <= last) {
            row->setGeometry(spacing_.side, offsets_[i] - scrollTop, width, heights_[i]);
            row->show();
        } else if (row->isVisible()) {
            row->hide();
        }
    }
    laying_ = false;
}

}  // namespace kaldro
