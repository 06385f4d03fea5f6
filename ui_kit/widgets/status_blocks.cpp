/*
 * Builds the blocks that show a state or frame a piece of content, from small badges and pills to
 * a centred page with a retry button, and limits the width of forms. The boxes derive from
 * KaldroBox, which asks a function of the theme for fill, radius and border whenever it paints;
 * their texts and icons take similar functions for style and colour. Where a colour depends on the
 * status, these functions capture the widget and read its status_, so a change of status means
 * storing the value and then restyling and repainting. Constructors create the children first and
 * then attach a Row or Column that places them.
 */
#include "ui_kit/widgets/status_blocks.h"

#include "ui_kit/widgets/kaldro_layout.h"

#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace kaldro {

using namespace layouting;

// The result refers into the theme passed in, so it must not be kept longer than that theme.
const StatusColors &statusColors(const KaldroTheme &theme, KaldroStatus status) {
    switch (status) {
        case KaldroStatus::attention:
            return theme.attention;
        case KaldroStatus::info:
            return theme.info;
        case KaldroStatus::problem:
            return theme.problem;
        case KaldroStatus::neutral:
            return theme.neutral;
        // Success leaves the switch for the return below, which gives every path a result, even a
        // value outside the enum.
        case KaldroStatus::success:
            break;
    }
    return theme.success;
}

QString kaldroLinkLabel(KaldroLink link) {
    const KaldroStrings &s = KaldroStrings::of();
    switch (link) {
        case KaldroLink::online:
            return s.linkOnline();
        case KaldroLink::syncing:
            return s.linkSyncing();
        // The return below also serves a value outside the enum, so an unexpected state reads as
        // lost and not as online.
        case KaldroLink::lost:
            break;
    }
    return s.linkLost();
}

namespace {
// The height-for-width flag makes layouts ask how tall the widget gets at a given width; without
// it, wrapped text would be given the height of its unwrapped hint.
void setPolicy(QWidget *w, QSizePolicy::Policy horizontal) {
    QSizePolicy policy(horizontal, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    w->setSizePolicy(policy);
}
}  // namespace

// Subclasses pass looks that read their own members, which do not exist yet while this base is
// being built. The function is therefore only stored here and first called by look().
KaldroBox::KaldroBox(LookOf look, QWidget *parent) : QWidget(parent), look_(std::move(look)) {}

// A repaint is enough, because a look holds only what is painted and no margins or sizes.
void KaldroBox::setLook(LookOf look) {
    look_ = std::move(look);
    update();
}

// A box without a look function paints with the default Look.
KaldroBox::Look KaldroBox::look() const { return look_ ? look_(*ThemeData::of(this)) : Look{}; }

void KaldroBox::paintEvent(QPaintEvent *) {
    const Look l = look();
    QPainter p(this);
    paintBox(p, rect(), l.fill, l.radius, l.border);
}

StatusBadge::StatusBadge(KaldroStatus status, const QString &text, KaldroIcon icon, QWidget *parent)
    : KaldroBox(
          [this](const ThemeData &d) { return Look{.fill = statusColors(d.kaldro, status_).background, .radius = 10}; },
          parent),
      status_(status) {
    // Maximum lets the badge shrink below its hint but not stretch beyond it, so it stays as wide
    // as its text where there is room.
    setPolicy(this, QSizePolicy::Maximum);
    // Without an icon icon_ stays unset, which setStatus() checks for.
    if (!icon.isNull())
        icon_ = new KaldroIconView(
            std::move(icon), 16, [this](const KaldroTheme &t) { return statusColors(t, status_).foreground; }, this);
    text_ = new KaldroText(
        text,
        [this](const ThemeData &d) {
            TextStyle s =
                d.type.labelLarge.withSize(13).withWeight(600).withColor(statusColors(d.kaldro, status_).foreground);
            s.height = 1.2;
            return s;
        },
        this);
    // Space runs short: the text wraps rather than overflows.
    text_->setWordWrap(true);
    // The text has the stretch, so it takes the width that the icon and the gap leave and wraps
    // within that.
    Row{.spacing = 6,
        .margins = Margins::symmetric(10, 4),
        .items = {Cell{.item = icon_, .align = Qt::AlignVCenter}, Cell{.item = text_, .stretch = 1}}}
        .attachTo(this);
}

// status_ is stored first, since the colour functions read it when the text is restyled and the
// box and icon are repainted.
void StatusBadge::setStatus(KaldroStatus status) {
    status_ = status;
    text_->restyle();
    update();
    if (icon_) icon_->update();
}

void StatusBadge::setText(const QString &text) { text_->setText(text); }

// The icon, the second text and the action are each optional; the title is always there.
KaldroNotice::KaldroNotice(KaldroStatus status, const QString &title, const std::optional<QString> &text,
                           KaldroIcon icon, QWidget *action, QWidget *parent)
    : KaldroBox(
          [this](const ThemeData &d) { return Look{.fill = statusColors(d.kaldro, status_).background, .radius = 14}; },
          parent),
      status_(status) {
    setPolicy(this, QSizePolicy::Preferred);
    // Captures the notice and not a colour, so the icon asks for the foreground of the current
    // status and theme.
    const auto fg = [this](const KaldroTheme &t) { return statusColors(t, status_).foreground; };
    // Stays null without an icon, and the layout below tests it to leave out the icon's column
    // together with its gap of 10.
    KaldroIconView *view = nullptr;
    if (!icon.isNull()) {
        view = new KaldroIconView(std::move(icon), 20, fg, this);
        view->setContentsMargins(0, 1, 0, 0);
    }
    title_ = new KaldroText(
        title,
        [this](const ThemeData &d) {
            return d.type.titleSmall.withSize(15).withColor(statusColors(d.kaldro, status_).foreground);
        },
        this);
    text_ = new KaldroText(
        [this](const ThemeData &d) {
            TextStyle s = d.type.bodyMedium.withSize(13).withColor(statusColors(d.kaldro, status_).foreground);
            s.height = 1.35;
            return s;
        },
        this);
    for (KaldroText *label : {title_, text_}) label->setWordWrap(true);
    // Goes through the setter so that a missing text also hides its label from the start.
    setText(text);
    // The icon's column ends in a stretch, which holds the icon at the top beside the title when
    // the text runs over several lines. Title and text share the stretching cell; the action sits
    // to the right behind a gap of 12 that appears only with it.
    Row{.margins = Margins::symmetric(16, 12),
        .align = Qt::AlignTop,
        .items = {When{.shown = view != nullptr,
                       .items = {Column{.margins = {.top = 1}, .items = {view, Stretch{}}}, Space{10}}},
                  Cell{.item = Column{.items = {title_, text_}}, .stretch = 1},
                  When{.shown = action != nullptr, .items = {Space{12}, Cell{.item = action, .align = Qt::AlignTop}}}}}
        .attachTo(this);
}

void KaldroNotice::setTitle(const QString &title) { title_->setText(title); }

// Only nullopt hides the label. An empty string counts as a text and leaves the label visible.
void KaldroNotice::setText(const std::optional<QString> &text) {
    text_->setText(text.value_or(QString()));
    text_->setVisible(text.has_value());
}

namespace {
// The pill's dot.
class Dot : public QWidget {
public:
    // Takes a function instead of a colour so that the dot follows the pill's status and the theme
    // without being told of a change.
    Dot(std::function<QColor()> colour, QWidget *parent) : QWidget(parent), colour_(std::move(colour)) {
        setFixedSize(8, 8);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // A radius of 4 on the fixed 8 by 8 square makes a full circle.
        paintBox(p, rect(), colour_(), 4);
    }

private:
    std::function<QColor()> colour_;
};
}  // namespace

KaldroPill::KaldroPill(const QString &text, KaldroStatus status, QWidget *parent)
    : KaldroBox(
          [this](const ThemeData &d) { return Look{.fill = statusColors(d.kaldro, status_).background, .radius = 16}; },
          parent),
      status_(status) {
    setPolicy(this, QSizePolicy::Maximum);
    // Twice the corner radius of 16, so the ends are half circles at this height; a taller pill
    // keeps the radius and gets straight pieces at its sides.
    setMinimumHeight(32);
    auto *dot = new Dot([this] { return statusColors(KaldroTheme::of(this), status_).foreground; }, this);
    text_ = new KaldroText(
        text,
        [this](const ThemeData &d) {
            return d.type.labelLarge.withSize(14).withWeight(600).withColor(statusColors(d.kaldro, status_).foreground);
        },
        this);
    // Word wrap is not switched on for the pill's text, unlike the badge's, so a longer text makes
    // the pill ask for more width.
    Row{.spacing = 8,
        .margins = Margins::symmetric(12, 6),
        .items = {Cell{.item = dot, .align = Qt::AlignVCenter}, text_}}
        .attachTo(this);
}

void KaldroPill::setText(const QString &text) { text_->setText(text); }

// Restyles the text and repaints the box; the dot keeps no colour to refresh, as it asks for the
// status when it paints.
void KaldroPill::setStatus(KaldroStatus status) {
    status_ = status;
    text_->restyle();
    update();
}

KaldroCount::KaldroCount(int count, QWidget *parent)
    : KaldroBox([](const ThemeData &d) { return Look{.fill = d.kaldro.neutral.background, .radius = 12}; }, parent),
      count_(count) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Keeps a single digit from making a sliver. The side margins take 16 of the 28, so the box
    // begins to grow when the number needs more than 12.
    setMinimumWidth(28);
    text_ = new KaldroText(
        QString::number(count),
        [](const ThemeData &d) { return d.type.labelMedium.withSize(13).withColor(d.kaldro.neutral.foreground); },
        this);
    // A short number is narrower than the room the minimum width leaves, so it is centred in it.
    text_->setAlignment(Qt::AlignCenter);
    Row{.margins = Margins::symmetric(8, 3), .items = {text_}}.attachTo(this);
}

void KaldroCount::setCount(int count) {
    count_ = count;
    text_->setText(QString::number(count));
}

// Drawn in the theme's neutral page colour with a thin line, independent of any status. The fixed
// vertical policy keeps it at its one-line height in a taller row.
KaldroTag::KaldroTag(const QString &text, QWidget *parent)
    : KaldroBox(
          [](const ThemeData &d) {
              return Look{.fill = d.kaldro.neutrals.page,
                          .radius = 6,
                          .border = Border{.width = 1, .color = d.kaldro.neutrals.line}};
          },
          parent) {
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    text_ = new KaldroText(
        text, [](const ThemeData &d) { return d.type.labelSmall.withSize(12).withColor(d.kaldro.neutrals.secondary); },
        this);
    Row{.margins = Margins::symmetric(7, 2), .items = {text_}}.attachTo(this);
}

void KaldroTag::setText(const QString &text) { text_->setText(text); }

// The child may be null; the card is then an empty padded surface until setChild() fills it.
KaldroCard::KaldroCard(QWidget *child, QMargins padding, QWidget *parent)
    : KaldroBox(
          [](const ThemeData &d) {
              return Look{.fill = d.kaldro.neutrals.surface,
                          .radius = 20,
                          .border = Border{.width = 1, .color = d.kaldro.neutrals.line}};
          },
          parent) {
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(padding);
    box->setSpacing(0);
    // Has to come after the layout is made, because setChild() adds the child to layout().
    setChild(child);
}

// The card owns its child and deletes the one it replaces; null empties the card.
void KaldroCard::setChild(QWidget *child) {
    // Without this check, setting the same child again would schedule it for deletion and keep
    // showing it.
    if (child == child_) return;
    // Deleted on a later turn of the event loop, so a child may cause its own replacement from one
    // of its handlers.
    if (child_) child_->deleteLater();
    child_ = child;
    if (child) layout()->addWidget(child);
}

KaldroSectionLabel::KaldroSectionLabel(const QString &text, QWidget *parent) : QWidget(parent) {
    text_ = new KaldroText(
        text, [](const ThemeData &d) { return d.type.labelLarge.withSize(14).withColor(d.kaldro.neutrals.secondary); },
        this);
    text_->setWordWrap(true);
    // The margin of 8 below is part of the label, so whatever follows it in a layout needs no gap
    // of its own.
    Column{.margins = {.bottom = 8}, .items = {text_}}.attachTo(this);
}

void KaldroSectionLabel::setText(const QString &text) { text_->setText(text); }

KaldroCallout::KaldroCallout(const QString &title, KaldroStatus status, QWidget *parent)
    : KaldroBox(
          [this](const ThemeData &d) { return Look{.fill = statusColors(d.kaldro, status_).background, .radius = 16}; },
          parent),
      status_(status) {
    // Expanding makes the callout fill the width it is offered, where badge and pill stay at their
    // text's width.
    setPolicy(this, QSizePolicy::Expanding);
    title_ = new KaldroText(
        title,
        [this](const ThemeData &d) {
            return d.type.labelLarge.withSize(13).withWeight(600).withColor(statusColors(d.kaldro, status_).foreground);
        },
        this);
    title_->setWordWrap(true);
    Row{.margins = Margins::symmetric(16, 14), .items = {title_}}.attachTo(this);
}

void KaldroCallout::setTitle(const QString &title) { title_->setText(title); }

// Uses neutral page and secondary colours and carries no status, so there is nothing to restyle
// but its text.
KaldroNote::KaldroNote(const QString &text, QWidget *parent)
    : KaldroBox([](const ThemeData &d) { return Look{.fill = d.kaldro.neutrals.page, .radius = 12}; }, parent) {
    setPolicy(this, QSizePolicy::Expanding);
    text_ = new KaldroText(
        text, [](const ThemeData &d) { return d.type.bodyMedium.withSize(14).withColor(d.kaldro.neutrals.secondary); },
        this);
    text_->setWordWrap(true);
    Row{.margins = Margins::symmetric(12, 10), .items = {text_}}.attachTo(this);
}

void KaldroNote::setText(const QString &text) { text_->setText(text); }

// Three widgets lie inside each other: the scroll area fills the block, the page fills the area,
// and the column with icon, texts and action stands in the middle of the page.
StateBlock::StateBlock(KaldroIcon icon, const QString &title, const QString &text, QWidget *action, QWidget *parent)
    : QWidget(parent) {
    auto *page = new QWidget;
    auto *column = new QWidget(page);
    // Works together with the column's stretch of 100 in the row below: the column takes the width
    // first, up to this limit, and the stretches beside it share what is left.
    column->setMaximumWidth(kMaxWidth);
    setPolicy(column, QSizePolicy::Expanding);
    auto *iconView = new KaldroIconView(
        std::move(icon), 32, [](const KaldroTheme &t) { return t.neutrals.muted; }, column);
    title_ = new KaldroText(
        title, [](const ThemeData &d) { return d.type.titleMedium.withWeight(600).withColor(d.kaldro.neutrals.ink); },
        column);
    text_ = new KaldroText(
        text,
        [](const ThemeData &d) {
            TextStyle s = d.type.bodyMedium.withColor(d.kaldro.neutrals.muted);
            s.height = 1.35;
            return s;
        },
        column);
    for (KaldroText *label : {title_, text_}) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
    // The gap of 16 belongs to the optional action, so a block without one does not end in empty
    // space that would shift the centring.
    Column{.items = {Cell{.item = iconView, .align = Qt::AlignHCenter}, Space{12}, title_, Space{6}, text_,
                     When{.shown = action != nullptr,
                          .items = {Space{16}, Cell{.item = action, .align = Qt::AlignHCenter}}}}}
        .attachTo(column);
    // Centred both ways while there is room; the scroll area takes over when there is not.
    Column{.margins = Margins::all(24),
           .items = {Stretch{}, Row{.items = {Stretch{}, Cell{.item = column, .stretch = 100}, Stretch{}}}, Stretch{}}}
        .attachTo(page);

    // The page was made without a parent and is handed to the scroll area here, after its contents
    // are laid out.
    area_ = kaldroScrollArea(page, this);
    Column{.items = {area_}}.attachTo(this);
}

void StateBlock::setTitle(const QString &title) { title_->setText(title); }
void StateBlock::setText(const QString &text) { text_->setText(text); }

// Delegates so that the button exists before the base class is built: StateBlock needs it as its
// action, and the second constructor also keeps it in retry_.
KaldroLoadError::KaldroLoadError(const QString &text, std::function<void()> onRetry, const QString &retryKey,
                                 QWidget *parent)
    : KaldroLoadError(text, std::move(onRetry), retryKey,
                      new KaldroButton(KaldroStrings::of().retry(), KaldroButtonKind::secondary), parent) {}

KaldroLoadError::KaldroLoadError(const QString &text, std::function<void()> onRetry, const QString &retryKey,
                                 KaldroButton *retry, QWidget *parent)
    : StateBlock(KaldroIcon::cloudOff(), KaldroStrings::of().loadFailed(), text, retry, parent), retry_(retry) {
    retry_->setIcon(KaldroIcon::refresh());
    retry_->setOnPressed(std::move(onRetry));
    addKey(retry_, retryKey);
    // Only the title and the button's label are fetched again when the texts change. The detail
    // text came from the caller, who has to set it anew through setText().
    followTexts(this, [this] {
        setTitle(KaldroStrings::of().loadFailed());
        retry_->setLabel(KaldroStrings::of().retry());
    });
}

// The child at min(width, maxWidth), top left.
class KaldroFormWidth::Layout : public KaldroLayout {
public:
    // The limit is kept as a double and cut to whole pixels at each use, so 480.5 allows 480.
    Layout(QWidget *parent, double maxWidth) : KaldroLayout(parent), maxWidth_(maxWidth) {}

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }
    bool hasHeightForWidth() const override { return child() && child()->hasHeightForWidth(); }
    // Caps the width and leaves the height: a child hint of 700 by 40 under a limit of 480 becomes
    // 480 by 40.
    QSize sizeHint() const override {
        if (!child()) return {};
        const QSize hint = child()->sizeHint();
        return QSize(std::min(hint.width(), int(maxWidth_)), hint.height());
    }
    QSize minimumSize() const override {
        // The minimum is capped as well, or a child with a minimum of 600 would force the form
        // wider than a limit of 480. QWIDGETSIZE_MAX leaves the height unlimited.
        return child() ? child()->minimumSize().boundedTo(QSize(int(maxWidth_), QWIDGETSIZE_MAX)) : QSize();
    }

protected:
    // The one child, as wide as allowed; measured alone, it takes the height it asks for.
    int arrange(const QRect &rect, bool apply) const override {
        // With apply false this only measures. For a space of 800 by 600 and a limit of 480, a
        // child whose height follows its width and that wants 120 is put at 480 by 120; any other
        // child gets 480 by 600. The returned height is the wanted one, even when less was
        // available.
        QLayoutItem *item = child();
        if (!item) return 0;
        const int w = std::min(rect.width(), int(maxWidth_));
        const bool byWidth = item->hasHeightForWidth();
        const int wanted = byWidth ? item->heightForWidth(w) : item->sizeHint().height();
        if (apply) put(item, QRect(rect.x(), rect.y(), w, byWidth ? std::min(rect.height(), wanted) : rect.height()));
        return wanted;
    }

private:
    // value(0) gives null for an empty layout instead of reading past the end; the callers check
    // for it.
    QLayoutItem *child() const { return items().value(0); }
    double maxWidth_;
};

// A null child leaves the layout empty, which then reports empty sizes and a height of 0.
KaldroFormWidth::KaldroFormWidth(QWidget *child, double maxWidth, QWidget *parent) : QWidget(parent), child_(child) {
    auto *layout = new Layout(this, maxWidth);
    if (child) layout->addWidget(child);
}

}  // namespace kaldro
