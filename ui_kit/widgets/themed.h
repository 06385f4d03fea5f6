#pragma once
// Small pieces every Kaldro control is made of: following the theme and the text tables,
// themed plain-text labels, icons, rounded boxes and the package's scroll area.

#include "ui_kit/theme/theme_data.h"
#include "ui_kit/widgets/kaldro_icon.h"

#include <QFont>
#include <QLabel>
#include <QWidget>

#include <functional>

class QPainter;
class QScrollArea;

namespace kaldro {

// Runs restyle now and after every change of the theme of the widget's tree (palette, form,
// text scale), also when the widget moves into another tree.
void followTheme(QWidget *widget, std::function<void()> restyle);
// Runs retext now and whenever the text tables change language.
void followTexts(QWidget *widget, std::function<void()> retext);

// A plain-text label (outside data never turns into markup) in a theme text style.
class KaldroText : public QLabel {
    Q_OBJECT
public:
    using Style = std::function<TextStyle(const ThemeData &)>;
    explicit KaldroText(Style style, QWidget *parent = nullptr);
    KaldroText(const QString &text, Style style, QWidget *parent = nullptr);

    void setStyle(Style style);
    // Multiplies the style's size by the text scale only up to this factor (0: no limit).
    void setMaxScale(double factor);
    double pixelSize() const { return pixelSize_; }
    // Takes the style again (a style that reads its owner's state).
    void restyle();

    // A wrapped text is laid out once for a width: layouts ask the same height many times.
    int heightForWidth(int width) const override;

private:
    struct Measured {
        int width = -1;
        int height = 0;
        QString text;
        QFont font;
        QMargins margins;
        int margin = 0;
        int indent = -1;
        Qt::TextFormat format = Qt::PlainText;
        bool wrap = false;
    };

    Style style_;
    double maxScale_ = 0;
    double pixelSize_ = 0;
    mutable Measured measured_[2];
    mutable int nextMeasured_ = 0;
};

// An icon of a fixed size in a colour of the theme.
class KaldroIconView : public QWidget {
    Q_OBJECT
public:
    using Colour = std::function<QColor(const KaldroTheme &)>;
    KaldroIconView(KaldroIcon icon, double size, Colour colour, QWidget *parent = nullptr);
    void setIcon(KaldroIcon icon);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KaldroIcon icon_;
    double size_;
    Colour colour_;
};

// A rounded box, anti-aliased; the border (when it has a width) lies inside the rectangle.
void paintBox(QPainter &painter, const QRectF &rect, const QColor &fill, double radius, const Border &border = {});

// A frameless, transparent scroll area over content that scrolls the package's way.
QScrollArea *kaldroScrollArea(QWidget *content, QWidget *parent = nullptr, Qt::Orientations axes = Qt::Vertical);

// The widget in a holder with a gap above it; the holder shows and hides with the widget.
QWidget *withGapAbove(QWidget *widget, int gap);

// The height a widget needs at a width, and the width it asks for, within its own limits.
int heightAt(const QWidget *widget, int width);
int naturalWidth(const QWidget *widget);

// The height the on-screen keyboard covers at the window's foot (0 without one).
double onScreenKeyboardHeight();

// The package's base text style: body medium.
TextStyle kaldroBaseStyle(const ThemeData &data);

}  // namespace kaldro
