#pragma once
// The choice controls of lists and pickers: the field-like select button, the choice tile
// (with a radio icon or a drawn ring) and the larger option card. Each paints itself from the theme; a
// control without an action is disabled. Selecting changes only borders and marks: the
// border and its padding together keep the content in place.

#include "ui_kit/theme/theme_data.h"
#include "ui_kit/widgets/kaldro_pressable.h"

#include <QString>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace kaldro {

// "Label value ⌄" on one line, fading out at its end when too long; opens a picker.
class KaldroSelectButton : public KaldroPressable {
    Q_OBJECT
public:
    static constexpr double kMinHeight = 40;
    static constexpr double kPaddingH = 14;
    static constexpr double kPaddingV = 6;
    static constexpr double kChevron = 16;
    static constexpr double kChevronGap = 8;
    static constexpr double kFade = 24;

    KaldroSelectButton(const QString &label, const QString &value, std::function<void()> onTap = {},
                       QWidget *parent = nullptr);
    void setLabel(const QString &label);
    void setValue(const QString &value);
    QString label() const { return label_; }
    QString value() const { return value_; }
    // The line is wider than the space the button has and fades out.
    bool fades() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter &painter) override;

private:
    TextStyle labelStyle() const;
    TextStyle valueStyle() const;
    double lineWidth() const;

    QString label_;
    QString value_;
};

// One choice of a list: a mark, then the label. It has two looks: the radio tile (a radio icon
// at the top beside the label; a 2 px action border when selected) and the ringed tile (a drawn
// ring and the label centred in the height; a thick ring and a 2 px ink border when selected).
class KaldroChoiceTile : public KaldroPressable {
    Q_OBJECT
public:
    enum class Mark { radio, ring };
    static constexpr double kMinHeight = 52;

    KaldroChoiceTile(const QString &label, bool selected, std::function<void()> onTap = {}, QWidget *parent = nullptr)
        : KaldroChoiceTile(Mark::ring, label, selected, std::move(onTap), parent) {}
    KaldroChoiceTile(Mark mark, const QString &label, bool selected, std::function<void()> onTap = {},
                     QWidget *parent = nullptr);
    void setLabel(const QString &label);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    Mark mark() const { return mark_; }
    // Where the label is drawn (the same selected or not).
    QRectF labelRect() const;
    Border border() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintContent(QPainter &painter) override;

private:
    struct Metrics;
    const Metrics &metrics() const;
    TextStyle style() const;
    Mark mark_;
    QString label_;
    bool selected_;
};

// The choice tile in its radio look (pickers, the time-range dialog).
class KaldroRadioTile : public KaldroChoiceTile {
    Q_OBJECT
public:
    KaldroRadioTile(const QString &label, bool selected, std::function<void()> onTap = {}, QWidget *parent = nullptr)
        : KaldroChoiceTile(Mark::radio, label, selected, std::move(onTap), parent) {}
};

enum class KaldroOptionMark { check, radio };

// A selectable card: title, text, an optional value at the end and an optional mark.
// Fill, border and mark change over 100 ms.
class KaldroOptionCard : public KaldroPressable {
    Q_OBJECT
public:
    static constexpr double kMinHeight = 64;
    static constexpr double kRadius = 14;
    static constexpr double kCheck = 26;
    static constexpr double kRadio = 24;

    struct Fields {
        QString title = {};
        QString text = {};
        std::optional<QString> trailing = std::nullopt;
        bool selected = false;
        std::optional<KaldroOptionMark> mark = std::nullopt;
    };

    explicit KaldroOptionCard(Fields fields, std::function<void()> onTap = {}, QWidget *parent = nullptr);
    void setFields(Fields fields);
    const Fields &fields() const { return fields_; }
    void setSelected(bool selected);
    double selection() const { return selection_; }  // 0 .. 1, animated

    QColor fill() const;
    Border border() const;
    TextStyle titleStyle() const;
    // Where title and text stand (the same selected or not).
    QRectF textColumn() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintContent(QPainter &painter) override;
    void changeEvent(QEvent *event) override;

private:
    TextStyle textStyle() const;
    TextStyle trailingStyle() const;
    double startWidth() const;
    double endWidth() const;
    QRectF columnAt(const QRectF &box) const;

    Fields fields_;
    double selection_;
    QVariantAnimation *fade_;
};

}  // namespace kaldro
