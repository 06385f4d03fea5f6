/*
 * Puts a note at the foot of a window and takes it away again, with `showing_` as the state: it is
 * empty while no note is up. showNote() goes through hideNote() first, so the timer, the watched
 * field and the action of the earlier note are let go before the new ones are set. The timeout, an
 * edit, hiding or loss of the `about` field and a press of the action end in hideNote() too.
 * place() works out the geometry, and runs again when the window, the route stack or a control
 * marked by keepClear() changes.
 */
#include "ui_kit/widgets/kaldro_note_bar.h"

#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPainter>

#include <algorithm>

namespace kaldro {

namespace {
constexpr char kBarName[] = "kaldroNoteBar";
constexpr char kKeepClear[] = "kaldroNoteKeepsClear";
}

void KaldroNoteBar::keepClear(QWidget *control) {
    // This only leaves a mark on the control; place() looks for it, so a control marked while a
    // note is up counts from the next placing.
    if (control) control->setProperty(kKeepClear, true);
}

KaldroNoteBar *KaldroNoteBar::of(const QWidget *anyWidget) {
    if (!anyWidget) return nullptr;
    QWidget *window = anyWidget->window();
    // Direct children only: a dialog that is a window of its own below this one has its own bar,
    // which must not be taken for this one.
    if (auto *bar = window->findChild<KaldroNoteBar *>(QLatin1StringView(kBarName), Qt::FindDirectChildrenOnly))
        return bar;
    return new KaldroNoteBar(window);
}

KaldroNoteBar::KaldroNoteBar(QWidget *window) : QWidget(window), window_(window) {
    setObjectName(QLatin1StringView(kBarName));
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &KaldroNoteBar::hideNote);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 8, 6);
    row->setSpacing(8);
    // The style depends on `showing_`, which the text cannot watch, so showNote() sets `showing_`
    // first and then calls restyle().
    text_ = new KaldroText([this](const ThemeData &d) {
        TextStyle s = d.snackBar.content;
        if (showing_ && showing_->look == KaldroNoteLook::error) s = s.withColor(d.colors.onError);
        return s;
    }, this);
    text_->setWordWrap(true);
    text_->setMinimumHeight(36);
    row->addWidget(text_, 1);

    action_ = new KaldroPressable(this);
    action_->setBorderRadius(10);
    actionText_ = new KaldroText([this](const ThemeData &d) {
        TextStyle s = d.buttonLabel.withColor(d.snackBar.actionText);
        if (showing_ && showing_->look == KaldroNoteLook::error) s = s.withColor(d.colors.onError);
        return s;
    });
    actionText_->setContentsMargins(12, 0, 12, 0);
    actionText_->setAlignment(Qt::AlignCenter);
    action_->setChild(actionText_);
    action_->setMinimumHeight(48);
    row->addWidget(action_, 0, Qt::AlignVCenter);

    window->installEventFilter(this);
    // Dialogs opened later are raised over the window's children; the note stays on top.
    connect(RouteStack::of(window), &RouteStack::changed, this, [this] {
        if (!isVisible()) return;
        place();
        raise();
    });
    followTheme(this, [this] { update(); });
    // A child not hidden explicitly would appear together with its window, before there is a note.
    hide();
}

void KaldroNoteBar::showNote(KaldroNoteFields fields) {
    // Must run while `showing_` still holds the old note, whose field is to be unwatched.
    // Replacing a note therefore emits noteChanged() twice, first with no note showing.
    hideNote();
    showing_ = std::move(fields);
    const KaldroNoteFields &f = *showing_;
    text_->setText(f.text);
    setObjectName(QLatin1StringView(kBarName));
    text_->setObjectName(f.key);
    text_->restyle();
    if (f.action) {
        actionText_->setText(f.action->label);
        actionText_->restyle();
        action_->setObjectName(f.action->key);
        action_->setOnTap([this] { pressAction(); });
        action_->show();
    } else {
        action_->setOnTap({});
        action_->hide();
    }
    if (!f.persistent) timer_.start(f.durationMs);
    watchAbout(true);
    // Placed after the texts and the action's visibility are set, because the height is measured
    // from them and a hidden action takes no room in the row.
    place();
    show();
    raise();
    update();
    Q_EMIT noteChanged();
}

void KaldroNoteBar::hideNote() {
    timer_.stop();
    if (!showing_) return;
    // Reads the field from `showing_`, so it has to come before the reset.
    watchAbout(false);
    showing_.reset();
    action_->setOnTap({});
    hide();
    Q_EMIT noteChanged();
}

void KaldroNoteBar::watchAbout(bool on) {
    QWidget *about = showing_ ? showing_->about.data() : nullptr;
    if (!on) {
        disconnect(edited_);
        disconnect(gone_);
        // When the field's destruction led here, the QPointer is already null and there is no
        // filter to remove.
        if (about) about->removeEventFilter(this);
        return;
    }
    if (!about) return;
    about->installEventFilter(this);
    gone_ = connect(about, &QObject::destroyed, this, &KaldroNoteBar::hideNote);
    // textEdited leaves out text set by code; QPlainTextEdit has no such signal, so there a change
    // made by code hides the note as well.
    if (auto *edit = qobject_cast<QLineEdit *>(about))
        edited_ = connect(edit, &QLineEdit::textEdited, this, &KaldroNoteBar::hideNote);
    else if (auto *lines = qobject_cast<QPlainTextEdit *>(about))
        edited_ = connect(lines, &QPlainTextEdit::textChanged, this, &KaldroNoteBar::hideNote);
}

void KaldroNoteBar::pressAction() {
    // Moved out because hideNote() clears `showing_`. The action may show a new note, which the
    // hiding then no longer touches.
    if (!showing_ || !showing_->action) return;
    // the note goes first, so that the action runs once however often it is pressed
    std::function<void()> run = std::move(showing_->action->onPressed);
    hideNote();
    if (run) run();
}

void KaldroNoteBar::place() {
    if (!window_) return;
    const int available = std::max(0, window_->width() - 2 * kMargin);
    int w = std::min(available, kMaxWidth);
    int h = heightAt(this, w);
    const int bottom = window_->height() - kMargin - int(onScreenKeyboardHeight());
    // A window 1000 wide and 700 high without a keyboard gives w = 600, left 200 and bottom 684;
    // one 400 wide gives w = 368 and left 16.
    QRect note((window_->width() - w) / 2, bottom - h, w, h);

    // the controls to keep clear of, on the route the cashier works in
    QWidget *top = RouteStack::of(window_)->top();
    QWidget *root = top ? top : window_.data();
    QList<QRect> clear;
    for (QWidget *c : window_->findChildren<QWidget *>()) {
        if (!c->property(kKeepClear).toBool()) continue;
        // Hidden controls are watched too, since one that appears must move the note. Installing
        // the same filter again does not make it run twice.
        c->installEventFilter(this);  // it may still move, the note with it
        if (c->isVisibleTo(window_) && (c == root || root->isAncestorOf(c)))
            clear << QRect(c->mapTo(window_, QPoint(0, 0)), c->size());
    }
    const auto covered = [&clear](const QRect &r) {
        QList<QRect> hit;
        for (const QRect &c : clear)
            if (r.intersects(c)) hit << c;
        return hit;
    };
    if (const QList<QRect> hit = covered(note); !hit.isEmpty()) {
        int left = window_->width();
        int above = bottom;
        for (const QRect &c : hit) {
            left = std::min(left, c.left());
            above = std::min(above, c.top());
        }
        const int beside = left - 2 * kMargin;
        // With a control starting at x = 700, beside is 668, so a note 600 wide starts at 16 + 34
        // = 50 and ends before the control. At x = 290 only 258 remain, less than kLeastWidth, and
        // the note goes above.
        if (beside >= kLeastWidth) {
            w = std::min(beside, kMaxWidth);
            h = heightAt(this, w);
            note = QRect(kMargin + (beside - w) / 2, bottom - h, w, h);
        }
        // bottom() of a QRect is its last row, hence the extra 1: for a control at y = 640 the
        // note ends on row 623, leaving 16 rows free.
        if (beside < kLeastWidth || !covered(note).isEmpty()) note.moveBottom(above - kMargin - 1);
    }
    setGeometry(note);
}

bool KaldroNoteBar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window_ && event->type() == QEvent::Resize && showing_) place();
    if (showing_ && watched != window_ && watched->property(kKeepClear).toBool()) {
        const QEvent::Type t = event->type();
        if (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show || t == QEvent::Hide) place();
    }
    if (showing_ && watched == showing_->about.data() && event->type() == QEvent::Hide)
        hideNote();
    return QWidget::eventFilter(watched, event);
}

void KaldroNoteBar::paintEvent(QPaintEvent *) {
    if (!showing_) return;
    const auto data = ThemeData::of(this);
    const ThemeData &d = *data;
    QPainter p(this);
    const bool error = showing_->look == KaldroNoteLook::error;
    paintBox(p, QRectF(rect()), error ? d.colors.error : d.snackBar.background, kRadius,
             error ? Border{} : d.snackBar.border);
}

}  // namespace kaldro
