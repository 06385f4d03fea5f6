/*
 * Draws what the user sees of the self-update and lets screens hold it back. KaldroUpdateScope
 * listens to the controller's changed signal, and its sync() passes the current state to the
 * test-server bar, the update bar and, when one is due, a single overlay laid over the whole
 * scope. Taps go the other way, from a button straight to the controller. KaldroUpdateBusy finds
 * its scope by walking up the parents and keeps at most one hold on that scope's controller,
 * moving it when the scope gets another. Controllers are kept as QPointer, so a deleted one reads
 * as null.
 */
#include "ui_kit/update/update_scope.h"

#include "ui_kit/widgets/route_stack.h"

#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/motion.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kaldro {

namespace {

KaldroIcon flaskIcon() {
    return KaldroIcon::fromPath(
        "M19.8 18.4 14 10.67V6.5l1.35-1.69c.26-.33.03-.81-.39-.81H9.04c-.42 0-.65.48-.39.81L10 6.5v4.17L4.2 "
        "18.4c-.49.66-.02 1.6.8 1.6h14c.82 0 1.29-.94.8-1.6z");
}

KaldroIcon updateIcon() {
    return KaldroIcon::fromPath(
        "M21 10.12h-6.78l2.74-2.82c-2.73-2.7-7.15-2.8-9.88-.1-2.73 2.71-2.73 7.08 0 9.79s7.15 2.71 9.88 0C18.32 15.65 "
        "19 14.08 19 12.1h2c0 1.98-.88 4.55-2.64 6.29-3.51 3.48-9.21 3.48-12.72 0-3.5-3.47-3.53-9.11-.02-12.58s9.14-3.47 "
        "12.65 0L21 3v7.12zM12.5 8v4.25l3.5 2.08-.72 1.21L11 13V8h1.5z");
}

// Both states count as work under way: while either lasts, the required screen shows its progress
// line and takes the install action away.
bool isBusyState(KaldroUpdateState state) {
    return state == KaldroUpdateState::downloading || state == KaldroUpdateState::installing;
}

// Started from a tap; the controller never throws and outlives the screens.
void run(KaldroUpdate *update, QCoro::Task<void> (KaldroUpdate::*operation)()) {
    // The returned task is dropped: a QCoro task starts running at the call and goes on without
    // anyone awaiting it. With a null controller the tap does nothing.
    if (update) (update->*operation)();
}

void wrapCentred(KaldroText *text) {
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

}  // namespace

// ---- progress line ----

KaldroProgressLine::KaldroProgressLine(QWidget *parent) : QWidget(parent), sweep_(new QVariantAnimation(this)) {
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The value runs from 0 to 1 in 1.4 seconds, over and over; paintEvent() turns it into a
    // position, so a resize needs no change here.
    sweep_->setStartValue(0.0);
    sweep_->setEndValue(1.0);
    sweep_->setDuration(1400);
    sweep_->setLoopCount(-1);
    connect(sweep_, &QVariantAnimation::valueChanged, this, [this] { this->update(); });
    followTheme(this, [this] { this->update(); });
}

void KaldroProgressLine::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Reduced motion is read at each show, so a changed setting counts from the next time the line
    // appears.
    if (!KaldroMotion::reduced(this)) sweep_->start();
}

void KaldroProgressLine::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // A stopped sweep asks for no repaints while hidden, and paintEvent() falls back to its fixed
    // position.
    sweep_->stop();
}

void KaldroProgressLine::paintEvent(QPaintEvent *) {
    const auto data = ThemeData::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF all = rect();
    paintBox(painter, all, data->progress.linearTrack, all.height() / 2);
    const double segment = all.width() * 0.35;
    const double t = sweep_->state() == QAbstractAnimation::Running ? sweep_->currentValue().toDouble() : 0.3;
    // The bar comes in wholly from the left and leaves wholly at the right, so the jump back to
    // the start is not seen. At width 400 the segment is 140: t = 0 gives left = -140, t = 1 gives
    // 400, and the resting 0.3 gives 22, a bar from 22 to 162.
    const double left = t * (all.width() + segment) - segment;
    // Cut to the track, because the segment hangs over an edge near both ends of the sweep; at the
    // very ends nothing is left to paint.
    const QRectF bar = QRectF(left, 0, segment, all.height()).intersected(all);
    if (bar.width() > 0) paintBox(painter, bar, data->progress.color, all.height() / 2);
}

// ---- test-server bar ----

KaldroTestServerBar::KaldroTestServerBar(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("test-server-bar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(10);
    auto *icon = new KaldroIconView(flaskIcon(), 18, [](const KaldroTheme &t) { return t.attention.foreground; }, this);
    row->addWidget(icon, 0, Qt::AlignTop);
    text_ = new KaldroText([](const ThemeData &d) {
        return d.type.bodyMedium.withWeight(600).withColor(d.kaldro.attention.foreground);
    }, this);
    text_->setWordWrap(true);
    row->addWidget(text_, 1);
    // The scope's sync() decides whether this bar shows; here it only keeps its words and colours
    // current.
    followTexts(this, [this] { text_->setText(KaldroStrings::of().testServer()); });
    followTheme(this, [this] { this->update(); });
}

void KaldroTestServerBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), KaldroTheme::of(this).attention.background);
}

// ---- update bar ----

KaldroUpdateBar::KaldroUpdateBar(KaldroUpdate *update, QWidget *parent) : QWidget(parent), update_(update) {
    setObjectName(QStringLiteral("update-bar"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(16, 8, 12, 8);
    column_->setSpacing(6);
    // top_ holds the icon, message and progress line; bottom_ holds just a stretch until place()
    // moves the buttons there on a narrow bar.
    top_ = new QHBoxLayout;
    top_->setSpacing(10);
    column_->addLayout(top_);
    bottom_ = new QHBoxLayout;
    bottom_->setSpacing(8);
    bottom_->addStretch(1);
    column_->addLayout(bottom_);

    auto *icon = new KaldroIconView(updateIcon(), 20, [](const KaldroTheme &t) { return t.neutrals.secondary; }, this);
    top_->addWidget(icon, 0, Qt::AlignVCenter);
    auto *message = new QVBoxLayout;
    message->setSpacing(6);
    message_ = new KaldroText([](const ThemeData &d) {
        return d.type.bodyMedium.withWeight(600).withColor(d.kaldro.neutrals.ink);
    }, this);
    message_->setWordWrap(true);
    message->addWidget(message_);
    progress_ = new KaldroProgressLine(this);
    message->addWidget(progress_);
    top_->addLayout(message, 1);

    // The buttons sit in one widget of their own so that place() can move them together.
    buttons_ = new QWidget(this);
    auto *buttonRow = new QHBoxLayout(buttons_);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    action_ = new KaldroButton({}, KaldroButtonKind::row, buttons_);
    action_->setCompact(true);
    later_ = new KaldroButton({}, KaldroButtonKind::text, buttons_);
    later_->setCompact(true);
    later_->setObjectName(QStringLiteral("update-later"));
    later_->setOnPressed([this] {
        // update_ is read at the tap, not when the handler is set, so a controller replaced or
        // deleted in between is respected.
        if (update_) update_->later();
    });
    buttonRow->addWidget(action_);
    buttonRow->addWidget(later_);
    top_->addWidget(buttons_, 0, Qt::AlignVCenter);

    // Hooked up last, since sync() and place() touch the widgets built above.
    followTexts(this, [this] { sync(); });
    followTheme(this, [this] {
        place();
        this->update();
    });
}

void KaldroUpdateBar::setUpdate(KaldroUpdate *update) {
    update_ = update;
    sync();
}

bool KaldroUpdateBar::isRow() const {
    // The limit grows with the scale: 520 at a scale of 1, 780 at 1.5.
    return width() >= kRowWidth * uiScale(this);
}

void KaldroUpdateBar::sync() {
    const auto &t = KaldroStrings::of();
    KaldroUpdate *u = update_;
    const KaldroUpdateState state = u ? u->state() : KaldroUpdateState::none;
    // A download that waits or runs is not announced; the bar speaks up once the installer is
    // ready, is being installed or has failed. It also stays away while isLater() holds, and while
    // installAtStart() brings up the launch screen instead.
    const bool shown = u && !u->isLater() && !u->installAtStart() && state != KaldroUpdateState::none &&
                       state != KaldroUpdateState::available && state != KaldroUpdateState::downloading;
    setVisible(shown);
    // A hidden bar keeps its old words; they are set anew before it is used again.
    if (!shown) return;
    // A hold only matters here once the update is ready. With one hold the message adds when the
    // update will come, and the update-now button gives way, leaving Later alone.
    const bool held = u->holdCount() >= 1 && state == KaldroUpdateState::ready;
    switch (state) {
        case KaldroUpdateState::installing: message_->setText(t.updating()); break;
        case KaldroUpdateState::failed: message_->setText(t.updateFailed()); break;
        default:
            message_->setText(held ? t.updateAvailable() + QStringLiteral(". ") + t.updateWhenFree() : t.updateAvailable());
    }
    progress_->setVisible(state == KaldroUpdateState::installing);
    // One button serves two jobs, so its name, label and handler must change together; a handler
    // left from an earlier state would run the wrong operation.
    if (state == KaldroUpdateState::failed) {
        action_->setObjectName(QStringLiteral("update-retry"));
        action_->setLabel(t.retry());
        action_->setOnPressed([this] {
            if (update_) update_->again();
        });
        action_->show();
    } else if (state == KaldroUpdateState::ready && !held) {
        action_->setObjectName(QStringLiteral("update-now"));
        action_->setLabel(t.updateNow());
        action_->setOnPressed([this] { run(update_, &KaldroUpdate::install); });
        action_->show();
    } else {
        action_->hide();
    }
    later_->setLabel(t.updateLater());
    later_->setVisible(state != KaldroUpdateState::installing);
    // isHidden() asks for each button's own flag; isVisible() would also be false while the window
    // is not on screen. During an install both are hidden, and their box goes with them.
    buttons_->setVisible(!action_->isHidden() || !later_->isHidden());
    place();
}

void KaldroUpdateBar::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

void KaldroUpdateBar::place() {
    const bool row = isRow();
    // Moves the buttons only when the arrangement differs, since updateGeometry() below can lead
    // to another resize and so back here. At scale 1, going from 600 to 500 wide moves them to the
    // lower row, and a second call at 500 ends on this line.
    if (row == row_ && buttons_->parentWidget() == this && (row ? top_ : bottom_)->indexOf(buttons_) >= 0) return;
    row_ = row;
    // Removing a widget from a layout that does not hold it does nothing, so both are asked
    // without knowing where it stands.
    top_->removeWidget(buttons_);
    bottom_->removeWidget(buttons_);
    if (row) top_->addWidget(buttons_, 0, Qt::AlignVCenter);
    else bottom_->addWidget(buttons_);
    // the bar's height changes with the rows: the scope's column must ask again
    updateGeometry();
}

void KaldroUpdateBar::paintEvent(QPaintEvent *) {
    const KaldroTheme theme = KaldroTheme::of(this);
    QPainter painter(this);
    painter.fillRect(rect(), theme.neutrals.surface);
    painter.fillRect(QRect(0, height() - 1, width(), 1), theme.neutrals.line);
}

// ---- the frame of both overlays ----

KaldroUpdateFrame::KaldroUpdateFrame(QWidget *parent) : QWidget(parent) {
    setAutoFillBackground(false);
    auto *page = new QWidget;
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(24, 32, 24, 32);
    // Equal stretches above and below centre the column while there is room to spare.
    outer->addStretch(1);
    auto *centre = new QHBoxLayout;
    outer->addLayout(centre);
    outer->addStretch(1);

    auto *column = new QWidget(page);
    column->setMaximumWidth(kMaxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    auto *badge = new KaldroBox([](const ThemeData &d) {
        return KaldroBox::Look{.fill = d.kaldro.palette.soft, .radius = 32, .border = {}};
    }, column);
    badge->setFixedSize(64, 64);
    auto *badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(
        new KaldroIconView(updateIcon(), 30, [](const KaldroTheme &t) { return t.palette.onSoft; }, badge), 0,
        Qt::AlignCenter);
    box->addWidget(badge, 0, Qt::AlignHCenter);
    box->addSpacing(20);
    title_ = new KaldroText([](const ThemeData &d) {
        return d.type.headlineSmall.withWeight(700).withColor(d.kaldro.neutrals.ink);
    }, column);
    wrapCentred(title_);
    box->addWidget(title_);
    box->addSpacing(12);
    // Subclasses fill this through addBody() and body(), and what they add stands in the order of
    // their calls.
    body_ = new QVBoxLayout;
    body_->setSpacing(10);
    box->addLayout(body_);
    box->addSpacing(24);
    buttons_ = new QVBoxLayout;
    buttons_->setSpacing(10);
    box->addLayout(buttons_);

    centre->addStretch(1);
    // The weight of 100 against 1 gives the column nearly all the width until it reaches its
    // maximum; then the side stretches share the rest. With 952 inside the margins the column gets
    // 480 and each side 236.
    centre->addWidget(column, 100);
    centre->addStretch(1);

    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(kaldroScrollArea(page, this));
    followTheme(this, [this] { this->update(); });
}

KaldroText *KaldroUpdateFrame::addBody(const QString &key) {
    auto *text = new KaldroText([](const ThemeData &d) {
        TextStyle s = d.type.bodyLarge.withColor(d.kaldro.neutrals.secondary);
        s.height = 1.4;
        return s;
    });
    if (!key.isEmpty()) text->setObjectName(key);
    wrapCentred(text);
    // The text was made without a parent; adding it to the layout gives it the column as its
    // owner.
    body_->addWidget(text);
    return text;
}

void KaldroUpdateFrame::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), KaldroTheme::of(this).neutrals.page);
}

// ---- required-update screen ----

KaldroUpdateRequired::KaldroUpdateRequired(KaldroUpdate *update, QWidget *parent)
    : KaldroUpdateFrame(parent), update_(update) {
    setObjectName(QStringLiteral("update-required"));
    // The order of these calls is the order on the page. The lines are made once and sync() only
    // shows or hides them, so a change of state rebuilds nothing.
    text_ = addBody({});
    versions_ = addBody({});
    how_ = addBody(QStringLiteral("update-how"));
    downloadFailed_ = addBody(QStringLiteral("update-download-failed"));
    downloadFailed_->setStyle([](const ThemeData &d) {
        TextStyle s = d.type.bodyLarge.withColor(d.kaldro.problem.foreground);
        s.height = 1.4;
        return s;
    });
    busy_ = addBody({});
    progress_ = new KaldroProgressLine;
    body()->addWidget(progress_);
    install_ = new KaldroButton({}, KaldroButtonKind::main);
    install_->setObjectName(QStringLiteral("update-install"));
    install_->setExpand(true);
    check_ = new KaldroButton({}, KaldroButtonKind::secondary);
    check_->setObjectName(QStringLiteral("update-check"));
    check_->setExpand(true);
    buttons()->addWidget(install_);
    buttons()->addWidget(check_);
    followTexts(this, [this] { sync(); });
}

void KaldroUpdateRequired::setUpdate(KaldroUpdate *update) {
    update_ = update;
    sync();
}

void KaldroUpdateRequired::sync() {
    const auto &t = KaldroStrings::of();
    KaldroUpdate *u = update_;
    // Without a controller the last words stay; the scope hides this screen then, as it shows an
    // overlay only for a controller.
    if (!u) return;
    // With a build below 1 nothing can be installed from here: the install button goes, the how-to
    // line appears and the check button becomes the main one.
    const bool canInstall = u->build() >= 1;
    const KaldroUpdateState state = u->state();
    const bool busy = isBusyState(state);
    title()->setText(t.updateRequiredTitle());
    text_->setText(t.updateRequiredText());
    versions_->setText(t.updateVersions(u->version(), u->minimum().value_or(QString())));
    how_->setText(t.updateHowAsk());
    how_->setVisible(!canInstall);
    downloadFailed_->setText(t.updateDownloadFailed());
    downloadFailed_->setVisible(canInstall && state == KaldroUpdateState::failed);
    busy_->setText(state == KaldroUpdateState::installing ? t.updating() : t.updateDownloading());
    busy_->setVisible(busy);
    progress_->setVisible(busy);

    install_->setLabel(t.updateNow());
    install_->setVisible(canInstall);
    // The handler is taken away while work is under way, so a second tap does not ask for a second
    // install.
    if (canInstall && !busy) install_->setOnPressed([this] { run(update_, &KaldroUpdate::install); });
    else install_->setOnPressed(nullptr);

    check_->setLabel(t.checkAgain());
    check_->setKind(canInstall ? KaldroButtonKind::secondary : KaldroButtonKind::main);
    // A running check blocks another in every case. A download or install does so only when there
    // is a build to install: when no check runs, build 7 in state downloading leaves the button
    // without a handler, while build 0 keeps it.
    const bool checkable = !u->checking() && (!canInstall || !busy);
    if (checkable) check_->setOnPressed([this] { run(update_, &KaldroUpdate::checkAgain); });
    else check_->setOnPressed(nullptr);
}

// ---- launch screen ----

KaldroUpdateLaunch::KaldroUpdateLaunch(QWidget *parent) : KaldroUpdateFrame(parent) {
    // No buttons are added: this screen tells what is happening and offers no choice.
    setObjectName(QStringLiteral("update-launch"));
    text_ = addBody({});
    body()->addSpacing(8);
    body()->addWidget(new KaldroProgressLine);
    followTexts(this, [this] { sync(); });
}

void KaldroUpdateLaunch::sync() {
    const auto &t = KaldroStrings::of();
    title()->setText(t.updateInstallingTitle());
    text_->setText(t.updateInstallingText());
}

// ---- scope ----

KaldroUpdateScope::KaldroUpdateScope(KaldroUpdate *update, QWidget *child, QWidget *parent)
    : QWidget(parent), child_(child) {
    // The ordinary content lives in base_, and the overlays become its siblings outside the
    // layout. That lets sync() disable everything beneath in one call while the overlay stays
    // live.
    base_ = new QWidget(this);
    auto *column = new QVBoxLayout(base_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    testBar_ = new KaldroTestServerBar(base_);
    column->addWidget(testBar_);
    bar_ = new KaldroUpdateBar(update, base_);
    column->addWidget(bar_);
    if (child) column->addWidget(child, 1);
    else column->addStretch(1);
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(base_);

    // Runs once the bars exist, because it reaches both of them. It also makes the connection
    // through which later changes arrive.
    setUpdate(update);
}

// The overlays are made the first time they are shown: most runs never show either.
KaldroUpdateRequired *KaldroUpdateScope::requiredScreen() {
    if (!required_) {
        required_ = new KaldroUpdateRequired(update_, this);
        // An explicit hide() keeps the screen from appearing just because its parent is shown;
        // sync() is what brings it up.
        required_->hide();
    }
    return required_;
}

KaldroUpdateLaunch *KaldroUpdateScope::launchScreen() {
    if (!launch_) {
        launch_ = new KaldroUpdateLaunch(this);
        launch_->hide();
    }
    return launch_;
}

void KaldroUpdateScope::setUpdate(KaldroUpdate *update) {
    // Taken before update_ changes; afterwards the two would always be equal.
    const bool replaced = update != update_;
    // Dropped first, or a former controller would go on calling sync(), and the same one set twice
    // would call it twice per change.
    disconnect(listening_);
    update_ = update;
    if (update) listening_ = connect(update, &KaldroUpdate::changed, this, &KaldroUpdateScope::sync);
    bar_->setUpdate(update);
    // The required screen keeps a controller pointer of its own, which must follow; the launch
    // screen has none.
    if (required_) required_->setUpdate(update);
    sync();
    // Sent last, when update() already returns the new controller: KaldroUpdateBusy reads it in
    // answer to this signal and moves its hold over.
    if (replaced) Q_EMIT updateReplaced();
}

KaldroUpdateScope *KaldroUpdateScope::scopeOf(const QWidget *widget) {
    // The walk starts at the widget itself, so a scope finds itself. For a button in a dialog it
    // climbs to the route, then searches downward from the route's parent, and ends there even
    // when no scope is found.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *scope = qobject_cast<KaldroUpdateScope *>(const_cast<QWidget *>(w))) return scope;
        // Dialogs and sheets stand over the window's content, beside the scope that wraps it.
        if (qobject_cast<const KaldroRoute *>(w) && w->parentWidget())
            return w->parentWidget()->findChild<KaldroUpdateScope *>();
    }
    return nullptr;
}

KaldroUpdate *KaldroUpdateScope::maybeOf(const QWidget *widget) {
    const KaldroUpdateScope *scope = scopeOf(widget);
    return scope ? scope->update() : nullptr;
}

QWidget *KaldroUpdateScope::overlay() const {
    // Same precedence as in sync(). isHidden() gives the right answer even before the window is on
    // screen.
    if (launch_ && !launch_->isHidden()) return launch_;
    if (required_ && !required_->isHidden()) return required_;
    return nullptr;
}

void KaldroUpdateScope::sync() {
    KaldroUpdate *u = update_;
    testBar_->setVisible(u && u->testServer());
    bar_->sync();
    QWidget *show = nullptr;
    // The launch screen goes before the required one, and holds do not count for it. The required
    // screen waits for the last hold to be released: blocked with holdCount() 1 brings up nothing
    // yet, with 0 it appears.
    if (u && u->installAtStart()) {
        // The getter must come first: it fills launch_, which the next line reads.
        launchScreen()->sync();
        show = launch_;
    } else if (u && u->blocked() && u->holdCount() == 0) {
        requiredScreen()->sync();
        show = required_;
    }
    for (QWidget *overlay : {static_cast<QWidget *>(launch_), static_cast<QWidget *>(required_)}) {
        if (!overlay) continue;
        if (overlay == show) {
            // No layout sizes the overlays, and one made just now has missed the earlier resize
            // events.
            overlay->setGeometry(rect());
            overlay->show();
            overlay->raise();
        } else {
            overlay->hide();
        }
    }
    // Below an overlay nothing takes the focus or a tap.
    base_->setEnabled(show == nullptr);
}

void KaldroUpdateScope::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (required_) required_->setGeometry(rect());
    if (launch_) launch_->setGeometry(rect());
}

// ---- busy ----

KaldroUpdateBusy::KaldroUpdateBusy(bool busy, QWidget *child, QWidget *parent) : QWidget(parent), busy_(busy) {
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    if (child) fill->addWidget(child);
    // A widget built before it has a place in the tree finds no scope and holds nothing; event()
    // looks again later.
    follow();
}

KaldroUpdateBusy::~KaldroUpdateBusy() {
    // A hold left behind would keep counting in the controller with no one to release it. held_ is
    // null when the controller was deleted first.
    if (holding_ && held_) held_->release();
}

void KaldroUpdateBusy::setBusy(bool busy) {
    busy_ = busy;
    follow();
}

bool KaldroUpdateBusy::event(QEvent *event) {
    // ParentChange tells of a move of this widget itself; Show gives another look when an ancestor
    // was put elsewhere. If nothing changed, follow() leaves the hold as it is.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) follow();
    return QWidget::event(event);
}

void KaldroUpdateBusy::follow() {
    KaldroUpdateScope *scope = KaldroUpdateScope::scopeOf(this);
    if (scope != scope_) {
        // Otherwise the scope left behind would still call follow() whenever its controller is
        // replaced.
        disconnect(scopeReplaced_);
        scope_ = scope;
        if (scope) scopeReplaced_ = connect(scope, &KaldroUpdateScope::updateReplaced, this, [this] { follow(); });
    }
    KaldroUpdate *update = scope ? scope->update() : nullptr;
    if (update != held_) {
        // The hold goes back to the controller that gave it before held_ moves on. Going from
        // controller A to B while busy means release() on A here, then hold() on B in settle().
        if (holding_ && held_) held_->release();
        holding_ = false;
        held_ = update;
    }
    settle();
}

void KaldroUpdateBusy::settle() {
    // holding_ remembers whether a hold is out, which keeps hold() and release() in pairs:
    // setBusy(true) twice takes one hold. If the controller was deleted, held_ is null and only
    // the flag is cleared.
    const bool want = busy_ && held_;
    if (want && !holding_) {
        held_->hold();
        holding_ = true;
    } else if (!want && holding_) {
        if (held_) held_->release();
        holding_ = false;
    }
}

}  // namespace kaldro
