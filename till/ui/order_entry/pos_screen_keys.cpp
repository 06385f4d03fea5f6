// The main screen's keyboard: the function keys anywhere on the screen, the keys the search
// field takes over in the computer arrangement, and keeping the focus in that field.

#include "till/core/async.h"
#include "till/models/dish_choice.h"
#include "till/state/pos_controller.h"
#include "till/ui/order_entry/cart_panel.h"
#include "till/ui/order_entry/cart_panel_parts.h"
#include "till/ui/order_entry/menu_views.h"
#include "till/ui/order_entry/pos_screen.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/order_entry/search_field.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/route_stack.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>

namespace tolvu {

namespace {

// Key presses come in by two routes: an application-wide filter picks out the function keys for
// the screen and the widgets inside it, and a handler given to the search field takes further keys
// while the computer arrangement is in place. Both end in the screen's own steps, such as add,
// removeLine, send and pay, or in order operations passed through guard. The highlighted menu row
// and the selected cart line are kept as plain indexes, so code that uses them clamps or checks
// them against the current list. Area changes, showing and resizing queue one check that brings
// the focus back to the search.
constexpr Qt::KeyboardModifiers kHeld = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// The pay pair's button of that key is live: it has its action and is enabled.
bool pairLive(QWidget *cart, const char *key) {
    // The button is found by its object name at any depth under the cart; when there is none, the
    // key counts as not live.
    auto *button = cart->findChild<kaldro::KaldroPressable *>(QLatin1StringView(key));
    return button && button->isActive();
}

// The typed text covers whichever key gives a plus on the current layout, Shift included; the key
// code covers the numeric pad.
bool isPlus(const QKeyEvent &event) {
    return event.text() == u"+" || (event.key() == Qt::Key_Plus && (event.modifiers() & Qt::KeypadModifier));
}

bool isMinus(const QKeyEvent &event) {
    return event.text() == u"-" || (event.key() == Qt::Key_Minus && (event.modifiers() & Qt::KeypadModifier));
}

}  // namespace

void PosScreen::installKeys() {
    // The function keys must reach the screen whatever control inside it has the focus, so the
    // screen looks at key presses before any of its controls does.
    qApp->installEventFilter(this);
    // The result tells the field whether the screen took the key.
    search_->setKeyHandler([this](QKeyEvent &event) { return searchKey(event); });
    connect(&controller_, &PosCore::sharedChanged, this, &PosScreen::scheduleKeepSearchFocused);
    connect(&controller_.session(), &SessionArea::changed, this, &PosScreen::scheduleKeepSearchFocused);
    connect(&controller_.catalogue(), &CatalogueArea::changed, this, &PosScreen::scheduleKeepSearchFocused);
    connect(&controller_.order(), &OrderArea::changed, this, &PosScreen::scheduleKeepSearchFocused);
    connect(&controller_.drafts(), &DraftsArea::changed, this, &PosScreen::scheduleKeepSearchFocused);
    connect(&controller_.screenMode(), &PosScreenModeChoice::changed, this, &PosScreen::scheduleKeepSearchFocused);
}

void PosScreen::keyInputs(CartInputs &inputs) {
    // In the other arrangements the inputs stay as they came: no selected line and no callbacks
    // from here.
    if (!keyboardArrangement()) return;
    inputs.selectedLine = selectedCartLine_;
    inputs.selectLine = [this](int index) {
        selectLine(index);
        refocus();
    };
    inputs.refocus = [this] { refocus(); };
}

// No current order counts as editable, since the cart is still being put together; an order that
// is no longer a draft does not.
bool PosScreen::canEdit() const { return !controller_.order().current() || controller_.order().current()->isDraft(); }

bool PosScreen::keyboardArrangement() const { return !compact_ && mode() == PosScreenMode::computer; }

bool PosScreen::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // The filter sees the events of the whole application. The cast drops objects that are not
        // widgets, such as the native window that gets the same key press first, and isAncestorOf
        // drops widgets of other windows.
        if (widget && (widget == this || isAncestorOf(widget)) && functionKey(*static_cast<QKeyEvent *>(event)))
            return true;
    } else if (watched == this && (event->type() == QEvent::Show || event->type() == QEvent::Resize)) {
        // Showing and resizing happen many times; without the unique connection each would add one
        // more call per stack change.
        if (auto *stack = kaldro::RouteStack::of(this))
            connect(stack, &kaldro::RouteStack::changed, this, &PosScreen::scheduleKeepSearchFocused,
                    Qt::UniqueConnection);
        scheduleKeepSearchFocused();
    }
    return QWidget::eventFilter(watched, event);
}

// ---- function keys ----

bool PosScreen::functionKey(QKeyEvent &event) {
    const int key = event.key();
    if (key != Qt::Key_F2 && key != Qt::Key_F4 && key != Qt::Key_F8 && key != Qt::Key_F9 && key != Qt::Key_F10)
        return false;
    if (event.modifiers() & kHeld) return false;
    // From here the key is used up even when its action is not allowed: F2 while busy does nothing
    // and goes no further.
    event.accept();
    const bool busy = controller_.busy();
    switch (key) {
        case Qt::Key_F2:
            // guestOpen_ keeps a repeated or second F2 from opening another dialog while the first
            // is still awaited.
            if (canEdit() && !busy && !guestOpen_) fireAndForget(guestKey());
            break;
        case Qt::Key_F4:
            if (canEdit() && !busy) typeKey();
            break;
        case Qt::Key_F8:
        case Qt::Key_F10:
            // a held key starts one send, never a second after the first has ended
            if (!event.isAutoRepeat() && pairLive(cart_, "send")) fireAndForget(send());
            break;
        case Qt::Key_F9:
            if (!event.isAutoRepeat() && pairLive(cart_, "pay")) fireAndForget(pay());
            break;
    }
    return true;
}

QCoro::Task<void> PosScreen::guestKey() {
    // The screen may be destroyed while a dialog is awaited, so its members are touched again only
    // after self is checked.
    const QPointer<PosScreen> self(this);
    PosController *c = &controller_;
    const std::optional<Order> &current = c->order().current();
    const QString type = current ? current->orderType : c->order().orderType();
    guestOpen_ = true;
    if (type == u"DELIVERY") {
        const auto delivery = CartDialogs::installed().delivery;
        if (delivery) co_await delivery(this, c, false);
    } else if (current && !current->items.isEmpty()) {
        // the guest action of the cart: lines the server already holds
        co_await CartPanel::askGuestPhone(this, c);
    }
    if (!self) co_return;
    guestOpen_ = false;
    refocus();
}

void PosScreen::typeKey() {
    const std::optional<Order> &current = controller_.order().current();
    const QString type = current ? current->orderType : controller_.order().orderType();
    QStringList types;
    for (const char *code : {"DINE_IN", "PICKUP", "DELIVERY"}) {
        const QString c = QString::fromLatin1(code);
        // Dine-in needs the hall module, but stays in the list when it is the present type, so the
        // step starts from its real place.
        if (c == u"DINE_IN" && !controller_.hasModule(QStringLiteral("hall")) && type != c) continue;
        types.append(c);
    }
    const qsizetype at = types.indexOf(type);
    // With the hall, DELIVERY is at 2 and (2 + 1) % 3 gives DINE_IN; without it the list has two
    // entries and DELIVERY goes to PICKUP. A type not in the list starts at the first.
    const QString next = types.at(at < 0 ? 0 : (at + 1) % types.size());
    if (next == type) return;
    fireAndForget(guard(this, controller_.order().setOrderType(next)));
}

// ---- the search field's keys ----

QList<MenuProductRef> PosScreen::shownProducts() const {
    const Menu *menu = controller_.catalogue().saleMenu();
    if (!menu) return {};
    // Built anew from the present category, search text and stop filter, so a row index counts the
    // filtered products.
    return MenuView(*menu, controller_.catalogue().popular(), chosenCategory_, searchText_, stopOnly_).products();
}

MenuProductRef PosScreen::currentProduct() const {
    const QList<MenuProductRef> products = shownProducts();
    if (products.isEmpty()) return nullptr;
    // The row may outlast a longer list: row 7 with three products left gives the product at 2.
    return products.at(std::clamp(highlightedRow_, 0, int(products.size()) - 1));
}

bool PosScreen::searchKey(QKeyEvent &event) {
    if (!keyboardArrangement() || !controller_.catalogue().saleMenu()) return false;
    const int key = event.key();
    const bool ctrl = event.modifiers() & Qt::ControlModifier;
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        const int delta = key == Qt::Key_Down ? 1 : -1;
        if (ctrl)
            moveLine(delta);
        else
            moveRow(delta);
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (const MenuProductRef product = currentProduct()) add(defaultVariant(*product).ref(), false);
        return true;
    }
    // Digits by the key, not by the place: on the Kazakh layout the digit row types letters,
    // and those belong to the dish name.
    if (!ctrl && key >= Qt::Key_1 && key <= Qt::Key_9) {
        const MenuProductRef product = currentProduct();
        const int n = key - Qt::Key_0;
        // Key 2 takes variants[1]. With a single variant it adds nothing but is still taken, so 1
        // to 9 do not enter the search text; 0 is outside the range.
        if (product && int(product->variants.size()) >= n) add(product->variants[size_t(n - 1)].ref(), false);
        return true;
    }
    if (key == Qt::Key_Right) {
        const MenuProductRef product = currentProduct();
        QLineEdit *edit = search_->edit();
        // Right opens the choice only with the cursor at the end of the text, which an empty field
        // always meets; before that it is left to move the cursor.
        if (!product || edit->cursorPosition() < edit->text().size()) return false;
        add(defaultVariant(*product).ref(), true);
        return true;
    }
    if (key == Qt::Key_Escape) {
        // With nothing to reset, Escape is passed on.
        if (searchText_.isEmpty() && !stopOnly_) return false;
        stopOnly_ = false;
        highlightedRow_ = 0;
        // clear() signals the text change at once, so the filter and the row are reset before it.
        search_->edit()->clear();
        searchText_.clear();
        sync();
        return true;
    }
    if (isPlus(event)) {
        changeLine(1);
        return true;
    }
    if (isMinus(event)) {
        changeLine(-1);
        return true;
    }
    if (key == Qt::Key_Delete) {
        // While there is search text, Delete belongs to editing it; only an empty search lets it
        // remove the selected line.
        if (!searchText_.isEmpty()) return false;
        const auto *cart = static_cast<CartPanel *>(cart_);
        if (selectedCartLine_ && *selectedCartLine_ < controller_.order().cart().size() && canEdit() &&
            cart->lineControlsLive())
            removeLine(*selectedCartLine_);
        return true;
    }
    return false;
}

void PosScreen::moveRow(int delta) {
    const qsizetype count = shownProducts().size();
    if (count == 0) return;
    highlightedRow_ = std::clamp(highlightedRow_ + delta, 0, int(count) - 1);
    sync();
    // The scroll waits for the next turn of the event loop, after sync; with the list as context
    // it is dropped if the list is gone.
    QTimer::singleShot(0, list_, [list = list_] { list->showSelectedRow(); });
}

void PosScreen::moveLine(int delta) {
    const int count = int(controller_.order().cart().size());
    if (count == 0) return;
    // A missing or outdated selection starts from the last line: index 6 in a cart of four becomes
    // 3, and Up then gives 2. The ends do not wrap.
    const int start = selectedCartLine_ ? std::min(*selectedCartLine_, count - 1) : count - 1;
    selectedCartLine_ = std::clamp(start + delta, 0, count - 1);
    sync();
}

void PosScreen::changeLine(int delta) {
    if (!selectedCartLine_ || !canEdit()) return;
    const int index = *selectedCartLine_;
    if (index < 0 || index >= controller_.order().cart().size()) return;
    // the stepper's rule: no change while the lines shown may name another dish
    if (!static_cast<CartPanel *>(cart_)->lineControlsLive()) return;
    // Minus on a quantity of 1 removes the line instead of asking for zero.
    if (delta < 0 && controller_.order().cart()[index].quantity <= 1) {
        removeLine(index);
        return;
    }
    fireAndForget(guard(this, controller_.order().changeQuantity(index, delta)));
}

// ---- the focus ----

void PosScreen::scheduleKeepSearchFocused() {
    // The field learns the arrangement on each call, even when a focus check is already queued.
    search_->setComputer(keyboardArrangement());
    if (keepFocusQueued_) return;
    // One change may raise several signals; they share a single check.
    keepFocusQueued_ = true;
    QTimer::singleShot(0, this, &PosScreen::keepSearchFocused);
}

// A focus the cashier put on another control of the screen stays there; only a focus that is
// nowhere, or on the screen itself, comes back to the search.
void PosScreen::keepSearchFocused() {
    // Cleared before the early returns, or a check that ends there would block all later ones.
    keepFocusQueued_ = false;
    if (!isVisible() || !keyboardArrangement() || dishChoice_) return;
    // While another page lies on top of this one, the focus is left alone.
    if (const kaldro::RouteStack *stack = kaldro::RouteStack::of(this); stack && !stack->isTop(this)) return;
    QWidget *focus = window()->focusWidget();
    if (focus && focus != this && isAncestorOf(focus)) return;
    if (search_->isVisible()) search_->edit()->setFocus(Qt::OtherFocusReason);
}

// After a line went into the cart or was picked there, typing goes on in the search field.
void PosScreen::refocus() {
    // Unlike the queued check, this takes the focus even from another control of the screen.
    if (keyboardArrangement() && !dishChoice_ && search_->isVisible()) search_->edit()->setFocus(Qt::OtherFocusReason);
}

}  // namespace tolvu
