/*
 * Takes dishes, whole categories and modifiers off sale and puts them back. changeDishStop handles
 * one dish for any screen, and the dialog's dish rows use it too; categories and modifiers have
 * their own flows in StopsBody. The body keeps no menu of its own: sync reads the catalogue again
 * when it reports a change, when the search text changes and when a flow turns busy or free. A
 * press starts a detached coroutine that asks where needed, calls the catalogue and shows the
 * outcome. The dialog can close during a wait, so the flows check their QPointer before touching a
 * widget again.
 */
#include "till/ui/order_entry/modifier_stops_dialog.h"

#include "till/core/async.h"
#include "till/i18n/strings.h"
#include "till/ui/common/till_field.h"
#include "till/state/pos_controller.h"
#include "till/ui/common/screen_functions.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_flow_layout.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"

#include <QLineEdit>
#include <QPointer>
#include <QSet>

namespace tolvu {

using kaldro::KaldroButton;
using kaldro::KaldroButtonKind;
using kaldro::KaldroStatus;
using namespace kaldro::layouting;

// Resolves to true only when the confirm button is pressed. The texts are taken by value because
// the coroutine outlives the call that started it, and the builder copies them once more for the
// route.
QCoro::Task<bool> confirmAction(QWidget *screen, QString title, QString confirmLabel, QString confirmKey,
                                std::optional<QString> text) {
    kaldro::RouteBuilder builder = [title, confirmLabel, confirmKey, text](kaldro::KaldroRoute *route) -> QWidget * {
        auto *back = new KaldroButton(kaldro::KaldroStrings::of().back(), KaldroButtonKind::secondary);
        back->setObjectName(QStringLiteral("confirmBack"));
        back->setOnPressed([route] { route->pop(false); });
        auto *confirm = new KaldroButton(confirmLabel, KaldroButtonKind::main);
        confirm->setObjectName(confirmKey);
        confirm->setOnPressed([route] { route->pop(true); });
        auto *frame = new kaldro::KaldroDialogFrame(
            {.title = title, .subtitle = text, .titleSize = 20, .footer = new kaldro::KaldroButtonRow({back, confirm})});
        return frame;
    };
    const std::optional<bool> answer = co_await kaldro::showKaldroDialog<bool>(screen, std::move(builder), true, 440);
    // Closing the dialog without pressing either button leaves no answer, which counts as a no.
    co_return answer.value_or(false);
}

// Turns the dish's stop round after asking the cashier. It gives true only when the catalogue made
// the change and the screen is still there; a cancelled question, a failed change or a closed
// screen gives false. The controller is used after the waits, so it must outlive them.
QCoro::Task<bool> changeDishStop(QWidget *screen, PosController *controller, MenuVariantRef variant) {
    // The screen can be destroyed during any co_await below, so it is tested again after the waits
    // through this pointer.
    const QPointer<QWidget> shown(screen);
    const Strings &texts = Strings::of();
    const QString title = variant->title();
    // Read before the question is asked, so that the change is the one the dialog described. A
    // dish stopped at this point is sent with an empty reason and false, one on sale with the
    // reason and true.
    const bool stopped = variant->stopListed();
    std::optional<QString> reason;
    if (stopped) {
        if (!co_await confirmAction(screen, texts.dishBackTitle(title), texts.backOnSale(),
                                    QStringLiteral("dishBackConfirm")))
            co_return false;
    } else {
        reason = co_await askReason(screen, texts.dishStopTitle(title), texts.modifierStopReason());
        // No reason means the question was cancelled, and nothing is sent.
        if (!reason) co_return false;
    }
    if (!shown) co_return false;
    const bool changed = co_await guard(shown, controller->catalogue().setDishStop(variant->id, reason, !stopped));
    // Without a screen there is nowhere to show the message, so this gives false even if the
    // catalogue has taken the change.
    if (!changed || !shown) co_return false;
    showInfo(shown, stopped ? Strings::of().modifierBack(title) : Strings::of().modifierStopped(title));
    co_return true;
}

namespace {

kaldro::TextStyle bodyLarge(const kaldro::ThemeData &data) { return data.type.bodyLarge; }
kaldro::TextStyle heading(const kaldro::ThemeData &data) { return data.type.titleMedium; }
kaldro::TextStyle muted(const kaldro::ThemeData &data) {
    return data.type.bodySmall.withColor(data.kaldro.neutrals.muted);
}

// A dish or modifier: its title, its state and the button that changes it.
class StopRow : public QWidget {
public:
    // The prefix keeps dish and modifier rows apart in their object names: dish 7 gets dishStop-7
    // for the row and dishStopToggle-7 for its button.
    StopRow(const QString &prefix, const QString &id, QWidget *parent = nullptr) : QWidget(parent) {
        setObjectName(prefix + QStringLiteral("Stop-") + id);
        title_ = new kaldro::KaldroText(bodyLarge);
        title_->setWordWrap(true);
        badge_ = new kaldro::StatusBadge(KaldroStatus::success, {});
        button_ = new KaldroButton({}, KaldroButtonKind::secondary);
        button_->setCompact(true);
        button_->setObjectName(prefix + QStringLiteral("StopToggle-") + id);
        Row{.spacing = 12,
            .margins = {.top = 6, .bottom = 6},
            .items = {Cell{.item = title_, .stretch = 1}, Cell{.item = badge_, .align = Qt::AlignVCenter}, button_}}
            .attachTo(this);
    }
    // Sets everything that can differ between two syncs, because a row is kept while the list of
    // ids stays the same. An empty toggle is passed while a change runs.
    void setState(const QString &title, bool stopped, std::function<void()> toggle) {
        const Strings &texts = Strings::of();
        title_->setText(title);
        badge_->setStatus(stopped ? KaldroStatus::problem : KaldroStatus::success);
        badge_->setText(stopped ? texts.inStopList() : texts.onSale());
        button_->setLabel(stopped ? texts.backOnSale() : texts.putInStop());
        button_->setOnPressed(std::move(toggle));
    }

private:
    kaldro::KaldroText *title_;
    kaldro::StatusBadge *badge_;
    KaldroButton *button_;
};

// A category with its state and two buttons instead of one toggle, since a partly stopped category
// can go either way.
class CategoryRow : public QWidget {
public:
    CategoryRow(const QString &id, QWidget *parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("categoryStop-") + id);
        auto *flow = new kaldro::KaldroFlowLayout(this, 12, 6);
        flow->setContentsMargins(0, 6, 0, 6);
        name_ = new kaldro::KaldroText(bodyLarge);
        name_->setMinimumWidth(160);
        badge_ = new kaldro::StatusBadge(KaldroStatus::success, {});
        on_ = new KaldroButton({}, KaldroButtonKind::secondary);
        on_->setCompact(true);
        on_->setObjectName(QStringLiteral("categoryStopOn-") + id);
        off_ = new KaldroButton({}, KaldroButtonKind::secondary);
        off_->setCompact(true);
        off_->setObjectName(QStringLiteral("categoryStopOff-") + id);
        // The casts give the braced list one element type, which the loop needs to deduce it.
        for (QWidget *w : {static_cast<QWidget *>(name_), static_cast<QWidget *>(badge_), static_cast<QWidget *>(on_),
                           static_cast<QWidget *>(off_)})
            flow->addWidget(w);
    }
    // n variants of which s are stopped.
    void setState(const QString &name, int s, int n, std::function<void()> stop, std::function<void()> back) {
        const Strings &texts = Strings::of();
        // The test of n keeps a category without variants from counting as fully stopped, as 0
        // equals 0. Of 5 variants, 0 stopped shows only the stop button, 2 show the partial badge
        // and both buttons, and 5 show only the button back.
        const bool whole = n > 0 && s == n;
        name_->setText(name);
        badge_->setStatus(s == 0 ? KaldroStatus::success : whole ? KaldroStatus::problem : KaldroStatus::attention);
        badge_->setText(s == 0 ? texts.onSale() : whole ? texts.inStopList() : texts.partlyStopped(s, n));
        on_->setLabel(texts.putCategoryInStop());
        on_->setVisible(!whole);
        on_->setOnPressed(std::move(stop));
        off_->setLabel(texts.backCategoryOnSale());
        off_->setVisible(s > 0);
        off_->setOnPressed(std::move(back));
        // Showing or hiding a button can change how the flow wraps and so the row's height.
        updateGeometry();
    }

private:
    kaldro::KaldroText *name_;
    kaldro::StatusBadge *badge_;
    KaldroButton *on_;
    KaldroButton *off_;
};

// Makes the rows anew when the list of ids changed; otherwise keeps them.
template <typename Row, typename Make>
void reconcileRows(QBoxLayout *box, QList<Row *> &rows, QStringList &ids, const QStringList &wanted, Make make) {
    // The order counts too: the same ids in another order make all rows anew. After the call
    // rows[i] belongs to wanted[i], which the callers rely on when they set states by index.
    if (wanted == ids) return;
    for (Row *row : std::as_const(rows)) {
        // The old row leaves the layout at once but is deleted only from the event loop, since
        // this may run while a button inside it is still handling its press.
        row->hide();
        row->setParent(nullptr);
        row->deleteLater();
    }
    rows.clear();
    for (const QString &id : wanted) {
        Row *row = make(id);
        box->addWidget(row);
        rows.append(row);
    }
    ids = wanted;
}

// The content of the dialog: three lists of rows over the catalogue's menu. Its own state is the
// search text and busy_; the rest is derived in sync.
class StopsBody : public QWidget {
public:
    StopsBody(PosController *controller) : controller_(controller) {
        // Pairs a heading with the function that gives its text, so that the text can be fetched
        // again when the language changes. The column below takes the headings by index, so their
        // order here matters.
        const auto headingOf = [](std::function<QString()> text) {
            return std::pair{new kaldro::KaldroText(heading), text};
        };
        headings_.append(headingOf([] { return Strings::of().categoriesStop(); }));
        categories_ = Column{}.build();
        headings_.append(headingOf([] { return Strings::of().dishesStop(); }));
        // the till's field: touch height, border and focus ring; the line edit carries the key
        auto *searchBox = new TillInputBox;
        search_ = searchBox->edit();
        search_->setObjectName(QStringLiteral("dishStopSearch"));
        search_->setClearButtonEnabled(true);
        QObject::connect(search_, &QLineEdit::textChanged, this, [this] { sync(); });
        noDishes_ = new kaldro::KaldroText(muted);
        noDishes_->setWordWrap(true);
        noDishes_->setContentsMargins(0, 8, 0, 8);
        dishes_ = Column{}.build();
        holdHint_ = new kaldro::KaldroText(muted);
        holdHint_->setWordWrap(true);
        headings_.append(headingOf([] { return Strings::of().modifiersStop(); }));
        noModifiers_ = new kaldro::KaldroText(muted);
        modifiers_ = Column{}.build();
        Column{.items = {headings_[0].first, Space{4}, categories_, Space{16}, headings_[1].first, Space{8}, searchBox,
                         Space{4}, noDishes_, dishes_, holdHint_, Space{16}, headings_[2].first, Space{4}, noModifiers_,
                         modifiers_}}
            .attachTo(this);
        // With this as the context the connection ends with the body, so a later change of the
        // catalogue cannot reach a closed dialog.
        QObject::connect(&controller_->catalogue(), &CatalogueArea::changed, this, [this] { sync(); });
        kaldro::followTexts(this, [this] {
            for (auto &[h, text] : headings_) h->setText(text());
            search_->setPlaceholderText(Strings::of().findDish());
            noDishes_->setText(Strings::of().noDishesStopped());
            holdHint_->setText(Strings::of().stopHoldTile());
            noModifiers_->setText(Strings::of().noModifiers());
            // The rows take their badge and button labels from the texts as well, and only a sync
            // renews those.
            sync();
        });
    }

    // Brings the three lists in line with the menu and the search. Each goes the same way: collect
    // the ids, let reconcileRows keep or remake the rows, then set the state of each row by index.
    // It can run at any time and as often as needed; without a menu the lists are empty.
    void sync() {
        const std::optional<Menu> &menu = controller_->catalogue().menu();
        const QList<MenuCategory> categories = menu ? menu->categories() : QList<MenuCategory>{};

        // Categories with at least one product.
        QList<const MenuCategory *> listed;
        // These pointers lead into the local copy of the categories and end with this call, so the
        // actions below capture id and name by value instead.
        for (const MenuCategory &c : categories)
            if (!c.products.isEmpty()) listed.append(&c);
        QStringList ids;
        for (const MenuCategory *c : listed) ids.append(c->id);
        reconcileRows(categories_, categoryRows_, categoryIds_, ids, [](const QString &id) { return new CategoryRow(id); });
        for (qsizetype i = 0; i < listed.size(); ++i) {
            // Counted per category: a variant listed in two categories counts in both, though the
            // dish list below shows it once.
            int n = 0, s = 0;
            for (const MenuProductRef &p : listed[i]->products)
                for (const MenuVariant &v : p->variants) {
                    ++n;
                    s += v.stopListed() ? 1 : 0;
                }
            const QString id = listed[i]->id, name = listed[i]->name;
            categoryRows_[i]->setState(name, s, n, whenFree([this, id, name] { categoryChange(id, name, true); }),
                                       whenFree([this, id, name] { categoryChange(id, name, false); }));
        }

        // Every variant once, in menu order; the stopped ones, or the first 20 a search finds.
        QList<MenuVariantRef> all;
        QSet<QString> seen;
        for (const MenuCategory &c : categories)
            for (const MenuProductRef &p : c.products)
                for (const MenuVariant &v : p->variants)
                    if (!seen.contains(v.id)) {
                        seen.insert(v.id);
                        all.append(v.ref());
                    }
        // Trimmed and in lower case, so that "  Pizza " finds a title containing "pizza"; a search
        // of blanks alone counts as none.
        const QString query = search_->text().trimmed().toLower();
        QList<MenuVariantRef> shown;
        for (const MenuVariantRef &v : all) {
            // Without a search only stopped variants are listed. A search looks through all
            // titles, so a dish on sale can be found and stopped here.
            if (query.isEmpty() ? v->stopListed() : v->title().toLower().contains(query)) shown.append(v);
            // The cap holds for searches only; the stopped dishes are listed in full, even past
            // 20.
            if (!query.isEmpty() && shown.size() == 20) break;
        }
        // The note says that nothing is stopped, so it stays hidden when a search merely finds
        // nothing.
        noDishes_->setVisible(shown.isEmpty() && query.isEmpty());
        ids.clear();
        for (const MenuVariantRef &v : shown) ids.append(v->id);
        reconcileRows(dishes_, dishRows_, dishIds_, ids,
                      [](const QString &id) { return new StopRow(QStringLiteral("dish"), id); });
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const MenuVariantRef v = shown[i];
            // Set even when the rows were kept, since a dish found by a search can change its
            // state without the list of ids changing.
            dishRows_[i]->setState(v->title(), v->stopListed(), whenFree([this, v] { dishChange(v); }));
        }

        const QList<MenuModifier> modifiers = menu ? menu->modifiers() : QList<MenuModifier>{};
        noModifiers_->setVisible(modifiers.isEmpty());
        ids.clear();
        for (const MenuModifier &m : modifiers) ids.append(m.id);
        reconcileRows(modifiers_, modifierRows_, modifierIds_, ids,
                      [](const QString &id) { return new StopRow(QStringLiteral("modifier"), id); });
        for (qsizetype i = 0; i < modifiers.size(); ++i) {
            const MenuModifier m = modifiers[i];
            modifierRows_[i]->setState(m.name, m.stopListed, whenFree([this, m] { modifierChange(m); }));
        }
    }

private:
    // No button acts while a change runs.
    std::function<void()> whenFree(std::function<void()> action) const {
        // Decided when sync hands out the actions, not when a button is pressed, so a change of
        // busy_ takes effect only through another sync.
        if (busy_) return {};
        return action;
    }
    // The one place that should write busy_: the sync after it takes the actions from the buttons
    // or gives them back.
    void setBusy(bool busy) {
        busy_ = busy;
        sync();
    }

    // The flow gets a QPointer instead of this, because it goes on after the press has returned
    // and the dialog may be gone by then.
    void dishChange(MenuVariantRef variant) { fireAndForget(dishFlow(QPointer<StopsBody>(this), variant)); }
    void categoryChange(QString id, QString name, bool stop) {
        fireAndForget(categoryFlow(QPointer<StopsBody>(this), id, name, stop));
    }
    void modifierChange(MenuModifier modifier) { fireAndForget(modifierFlow(QPointer<StopsBody>(this), modifier)); }

    // Busy from before the question until the end, so the other buttons do nothing while the
    // dish's dialog is open. The first use of self needs no test: the flow is started from a
    // method of the living body.
    static QCoro::Task<void> dishFlow(QPointer<StopsBody> self, MenuVariantRef variant) {
        self->setBusy(true);
        co_await changeDishStop(self, self->controller_, variant);
        // Done whatever the outcome, as a cancelled or failed change must free the buttons too.
        if (self) self->setBusy(false);
    }

    // Asks first and turns busy only for the call itself, unlike dishFlow. Stopping needs a
    // reason, putting back only a yes; either refusal returns before anything is sent.
    static QCoro::Task<void> categoryFlow(QPointer<StopsBody> self, QString id, QString name, bool stop) {
        const Strings &texts = Strings::of();
        std::optional<QString> reason;
        if (stop) {
            reason = co_await askReason(self, texts.categoryStopTitle(name), texts.modifierStopReason());
            if (!reason) co_return;
        } else if (!co_await confirmAction(self, texts.categoryBackTitle(name), texts.backOnSale(),
                                           QStringLiteral("categoryBackConfirm"))) {
            co_return;
        }
        // The answer can arrive after the body was destroyed; the change is then not sent.
        if (!self) co_return;
        self->setBusy(true);
        // Holds a number on success and nothing otherwise. The test below asks whether there is a
        // result, not how large it is, so a result of 0 still shows the message.
        const std::optional<int> done = co_await guard(self, self->controller_->catalogue().setCategoryStop(id, reason, stop));
        if (!self) co_return;
        self->setBusy(false);
        if (done) showInfo(self, stop ? Strings::of().categoryStopped(name) : Strings::of().categoryBack(name));
    }

    // Stopping asks for a reason; putting back goes ahead without a question. The modifier is a
    // copy, so the direction follows the state the row showed when pressed.
    static QCoro::Task<void> modifierFlow(QPointer<StopsBody> self, MenuModifier modifier) {
        const bool stop = !modifier.stopListed;
        std::optional<QString> reason;
        if (stop) {
            reason = co_await askReason(self, Strings::of().modifierStopTitle(modifier.name),
                                        Strings::of().modifierStopReason());
            // Only this branch has waited so far, so only here can self have gone before setBusy.
            if (!reason || !self) co_return;
        }
        self->setBusy(true);
        const bool done = co_await guard(self, self->controller_->catalogue().setModifierStop(modifier.id, reason, stop));
        if (!self) co_return;
        self->setBusy(false);
        if (done)
            showInfo(self, stop ? Strings::of().modifierStopped(modifier.name) : Strings::of().modifierBack(modifier.name));
    }

    // Not owned; it must outlive the body and the flows that call its catalogue.
    PosController *controller_;
    bool busy_ = false;
    QList<std::pair<kaldro::KaldroText *, std::function<QString()>>> headings_;
    QBoxLayout *categories_;
    QBoxLayout *dishes_;
    QBoxLayout *modifiers_;
    QLineEdit *search_;
    kaldro::KaldroText *noDishes_;
    kaldro::KaldroText *holdHint_;
    kaldro::KaldroText *noModifiers_;
    QList<CategoryRow *> categoryRows_;
    QList<StopRow *> dishRows_;
    QList<StopRow *> modifierRows_;
    // The ids the rows were last made for, in row order. reconcileRows compares against them and
    // must stay their only writer, or rows and states fall out of step.
    QStringList categoryIds_, dishIds_, modifierIds_;
};

}  // namespace

// Finishes when the dialog is closed. Changes go to the catalogue as they are made, so closing
// neither confirms nor undoes them, and no result is returned.
QCoro::Task<void> ModifierStopsDialog::show(QWidget *screen, PosController *controller) {
    kaldro::RouteBuilder builder = [controller](kaldro::KaldroRoute *route) -> QWidget * {
        auto *frame = new kaldro::KaldroDialogFrame({.title = Strings::of().modifierStops(),
                                                     .body = new StopsBody(controller),
                                                     .subtitle = Strings::of().modifierStopsHint(),
                                                     .titleSize = 24,
                                                     .onClose = [route] { route->pop(); }});
        frame->setObjectName(QStringLiteral("modifierStops"));
        return frame;
    };
    co_await kaldro::openKaldroDialog(screen, std::move(builder), true, 620);
}

}  // namespace tolvu
