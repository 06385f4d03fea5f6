/*
 * Runs the cashier's main screen, from picking dishes to sending and paying an order. One set of
 * widgets serves every arrangement: arrange() moves them between a hidden parking place and the
 * wide or compact layout, while the sync methods push the controller's state into them. Changes
 * travel one way: a tap calls the controller, its areas signal a change, and the connected sync
 * methods redraw what depends on it. Network and dialog steps are coroutines that can outlive the
 * screen, so they hold a guarded pointer and test it after each wait. Sending and paying share one
 * guard, which allows a single such flow at a time. A timer keeps the order, the counters, the
 * menu and the settings fresh.
 */
#include "till/ui/order_entry/pos_screen.h"

#include "ui_kit/widgets/kaldro_progress.h"

#include "till/core/async.h"
#include "till/core/exceptions.h"
#include "till/i18n/strings.h"
#include "till/state/pos_controller.h"
#include "till/ui/order_entry/cart_panel.h"
#include "till/ui/order_entry/dish_panel.h"
#include "till/ui/common/display_helpers.h"
#include "till/ui/order_entry/menu_views.h"
#include "till/ui/order_entry/modifier_stops_dialog.h"
#include "till/ui/order_entry/more_menu.h"
#include "till/ui/orders/orders_screen.h"
#include "till/ui/orders/ert_settings_screen.h"
#include "till/ui/orders/preorders_screen.h"
#include "till/ui/orders/unfinished_orders_screen.h"
#include "till/ui/order_entry/parked_drafts.h"
#include "till/ui/payments/payment_dialog.h"
#include "till/ui/printing/print_queue_screen.h"
#include "till/ui/common/pos_about.h"
#include "till/ui/order_entry/pos_slots.h"
#include "till/ui/common/screen_functions.h"
#include "till/ui/common/send_pay_guard.h"
#include "till/ui/order_entry/search_field.h"
#include "till/ui/common/till_icons.h"
#include "till/ui/till_desk/cash_dialogs.h"
#include "till/ui/till_desk/courier_cash_screen.h"
#include "till/ui/till_desk/take_till_dialog.h"
#include "till/ui/till_desk/till_screen.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/motion.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/kaldro_note_bar.h"
#include "ui_kit/widgets/kaldro_sheet.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tolvu {

using kaldro::KaldroStatus;
using kaldro::KaldroText;
using kaldro::ThemeData;
using namespace kaldro::layouting;

// ---- layout rules ----

double PosScreen::compactThreshold(double textScale) { return std::max(textScale * 720, 380 / 0.42); }

// With normal text the limit is 380 / 0.42, about 905 px, since 720 is less; at a text scale of
// 1.5 it is 1080. The limit also protects the width functions below: from 905 px on, 0.42 of the
// width is at least 380, so their upper bounds don't fall below their lower ones.
bool PosScreen::compactAt(double width, double textScale) {
    const double threshold = compactThreshold(textScale);
    // Comparisons with NaN are false, so without this line an undefined width would be taken for a
    // wide window.
    if (std::isnan(width) || std::isnan(threshold)) return true;
    return width < threshold;
}

// Valid for widths that are not compact, because std::clamp needs its lower bound not to exceed
// the upper. At text scale 1 a window of 1000 px gives 420, the share of the width, and one of
// 1200 px gives the wanted 440.
double PosScreen::computerCartWidth(double width, double textScale) {
    return std::clamp(textScale * 440, 380.0, 0.42 * width);
}

// Slightly narrower than in the computer arrangement, as the section column takes room too: 1000
// px gives 410 and 1200 px gives 420 at text scale 1. The lower bound holds from about 830 px,
// which is below the compact limit.
double PosScreen::tabletCartWidth(double width, double textScale) {
    return std::clamp(textScale * 420, 340.0, 0.41 * width);
}

// At text scale 1 and 1000 px the column is 128 wide. At scale 1.5 the text wants 192, but a
// window of 1100 px allows 176.
double PosScreen::tabletCategoryWidth(double width, double textScale) {
    return std::clamp(textScale * 128, 116.0, 0.16 * width);
}

// Takes no window width: large text is capped at 200 px, so a scale of 2 gives 200 and not 256.
double PosScreen::compactCategoryWidth(double textScale) { return std::clamp(textScale * 128, 116.0, 200.0); }

// Gives the quantity in the cart per product id, summed over its variants: 2 of a small size and 1
// of a large one show as 3 on the product's tile.
QHash<QString, int> PosScreen::counts(const Menu *saleMenu, const QList<CartLine> &cart) {
    QHash<QString, int> out;
    if (!saleMenu || cart.isEmpty()) return out;
    // A line counts for the product of the first variant in menu order with its id. Asked on
    // every change of the screen: one walk of the menu, which ends once every id is placed.
    QHash<QString, const MenuProduct *> productOf;
    // Null marks an id not yet found in the menu. Two lines of the same variant share one entry,
    // which is why the counter below is taken from the hash and not from the cart.
    for (const CartLine &line : cart) productOf.insert(line.productVariantId, nullptr);
    qsizetype unplaced = productOf.size();
    for (const MenuCategory &category : saleMenu->categories()) {
        for (const MenuProductRef &product : category.products) {
            for (const MenuVariant &variant : product->variants) {
                const auto found = productOf.find(variant.id);
                // Skips variants that are not in the cart and those already placed, so the first
                // product in menu order keeps the count.
                if (found == productOf.end() || *found) continue;
                *found = product.get();
                if (--unplaced == 0) break;
            }
            if (unplaced == 0) break;
        }
        if (unplaced == 0) break;
    }
    // A line whose variant is not in this menu still has a null product here and is left out of
    // the counts.
    for (const CartLine &line : cart)
        if (const MenuProduct *product = productOf.value(line.productVariantId)) out[product->id] += int(line.quantity);
    return out;
}

// ---- small parts ----

namespace {

// The theme is kept in a static so that a reference into it stays good after the return. The next
// call on the same thread overwrites it, so use the colours before asking for others.
const kaldro::StatusColors &colours(const QWidget *widget, KaldroStatus status) {
    static thread_local kaldro::KaldroTheme theme;
    theme = kaldro::KaldroTheme::of(widget);
    return kaldro::statusColors(theme, status);
}

// A banner: a status-coloured strip with an icon, its content and a hairline under it.
class BannerStrip final : public kaldro::KaldroBox {
public:
    // The look is handed to the base before status_ has its value; that works because the function
    // reads the member when it is called, not when it is passed.
    BannerStrip(KaldroStatus status, kaldro::KaldroIcon icon, QWidget *parent)
        : KaldroBox([this](const ThemeData &) { return Look{.fill = colours(this, status_).background}; }, parent),
          status_(status) {
        if (!icon.isNull())
            icon_ = new kaldro::KaldroIconView(
                icon, 20, [status](const kaldro::KaldroTheme &t) { return kaldro::statusColors(t, status).foreground; },
                this);
    }
    // The strip's row: the icon, then the given parts.
    void setRow(std::vector<Item> parts) {
        parts.insert(parts.begin(), Cell{.item = icon_, .align = Qt::AlignVCenter});
        // The bottom margin is one pixel more than the top one, which leaves the last row of
        // pixels to the hairline.
        Row{.spacing = 10, .margins = {.left = 16, .top = 6, .right = 12, .bottom = 7}, .items = std::move(parts)}
            .attachTo(this);
    }
    // Makes a label in the strip's status colour, owned by the strip. It is not placed yet; the
    // caller passes it to setRow().
    KaldroText *text(const QString &value, bool bold = false) {
        const KaldroStatus status = status_;
        auto *label = new KaldroText(
            value,
            [status, bold, this](const ThemeData &d) {
                auto style = d.type.bodyMedium.withColor(colours(this, status).foreground);
                return bold ? style.withWeight(700) : style;
            },
            this);
        // The bold lead stays on one line while the plain text beside it wraps.
        label->setWordWrap(!bold);
        return label;
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        // The fill comes first, since it would cover a hairline drawn before it.
        KaldroBox::paintEvent(event);
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), kaldro::KaldroTheme::of(this).neutrals.line);
    }

private:
    KaldroStatus status_;
    kaldro::KaldroIconView *icon_ = nullptr;
};

kaldro::KaldroButton *bannerButton(const QString &label, const QString &key, QWidget *parent) {
    auto *button = new kaldro::KaldroButton(label, kaldro::KaldroButtonKind::secondary, parent);
    button->setCompact(true);
    button->setObjectName(key);
    return button;
}

}  // namespace

// The strips above the order area, shared by the wide and the compact layout. They are made once
// and sync() shows or hides them; just the rows for paid orders come and go. The owner sets the
// two callbacks after construction, which works because they are looked up when a button is
// pressed.
class BannerColumn final : public QWidget {
public:
    BannerColumn(PosController &controller, QWidget *parent) : QWidget(parent), controller_(controller) {
        const Strings &s = Strings::of();
        training_ = new BannerStrip(KaldroStatus::attention, icons::school(), this);
        training_->setObjectName(QStringLiteral("trainingMode"));
        trainingBold_ = training_->text(s.trainingMode() + QStringLiteral(". "), true);
        trainingText_ = training_->text(s.trainingBanner());
        training_->setRow({Cell{.item = trainingBold_, .align = Qt::AlignTop}, Cell{.item = trainingText_, .stretch = 1}});

        unreachable_ = new BannerStrip(KaldroStatus::problem, kaldro::KaldroIcon::cloudOff(), this);
        unreachableText_ = unreachable_->text(s.shiftUnchecked());
        unreachableText_->setObjectName(QStringLiteral("shiftUnchecked"));
        unreachable_->setRow({Cell{.item = unreachableText_, .stretch = 1}});

        paid_ = new QWidget(this);
        paid_->setObjectName(QStringLiteral("paidNotSent"));
        paidRows_ = Column{}.attachTo(paid_);

        take_ = new TakeTillBanner(controller_, this);

        cash_ = new BannerStrip(KaldroStatus::attention, icons::payments(), this);
        cash_->setObjectName(QStringLiteral("cashOverLimit"));
        cashText_ = cash_->text(s.tooMuchCash());
        withdraw_ = bannerButton(s.withdrawal(), QStringLiteral("cashOverLimitWithdraw"), cash_);
        cash_->setRow({Cell{.item = cashText_, .stretch = 1}, Cell{.item = withdraw_, .align = Qt::AlignVCenter}});
        Column{.items = {training_, unreachable_, paid_, take_, cash_}}.attachTo(this);
    }

    std::function<void(QString)> sendToKitchen;
    std::function<void()> withdraw;

    void sync() {
        const Strings &s = Strings::of();
        trainingBold_->setText(s.trainingMode() + QStringLiteral(". "));
        trainingText_->setText(s.trainingBanner());
        unreachableText_->setText(s.shiftUnchecked());
        cashText_->setText(s.tooMuchCash());
        withdraw_->setLabel(s.withdrawal());
        training_->setVisible(controller_.training());
        unreachable_->setVisible(controller_.till().coreUnreachable());
        take_->setVisible(controller_.till().handoverToMe());
        // The cash warning is held back while the shift can't be checked; the strip saying so is
        // shown in its place.
        cash_->setVisible(controller_.till().cashOverLimit() && !controller_.till().coreUnreachable());
        // The warning itself is for everyone at the till, the button just for those allowed to
        // move cash.
        withdraw_->setVisible(controller_.canCashOperation());
        withdraw_->setOnPressed([this] {
            if (withdraw) withdraw();
        });

        const QList<Order> &orders = controller_.placed().paidNotSentOrders();
        QStringList ids;
        for (const Order &order : orders) ids << order.id;
        // The rows are made again when the orders or the language change and not on every sync,
        // which would replace a button under the cashier's finger. The button's own text serves as
        // the mark of the language.
        if (ids != paidIds_ || s.toKitchen() != paidLanguage_) {
            paidIds_ = ids;
            paidLanguage_ = s.toKitchen();
            // takeAt() hands over the layout item, and a layout item does not own its widget, so
            // both have to be deleted.
            while (QLayoutItem *item = paidRows_->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            for (const Order &order : orders) {
                auto *row = new BannerStrip(KaldroStatus::attention, icons::kitchen(), paid_);
                KaldroText *text = row->text(s.paidNotSent(s.orderTitle(order.number, order.training)));
                auto *button = bannerButton(s.toKitchen(), QStringLiteral("paidNotSentSend-") + order.id, row);
                row->setRow({Cell{.item = text, .stretch = 1}, Cell{.item = button, .align = Qt::AlignVCenter}});
                paidRows_->addWidget(row);
            }
        }
        const bool busy = controller_.busy();
        // Rows and ids were filled in the same order, so the index pairs a button with its order.
        for (int i = 0; i < paidRows_->count(); ++i) {
            auto *row = paidRows_->itemAt(i)->widget();
            auto *button = row ? row->findChild<kaldro::KaldroButton *>() : nullptr;
            if (!button || i >= paidIds_.size()) continue;
            const QString id = paidIds_.at(i);
            // Set on every pass, as the busy state changes without the rows being made again. An
            // empty handler turns the button off while another operation runs.
            button->setOnPressed(busy ? std::function<void()>() : std::function<void()>([this, id] {
                if (sendToKitchen) sendToKitchen(id);
            }));
        }
        paid_->setVisible(!orders.isEmpty());
    }

private:
    PosController &controller_;
    BannerStrip *training_;
    KaldroText *trainingBold_;
    KaldroText *trainingText_;
    BannerStrip *unreachable_;
    KaldroText *unreachableText_;
    QWidget *paid_;
    QBoxLayout *paidRows_;
    QStringList paidIds_;
    QString paidLanguage_;
    TakeTillBanner *take_;
    BannerStrip *cash_;
    KaldroText *cashText_;
    kaldro::KaldroButton *withdraw_;
};

// The stop-list chip: the count of stopped dishes; a press shows only them, or everything again.
class StopChip final : public kaldro::KaldroPressable {
public:
    StopChip(bool tall, QWidget *parent) : KaldroPressable(parent), tall_(tall) {
        setObjectName(QStringLiteral("stopListCount"));
        setFocusPolicy(Qt::NoFocus);
        setBorderRadius(12);
        // The tall form stands at the foot of the section column and fills its width; the short
        // one trails the chips and is as wide as its text.
        setMinimumHeight(tall ? 60 : 36);
        setSizePolicy(tall ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // The count changes the width of the short form, so the layout is asked to measure again
    // besides the repaint.
    void setState(int count, bool on) {
        count_ = count;
        on_ = on;
        setProperty("selected", on);
        setAccessibleName(text());
        updateGeometry();
        update();
    }
    int count() const { return count_; }
    QString text() const {
        return tall_ ? QString::number(count_) + u' ' + Strings::of().stopListShort()
                     : Strings::of().stopListCount(count_);
    }
    QSize sizeHint() const override {
        const auto data = ThemeData::of(this);
        const double scale = kaldro::uiScale(this);
        // At scale 1 with a 16 px small line the sum is 16 + 20.8 + 16, about 53, so the minimum
        // of 60 applies; larger text makes the chip grow.
        if (tall_)
            return QSize(100,
                         std::max(60, int(std::ceil(data->type.bodySmall.lineHeight(scale) + 16 * scale * 1.3 + 16))));
        // Margin, icon, gap, text and margin, matching the positions in paintContent(): 80 px of
        // text gives 128.
        const double w = 12 + 18 + 6 + textWidth(this, Strings::of().stopListCount(count_), data->type.labelLarge) + 12;
        return QSize(int(std::ceil(w)), 36);
    }
    // The tall chip may be squeezed to 60 px in a narrow column; the short one keeps the room for
    // its whole text.
    QSize minimumSizeHint() const override { return QSize(tall_ ? 60 : sizeHint().width(), tall_ ? 60 : 36); }

protected:
    void paintContent(QPainter &p) override {
        const auto data = ThemeData::of(this);
        const kaldro::StatusColors &c = colours(this, KaldroStatus::problem);
        kaldro::paintBox(p, QRectF(rect()), c.background, 12,
                         on_ ? kaldro::Border{.width = 2, .color = c.foreground} : kaldro::Border{});
        const double scale = kaldro::uiScale(this);
        if (tall_) {
            const auto bold = data->type.titleMedium.withSize(16).withWeight(800);
            const QString n = QString::number(count_);
            const double nw = textWidth(this, n, bold);
            const double line = bold.lineHeight(scale);
            const double small = data->type.bodySmall.lineHeight(scale);
            const double top = (height() - line - small) / 2;
            // Icon, gap and number are centred as one block. In a chip 100 wide with a 20 px
            // number, x is (100 - 18 - 4 - 20) / 2 = 29, the number starts at 51 and ends at 71,
            // which leaves 29 on the right as well.
            const double x = (width() - 18 - 4 - nw) / 2;
            icons::warning().paint(p, QRectF(x, top + (line - 18) / 2, 18, 18), c.foreground);
            p.setPen(c.foreground);
            p.setFont(bold.font(scale));
            // Two pixels more than measured, so rounding does not cut the last digit.
            p.drawText(QRectF(x + 22, top, nw + 2, line), Qt::AlignLeft | Qt::AlignVCenter, n);
            p.setFont(data->type.bodySmall.font(scale));
            p.drawText(QRectF(4, top + line, width() - 8, small), Qt::AlignCenter, Strings::of().stopListShort());
            return;
        }
        icons::warning().paint(p, QRectF(12, (height() - 18) / 2.0, 18, 18), c.foreground);
        p.setPen(c.foreground);
        p.setFont(data->type.labelLarge.font(scale));
        p.drawText(QRectF(36, 0, width() - 42, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   Strings::of().stopListCount(count_));
    }

private:
    bool tall_;
    int count_ = 0;
    bool on_ = false;
};

// The compact layout's two destinations: the menu and the cart with its badge.
class CompactNav final : public QWidget {
public:
    // The index given to the callback is 0 for the menu and 1 for the cart, and setState() takes
    // the same numbers.
    explicit CompactNav(std::function<void(int)> choose, QWidget *parent)
        : QWidget(parent), choose_(std::move(choose)) {
        std::vector<Item> row;
        for (int i = 0; i < 2; ++i) {
            auto *button = new Destination(i, this);
            button->setOnTap([this, i] { choose_(i); });
            row.push_back(Cell{.item = button, .stretch = 1});
            buttons_.append(button);
        }
        Row{.spacing = 8, .margins = Margins::symmetric(8, 6), .items = row}.attachTo(this);
        kaldro::KaldroNoteBar::keepClear(this);
        buttons_[0]->setObjectName(QStringLiteral("menuTab"));
        buttons_[1]->setObjectName(QStringLiteral("cartTab"));
    }
    void setState(int page, const QString &cartLabel, int badge) {
        buttons_[0]->set(Strings::of().menu(), 0, page == 0);
        buttons_[1]->set(cartLabel, badge, page == 1);
    }
    QString cartLabel() const { return buttons_[1]->label; }
    int badge() const { return buttons_[1]->badge; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const kaldro::KaldroTheme theme = kaldro::KaldroTheme::of(this);
        p.fillRect(rect(), theme.neutrals.surface);
        p.fillRect(QRect(0, 0, width(), 1), theme.neutrals.line);
    }

private:
    class Destination final : public kaldro::KaldroPressable {
    public:
        Destination(int index, QWidget *parent) : KaldroPressable(parent), index_(index) {
            setFocusPolicy(Qt::NoFocus);
            setMinimumHeight(56);
        }
        // The text and the count are public so that the navigation can read back what it shows;
        // the selected state is also kept as a property of the widget.
        void set(const QString &text, int count, bool selected) {
            label = text;
            badge = count;
            selected_ = selected;
            setProperty("selected", selected);
            update();
        }
        QString label;
        int badge = 0;

    protected:
        void paintContent(QPainter &p) override {
            const auto data = ThemeData::of(this);
            const kaldro::KaldroTheme &theme = data->kaldro;
            const double scale = kaldro::uiScale(this);
            const QColor ink = selected_ ? theme.palette.onSoft : theme.neutrals.secondary;
            // The pill is 64 by 28 and starts 4 px from the top. The 22 px icon sits in its
            // middle, hence its top at 4 + 3 = 7.
            const QRectF pill((width() - 64) / 2.0, 4, 64, 28);
            if (selected_) kaldro::paintBox(p, pill, theme.palette.soft, 14);
            (index_ == 0 ? icons::menuBook() : icons::basket())
                .paint(p, QRectF(pill.center().x() - 11, 7, 22, 22), ink);
            // A count of zero draws no badge, which is how the menu destination never gets one.
            if (badge > 0) {
                const QString n = QString::number(badge);
                const auto style = data->type.labelSmall.withWeight(700);
                // At least as wide as it is high, so a single digit gives a circle: 7 px of text
                // stays at 18, while 14 px widens the badge to 22.
                const double w = std::max(18.0, textWidth(this, n, style) + 8);
                const QRectF dot(pill.center().x() + 6, 2, w, 18);
                kaldro::paintBox(p, dot, theme.problem.foreground, 9);
                p.setFont(style.font(scale));
                p.setPen(theme.neutrals.surface);
                p.drawText(dot, Qt::AlignCenter, n);
            }
            p.setFont(data->type.labelMedium.withWeight(selected_ ? 700 : 500).font(scale));
            p.setPen(ink);
            p.drawText(QRectF(4, 34, width() - 8, height() - 36), Qt::AlignHCenter | Qt::AlignTop, label);
        }

    private:
        int index_;
        bool selected_ = false;
    };

    std::function<void(int)> choose_;
    QList<Destination *> buttons_;
};

namespace {

// The dish panel's place: a new panel for each dish taken into it.
QWidget *makeDishPanelPlace() {
    auto *place = new QWidget;
    Column{.margins = Margins::symmetric(16, 12)}.attachTo(place);
    return place;
}

// The section column's box: the surface, a hairline on its right edge.
class SideColumn final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const kaldro::KaldroTheme theme = kaldro::KaldroTheme::of(this);
        p.fillRect(rect(), theme.neutrals.surface);
        p.fillRect(QRect(width() - 1, 0, 1, height()), theme.neutrals.line);
    }
};

class CompactBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const kaldro::KaldroTheme theme = kaldro::KaldroTheme::of(this);
        p.fillRect(rect(), theme.neutrals.surface);
        p.fillRect(QRect(0, height() - 1, width(), 1), theme.neutrals.line);
    }
};

QCoro::Task<std::optional<QString>> askOutsideHours(QPointer<PosScreen> screen, QString message) {
    // Runs when the controller asks, which can be after the screen has gone or been hidden. No
    // dialog is opened then, and the empty answer means that no reason was given.
    if (!screen || !screen->isVisible()) co_return std::nullopt;
    const Strings &s = Strings::of();
    co_return co_await askReason(screen, s.acceptOutsideHours(message), s.whyOutsideHours());
}

// A banner row the whole of which is one tap.
QWidget *tappableStrip(const QString &key, KaldroStatus status, kaldro::KaldroIcon icon, KaldroText **text,
                       std::function<void()> tap) {
    // The label inside is handed out through `text`, because the caller fills it later, when there
    // is something to announce.
    auto *pressable = new kaldro::KaldroPressable;
    pressable->setObjectName(key);
    pressable->setBorderRadius(0);
    auto *strip = new BannerStrip(status, std::move(icon), nullptr);
    *text = strip->text(QString());
    strip->setRow({Cell{.item = *text, .stretch = 1}});
    // Without this the strip would receive the clicks itself and the pressable around it would
    // never see a tap.
    strip->setAttribute(Qt::WA_TransparentForMouseEvents);
    pressable->setChild(strip);
    pressable->setOnTap(std::move(tap));
    return pressable;
}

// A host's layout made again around parts taken from the parking place.
template <typename Layout>
void relayout(QWidget *host, const Layout &layout, std::initializer_list<QWidget *> parts) {
    // A widget keeps the layout it has until that one is deleted, so the old one goes first.
    // Deleting a layout leaves the widgets alone. The parts were hidden by park(), so they must be
    // shown again here.
    delete host->layout();
    layout.attachTo(host);
    for (QWidget *part : parts) part->show();
}

}  // namespace

// ---- the screen ----

PosScreen::PosScreen(PosController &controller, QWidget *parent) : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("posScreen"));
    // a click on the screen's background leaves the keys in the search field
    setFocusPolicy(Qt::TabFocus);
    const Strings &s = Strings::of();

    // A hidden child that owns the parts not in use at the moment. They keep their state there,
    // such as the search text, until arrange() places them again.
    parking_ = new QWidget(this);
    parking_->hide();

    banners_ = new BannerColumn(controller_, this);
    banners_->sendToKitchen = [this](QString id) { fireAndForget(sendToKitchen(id)); };
    banners_->withdraw = [this] { fireAndForget(withdraw()); };
    wide_ = new QWidget(this);
    compactBox_ = new QWidget(this);
    // Both layouts share the space under the banners, and arrange() keeps exactly one of them
    // visible.
    Column{.items = {banners_, Cell{.item = wide_, .stretch = 1}, Cell{.item = compactBox_, .stretch = 1}}}.attachTo(this);

    // the order section's parts
    search_ = new SearchField([this](QString text) { setQuery(text); });
    chips_ = new CategoryChips;
    // There are three stop chips, for the chips row, the section column and the strip. They switch
    // the same stopOnly_ flag, and syncMenu() updates them together.
    stopShort_ = new StopChip(false, nullptr);
    stopShort_->setOnTap([this] { setStopOnly(!stopOnly_); });
    chips_->setTrailing(stopShort_);
    chipsRow_ = chips_;
    list_ = new MenuList;
    leftColumn_ = new SideColumn;
    column_ = new CategoryColumn(leftColumn_);
    stopTall_ = new StopChip(true, leftColumn_);
    stopTall_->setOnTap([this] { setStopOnly(!stopOnly_); });
    // The right margin of one pixel keeps the children off the hairline that the column paints on
    // its edge.
    Column{.spacing = 8,
           .margins = {.right = 1},
           .items = {Cell{.item = column_, .stretch = 1},
                     Row{.margins = {.left = 8, .right = 8, .bottom = 8}, .items = {stopTall_}}}}
        .attachTo(leftColumn_);
    tiles_ = new MenuTiles;
    stripChips_ = new CategoryChips;
    stopStrip_ = new StopChip(false, nullptr);
    stopStrip_->setMinimumHeight(40);
    stopStrip_->setOnTap([this] { setStopOnly(!stopOnly_); });
    stripChips_->setTrailing(stopStrip_);
    auto *stripArea = kaldro::kaldroScrollArea(stripChips_, nullptr, Qt::Horizontal);
    // The strip keeps its own width and scrolls sideways, so nobody resizes it automatically;
    // syncMenu() does it after each change of the chips.
    stripArea->setWidgetResizable(false);
    stripArea->setObjectName(QStringLiteral("categoryStrip"));
    strip_ = stripArea;
    dishPanel_ = makeDishPanelPlace();
    cart_ = new CartPanel(cartInputs());
    // Each part starts in the parking place, and the first arrange() takes out those its layout
    // needs.
    for (QWidget *part : {static_cast<QWidget *>(search_), chipsRow_, static_cast<QWidget *>(list_), leftColumn_,
                          static_cast<QWidget *>(tiles_), strip_, dishPanel_, cart_})
        park(part);

    // wide layout
    {
        topBar_ = new PosTopBar(
            controller_,
            {.section = [this](PosSection section) { fireAndForget(goTo(section)); },
             .print = [this] { fireAndForget(afterPage(openPrintQueuePage(this, controller_.print(), controller_))); },
             .menu = [this](QString id) { menuChosen(id); },
             .siteMode = [this](bool manual) { fireAndForget(siteMode(manual)); }});
        auto *topBarMark = new kaldro::KaldroTopBarMark(topBar_);

        preorderNotice_ = tappableStrip(QStringLiteral("preorderSoonBar"), KaldroStatus::attention, icons::alarm(),
                                        &preorderText_, [this] { fireAndForget(goTo(PosSection::preorders)); });
        // Starts without a draft; syncBars() fills and shows the bar once the cashier leaves the
        // order section with an order not placed.
        draftBar_ = new UnplacedDraftBar(std::nullopt, 0, [this] { fireAndForget(goTo(PosSection::order)); });

        // a section going out stays in the host until it is deleted
        sectionHost_ = new QWidget;
        Column{.spacing = 6}.attachTo(sectionHost_);
        Column{.items = {topBarMark, preorderNotice_, draftBar_, Cell{.item = sectionHost_, .stretch = 1}}}.attachTo(
            wide_);
    }
    orderSection_ = new QWidget;
    orderSection_->setObjectName(QStringLiteral("orderSection"));
    loading_ = kaldro::kaldroProgressPage(QStringLiteral("loading"));
    loading_->setObjectName(QStringLiteral("menuLoading"));
    park(orderSection_);
    park(loading_);

    // compact layout
    {
        auto *bar = new CompactBar;
        bar->setMinimumHeight(64);
        barTitle_ = new BarTitle(QString(), bar);
        compactSite_ = new TopBarChip(icons::language(), bar);
        compactSite_->setObjectName(QStringLiteral("siteMode"));
        auto *orders = new TopBarChip(icons::receipt(), bar);
        orders->setObjectName(QStringLiteral("shiftOrders"));
        orders->setPadding(8);
        orders->setOnTap([this] { fireAndForget(afterPage(openOrdersPage(this, controller_))); });
        kaldro::followTexts(orders, [orders] { orders->setToolTip(Strings::of().tabShiftOrders()); });
        auto *more = new TopBarChip(icons::moreVertical(), bar);
        more->setObjectName(QStringLiteral("more"));
        more->setPadding(8);
        // The entries are worked out at the tap, so they fit the permissions of that moment. The
        // answer arrives after the menu has closed, hence the guarded pointer.
        more->setOnTap([this, more] {
            openMoreMenu(more, controller_, compactMenuItems(controller_),
                         [self = QPointer<PosScreen>(this)](QString id) {
                             if (self) self->menuChosen(id);
                         });
        });
        // The bottom margin leaves one pixel more than the top for the hairline that the bar
        // paints.
        Row{.spacing = 4,
            .margins = {.left = 16, .top = 8, .right = 8, .bottom = 9},
            .items = {Cell{.item = barTitle_, .stretch = 1}, compactSite_, orders, more}}
            .attachTo(bar);

        // A second progress page, as the first belongs to the wide layout's section and a widget
        // can stand in one place only.
        compactLoading_ = kaldro::kaldroProgressPage(QStringLiteral("loading"));
        compactLoading_->setObjectName(QStringLiteral("menuLoading"));
        pages_ = new QStackedWidget;
        menuPage_ = new QWidget;
        cartPage_ = new QWidget;
        // The order matters: compactPage_ and the navigation's index are used directly as
        // positions in this stack.
        pages_->addWidget(menuPage_);
        pages_->addWidget(cartPage_);
        nav_ = new CompactNav([this](int page) { setCompactPage(page); }, nullptr);
        Column{.items = {bar, Cell{.item = compactLoading_, .stretch = 1}, Cell{.item = pages_, .stretch = 1}, nav_}}
            .attachTo(compactBox_);
    }
    wide_->hide();
    compactBox_->hide();

    fade_ = new QVariantAnimation(this);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    fade_->setEasingCurve(kaldro::KaldroMotion::curve());
    // The animation drives whichever section is shown now, not the one it was started for, so a
    // section replaced during the fade is not touched again.
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        if (!sectionWidget_) return;
        if (auto *effect = kaldro::KaldroMotionEffect::on(sectionWidget_)) effect->setOpacity(v.toDouble());
    });
    connect(fade_, &QVariantAnimation::finished, this, [this] {
        if (sectionWidget_) kaldro::KaldroMotionEffect::settle(sectionWidget_);
    });

    // start
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // The modules may have changed while the application was in the background.
        if (state == Qt::ApplicationActive) fireAndForget(controller_.session().refreshModules());
    });
    // each area's change syncs the parts that show it
    connect(&controller_.session(), &SessionArea::changed, this, [this] {
        // A change of the session can alter permissions, which touch nearly everything shown, so
        // this one runs the full sync. The handlers below refresh less.
        sync();
        showNotice();
    });
    connect(&controller_.till(), &TillArea::changed, this, [this] {
        banners_->sync();
        syncBars();
        // Calling arrange() from each handler costs little, because it returns early while the
        // arrangement stays the same.
        arrange();
    });
    connect(&controller_.placed(), &PlacedOrdersArea::changed, this, [this] {
        banners_->sync();
        showNotice();
    });
    connect(&controller_.catalogue(), &CatalogueArea::changed, this, [this] {
        syncMenu();
        syncBars();
        arrange();
    });
    connect(&controller_.order(), &OrderArea::changed, this, [this] {
        syncMenu();
        syncBars();
        arrange();
        showNotice();
    });
    connect(&controller_.drafts(), &DraftsArea::changed, this, [this] {
        syncBars();
        arrange();
        showNotice();
    });
    connect(&controller_, &PosCore::sharedChanged, this, [this] {
        syncBars();
        arrange();
    });
    connect(&controller_.screenMode(), &PosScreenModeChoice::changed, this, [this] {
        arrange();
        sync();
    });
    kaldro::followTexts(this, [this] { sync(); });
    controller_.order().askOutsideHoursReason = [self = QPointer<PosScreen>(this)](QString message) {
        return askOutsideHours(self, std::move(message));
    };
    // A draft can be resumed from a page or sheet above this screen. Those are closed first, so
    // that the cashier sees the order section with the draft in it.
    controller_.drafts().onDraftResumed = [self = QPointer<PosScreen>(this)] {
        if (!self || !self->isVisible()) return;
        kaldro::RouteStack::of(self)->closeAbove(self);
        fireAndForget(self->goTo(PosSection::order));
    };
    tick_ = controller_.timers().timer(std::chrono::seconds(15), this);
    tick_->setObjectName(QStringLiteral("posTick"));
    connect(tick_, &QTimer::timeout, this, &PosScreen::tick);
    tick_->start();
    (void)s;
    installKeys();
    // Fills the counters straight away; the first tick is 15 seconds off.
    fireAndForget(refreshBadges());
}

// The controller outlives the screen. Its two hooks are cleared so that it does not call on behalf
// of a screen that no longer exists.
PosScreen::~PosScreen() {
    tick_->stop();
    controller_.order().askOutsideHoursReason = nullptr;
    controller_.drafts().onDraftResumed = nullptr;
}

PosScreenMode PosScreen::mode() const { return controller_.screenMode().mode(); }

// The new parent takes the widget out of the layout it was in, so its former host can be laid out
// again without it.
void PosScreen::park(QWidget *widget) {
    widget->hide();
    widget->setParent(parking_);
}

void PosScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    arrange();
}

// The size may have changed while the screen was hidden, so the layout is settled before the
// content is refreshed.
void PosScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    arrange();
    sync();
    // Keys need a widget with focus to arrive here; a child that already has it keeps it.
    if (!focusWidget()) setFocus(Qt::OtherFocusReason);
}

// Which widgets stand where: decided from the width, the arrangement and whether a dish is
// open; the same widgets are moved, never made again.
void PosScreen::arrange() {
    const double scale = kaldro::uiScale(this);
    const double w = width();
    const bool compact = compactAt(w, scale);
    compact_ = compact;
    const PosScreenMode m = mode();
    const bool menuLoaded = controller_.catalogue().menu().has_value();
    // Matters in the compact layout alone: enough room puts the sections in a column, less puts
    // them in a strip above the tiles. At 700 px that is the column with normal text and the strip
    // at scale 1.25, where the limit is 750.
    const bool wideMenu = w >= 600 * scale;
    // The dish panel exists beside the cart in the computer arrangement. Elsewhere a dish is
    // chosen in a sheet, so an open choice does not change the layout there.
    const bool panel = dishChoice_ && m == PosScreenMode::computer && !compact;

    // widths follow the window at every pass
    if (compact) {
        leftColumn_->setFixedWidth(int(compactCategoryWidth(scale)));
    } else if (m == PosScreenMode::computer) {
        cart_->setFixedWidth(int(std::floor(computerCartWidth(w, scale))));
    } else {
        cart_->setFixedWidth(int(std::floor(tabletCartWidth(w, scale))));
        leftColumn_->setFixedWidth(int(std::floor(tabletCategoryWidth(w, scale))));
    }
    // Undoes the fixed width from an earlier wide pass; otherwise the cart would not fill its page
    // on a narrow window.
    if (compact) cart_->setMinimumWidth(0), cart_->setMaximumWidth(QWIDGETSIZE_MAX);

    // Sums up all that decides the layout: compact, mode, panel, wide menu and menu loaded. A 700
    // px window with normal text and a loaded menu gives 1, the mode's number, 0, 1 and 1.
    const QString as =
        QStringLiteral("%1/%2/%3/%4/%5").arg(compact).arg(int(m)).arg(panel).arg(compact && wideMenu).arg(menuLoaded);
    // Dragging a window from 1200 to 1100 px ends here: the widths above were updated and no
    // widget has to move. Moving them on each resize would cost time and could drop the focus.
    if (as == arrangedAs_ && laidOut_) return;
    arrangedAs_ = as;
    laidOut_ = true;

    // Everything is parked before anything is placed, so a part never stays in a layout that no
    // longer shows it.
    for (QWidget *part : {static_cast<QWidget *>(search_), chipsRow_, static_cast<QWidget *>(list_), leftColumn_,
                          static_cast<QWidget *>(tiles_), strip_, dishPanel_, cart_})
        park(part);

    wide_->setVisible(!compact);
    compactBox_->setVisible(compact);
    if (compact) {
        compactLoading_->setVisible(!menuLoaded);
        pages_->setVisible(menuLoaded);
        const Margins inset{.left = 12, .top = 12, .right = 12};
        if (wideMenu) {
            const Column middle{.spacing = 12, .margins = inset, .items = {search_, Cell{.item = tiles_, .stretch = 1}}};
            relayout(menuPage_, Row{.items = {leftColumn_, Cell{.item = middle, .stretch = 1}}},
                     {leftColumn_, search_, tiles_});
        } else {
            relayout(menuPage_,
                     Column{.spacing = 8, .margins = inset, .items = {search_, strip_, Cell{.item = tiles_, .stretch = 1}}},
                     {search_, strip_, tiles_});
        }
        relayout(cartPage_, Column{.items = {Cell{.item = cart_, .stretch = 1}}}, {cart_});
        // The page chosen last is kept in compactPage_ and survives a spell in the wide layout.
        pages_->setCurrentIndex(compactPage_);
    } else if (m == PosScreenMode::computer && panel) {
        // The dish panel takes the place of search, sections and list; these wait in the parking
        // place until the panel closes.
        relayout(orderSection_, Row{.items = {Cell{.item = dishPanel_, .stretch = 1}, cart_}}, {dishPanel_, cart_});
    } else if (m == PosScreenMode::computer) {
        const Column left{.spacing = 12,
                          .margins = {.left = 16, .top = 12, .right = 16},
                          .items = {search_, chipsRow_, Cell{.item = list_, .stretch = 1}}};
        relayout(orderSection_, Row{.items = {Cell{.item = left, .stretch = 1}, cart_}}, {search_, chipsRow_, list_, cart_});
    } else {
        const Column middle{.spacing = 12,
                            .margins = {.left = 12, .top = 12, .right = 12},
                            .items = {search_, Cell{.item = tiles_, .stretch = 1}}};
        relayout(orderSection_, Row{.items = {leftColumn_, Cell{.item = middle, .stretch = 1}, cart_}},
                 {leftColumn_, search_, tiles_, cart_});
    }
    // Comes last because the section to show depends on whether the menu is loaded, which is part
    // of the key above.
    placeSection();
}

// The wide layout's section: the order section (or the progress until the menu is loaded),
// else the section's screen, made anew each time it is shown.
void PosScreen::placeSection() {
    QWidget *want = nullptr;
    const bool menuLoaded = controller_.catalogue().menu().has_value();
    if (section_ == PosSection::order) {
        want = menuLoaded ? orderSection_ : loading_;
    } else if (sectionWidget_ && sectionWidget_->property("section").toInt() == int(section_)) {
        // The screen already shown for this section is used again, so a sync does not throw away
        // its scroll position or what was typed into it.
        want = sectionWidget_;
    } else {
        const Strings &s = Strings::of();
        const QString key = section_ == PosSection::orders      ? QStringLiteral("ordersSection")
                            : section_ == PosSection::preorders ? QStringLiteral("preordersSection")
                                                                : QStringLiteral("tillSection");
        const QString title = section_ == PosSection::orders      ? s.tabShiftOrders()
                              : section_ == PosSection::preorders ? s.tabPreorders()
                                                                  : s.tabTill();
        if (section_ == PosSection::orders)
            want = new OrdersScreen(controller_, true, [this](const QList<OrderSummary> &list) { ordersLoaded(list); });
        else if (section_ == PosSection::till) {
            want = new TillScreen(controller_);
            want->setObjectName(key);
        } else if (section_ == PosSection::preorders)
            want = new PreordersScreen(controller_, true);
        else
            want = new SlotPlaceholder(key, title);
        // Remembers which section the widget was made for; the next call compares it with
        // section_.
        want->setProperty("section", int(section_));
    }
    // The usual case, since arrange() comes here after each new layout while the section rarely
    // changes.
    if (want == sectionWidget_ && want->parentWidget() == sectionHost_) return;
    QWidget *old = sectionWidget_;
    // Section screens are made per visit and deleted after it, at the next return to the event
    // loop because the change may have been started from inside one. The order section and the
    // progress page are made once and go back to the parking place.
    if (old && old != orderSection_ && old != loading_)
        old->deleteLater();
    else if (old)
        park(old);
    sectionWidget_ = want;
    sectionHost_->layout()->addWidget(want);
    want->show();
    // The incoming section fades in; the one it replaces is gone at once.
    const int ms = kaldro::KaldroMotion::of(this, kaldro::KaldroMotion::kEntranceMs);
    fade_->stop();
    // Without motion, or for the very first section, the widget appears at full strength at once.
    // Otherwise it is made transparent before the animation starts, so it doesn't flash.
    if (ms > 0 && old) {
        if (auto *effect = kaldro::KaldroMotionEffect::on(want)) effect->setOpacity(0);
        fade_->setDuration(ms);
        fade_->start();
    }
}

// The full refresh. Where one area has changed, the handlers in the constructor call just the
// parts they need.
void PosScreen::sync() {
    banners_->sync();
    syncMenu();
    static_cast<CartPanel *>(cart_)->setInputs(cartInputs());
    syncBars();
    arrange();
}

// The menu views, the section chips and the stop chips: the menu, the cart's counts and the
// right to stop dishes.
void PosScreen::syncMenu() {
    const Menu *menu = controller_.catalogue().saleMenu();
    // Until a menu is loaded the views get an empty MenuView, so they need no case of their own.
    const MenuView view =
        menu ? MenuView(*menu, controller_.catalogue().popular(), chosenCategory_, searchText_, stopOnly_) : MenuView();
    const QList<MenuProductRef> products = view.products();
    // Filtering can shorten the list under the highlight: with 5 products left, row 7 becomes row
    // 4, and with none it becomes 0.
    if (highlightedRow_ >= products.size()) highlightedRow_ = products.isEmpty() ? 0 : int(products.size()) - 1;

    MenuActions actions;
    actions.add = [this](MenuVariantRef v) { add(std::move(v), false); };
    // The same path as a plain tap, but with the choice forced open even for a dish that needs
    // none.
    actions.open = [this](MenuVariantRef v) { add(std::move(v), true); };
    // Without the right the action stays empty, so the views have nothing to call.
    if (controller_.canManageStopList()) actions.hold = [this](MenuVariantRef v) { hold(std::move(v)); };
    const auto pick = [this](QString id) { pickCategory(id); };
    chips_->setView(view, pick);
    stripChips_->setView(view, pick);
    // Its scroll area does not size it, so it must be given its new width here or the added chips
    // would be cut off.
    stripChips_->resize(stripChips_->sizeHint());
    column_->setView(view, pick);
    list_->setProducts(products, actions);
    list_->setSelectedRow(highlightedRow_);
    tiles_->setProducts(products, counts(menu, controller_.order().cart()), actions);
    // A menu is never changed once read: its stopped dishes are counted once per menu.
    if (!menu) {
        stoppedIn_ = {};
        stopped_ = 0;
    } else if (!stoppedIn_.isSharedWith(menu->categories()) || menu->categories().isEmpty()) {
        // Keeping a copy of the list also keeps its data alive, so a later menu can't come to lie
        // at the same address and be taken for this one. An empty menu is recounted each time,
        // since empty lists may share the same null data.
        stoppedIn_ = menu->categories();
        stopped_ = int(view.stopped().size());
    }
    for (StopChip *chip : {stopShort_, stopTall_, stopStrip_}) {
        chip->setState(stopped_, stopOnly_);
        // With nothing stopped the chips disappear.
        chip->setVisible(stopped_ > 0);
    }
}

// The bars around the views: tabs and counters, the soon-preorder notice, the draft bar, the
// compact title, site mode and navigation.
void PosScreen::syncBars() {
    const Strings &s = Strings::of();
    // wide
    topBar_->setState(section_, badges_, wideMenuItems(controller_));
    // In the preorders section the notice would point to what is already on the screen.
    const bool soon = !soonPreorders_.isEmpty() && section_ != PosSection::preorders;
    preorderNotice_->setVisible(soon);
    if (soon) {
        // Announces one preorder, the first in the list, however many start soon.
        const Preorder &first = soonPreorders_.first();
        preorderText_->setText(
            s.preorderStartsSoon(int(first.number), hhmm(first.promisedAt), int(first.startsInMinutes.value_or(0))));
    }
    const std::optional<Order> draft = controller_.drafts().unplacedDraft();
    draftBar_->setVisible(section_ != PosSection::order && draft.has_value());
    // The cart's lines are counted if there are any, as they can be ahead of the saved draft; with
    // an empty cart the draft's own items are counted.
    if (draft) {
        const int lines =
            controller_.order().cart().isEmpty() ? int(draft->items.size()) : int(controller_.order().cart().size());
        draftBar_->setDraft(*draft, lines);
    }

    // compact
    const std::optional<Restaurant> restaurant = controller_.restaurant();
    barTitle_->setText(restaurant ? restaurant->name : QString());
    const std::optional<bool> manual = controller_.catalogue().siteManual();
    // No value means the site's mode is not known, and the chip is hidden instead of showing a
    // guess.
    compactSite_->setVisible(manual.has_value());
    if (manual) {
        const bool isManual = *manual;
        compactSite_->setText(s.siteModeState(isManual), ThemeData::of(this)->type.labelLarge);
        compactSite_->setToolTip(s.siteModeHint(isManual, controller_.catalogue().canChangeSiteAccept()));
        // A tap asks for the opposite of the state shown. Without the right to change it, or while
        // the till is busy, the chip just informs.
        compactSite_->setOnTap(controller_.catalogue().canChangeSiteAccept() && !controller_.busy()
                                   ? std::function<void()>([this, isManual] { fireAndForget(siteMode(!isManual)); })
                                   : std::function<void()>());
    }
    // The badge counts dishes and not lines: one line of 2 soups and one of 1 tea give 3.
    int items = 0;
    const std::optional<Order> &current = controller_.order().current();
    if (current)
        for (const OrderItem &item : current->items) items += int(item.quantity);
    nav_->setState(compactPage_, current ? s.orderTabTotal(current->total.format()) : s.orderTab(), items);
}

void PosScreen::setCompactPage(int page) {
    compactPage_ = page;
    pages_->setCurrentIndex(page);
    sync();
}

// Choosing a section ends a search and the stop-list filter, so that the section is shown whole.
void PosScreen::pickCategory(const QString &id) {
    chosenCategory_ = id;
    searchText_.clear();
    stopOnly_ = false;
    highlightedRow_ = 0;
    // searchText_ was cleared before the field, so if the field reports its change, setQuery()
    // finds the same text and returns without a second refresh.
    search_->edit()->clear();
    // On a computer the cashier can go on typing at once. On a touch layout the focus is left
    // alone, as it could bring up the on-screen keyboard.
    if (!compact_ && mode() == PosScreenMode::computer) search_->edit()->setFocus(Qt::OtherFocusReason);
    sync();
}

void PosScreen::setStopOnly(bool on) {
    stopOnly_ = on;
    highlightedRow_ = 0;
    sync();
}

void PosScreen::setQuery(const QString &text) {
    // Also ends the call that follows from clearing the field in code.
    if (searchText_ == text) return;
    searchText_ = text;
    highlightedRow_ = 0;
    // what is typed changes the menu side alone: the cart, the bars and the arrangement stay
    syncMenu();
}

// ---- adding dishes ----

void PosScreen::add(MenuVariantRef variant, bool choose) {
    if (!variant) return;
    fireAndForget(addDish(std::move(variant), choose));
}

// The dish goes into the cart unless it needs a choice (or the cashier asked for one); the
// choice is the dish panel beside the cart in the computer arrangement, a sheet elsewhere.
QCoro::Task<void> PosScreen::addDish(MenuVariantRef variant, bool choose) {
    QPointer<PosScreen> self(this);
    // May wait for the cashier to type a reason. The second part of the answer is that reason, and
    // it travels with the line into the order.
    const std::pair<bool, std::optional<QString>> may = co_await sellable(variant);
    if (!self || !may.first) co_return;
    // Read after the wait and not before, because the menu can have been replaced in the meantime.
    const Menu *menu = controller_.catalogue().saleMenu();
    if (!menu) co_return;
    // Shared, since the panel and its callbacks go on using the choice after this coroutine has
    // ended.
    auto choice = std::make_shared<DishChoice>(*variant, menu->modifierGroups());
    if (!choose && !choice->needsChoice()) {
        CartLine line = choice->toLine(may.second);
        co_await putLine(std::move(line));
    } else if (!compact_ && mode() == PosScreenMode::computer) {
        openPanel(choice, may.second);
    } else {
        co_await chooseInSheet(choice, may.second);
    }
}

// Answers whether the dish may be added, and with which reason if one was needed. The tests run
// from the firmest refusal to the mildest, and the first that applies decides the message.
QCoro::Task<std::pair<bool, std::optional<QString>>> PosScreen::sellable(MenuVariantRef variant) {
    using Answer = std::pair<bool, std::optional<QString>>;
    const Strings &s = Strings::of();
    if (variant->sellable) co_return Answer{true, std::nullopt};
    const QString title = variant->title();
    const auto refuse = [this](const QString &text) {
        showError(this, std::make_exception_ptr(UserTextError(text)));
        return Answer{false, std::nullopt};
    };
    if (variant->notListedAt) co_return refuse(title + QStringLiteral(": ") + *variant->notListedAt);
    // A dish stopped by hand is refused outright, whereas one on the stop list can still be sold
    // with a reason. The order of these two tests therefore matters.
    if (variant->manuallyStopped()) co_return refuse(s.manualStopNotSold(title));
    if (variant->stopListed()) {
        QPointer<PosScreen> self(this);
        // whether this cashier may sell from the stop list is the server's to decide
        const std::optional<QString> reason =
            co_await askReason(this, s.stopListedSell(title, variant->stopReason), s.stopListSellReason());
        // Closing the question without a reason drops the dish silently: the cashier has just
        // decided that, so no error is shown.
        if (!reason || !self) co_return Answer{false, std::nullopt};
        co_return Answer{true, reason};
    }
    // What is left is a matter of time. The message names the hour from which the dish is sold if
    // the product has one.
    const std::optional<QString> &from = variant->product().availableFromText;
    co_return refuse(from ? s.notSoldBySchedule(title, *from) : s.notSoldNow(title));
}

// Lines of the same choice merge while the order is a draft; every addition to a placed order
// is a line of its own.
QCoro::Task<void> PosScreen::putLine(CartLine line) {
    QPointer<PosScreen> self(this);
    PosController *c = &controller_;
    // No order at all counts as not placed, so the first dish of a new order takes the merging
    // path and finds an empty cart.
    const bool placed = c->order().current() && !c->order().current()->isDraft();
    if (!placed) {
        const QList<CartLine> &cart = c->order().cart();
        for (int i = 0; i < cart.size(); ++i) {
            if (!cart[i].sameChoice(line)) continue;
            // The line is marked before the wait, so the cashier sees at once which one the dish
            // went to.
            selectLine(i);
            co_await guard(this, c->order().changeQuantity(i, int(line.quantity)));
            if (self) self->refocus();
            // Ends the loop as well: the cart may have changed during the wait, so neither the
            // index nor the list may be used again.
            co_return;
        }
    }
    // The task starts running when it is made, so the line can be in the cart before the server
    // has answered. It is therefore selected at once, and again after the wait, when the cart may
    // have been read anew.
    QCoro::Task<void> adding = c->order().addLine(std::move(line));
    const auto selectLast = [c, self] {
        if (self && !c->order().cart().isEmpty()) self->selectLine(int(c->order().cart().size()) - 1);
    };
    selectLast();
    const bool added = co_await guard(this, std::move(adding));
    if (!self) co_return;
    if (added) selectLast();
    refocus();
    const std::optional<Money> due = c->order().extraDue();
    // Concerns additions to a placed order only, where the guest owes more than before; the
    // message names the sum.
    if (added && placed && due && c->order().current())
        showInfo(this, Strings::of().lineAdded(c->order().current()->named(), due->format()));
}

void PosScreen::openPanel(std::shared_ptr<DishChoice> choice, std::optional<QString> overrideReason) {
    // A new dish gets a new panel: an empty wish field and the keys.
    while (QLayoutItem *item = dishPanel_->layout()->takeAt(0)) {
        if (QWidget *old = item->widget()) old->deleteLater();
        delete item;
    }
    // Setting the choice is what opens the panel: arrange() and cartInputs() both look at it
    // during the sync() below.
    dishChoice_ = choice;
    panelOverrideReason_ = std::move(overrideReason);
    // A dish that is already not sellable can't be stopped from here, so the panel then gets no
    // such action.
    const bool stoppable = controller_.canManageStopList() && choice->variant().sellable;
    std::function<void()> putInStop;
    if (stoppable)
        putInStop = [this, choice] {
            const MenuVariantRef stopped = choice->variant().ref();
            // The handler holds the choice itself, so it stays valid although closePanel() drops
            // the screen's own pointer.
            closePanel();
            hold(stopped);
        };
    auto *panel = new DishPanel(choice, {.putInStop = std::move(putInStop),
                                         .add = [this] { addPanel(); },
                                         .close = [this] { closePanel(); },
                                         .changed = [this] { sync(); }});
    panel->setObjectName(QStringLiteral("panel-") + choice->variant().product().id);
    dishPanel_->layout()->addWidget(panel);
    sync();
    // Comes after sync(), which has put the panel on the screen; before that its place was still
    // parked.
    panel->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> PosScreen::chooseInSheet(std::shared_ptr<DishChoice> choice, std::optional<QString> overrideReason) {
    QPointer<PosScreen> self(this);
    const bool canStop = controller_.canManageStopList() && choice->variant().sellable;
    // Three outcomes: nothing when the sheet was just closed, true to add the dish, false to put
    // it on the stop list.
    const std::optional<bool> outcome = co_await DishSheet::show(this, choice, canStop);
    if (!self || !outcome) co_return;
    if (*outcome) {
        CartLine line = choice->toLine(overrideReason);
        co_await putLine(std::move(line));
    } else {
        // the size shown in the sheet when the cashier asked, not the one first tapped
        hold(choice->variant().ref());
    }
}

void PosScreen::addPanel() {
    if (!dishChoice_) return;
    // The line is made before the panel closes, because closing clears both the choice and the
    // reason.
    CartLine line = dishChoice_->toLine(panelOverrideReason_);
    closePanel();
    fireAndForget(putLine(std::move(line)));
}

void PosScreen::hold(MenuVariantRef variant) {
    // The right is tested here again, as it can have been withdrawn since the button was drawn.
    if (!controller_.canManageStopList() || !variant) return;
    fireAndForget(changeDishStop(this, &controller_, std::move(variant)));
}

// ---- the cart's lines ----

void PosScreen::removeLine(int index) {
    // keys name the line by its index too: nothing while the lines shown may not be the cart's
    if (!static_cast<CartPanel *>(cart_)->lineControlsLive()) return;
    const QPointer<PosScreen> self(this);
    fireAndForget(removeLineWithUndo(this, &controller_, index, [self](std::optional<int> selected) {
        if (self) self->selectLine(selected);
    }));
}

void PosScreen::selectLine(std::optional<int> index) {
    // Besides saving work this stops a loop, should a sync lead back to the same selection.
    if (selectedCartLine_ == index) return;
    selectedCartLine_ = index;
    sync();
}

// Also runs while the cart panel is being constructed, so nothing in here may use cart_.
CartInputs PosScreen::cartInputs() {
    CartInputs in;
    in.controller = &controller_;
    in.pay = [this] { fireAndForget(pay()); };
    in.send = [this] { fireAndForget(send()); };
    const bool computer = !compact_ && mode() == PosScreenMode::computer;
    // The compact layout counts as tablet whatever mode is set, since it is worked by touch and
    // has no room for the computer's cart.
    in.mode = computer ? PosScreenMode::computer : PosScreenMode::tablet;
    in.removeLine = [this](int index) { removeLine(index); };
    if (computer && dishChoice_) in.dish = *dishChoice_;
    keyInputs(in);
    return in;
}

void PosScreen::closePanel() {
    dishChoice_.reset();
    panelOverrideReason_.reset();
    while (QLayoutItem *item = dishPanel_->layout()->takeAt(0)) {
        // The panel is deleted later and not at once, because its own add, close and stop
        // callbacks lead here and are still running.
        if (QWidget *old = item->widget()) old->deleteLater();
        delete item;
    }
    sync();
    refocus();
}

// ---- counters and ticks ----

QCoro::Task<void> PosScreen::refreshBadges() {
    // Without a restaurant there is nothing to ask the server about, and the counters stay as they
    // are.
    if (!controller_.restaurant()) co_return;
    QPointer<PosScreen> self(this);
    PosController *c = &controller_;
    fireAndForget(c->drafts().loadParked());
    // Starts from the present values. A read that fails below leaves its counter unchanged, so a
    // short loss of connection does not show zeros.
    PosBadges next = badges_;
    QList<Preorder> soon = soonPreorders_;
    // While the wide orders section is open, its screen loads the same list and reports the count
    // through ordersLoaded(), so the request is saved.
    if (!(section_ == PosSection::orders && !compact_)) {
        try {
            const QList<OrderSummary> orders = co_await c->lists().shiftOrders();
            next.orders = int(std::count_if(orders.begin(), orders.end(), isActiveOrder));
        } catch (...) {
        }
        if (!self) co_return;
    }
    try {
        const QList<Preorder> preorders = co_await c->lists().preorders();
        next.preorders = int(preorders.size());
        // Cleared after the read has succeeded, so the notice stays in place when it fails.
        soon.clear();
        for (const Preorder &p : preorders)
            if (p.startsSoon && !p.training) soon.append(p);
    } catch (...) {
    }
    if (!self) co_return;
    co_await c->catalogue().refreshSiteAccept();
    if (!self) co_return;
    try {
        const QList<PrintJob> jobs = co_await c->print().printQueue(true);
        next.failedPrints =
            int(std::count_if(jobs.begin(), jobs.end(), [](const PrintJob &j) { return j.status == u"FAILED"; }));
        // All jobs that have not failed count as waiting: of 5 jobs with 2 failed, 3 are waiting.
        next.waitingPrints = int(jobs.size()) - next.failedPrints;
    } catch (...) {
    }
    if (!self) co_return;
    // Both are set together at the end, so the bars change once and not after each answer.
    badges_ = next;
    soonPreorders_ = soon;
    sync();
}

void PosScreen::ordersLoaded(const QList<OrderSummary> &orders) {
    const int active = int(std::count_if(orders.begin(), orders.end(), isActiveOrder));
    // The orders screen may report often; a count that is the same needs no sync.
    if (badges_.orders == active) return;
    badges_ = badges_.copyWith(active);
    sync();
}

// Runs every 15 seconds. The order and the counters are read each time, the menu every second
// time, so each 30 seconds, and the settings every fourth time, so once a minute.
void PosScreen::tick() {
    // Skipped while an operation runs, so that the re-read does not cross a change being made.
    if (!controller_.busy()) fireAndForget(controller_.order().syncCurrent());
    fireAndForget(refreshBadges());
    ++ticks_;
    if (ticks_ % 2 == 0) fireAndForget(controller_.catalogue().refreshMenu());
    if (ticks_ % 4 == 0) fireAndForget(controller_.catalogue().refreshSettings());
}

// ---- sections, pages, notices ----

QCoro::Task<void> PosScreen::goTo(PosSection section) {
    if (section == section_) co_return;
    QPointer<PosScreen> self(this);
    PosController *c = &controller_;
    const PosSection left = section_;
    // The section changes before any wait: the cashier sees it at once, and a second tap on the
    // same tab ends at the test above.
    section_ = section;
    placeSection();
    sync();
    fireAndForget(refreshBadges());
    if (left == PosSection::order) {
        co_await c->drafts().leaveOrderScreen();
        // Leaving the order section can produce a notice of its own. In the wide layout
        // showNotice() keeps quiet outside that section, so the notice is taken and shown here.
        const std::optional<QString> notice = c->takeNotice();
        if (notice && self && self->isVisible()) showInfo(self, *notice);
    }
    if (!self) co_return;
    if (section == PosSection::order) {
        // The order may have been changed by another section or device in the meantime, so it is
        // read again on the way back.
        co_await c->order().syncCurrent(true);
        if (self) self->showNotice();
    }
}

QCoro::Task<void> PosScreen::open(QString title, QString key) {
    return afterPage(
        openPage(this, title, [title, key](kaldro::KaldroRoute *) { return placeholderBody(title, key); }));
}

// Whatever happened on the page, the order and the counters are read again once it closes.
QCoro::Task<void> PosScreen::afterPage(QCoro::Task<void> page) {
    QPointer<PosScreen> self(this);
    PosController *c = &controller_;
    // The caller has already opened the page by making this task; waiting for it means waiting
    // until the page closes.
    co_await std::move(page);
    if (!self) co_return;
    co_await c->order().syncCurrent(true);
    if (!self) co_return;
    self->showNotice();
    fireAndForget(self->refreshBadges());
}

void PosScreen::showNotice() {
    if (!controller_.notice() || !isVisible()) return;
    // Under a page or dialog the notice stays with the controller, and a later call shows it once
    // this screen is on top again.
    if (!kaldro::RouteStack::of(this)->isTop(this)) return;
    if (section_ != PosSection::order && !compact_) return;
    // Put off to the event loop, as this is called from inside the controller's change signals.
    // The notice is taken there and not here, so of several calls queued in a row the first shows
    // it and the others find nothing.
    QTimer::singleShot(0, this, [this] {
        const std::optional<QString> notice = controller_.takeNotice();
        if (notice && isVisible()) showInfo(this, *notice);
    });
}

QCoro::Task<void> PosScreen::siteMode(bool manual) {
    QPointer<PosScreen> self(this);
    const std::optional<bool> done = co_await guard(this, controller_.catalogue().setSiteManual(manual));
    // Says so only when the switch has gone through; without a result from the guarded call no
    // message follows.
    if (done && self) showInfo(self, Strings::of().siteModeSwitched(manual));
}

QCoro::Task<void> PosScreen::sendToKitchen(QString orderId) {
    QPointer<PosScreen> self(this);
    const std::optional<Order> sent = co_await guard(this, controller_.placed().sendToProduction(orderId));
    if (sent && self) showInfo(self, PlacedOrdersArea::sentText(*sent, Strings::of()));
}

QCoro::Task<void> PosScreen::withdraw() {
    QPointer<PosScreen> self(this);
    PosController *c = &controller_;
    co_await runCashInOut(this, c);
    // The state is read again whatever the dialog did.
    co_await c->till().refreshTillShift();
}

// ---- order taking ----

QCoro::Task<void> PosScreen::send() { return runFlow(false); }
QCoro::Task<void> PosScreen::pay() { return runFlow(true); }

// One send or pay at a time, however it was started: a key held down or a double click
// cannot stack a second dialog over the first. A flow lets go once its money and kitchen steps
// are done: the re-reads after them must not hold a pay button that looks ready.
// The guard is the till's, so the order card's pay shares it.
QCoro::Task<void> PosScreen::runFlow(bool paying) {
    SendPayGuard &guard = SendPayGuard::of(controller_);
    // Gives a number to the flow, or nothing while another runs. Say flow 1 lets go and is still
    // re-reading when flow 2 starts: flow 1 then ends with its own number, which leaves flow 2 in
    // charge. The guard is fetched before the wait because the screen may be gone after it.
    const std::optional<quint64> flow = guard.start();
    if (!flow) co_return;
    if (paying)
        co_await payFlow();
    else
        co_await sendFlow();
    // a flow started after this one let go is that flow's to end
    guard.end(*flow);
}

bool PosScreen::flowRunning() const { return SendPayGuard::of(controller_).running(); }

void PosScreen::letFlowGo() { SendPayGuard::of(controller_).letGo(); }

QCoro::Task<std::optional<Order>> PosScreen::accept() { return acceptCurrentOrder(this, &controller_); }

// Accepts the order and sends it, with the payment in between if the order must be paid before the
// kitchen starts. Cancelling the acceptance ends the flow with nothing else done.
QCoro::Task<void> PosScreen::sendFlow() {
    QPointer<PosScreen> self(this);
    PosController *c = &controller_;
    const std::optional<Order> accepted = co_await accept();
    if (!accepted || !self) co_return;
    if (!accepted->needsPaymentBeforeProduction()) {
        co_await toKitchen(*accepted);
        co_return;
    }
    const QString id = accepted->id;
    const bool notPreorder = accepted->timing != u"PREORDER";
    // Noted before the dialog opens, so the order is already known as one to send if the payment
    // succeeds and the sending does not. Preorders are left out, as they are scheduled and not
    // sent.
    if (notPreorder) co_await c->placed().sendAfterPayment(id);
    if (!self) co_return;
    const std::optional<Order> paid = co_await PaymentDialog::show(this, c, id);
    bool sent = false;
    // A part payment is not enough. The accepted order is used for the sending, since the dialog's
    // answer serves here just to tell whether it was paid.
    if (paid && paid->paidInFull() && self) sent = co_await toKitchen(*accepted);
    if (self) self->letFlowGo();
    // not re-read, an order paid after all, or paid and not sent, would fall out of the
    // paid-not-sent banner
    if (notPreorder && !sent) co_await c->placed().checkPaidNotSent();
}

// A preorder is scheduled, anything else goes to the kitchen; false when that failed.
QCoro::Task<bool> PosScreen::toKitchen(Order order) {
    QPointer<PosScreen> self(this);
    PosController *c = &controller_;
    const Strings &s = Strings::of();
    // the cashier may have started another order while the payment dialog was open
    const bool atTill = c->order().current() && c->order().current()->id == order.id;
    if (order.timing == u"PREORDER") {
        // The order at the till is refreshed in place; one that is no longer there is read on its
        // own, so the order now being taken is not disturbed.
        QCoro::Task<Order> reading = atTill ? c->order().refreshCurrent() : c->order().getOrder(order.id);
        const std::optional<Order> read = co_await guard(this, std::move(reading));
        // The till is freed even if the read failed: the preorder was accepted before, and the
        // read serves just for the message.
        if (atTill) c->drafts().newOrder();
        if (read && self)
            showInfo(this, read->training
                               ? s.trainingPreorderScheduled(int(read->number))
                               : s.preorderScheduled(int(read->number), read->ert ? read->ert->summary(s) : QString()));
        co_return read.has_value();
    }
    const std::optional<Order> sent = co_await sendAcceptedToKitchen(this, c, order);
    const std::optional<Money> change = c->payments().lastChange();
    // the controller's note for an order sent while the cashier looked elsewhere; here the
    // sent note below says it, with the change
    if (sent && c->notice() == s.sentLeft(PlacedOrdersArea::sentText(*sent, s))) c->takeNotice();
    if (sent && self) {
        QString note = PlacedOrdersArea::sentText(*sent, s);
        if (change) note += s.withChange(change->format());
        showInfo(this, note);
    }
    co_return sent.has_value();
}

// Accepts the order, takes the payment and, if the till is set to send on payment, passes the
// order on. Otherwise a paid order stays at the till and is read again.
QCoro::Task<void> PosScreen::payFlow() {
    QPointer<PosScreen> self(this);
    PosController *c = &controller_;
    const std::optional<Order> accepted = co_await accept();
    if (!accepted || !self) co_return;
    const QString id = accepted->id;
    // Leaves preorders out, for the same reason as in sendFlow(). The value is kept for the whole
    // flow, so the checks at the end match what was noted here.
    const bool sendOnPay = c->till().sendOnPayment() && accepted->timing != u"PREORDER";
    if (sendOnPay) co_await c->placed().sendAfterPayment(id);
    if (!self) co_return;
    const std::optional<Order> paid = co_await PaymentDialog::show(this, c, id);
    const bool settled = paid && paid->paidInFull();
    // Tests the setting itself and not sendOnPay, so a preorder paid in full gets through as well;
    // toKitchen() then schedules it. The order must still be the one at the till, as the cashier
    // may have moved on.
    if (c->till().sendOnPayment() && settled && c->order().current() && c->order().current()->id == id) {
        if (!self) co_return;
        const bool sent = co_await toKitchen(*accepted);
        if (self) self->letFlowGo();
        // a paid order the kitchen did not take stays in the paid-not-sent banner
        if (!sent && sendOnPay) co_await c->placed().checkPaidNotSent();
        co_return;
    }
    // The pay button is freed before the two reads below, which can take a while.
    if (self) self->letFlowGo();
    // paid or not, the set keeps only what was paid and not sent
    if (sendOnPay) co_await c->placed().checkPaidNotSent();
    // The payment changed what the order owes, so the one at the till is read again before the
    // next step.
    if (self && c->order().current()) co_await guard(self.data(), c->order().refreshCurrent());
}

// ---- the more-menu ----

void PosScreen::menuChosen(const QString &id) {
    // An id without a branch below does nothing, so a new menu entry needs one here. Pages wrapped
    // in afterPage() have the order and the counters read again when they close; the actions
    // started without it do not need the order refreshed by this screen. The page builders capture
    // the controller and not the screen.
    const Strings &s = Strings::of();
    PosController *c = &controller_;
    if (id == u"preorders")
        fireAndForget(afterPage(openPreordersPage(this, *c)));
    else if (id == u"print")
        fireAndForget(afterPage(openPrintQueuePage(this, c->print(), *c)));
    else if (id == u"ert")
        fireAndForget(afterPage(openErtSettingsPage(this, *c)));
    else if (id == u"unfinished")
        fireAndForget(UnfinishedOrdersScreen::open(this, *c));
    else if (id == u"courierCash")
        fireAndForget(afterPage(openPage(this, s.courierCash(), [c](kaldro::KaldroRoute *) -> QWidget * {
            return new CourierCashScreen(c, false);
        })));
    else if (id == u"supplierPayment")
        fireAndForget(runSupplierPayment(this, c));
    else if (id == u"till")
        fireAndForget(afterPage(openPage(this, s.tabTill(), [c](kaldro::KaldroRoute *) {
            auto *till = new TillScreen(*c);
            till->setObjectName(QStringLiteral("tillPage"));
            return till;
        })));
    else if (id == u"reload")
        fireAndForget(guard(this, c->catalogue().reloadMenu()));
    else if (id == u"modifierStops")
        fireAndForget(ModifierStopsDialog::show(this, c));
    else if (id == u"approvalPin")
        fireAndForget(OfflinePinDialog::show(this, *c, true));
    else if (id == u"offlinePin")
        fireAndForget(OfflinePinDialog::show(this, *c, false));
    else if (id == u"secondFactor")
        fireAndForget(afterPage(showSecondFactor(this, *c)));
    else if (id == u"about")
        fireAndForget(showPosAbout(this, c));
    else if (id == u"lock")
        fireAndForget(c->session().logout());
}

}  // namespace tolvu
