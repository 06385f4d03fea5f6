/*
 * Lays out an entry screen as a centred, scrolling column and draws the controls that stand in it.
 * KaldroEntryLayout puts the given widgets into its own layouts and, when there is a service
 * action, wraps the logo in FiveTaps, which turns mouse clicks into time stamps and counts them
 * within a sliding window. The field and the link look their style up in the current theme
 * whenever they measure or paint, so a theme change needs only a new layout and a repaint.
 * kaldroLaunch starts a coroutine that nobody awaits and swallows what it throws.
 */
#include "ui_kit/connect/kaldro_entry.h"

#include "ui_kit/brand/color_math.h"
#include "ui_kit/i18n/kaldro_language_switch.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/theme/motion.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace kaldro {

bool kaldroHasHardKeyboard() {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS) || defined(Q_OS_LINUX)
    return true;
#else
    return false;
#endif
}

namespace {
// The task comes in by value, so this coroutine's own frame keeps it alive while suspended; a
// reference to the caller's task would dangle once kaldroLaunch had returned.
QCoro::Task<void> dropOutcome(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        // started from a tap or a key: nobody is left to tell
    }
}
}  // namespace

// The gaps are margins inside the box, not spacing in the outer layout, which is why they vanish
// with it. The box becomes the block's parent but has none itself until the caller places it.
QWidget *kaldroSpaced(QWidget *block, int above, int below) {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, above, 0, below);
    column->setSpacing(0);
    column->addWidget(block);
    return box;
}

// A QCoro task starts running as soon as it is created and carries on when its handle is dropped,
// so the returned task can be discarded here.
void kaldroLaunch(QCoro::Task<void> task) { dropOutcome(std::move(task)); }

KaldroMonotonicClock kaldroSteadyClock() {
    return [] {
        // The one static timer serves every clock handed out, so their readings can be compared.
        // It starts at the first reading, which is therefore close to 0.
        static QElapsedTimer since = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return since.nsecsElapsed() / 1000;
    };
}

FiveTaps::FiveTaps(std::function<void()> action, QWidget *child, QWidget *parent)
    : QWidget(parent), action_(std::move(action)), child_(child), clock_(kaldroSteadyClock()) {
    setObjectName(QStringLiteral("serviceLogo"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Hidden from assistive technology: the gesture is for support staff only.
    setAccessibleName(QString());
    if (child) {
        child->setParent(this);
        // Without this the logo would receive the presses itself, as it covers the same area.
        child->setAttribute(Qt::WA_TransparentForMouseEvents);  // the whole area answers taps
        child->move(0, 0);
    }
}

void FiveTaps::tap() {
    const qint64 now = clock_();
    // Only a tap older than the window goes. With taps at 0, 1, 2 and 2.5 s, a fifth at 3.0 s
    // still finds all four and runs the action; at 3.1 s the first is dropped, three are kept and
    // the count stands at four.
    taps_.removeIf([now](qint64 at) { return now - at > kWindowUs; });
    const int kept = int(taps_.size());
    taps_.append(now);
    if (kept + 1 >= kTaps) {
        // Emptied before the action runs, so a tap arriving during it begins a new count and a
        // sixth quick tap does not fire again.
        taps_.clear();
        if (action_) action_();
    }
}

QSize FiveTaps::sizeHint() const { return child_ ? child_->sizeHint() : QSize(); }

void FiveTaps::mousePressEvent(QMouseEvent *event) {
    // Qt passes a double click on to this handler by default, so the second of two quick taps
    // counts as well. Pressing another button in between clears the flag and spoils the tap.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void FiveTaps::mouseReleaseEvent(QMouseEvent *event) {
    // A tap needs the left button pressed and released over this widget; dragging off before
    // letting go cancels it. The flag is reset before tap() because the action may open another
    // screen.
    const bool tapped = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (tapped) tap();
}

void FiveTaps::resizeEvent(QResizeEvent *event) {
    if (child_) child_->resize(size());
    QWidget::resizeEvent(event);
}

KaldroFieldLabel::KaldroFieldLabel(const QString &text, QWidget *parent)
    : KaldroText(text, [](const ThemeData &d) {
          return d.type.labelLarge.withSize(14).withWeight(500).withColor(d.kaldro.neutrals.secondary);
      }, parent) {
    setWordWrap(true);
    setContentsMargins(0, 0, 0, 6);
}

KaldroEntryField::KaldroEntryField(const QString &hint, QWidget *parent) : QLineEdit(parent) {
    setPlaceholderText(hint);
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followTheme(this, [this] { restyle(); });
}

void KaldroEntryField::setError(bool error) {
    if (error_ == error) return;
    error_ = error;
    update();
}

void KaldroEntryField::setTextStyle(std::function<TextStyle(const ThemeData &)> style) {
    style_ = std::move(style);
    restyle();
}

void KaldroEntryField::setTrailing(QWidget *trailing) {
    // setParent() hides a widget, hence the show() at the end. The restyle between them reserves
    // the room at the field's end and positions the control.
    trailing_ = trailing;
    if (trailing) trailing->setParent(this);
    restyle();
    if (trailing) trailing->show();
}

void KaldroEntryField::resizeEvent(QResizeEvent *event) {
    QLineEdit::resizeEvent(event);
    placeTrailing();
}

void KaldroEntryField::placeTrailing() {
    if (!trailing_) return;
    const QSize size = trailing_->sizeHint();
    // Sits 4 px from the right edge, centred in height: in a field of 300 by 48, a control of 40
    // by 40 lands at x 256, y 4.
    trailing_->setGeometry(width() - size.width() - 4, (height() - size.height()) / 2, size.width(), size.height());
}

void KaldroEntryField::restyle() {
    const auto data = ThemeData::of(this);
    const InputStyle &in = data->input;
    const TextStyle text = style_ ? style_(*data) : data->type.bodyLarge.withSize(17).withWeight(500);
    setFont(text.font(uiScale(this)));
    QPalette p = palette();
    // The base is transparent because paintEvent() draws the fill and border first; an opaque base
    // would let QLineEdit paint over them.
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, data->kaldro.neutrals.ink);
    p.setColor(QPalette::PlaceholderText, in.hint.color);
    setPalette(p);
    const QMarginsF m = in.contentPadding;
    // The same 4 px as in placeTrailing(), so typed text stops where the control begins. With no
    // control the theme's own padding applies.
    const int end = trailing_ ? trailing_->sizeHint().width() + 4 : int(m.right());
    setTextMargins(int(m.left()), 0, end, 0);
    placeTrailing();
    updateGeometry();
    update();
}

QSize KaldroEntryField::sizeHint() const {
    const InputStyle &in = ThemeData::of(this)->input;
    const double h = fontMetrics().height() + in.contentPadding.top() + in.contentPadding.bottom();
    // Tall enough for the text and its padding, but not below the minimum touch target. The width
    // of 200 is only a starting point, since the field expands.
    return QSize(200, int(std::ceil(std::max(h, KaldroSizes::kMinTouchTarget))));
}

void KaldroEntryField::paintEvent(QPaintEvent *event) {
    {
        const InputStyle &in = ThemeData::of(this)->input;
        // Disabled wins over an error, and an error over plain focus, so a field in error keeps an
        // error border while typing.
        const Border border = !isEnabled() ? in.disabledBorder
                              : error_     ? (hasFocus() ? in.focusedErrorBorder : in.errorBorder)
                              : hasFocus() ? in.focusedBorder
                                           : in.enabledBorder;
        // This painter must be gone before QLineEdit opens its own on the same widget, which is
        // what the enclosing block ensures.
        QPainter p(this);
        paintBox(p, QRectF(rect()), in.fill, in.radius, border);
    }
    QLineEdit::paintEvent(event);
}

void KaldroEntryField::focusInEvent(QFocusEvent *event) {
    QLineEdit::focusInEvent(event);
    update();
}

void KaldroEntryField::focusOutEvent(QFocusEvent *event) {
    QLineEdit::focusOutEvent(event);
    update();
}

KaldroQuietLink::KaldroQuietLink(const QString &label, std::function<void()> onPressed, bool centered, QWidget *parent)
    : KaldroPressable(parent), label_(label), centered_(centered) {
    setBorderRadius(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(label);
    setOnTap(std::move(onPressed));
    followTheme(this, [this] {
        updateGeometry();
        update();
    });
}

void KaldroQuietLink::setLabel(const QString &label) {
    if (label_ == label) return;
    label_ = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

QFont KaldroQuietLink::labelFont() const {
    return ThemeData::of(this)->type.labelLarge.withSize(14).withWeight(500).font(uiScale(this));
}

QColor KaldroQuietLink::labelColour() const {
    const KaldroNeutrals &n = KaldroTheme::of(this).neutrals;
    return isActive() ? n.muted : withOpacity(n.muted, 0.5);
}

int KaldroQuietLink::flags() const {
    return Qt::TextWordWrap | Qt::AlignVCenter | (centered_ ? Qt::AlignHCenter : Qt::AlignLeading);
}

QSize KaldroQuietLink::sizeHint() const {
    const QFontMetricsF fm(labelFont());
    // The width the label needs on one line; a narrower column wraps it and heightForWidth() gives
    // the height.
    return QSize(int(std::ceil(fm.horizontalAdvance(label_) + 2 * kPadding)), int(std::ceil(kMinHeight)));
}

QSize KaldroQuietLink::minimumSizeHint() const { return QSize(int(4 * kPadding), int(kMinHeight)); }

int KaldroQuietLink::heightForWidth(int width) const {
    const QFontMetricsF fm(labelFont());
    // The rectangle is practically endless in height, so only the width limits the text, and at
    // least 1 px wide however narrow the link gets. Two lines of 17 px give 34 + 8 = 42, raised to
    // 44; three give 59.
    const QRectF text = fm.boundingRect(QRectF(0, 0, std::max(1.0, width - 2 * kPadding), 1e6), flags(), label_);
    return int(std::ceil(std::max(kMinHeight, text.height() + 8)));
}

void KaldroQuietLink::paintContent(QPainter &painter) {
    painter.setFont(labelFont());
    painter.setPen(labelColour());
    // Padding and flags must match those in heightForWidth(), or the text would wrap differently
    // from the height reserved for it.
    painter.drawText(QRectF(rect()).adjusted(kPadding, 0, -kPadding, 0), flags(), label_);
}

KaldroEntryProblem::KaldroEntryProblem(const QString &message, std::function<void()> onRetry, QWidget *parent)
    : KaldroBox([](const ThemeData &d) { return Look{d.kaldro.problem.background, 12, {}}; }, parent) {
    setObjectName(QStringLiteral("signInProblem"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(14, 12, 14, 12);
    box->setSpacing(0);
    message_ = new KaldroText(message, [](const ThemeData &d) {
        TextStyle s = d.type.bodyMedium.withSize(15).withColor(d.kaldro.problem.foreground);
        s.height = 1.4;
        return s;
    }, this);
    message_->setObjectName(QStringLiteral("errorText"));
    message_->setWordWrap(true);
    box->addWidget(message_);
    // Without a retry action no button is made and retry_ stays null, so callers of retryButton()
    // must check it.
    if (onRetry) {
        box->addSpacing(8);
        retry_ = new KaldroButton(KaldroStrings::of().retry(), KaldroButtonKind::secondary, this);
        retry_->setObjectName(QStringLiteral("retry"));
        retry_->setIcon(KaldroIcon::refresh());
        retry_->setOnPressed(std::move(onRetry));
        box->addWidget(retry_, 0, Qt::AlignLeading);
        // Only the button's label follows the language; the message stays as given until
        // setMessage() is called.
        followTexts(this, [this] { retry_->setLabel(KaldroStrings::of().retry()); });
    }
    new KaldroFadeSlideIn(this);
}

void KaldroEntryProblem::setMessage(const QString &message) { message_->setText(message); }

QString KaldroEntryProblem::message() const { return message_->text(); }

KaldroEntryLayout::KaldroEntryLayout(KaldroEntryLayoutFields fields, QWidget *parent)
    : QWidget(parent), bottomLink_(fields.bottomLink) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(16, 8, 16, 0);
    top->addStretch(1);
    switch_ = new KaldroLanguageSwitch(fields.language, false, this);
    top->addWidget(switch_);
    outer->addLayout(top);

    auto *page = new QWidget;
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(24, 0, 24, 16);
    row->setSpacing(0);
    // The column takes the width first, up to its maximum, and the two empty stretches share the
    // rest. On a page 1000 wide, 952 remain inside the margins: 400 for the column and 276 on each
    // side.
    row->addStretch(0);
    column_ = new QWidget(page);
    column_->setObjectName(QStringLiteral("entryColumn"));
    column_->setMaximumWidth(int(fields.maxWidth));
    column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(column_, 1);
    row->addStretch(0);

    auto *box = new QVBoxLayout(column_);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // This stretch and its twin below the children share the spare height equally, which centres
    // short content. The bottom link comes after the second one and so stays at the foot.
    box->addStretch(1);
    box->addSpacing(24);
    logo_ = new TolvuLogo(fields.app, TolvuLayout::vertical, kLogoHeight, KaldroLink::online, fields.title);
    if (fields.onService) {
        // The logo is created without a parent, so each branch has to give it one: FiveTaps here,
        // the column otherwise.
        taps_ = new FiveTaps(std::move(fields.onService), logo_, column_);
        box->addWidget(taps_, 0, Qt::AlignLeading);
    } else {
        logo_->setParent(column_);
        box->addWidget(logo_, 0, Qt::AlignLeading);
    }
    box->addSpacing(24);
    for (QWidget *child : fields.children) box->addWidget(child);
    box->addSpacing(32);
    box->addStretch(1);
    if (bottomLink_) box->addWidget(bottomLink_);

    area_ = kaldroScrollArea(page, this);
    outer->addWidget(area_, 1);
}

void KaldroEntryLayout::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), KaldroTheme::of(this).neutrals.page);
}

}  // namespace kaldro
