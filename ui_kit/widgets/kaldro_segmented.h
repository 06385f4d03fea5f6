#pragma once
// The segmented choice: one row when every segment fits, else a wrap of rows or a column.
// The arrangement is decided anew on every layout, so it follows the width and the text
// scale live; its box carries the key "kaldroSegmented.row", ".wrap" or ".column".

#include "ui_kit/theme/theme_data.h"
#include "ui_kit/widgets/kaldro_pressable.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace kaldro {

struct KaldroSegment {
    QVariant value;  // a text, a flag or an enumeration
    QString label;
    QString key;  // the segment's stable key, e.g. "language.ru"
    bool enabled = true;
};

class KaldroSegmentButton;

class KaldroSegmented : public QWidget {
    Q_OBJECT
public:
    static constexpr double kTrackPadding = 4;
    static constexpr double kGap = 4;
    static constexpr double kTrackRadius = 14;
    static constexpr double kSegmentRadius = 10;
    static constexpr double kDefaultHeight = 44;

    enum class Arrangement { row, wrap, column };
    static QString keyOf(Arrangement arrangement);

    explicit KaldroSegmented(QList<KaldroSegment> segments = {}, QVariant selected = {},
                             std::function<void(const QVariant &)> onChanged = {}, QWidget *parent = nullptr);

    void setSegments(QList<KaldroSegment> segments);
    const QList<KaldroSegment> &segments() const { return segments_; }
    void setSelected(const QVariant &selected);
    QVariant selected() const { return selected_; }
    // Without an action the whole control is disabled.
    void setOnChanged(std::function<void(const QVariant &)> onChanged);
    // Least height of a segment; the default is 44 (48 where tap targets are padded).
    void setHeight(std::optional<double> height);
    double segmentHeight() const;
    void setCompact(bool compact);
    bool compact() const { return compact_; }
    void setExpand(bool expand);
    bool expand() const { return expand_; }
    void setWrap(bool wrap);
    bool wrap() const { return wrap_; }
    void setOnPage(bool onPage);

    // The fit test on widths already measured and padded: shares for expand, else the sum
    // with the gaps and the track's padding. An unbounded or unknown width fits.
    static bool fitsInRow(double width, const QList<double> &paddedWidths, bool expand);
    // The label's width on one line in the bold label font at the text scale, plus padding.
    double paddedWidth(const QString &label) const;
    bool fitsInRow(double width) const;
    // The least width in which the segments stand in one row.
    double rowWidth() const;
    Arrangement arrangementAt(double width) const;
    Arrangement arrangement() const { return arrangementAt(width()); }

    TextStyle labelStyle(bool selected) const;
    // Measures the labels and paints each once on a scratch image in both label fonts, so that
    // the first layout and paint on screen find the faces, the shaping and the glyphs made.
    void readyFirstPaint(QPainter &scratch) const;
    double sidePadding() const { return compact_ ? 6 : 8; }
    double verticalPadding() const { return segmentHeight() >= 40 ? 8 : 4; }
    QList<KaldroSegmentButton *> buttons() const { return buttons_; }
    KaldroSegmentButton *button(const QString &key) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class Layout;
    void rebuild();
    void refresh();
    void relayout();

    QList<KaldroSegment> segments_;
    QVariant selected_;
    std::function<void(const QVariant &)> onChanged_;
    std::optional<double> height_;
    bool compact_ = false;
    bool expand_ = false;
    bool wrap_ = false;
    bool onPage_ = false;
    QWidget *box_;
    Layout *layout_;
    QList<KaldroSegmentButton *> buttons_;
    mutable QFont measuredFont_;
    mutable QHash<QString, double> measured_;
};

// One segment: fill and border fade in over 100 ms when it becomes selected.
class KaldroSegmentButton : public KaldroPressable {
    Q_OBJECT
public:
    KaldroSegmentButton(KaldroSegmented *owner, KaldroSegment segment);

    const KaldroSegment &segment() const { return segment_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    double selection() const { return selection_; }  // 0 .. 1, animated

    // Width as wide as its text (measured bold, so selecting never changes it) and height.
    QSize natural() const;
    QSize sizeHint() const override { return natural(); }
    QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter &painter) override;

private:
    KaldroSegmented *owner_;
    KaldroSegment segment_;
    bool selected_ = false;
    double selection_ = 0;
    QVariantAnimation *fade_;
};

}  // namespace kaldro
