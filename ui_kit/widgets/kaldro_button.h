#pragma once
// The text button of the system in its four kinds, and the row that a dialog's action
// buttons stand in.

#include "ui_kit/theme/theme_data.h"
#include "ui_kit/widgets/kaldro_icon.h"
#include "ui_kit/widgets/kaldro_pressable.h"

#include <QLayout>
#include <QList>
#include <QWidget>

#include <functional>

namespace kaldro {

// text: a quiet action without a frame (the bars' "later").
enum class KaldroButtonKind { main, secondary, danger, row, text };

class KaldroButton : public KaldroPressable {
    Q_OBJECT
public:
    static constexpr double kIconGap = 8;
    static constexpr double kMainMinHeight = 54;

    explicit KaldroButton(const QString &label = {}, KaldroButtonKind kind = KaldroButtonKind::main,
                          QWidget *parent = nullptr);

    // Without an action the button is shown disabled and does nothing.
    void setOnPressed(std::function<void()> onPressed) { setOnTap(std::move(onPressed)); }

    QString label() const { return label_; }
    void setLabel(const QString &label);
    KaldroButtonKind kind() const { return kind_; }
    void setKind(KaldroButtonKind kind);
    void setIcon(KaldroIcon icon);
    bool compact() const { return compact_; }
    void setCompact(bool compact);
    bool expand() const { return expand_; }
    void setExpand(bool expand);
    // An outlined action that undoes something (a cancel): its label and outline in the problem colour.
    void setProblemInk(bool problem);

    // The look of this kind and size in the widget's theme.
    ButtonStyle look() const;
    QColor background() const;  // in the current state
    QColor foreground() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintContent(QPainter &painter) override;
    void paintFeedback(QPainter &painter) override;
    bool showsFeedback() const override;

private:
    double iconSize() const;
    double textWidthAt(double width) const;
    void relook();

    QString label_;
    KaldroButtonKind kind_;
    KaldroIcon icon_;
    bool compact_ = false;
    bool expand_ = false;
    bool problemInk_ = false;
};

// A dialog's action buttons in reading order, the main action last: one right-aligned
// row from breakpoint × text scale, else a column with the last button on top.
class KaldroButtonRow : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRowGap = 10;
    static constexpr double kColumnGap = 8;

    explicit KaldroButtonRow(const QList<QWidget *> &buttons, const QList<int> &flexes = {}, double breakpoint = 440,
                             QWidget *parent = nullptr);

    // Whether buttons stand in a row at that width for a text scale.
    static bool rowAt(double width, double breakpoint, double textScale) { return width >= breakpoint * textScale; }
    bool isRow() const;  // at the current width
    QList<QWidget *> buttons() const;

private:
    class Layout;
    Layout *layout_;
};

}  // namespace kaldro
