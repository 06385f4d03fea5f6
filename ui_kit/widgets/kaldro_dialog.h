#pragma once
// Every dialog of the till opens with showKaldroDialog: a rounded card over a dimmed window,
// centred, never wider than maxWidth and kept below the screen's top bar (the nearest
// KaldroTopBarMark around the calling screen), entering with a 12 px rise over 220 ms.
// KaldroDialogFrame is the usual content: header, scrolling body, footer.

#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/route_stack.h"

#include <QCoro/QCoroTask>
#include <QMarginsF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <any>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;

namespace kaldro {

class KaldroText;

// Where the card stands inside the dialog area (the window less 16 px all round).
struct DialogLayout {
    static constexpr double kAreaPadding = 16;
    static constexpr double kCompactWidth = 600;
    static constexpr double kCompactBar = 56;  // assumed when a narrow screen shows no bar
    static constexpr double kTallWindow = 800;
    static constexpr double kBarGap = 8;

    double maxWidth = 560;
    double top = 0;  // least distance of the card from the top of the area
    bool capHeight = false;

    // The layout for a window of that logical size whose top bar ends at barEdge (window y).
    static DialogLayout forWindow(QSizeF window, std::optional<double> barEdge, double maxWidth, double safeTop = 0);

    double maxCardWidth(QSizeF area) const;
    double maxCardHeight(QSizeF area) const;
    // The card's rectangle in area coordinates, for the size its content asks (already
    // limited by maxCardWidth and maxCardHeight).
    QRectF place(QSizeF area, QSizeF card) const;

    bool operator==(const DialogLayout &o) const {
        return maxWidth == o.maxWidth && top == o.top && capHeight == o.capHeight;
    }
};

// Marks a screen's top bar so that dialogs stay below it; shows its child unchanged.
class KaldroTopBarMark : public QWidget {
    Q_OBJECT
public:
    explicit KaldroTopBarMark(QWidget *child = nullptr, QWidget *parent = nullptr);
    void setChild(QWidget *child);
};

// The window y of the bottom edge of the top bar above the calling screen: the first
// KaldroTopBarMark found breadth-first below the screen's nearest enclosing widget that
// holds one (going outwards, not beyond the screen's own route; hidden widgets hold none);
// nothing when that mark is not laid out or not shown.
std::optional<double> topBarEdge(const QWidget *screen);

// Opens the dialog; the content's value (or nothing) once it is closed.
QCoro::Task<std::any> openKaldroDialog(QWidget *screen, RouteBuilder builder, bool barrierDismissible = true,
                                       double maxWidth = 560);

template <typename T>
QCoro::Task<std::optional<T>> showKaldroDialog(QWidget *screen, RouteBuilder builder, bool barrierDismissible = true,
                                               double maxWidth = 560) {
    co_return valueAs<T>(co_await openKaldroDialog(screen, std::move(builder), barrierDismissible, maxWidth));
}

// The dialog route itself (for tests and for the frame's close action).
class KaldroDialogRoute : public KaldroRoute {
    Q_OBJECT
public:
    static constexpr double kRadius = 24;
    static constexpr double kRise = 12;

    KaldroDialogRoute(QWidget *screen, const RouteBuilder &builder, bool barrierDismissible, double maxWidth);
    const DialogLayout &layout() const { return layout_; }

protected:
    void place() override;
    void animate(double t) override;
    QColor barrierColour() const override;

private:
    DialogLayout layout_;
};

// An icon button of 48 × 48: the close icon on the page colour. Key "kaldroClose"; a screen
// may add its own with addKey().
class KaldroCloseButton : public KaldroPressable {
    Q_OBJECT
public:
    static constexpr double kSize = 48;
    static constexpr double kIcon = 22;
    explicit KaldroCloseButton(std::function<void()> onPressed = {}, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintContent(QPainter &painter) override;
};

struct KaldroDialogFrameFields {
    QString title{};
    QWidget *body = nullptr;
    std::optional<QString> eyebrow{};
    std::optional<QString> subtitle{};
    double titleSize = 24;
    QMarginsF bodyPadding{24, 4, 24, 20};
    QWidget *footer = nullptr;            // usually a KaldroButtonRow
    std::function<void()> onClose{};      // shows the close button
    bool headerDivider = false;
};

// Header (eyebrow, title, subtitle, close button), a body that always scrolls and a footer.
// As tall as its content needs; when the card is capped the body scrolls.
class KaldroDialogFrame : public QWidget {
    Q_OBJECT
public:
    explicit KaldroDialogFrame(KaldroDialogFrameFields fields, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setEyebrow(const std::optional<QString> &eyebrow);
    void setSubtitle(const std::optional<QString> &subtitle);

    // The title's font size at the text scale: it grows with the scale, but not beyond 30 px
    // for a title under 30 and not at all from 30 up.
    static double titlePixelSize(double titleSize, double textScale);

    QScrollArea *bodyArea() const { return bodyArea_; }
    KaldroCloseButton *closeButton() const { return close_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restyle();
    void arrange();
    int headerHeight(int width) const;
    int bodyHeight(int width) const;
    int footerHeight(int width) const;

    KaldroDialogFrameFields fields_;
    QWidget *header_;
    KaldroText *eyebrow_;
    KaldroText *title_;
    KaldroText *subtitle_;
    KaldroCloseButton *close_ = nullptr;
    QScrollArea *bodyArea_;
    QWidget *footerBox_ = nullptr;
};

}  // namespace kaldro
