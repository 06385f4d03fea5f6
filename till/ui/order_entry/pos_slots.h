#pragma once
// What the main till screen needs of screens that are built elsewhere and not here yet: a full
// page over the screen, and the slots of the cart panel, dish panel and the
// section screens, each a plain stand-in in its real place and size so the layout is the real
// one. The withdrawal dialog is the least its callers need.

#include "till/models/till_records.h"
#include "ui_kit/widgets/route_stack.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>


namespace kaldro {
class KaldroText;
}

namespace tolvu {

class PosController;

// A full page over the window: a bar with back and the title, the body under it. Completes when
// the page is closed (back, Esc, or everything closed at sign-out).
QCoro::Task<void> openPage(QWidget *screen, QString title, kaldro::RouteBuilder body);
// The same with an action at the bar's end, made from the body once it is built.
QCoro::Task<void> openPage(QWidget *screen, QString title, kaldro::RouteBuilder body,
                           std::function<QWidget *(QWidget *body)> barAction);
// The body of a page whose screen is not built yet: its title, centred.
QWidget *placeholderBody(const QString &title, const QString &key);

// A stand-in for a screen part built elsewhere: the part's name and its key.
class SlotPlaceholder : public QWidget {
    Q_OBJECT
public:
    SlotPlaceholder(const QString &key, const QString &title, QWidget *parent = nullptr);
    void setTitle(const QString &title);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    kaldro::KaldroText *title_;
};

}  // namespace tolvu
