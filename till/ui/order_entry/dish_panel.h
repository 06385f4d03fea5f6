#pragma once
// Building one dish before it goes into the cart: its size, the options of its combo slots
// and modifier groups, a wish for the kitchen and the quantity. DishPanel is the side panel
// of the computer arrangement, driven by the keyboard as well (digits and the top letter row
// toggle options, Enter adds, Esc goes back); DishSheet is the bottom sheet of the tablet
// and compact arrangements. Both edit the screen's DishChoice in place.

#include "till/models/dish_choice.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QLineEdit;
class QScrollArea;

namespace kaldro {
class KaldroQuantityStepper;
class KaldroSegmented;
class KaldroText;
}  // namespace kaldro

namespace tolvu {

class Strings;

// The digit 1 to 9 of a key of the digit row or the numeric keypad.
std::optional<int> digitOf(const QKeyEvent &event);
// 0 to 8 for the digits 1 to 9, 9 to 18 for the letters Q to P, by the key's place.
std::optional<int> optionIndexOf(const QKeyEvent &event);
// The hot-key label of the option at that index: "1" to "9", "Q" to "P", then none.
QString optionHotKey(int index);

struct DishOption {
    QString name;
    QString price;                  // "+" and the delta, or empty
    bool selected = false;
    std::function<void()> action;  // empty: the option cannot be chosen now
    std::optional<QString> note;
    QString key;
};

struct DishSection {
    QString title;
    QString subtitle;
    QList<DishOption> options;
    bool required = false;
};

// The sections of the choice: the combo slots that offer a choice, then the shown groups.
// Every action changes the choice and then calls changed.
QList<DishSection> dishSections(DishChoice &choice, const Strings &texts, std::function<void()> changed);

class DishOptionTile;

// The sections in a grid of 1 to 2 (computer) or 1 to 3 (tablet) columns.
class DishSections : public QWidget {
    Q_OBJECT
public:
    enum class Style { computer, tablet };
    DishSections(Style style, bool hotKeys, QWidget *parent = nullptr);

    static int columnsAt(double width, Style style, double textScale);

    // Keeps the tiles while the options are the same ones; only their state follows.
    void setSections(QList<DishSection> sections);
    const QList<DishSection> &sections() const { return sections_; }
    // Runs the option of that display index when it can be chosen; false when there is none.
    bool runOption(int index);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Box;
    int place(int width, bool apply) const;
    void rebuild();

    Style style_;
    bool hotKeys_;
    QList<DishSection> sections_;
    QList<Box *> boxes_;
};

// The side panel of the computer arrangement. The screen makes a new one for another product.
class DishPanel : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> putInStop;  // empty: not offered
        std::function<void()> add;
        std::function<void()> close;
        std::function<void()> changed;
    };

    DishPanel(std::shared_ptr<DishChoice> choice, Actions actions, QWidget *parent = nullptr);

    // The screen re-evaluates whether the stop-list change is offered on every change.
    void setPutInStop(std::function<void()> putInStop);
    // Follows a change of the choice made elsewhere (a reload of the menu keeps the dish).
    void sync();
    const DishChoice &choice() const { return *choice_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void changed();
    void addStep();

    std::shared_ptr<DishChoice> choice_;
    Actions actions_;
    kaldro::KaldroText *title_;
    kaldro::KaldroText *keysHint_;
    kaldro::KaldroSegmented *sizes_ = nullptr;
    QWidget *toStop_;
    DishSections *sections_;
    QLineEdit *wish_;
    kaldro::KaldroQuantityStepper *quantity_;
    kaldro::KaldroText *missing_;
    QWidget *addButton_;
};

class DishSheet {
public:
    // true: add the dish; false: put it on the stop list instead; none: dismissed.
    static QCoro::Task<std::optional<bool>> show(QWidget *screen, std::shared_ptr<DishChoice> choice, bool canStop);
};

}  // namespace tolvu
