#pragma once
// Sheets: a side panel at the window's right edge on wide windows when the caller allows
// it, else a bottom sheet. KaldroSheet is their usual content: a title with a round close
// button, the caller's items and one action.

#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_icon.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/route_stack.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>

#include <any>
#include <optional>

class QScrollArea;

namespace kaldro {

class KaldroText;

class KaldroSheetRoute : public KaldroRoute {
    Q_OBJECT
public:
    static constexpr double kSideWidth = 1024;  // least window width for a side panel
    static constexpr double kPanelWidth = 440;
    static constexpr double kPanelMargin = 12;
    static constexpr double kPanelRadius = 28;
    static constexpr double kPanelSlide = 24;
    static constexpr double kSheetMaxWidth = 640;
    static constexpr double kHandleArea = 48;

    KaldroSheetRoute(QWidget *screen, const RouteBuilder &builder, bool sidePanel);

    // Whether a sheet opens as a side panel in a window of that width.
    static bool sideAt(double windowWidth, bool sidePanel) { return sidePanel && windowWidth >= kSideWidth; }
    bool isSidePanel() const { return side_; }

protected:
    void place() override;
    void animate(double t) override;
    QColor barrierColour() const override;

private:
    bool side_;
};

QCoro::Task<std::any> openKaldroSheet(QWidget *screen, RouteBuilder builder, bool sidePanel = false);

template <typename T>
QCoro::Task<std::optional<T>> showKaldroSheet(QWidget *screen, RouteBuilder builder, bool sidePanel = false) {
    co_return valueAs<T>(co_await openKaldroSheet(screen, std::move(builder), sidePanel));
}

// A round icon button: 44 across, 48 where tap targets are padded; the icon on the page colour.
class KaldroRoundButton : public KaldroPressable {
    Q_OBJECT
public:
    static constexpr double kDiameter = 44;
    static constexpr double kIcon = 22;

    KaldroRoundButton(KaldroIcon icon, const QString &tooltip, std::function<void()> onTap = {},
                      QWidget *parent = nullptr);
    void setTooltip(const QString &tooltip);
    double diameter() const;
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter &painter) override;

private:
    KaldroIcon icon_;
};

class KaldroSheet : public QWidget {
    Q_OBJECT
public:
    KaldroSheet(const QString &title, const QList<QWidget *> &children, QWidget *action, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    KaldroRoundButton *closeButton() const { return close_; }
    QScrollArea *scrollArea() const { return area_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    KaldroText *title_;
    KaldroRoundButton *close_;
    QScrollArea *area_;
};

}  // namespace kaldro
