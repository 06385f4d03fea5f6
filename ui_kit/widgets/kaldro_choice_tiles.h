#pragma once
// The choice controls of lists and pickers: the field-like select button, the radio tile,
// the ringed choice tile and the larger option card. Each paints itself from the theme; a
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

// One choice of a list: radio icon and label; a selected tile has a 2 px action border.
class KaldroRadioTile : public KaldroPressable {
    Q_OBJECT
public:
    static constexpr double kMinHeight = 52;
    static constexpr double kIcon = 20;
    static constexpr double kGap = 10;

    KaldroRadioTile(const QString &label, bool selected, std::function<void()> onTap = {}, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // Where the label is drawn (the same selected or not).
    QRectF labelRect() const;
    Border border() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintContent(QPainter &painter) override;

private:
    TextStyle style() const;
    QString label_;
    bool selected_;
};

// One choice of a list with a drawn ring: thick in the ink colour when selected.
class KaldroChoiceTile : public KaldroPressable {
    Q_OBJECT
public:
    static constexpr double kMinHeight = 52;
    static constexpr double kRing = 20;
    static constexpr double kGap = 12;

    KaldroChoiceTile(const QString &label, bool selected, std::function<void()> onTap = {}, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QRectF labelRect() const;
    Border border() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintContent(QPainter &painter) override;

private:
    TextStyle style() const;
    QString label_;
    bool selected_;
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
