#pragma once
// The maker's logo on the entry screens: the wordmark with the app's name below it (or beside
// it, behind a thin bar) and a small link-state dot, drawn from vector outlines so that it is
// sharp at any size and takes the light or the dark colours of the theme.

#include "ui_kit/widgets/status_blocks.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <stdexcept>
#include <variant>
#include <vector>

class QPainter;
class QVariantAnimation;

namespace kaldro {

enum class TolvuApp { business, pos, kitchen };
enum class TolvuLayout { horizontal, vertical };

struct TolvuCircle {
    QPointF centre;
    double radius = 0;
};

struct TolvuShape {
    // An outline in the logo path grammar, a rectangle or a circle.
    std::variant<const char *, QRectF, TolvuCircle> form;
    quint32 argb = 0;  // only red, green and blue are used
    double opacity = 1;

    QColor colour() const;
};

struct TolvuDrawing {
    QRectF bounds;  // drawing units
    std::vector<TolvuShape> shapes;
    QPointF dotCentre;
    double dotRadius = 0;
};

// The drawing of an app in a layout and form; the same object for the same key, always.
const TolvuDrawing &tolvuDrawing(TolvuApp app, TolvuLayout layout, bool dark);

// An outline text that breaks the grammar; source() is the text.
class TolvuPathError : public std::runtime_error {
public:
    TolvuPathError(const QString &message, QString source);
    const QString &source() const { return source_; }

private:
    QString source_;
};

// Parses an outline (absolute M L H V Q C Z only); throws TolvuPathError.
QPainterPath parseTolvuPath(QStringView text);
// The parsed outline from the process-wide cache: each distinct text is parsed once and kept.
const QPainterPath &tolvuPath(const QString &text);
// How many distinct outlines the cache holds.
int tolvuPathCacheSize();

// Paints a drawing into a box of the given size, the status dot at dotOpacity.
class TolvuPainter {
public:
    TolvuPainter(const TolvuDrawing &drawing, QColor dotColour, double dotOpacity)
        : drawing_(&drawing), dotColour_(dotColour), dotOpacity_(dotOpacity) {}
    void paint(QPainter &painter, QSizeF box) const;

private:
    const TolvuDrawing *drawing_;
    QColor dotColour_;
    double dotOpacity_;
};

class TolvuLogo : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRowUnits = 765.9;  // the wordmark row, 34.1 to 800 in drawing units
    static constexpr int kBlinkMs = 800;
    static constexpr double kBlinkLow = 0.45;

    TolvuLogo(TolvuApp app, TolvuLayout layout, double height, KaldroLink link, const QString &title,
              QWidget *parent = nullptr);

    static QColor dotColor(bool dark);

    void setLink(KaldroLink link);
    void setTitle(const QString &title);
    KaldroLink link() const { return link_; }
    QString title() const { return title_; }
    bool isDark() const;
    const TolvuDrawing &drawing() const;
    QSizeF boxSize() const;        // logical pixels, unrounded
    double dotOpacity() const;     // of the blink; 1 while it stands

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void resetBlink();

    TolvuApp app_;
    TolvuLayout layout_;
    double height_;
    KaldroLink link_;
    QString title_;
    QVariantAnimation *blink_;
};

}  // namespace kaldro
