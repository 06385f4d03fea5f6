#pragma once
// The main screen's more-menu, wide (top bar) and compact (app bar): the screens and dialogs a
// cashier needs outside order taking, and three settings that change in place and keep the
// menu open (language, theme, the order screen's arrangement). And the dialog in which the
// signed-in user sets the PIN that signs them in at the till, or the approval PIN.

#include "till/ui/order_entry/more_menu_item.h"
#include "ui_kit/widgets/route_stack.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace kaldro {
class KaldroLanguage;
class KaldroSegmented;
class KaldroText;
class KaldroThemeChoice;
}  // namespace kaldro

namespace tolvu {

class PosController;
class PosScreenModeChoice;

// The entries of each menu for the cashier's permissions, in their order; the three settings
// entries and, in the compact menu, the lock follow them.
QList<PosMenuItem> wideMenuItems(const PosController &controller);
QList<PosMenuItem> compactMenuItems(const PosController &controller);

// Opens the menu under the anchor; an entry's id goes to `chosen` once the menu has closed.
void openMoreMenu(QWidget *anchor, PosController &controller, QList<PosMenuItem> items,
                  std::function<void(QString)> chosen);
QCoro::Task<std::optional<QString>> showMoreMenu(QWidget *anchor, PosController &controller,
                                                 QList<PosMenuItem> items);
// A menu of the content given under the anchor, in the same frame; what the content pops with
// goes to `chosen` once it has closed. Gives the menu's route, which closes with pop().
kaldro::KaldroRoute *openAnchorMenu(QWidget *anchor, kaldro::RouteBuilder content,
                                    std::function<void(std::optional<QString>)> chosen);

// The frame of the menu's settings entries: 248 px wide, padded, no id of its own. Using the
// control inside changes the setting in place and leaves the menu open.
// A settings entry is at least kWidth wide and as wide as the menu; it asks for the width its
// segmented control needs to stay on one row, so the menu takes that width.
class SettingsMenuEntry : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 248;
    static constexpr int kPadding = 12;
    explicit SettingsMenuEntry(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void setControl(QWidget *control);
    // the segmented control that should keep to one row, if any
    void setRow(kaldro::KaldroSegmented *row);

private:
    QPointer<kaldro::KaldroSegmented> row_;
};

// The interface language, in the large switch.
class LanguageMenuEntry : public SettingsMenuEntry {
    Q_OBJECT
public:
    explicit LanguageMenuEntry(kaldro::KaldroLanguage *language, QWidget *parent = nullptr);
};

// Light, dark or as the system.
class ThemeMenuEntry : public SettingsMenuEntry {
    Q_OBJECT
public:
    explicit ThemeMenuEntry(kaldro::KaldroThemeChoice *choice, QWidget *parent = nullptr);
};

// The signed-in user's second-factor page over the screen; completes when it is closed.
QCoro::Task<void> showSecondFactor(QWidget *screen, PosController &controller);

// The arrangement of the order screen: automatic, computer or tablet; while automatic, what the
// till detects now. Key "screenMode".
class ScreenModeMenuEntry : public SettingsMenuEntry {
    Q_OBJECT
public:
    explicit ScreenModeMenuEntry(PosScreenModeChoice *choice, QWidget *parent = nullptr);

private:
    void sync();
    QPointer<PosScreenModeChoice> choice_;
    kaldro::KaldroText *title_;
    kaldro::KaldroSegmented *segments_;
    kaldro::KaldroText *now_;
};

class OfflinePinDialog {
public:
    // The PIN as typed, untrimmed: 6 digits for approval, else 4 to 6; a password (any, not
    // empty); while the code is asked for, a code that is not blank.
    static bool valid(bool approval, const QString &pin, const QString &password, bool codeShown,
                      const QString &code);
    // Whether the server's refusal asks for the second-factor code.
    static bool asksForCode(const std::exception_ptr &error);
    // True once saved (the dialog then says so at the window's foot).
    static QCoro::Task<bool> show(QWidget *screen, PosController &controller, bool approval);
};

}  // namespace tolvu
