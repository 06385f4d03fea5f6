/*
 * Supplies text styles, date and amount formatting, and widgets that break, shrink or stack their
 * content to fit the width they get. Day labels compare against one replaceable clock. Amounts
 * pass from AmountController through groupAmountEdit to groupAmount, and the grouped text and
 * caret go back into the field. The breaking text widgets keep their source apart from the text on
 * display and rebuild the display on each resize, while heightForWidth applies the same breaking
 * rule to whatever width is asked about.
 */
#include "till/ui/common/display_helpers.h"

#include "till/core/clock.h"
#include "till/i18n/strings.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/i18n/kaldro_language.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace tolvu {

kaldro::KaldroText::Style bodyStyle(double size, int weight, std::function<QColor(const kaldro::ThemeData &)> colour) {
    // The style is worked out when the theme is at hand, not here, so one returned function serves
    // every theme. An empty colour function leaves the theme's own text colour.
    return [size, weight, colour = std::move(colour)](const kaldro::ThemeData &d) {
        kaldro::TextStyle style = d.type.bodyMedium.withSize(size).withWeight(weight);
        return colour ? style.withColor(colour(d)) : style;
    };
}

kaldro::KaldroText *plainText(const QString &value, kaldro::KaldroText::Style style, const QString &key) {
    auto *label = new kaldro::KaldroText(value, std::move(style));
    // Values are shown literally, so markup characters in a name do not turn into formatting.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!key.isEmpty()) label->setObjectName(key);
    return label;
}

QColor mutedInk(const kaldro::ThemeData &d) { return d.kaldro.neutrals.muted; }
QColor problemInk(const kaldro::ThemeData &d) { return d.kaldro.problem.foreground; }

namespace {

// Returns a reference to the pointer itself, so the setter can assign through it. Null stands for
// the system clock.
const Clock *&clockSlot() {
    static const Clock *clock = nullptr;
    return clock;
}

const QString kDot = QStringLiteral(" · ");

// The two no-break spaces are named as well, since amounts pasted from formatted text often carry
// them.
bool isBlank(QChar c) { return c.isSpace() || c == QChar(0x00A0) || c == QChar(0x202F); }

// Grouping adds and removes only blanks, so digits and separators are fixed marks by which a caret
// can be found again.
bool countsForCaret(QChar c) { return c.isDigit() || c == u',' || c == u'.'; }

double wrappedHeight(const kaldro::TextStyle &style, double scale, const QString &text, double width) {
    const QFontMetricsF fm(style.font(scale));
    // The rectangle is far taller than any text here, so only the width causes breaks. A width of
    // zero or less, possible once padding is taken off, is raised to 1. Empty text still gets the
    // height of one line.
    const QRectF box = fm.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::AlignLeft | Qt::TextWordWrap, text);
    return std::max(box.height(), style.lineHeight(scale));
}

}  // namespace

QDateTime tillClock() {
    const Clock *clock = clockSlot();
    return (clock ? *clock : Clock::system()).now();
}

// Only the pointer is kept: the clock has to live until another one, or null, is set.
void setTillClock(const Clock *clock) { clockSlot() = clock; }

// Instants are read in UTC and shown on the till's own clock.
QString hhmm(const QDateTime &time) {
    const QTime t = time.toLocalTime().time();
    return QStringLiteral("%1:%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(t.minute(), 2, 10, QLatin1Char('0'));
}

QString dayLabel(const QDateTime &time, const Strings &strings) {
    // Both days on the till's clock, whatever zone the instant was read in.
    const QDateTime now = tillClock();
    // For a till at UTC+1, an instant at 23:15 UTC falls at 00:15 on the following day and so is
    // labelled tomorrow, where the UTC date would have said today.
    const QDate day = time.toTimeZone(now.timeZone()).date();
    const qint64 days = now.date().daysTo(day);
    if (days == 0) return strings.todayLower();
    if (days == 1) return strings.tomorrowLower();
    // Past days, yesterday included, and days further ahead show as two-digit day and month,
    // without the year.
    return QStringLiteral("%1.%2").arg(day.day(), 2, 10, QLatin1Char('0')).arg(day.month(), 2, 10, QLatin1Char('0'));
}

QString dayText(const QString &text, const Strings &strings) {
    QDate day = QDate::fromString(text, Qt::ISODate);
    if (!day.isValid()) {
        // The date as written: an instant keeps the day of its own offset.
        const QDateTime instant = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (instant.isValid()) day = instant.date();
    }
    // Text that cannot be read as a date is shown as it came.
    if (!day.isValid()) return text;
    return strings.common().dayMonth(day.day(), day.month());
}

// Word wrap then cannot split the text at its spaces.
QString noBreak(QString text) { return text.replace(u' ', QChar(0x00A0)); }

QString groupAmount(const QString &text) {
    QString bare;
    bare.reserve(text.size());
    // Old blanks go first, because after an insertion or deletion they stand in the wrong places;
    // the groups are then built anew.
    for (const QChar c : text)
        if (!isBlank(c)) bare.append(c);
    static const QRegularExpression shape(QStringLiteral("^(\\d*)([.,]\\d*)?$"));
    const QRegularExpressionMatch match = shape.match(bare);
    // A minus sign, a letter or a second separator leaves the text as typed, so nothing the user
    // entered disappears. Empty text does match and comes back empty.
    if (!match.hasMatch()) return text;
    const QString digits = match.captured(1);
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + match.capturedLength(2));
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A space goes in wherever the digits left are a multiple of three: "1234567,5" has 6 left
        // at index 1 and 3 left at index 4, giving "1 234 567,5". Decimals are not grouped.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.append(QLatin1Char(' '));
        out.append(digits[i]);
    }
    return out + match.captured(2);
}

AmountEdit groupAmountEdit(const QString &text, int caret) {
    const QString grouped = groupAmount(text);
    caret = std::clamp(caret, 0, int(text.size()));
    if (grouped == text) return {text, caret};
    // The caret is kept by counting the marks before it. For "1234" with the caret at 4, four
    // marks are wanted, and walking "1 234" until four are seen ends at 5.
    int wanted = 0;
    for (int i = 0; i < caret; ++i)
        if (countsForCaret(text[i])) ++wanted;
    int at = 0, seen = 0;
    while (seen < wanted && at < grouped.size()) {
        // Grouped text that differs from its input holds only digits, one separator at most and
        // plain spaces, so this test agrees with countsForCaret.
        if (grouped[at] != u' ') ++seen;
        ++at;
    }
    return {grouped, at};
}

// The field is the parent, so the controller lives as long as the field and callers need not hold
// on to it.
AmountController::AmountController(QLineEdit *field) : QObject(field), field_(field) {
    // textChanged comes for typing, pasting and setText alike.
    connect(field, &QLineEdit::textChanged, this, &AmountController::regroup);
    // Groups text that was in the field before the controller came.
    regroup();
}

void AmountController::regroup() {
    if (busy_ || !field_) return;
    const QString text = field_->text();
    // Replacing the text drops a selection, so its end serves as the caret.
    const int caret = field_->hasSelectedText() ? field_->selectionEnd() : field_->cursorPosition();
    const AmountEdit edit = groupAmountEdit(text, caret);
    if (edit.text == text) return;
    // setText emits textChanged, which calls this method again; the flag makes that inner call
    // return at once.
    busy_ = true;
    field_->setText(edit.text);
    // setText leaves the caret at the end, so it is placed only afterwards.
    field_->setCursorPosition(edit.caret);
    busy_ = false;
}

double textWidth(const QWidget *context, const QString &text, std::optional<kaldro::TextStyle> style) {
    // Without a given style the text is measured in the theme's base style. The width is for the
    // interface scale in force.
    const kaldro::TextStyle s = style.value_or(kaldro::kaldroBaseStyle(*kaldro::ThemeData::of(context)));
    return QFontMetricsF(s.font(kaldro::uiScale(context))).horizontalAdvance(text);
}

QString dotLines(const QWidget *context, const QString &text, std::optional<kaldro::TextStyle> style, double width) {
    QStringList lines = text.split(QLatin1Char('\n'));
    // Each line is judged on its own. One that is too wide breaks at all its dots, so "A · B · C"
    // becomes three lines and the separators vanish. A width that is not a number breaks them all.
    for (QString &line : lines)
        if (std::isnan(width) || textWidth(context, line, style) > width) line.replace(kDot, QStringLiteral("\n"));
    return lines.join(QLatin1Char('\n'));
}

QString dialogSubtitle(const QWidget *context, const QString &text, double width) {
    const auto data = kaldro::ThemeData::of(context);
    // The measuring style is fixed here, so the breaks are right only for a label drawn in the
    // same size and weight.
    return dotLines(context, text, data->type.bodyMedium.withSize(14).withWeight(500), width - 100);
}

// ---- DotText ----

DotText::DotText(const QString &text, Style style, QWidget *parent)
    : KaldroText(text, style, parent), source_(text), styleOf_(std::move(style)) {
    // Word wrap still deals with a single piece that is too wide after the dots have been broken.
    setWordWrap(true);
}

kaldro::TextStyle DotText::currentStyle() const { return styleOf_(*kaldro::ThemeData::of(this)); }

void DotText::setSourceText(const QString &text) {
    // The source has to be kept, since the broken text has lost its dots and could not be joined
    // again when the widget widens.
    source_ = text;
    setText(dotLines(this, source_, currentStyle(), width()));
    updateGeometry();
}

int DotText::heightForWidth(int width) const {
    // Starts from the source and the width asked for, not from the text on display, so a layout
    // can try widths without changing anything.
    const QString lines = dotLines(this, source_, currentStyle(), width);
    return int(std::ceil(wrappedHeight(currentStyle(), kaldro::uiScale(this), lines, width)));
}

QSize DotText::sizeHint() const {
    // The extra pixel keeps whole-number rounding from making the text too wide for its own hint.
    const int w = int(std::ceil(textWidth(this, source_, currentStyle()))) + 1;
    return QSize(w, heightForWidth(w));
}

void DotText::resizeEvent(QResizeEvent *event) {
    // The text is broken for the new width before the base class handles the resize.
    setText(dotLines(this, source_, currentStyle(), width()));
    KaldroText::resizeEvent(event);
}

// ---- DotBadge ----

DotBadge::DotBadge(kaldro::KaldroStatus status, const QString &text, QWidget *parent)
    : StatusBadge(status, text, {}, parent), source_(text) {
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString DotBadge::linesAt(double width) const {
    const auto data = kaldro::ThemeData::of(this);
    // The padding is taken off before comparing. This style must match the one in sizeHint(), or
    // the badge would break at its preferred width.
    return dotLines(this, source_, data->type.labelLarge.withSize(13).withWeight(600), width - kPadding);
}

void DotBadge::setSourceText(const QString &text) {
    source_ = text;
    setText(linesAt(width()));
    updateGeometry();
}

int DotBadge::heightForWidth(int width) const {
    const auto data = kaldro::ThemeData::of(this);
    kaldro::TextStyle style = data->type.labelLarge.withSize(13).withWeight(600);
    // Affects the height only; the breaks come from linesAt(), which measures without it.
    style.height = 1.2;
    const double text = wrappedHeight(style, kaldro::uiScale(this), linesAt(width), width - kPadding);
    const QMargins m = layout() ? layout()->contentsMargins() : QMargins();
    return int(std::ceil(text)) + m.top() + m.bottom();
}

QSize DotBadge::sizeHint() const {
    const auto data = kaldro::ThemeData::of(this);
    const double text = textWidth(this, source_, data->type.labelLarge.withSize(13).withWeight(600));
    // Padding is added here because linesAt() takes it off again, so at this width the text stays
    // whole.
    const int w = int(std::ceil(text + kPadding)) + 1;
    return QSize(w, heightForWidth(w));
}

void DotBadge::resizeEvent(QResizeEvent *event) {
    setText(linesAt(width()));
    StatusBadge::resizeEvent(event);
}

// ---- TitleWithName ----

TitleWithName::TitleWithName(const QString &title, const QString &name, Style style, QWidget *parent)
    : KaldroText(style, parent), title_(title), name_(name), styleOf_(std::move(style)) {
    setWordWrap(true);
    // The width is only a starting one at this point; resizeEvent decides again once the layout
    // has given the real one.
    setText(textAt(width(), &stacked_));
}

void TitleWithName::setTitleAndName(const QString &title, const QString &name) {
    title_ = title;
    name_ = name;
    setText(textAt(width(), &stacked_));
    updateGeometry();
}

QString TitleWithName::textAt(double width, bool *stacked) const {
    bool two = false;
    QString text = title_;
    if (!name_.isEmpty()) {
        const QString joined = title_ + QStringLiteral(" · ") + name_;
        // Title and name share a line as long as they fit, an exact fit included; otherwise the
        // name goes below and the dot is dropped. Without a name there is nothing to stack.
        two = textWidth(this, joined, styleOf_(*kaldro::ThemeData::of(this))) > width;
        text = two ? title_ + QLatin1Char('\n') + name_ : joined;
    }
    if (stacked) *stacked = two;
    return text;
}

int TitleWithName::heightForWidth(int width) const {
    // No flag is passed, so asking about a trial width leaves stacked_ describing what is on
    // display.
    return int(
        std::ceil(wrappedHeight(styleOf_(*kaldro::ThemeData::of(this)), kaldro::uiScale(this), textAt(width), width)));
}

QSize TitleWithName::sizeHint() const {
    const QString joined = name_.isEmpty() ? title_ : title_ + QStringLiteral(" · ") + name_;
    const int w = int(std::ceil(textWidth(this, joined, styleOf_(*kaldro::ThemeData::of(this))))) + 1;
    return QSize(w, heightForWidth(w));
}

void TitleWithName::resizeEvent(QResizeEvent *event) {
    setText(textAt(width(), &stacked_));
    KaldroText::resizeEvent(event);
}

// ---- SayText ----

void sayText(kaldro::KaldroText *label, QString (Strings::*text)() const) {
    // A pointer to the text's method is taken instead of the text, so each run of the callback
    // fetches the words anew from the current strings.
    kaldro::followTexts(label, [label, text] { label->setText((Strings::of().*text)()); });
}

void sayLabel(kaldro::KaldroButton *button, QString (Strings::*text)() const) {
    kaldro::followTexts(button, [button, text] { button->setLabel((Strings::of().*text)()); });
}

SayText::SayText(std::function<QString(const Strings &)> say, Style style, QWidget *parent)
    : KaldroText(std::move(style), parent) {
    kaldro::followTexts(this, [this, say = std::move(say)] { setText(say(Strings::of())); });
}

// ---- BarTitle ----

BarTitle::BarTitle(const QString &text, QWidget *parent) : QWidget(parent), text_(text) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The title is painted, not held by a label, so assistive tools learn it only through this
    // name.
    setAccessibleName(text);
    kaldro::followTheme(this, [this] {
        updateGeometry();
        update();
    });
}

void BarTitle::setText(const QString &text) {
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

kaldro::TextStyle BarTitle::style() const { return kaldro::ThemeData::of(this)->appBar.title; }

double BarTitle::fitScale() const {
    const double natural = textWidth(this, text_, style());
    // A natural width of 300 in a space of 240 gives 0.8. Text that fits keeps 1, so it never
    // grows, and the test against zero guards the division.
    return natural > width() && natural > 0 ? std::max(0.0, width() / natural) : 1.0;
}

QSize BarTitle::sizeHint() const {
    const kaldro::TextStyle s = style();
    return QSize(int(std::ceil(textWidth(this, text_, s))) + 1,
                 int(std::ceil(s.lineHeight(kaldro::uiScale(this)) * 1.25)));
}

// A minimum width of zero lets the bar squeeze the title, which then shrinks when painted.
QSize BarTitle::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void BarTitle::paintEvent(QPaintEvent *) {
    const kaldro::TextStyle s = style();
    const double scale = fitScale();
    QFont font = s.font(kaldro::uiScale(this));
    // Rounded down so the text does not exceed its space: 22 pixels at 0.8 become 17. QFont
    // accepts no pixel size below 1.
    if (scale < 1) font.setPixelSize(std::max(1, int(std::floor(font.pixelSize() * scale))));
    QPainter p(this);
    p.setFont(font);
    p.setPen(s.color);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

// ---- FitSegmentedButton ----

namespace {

class FitSegment : public kaldro::KaldroPressable {
public:
    FitSegment(FitSegmentedButton *owner, FitSegmentedButton::Segment segment)
        : KaldroPressable(owner), owner_(owner), segment_(std::move(segment)) {
        if (!segment_.key.isEmpty()) kaldro::addKey(this, segment_.key);
        setAccessibleName(segment_.label);
        // Square corners, because the rounded outline belongs to the whole control and is drawn by
        // the owner.
        setBorderRadius(0);
    }
    const FitSegmentedButton::Segment &segment() const { return segment_; }

protected:
    void paintContent(QPainter &painter) override {
        const auto data = kaldro::ThemeData::of(this);
        const kaldro::SegmentedButtonStyle &s = data->segmentedButton;
        // The state is read from the owner at each painting, so a segment holds no copy that could
        // differ. Only the label is drawn here; fill and dividers come from the owner beneath.
        const bool on = owner_->selected().contains(segment_.value);
        const kaldro::TextStyle label =
            (on ? s.selectedLabel : s.label).withColor(on ? s.selectedForeground : s.foreground);
        painter.setFont(label.font(kaldro::uiScale(this)));
        painter.setPen(label.color);
        painter.drawText(QRectF(rect()).adjusted(12, 0, -12, 0), Qt::AlignCenter, segment_.label);
    }

private:
    FitSegmentedButton *owner_;
    FitSegmentedButton::Segment segment_;
};

}  // namespace

FitSegmentedButton::FitSegmentedButton(QList<Segment> segments, QVariantList selected,
                                       std::function<void(const QVariantList &)> onChanged, QWidget *parent)
    : QWidget(parent),
      segments_(std::move(segments)),
      selected_(std::move(selected)),
      onChanged_(std::move(onChanged)) {
    for (const Segment &segment : segments_) {
        auto *button = new FitSegment(this, segment);
        // Without a callback the segments get no tap handler and only display the choice.
        if (onChanged_) {
            const QVariant value = segment.value;
            button->setOnTap([this, value] {
                // Called through a local copy, which stays alive even if the callback destroys
                // this control. The tap only reports the value; selected_ changes when
                // setSelected() is called.
                const std::function<void(const QVariantList &)> changed = onChanged_;
                changed(QVariantList{value});
            });
        }
        buttons_.append(button);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    kaldro::followTheme(this, [this] {
        updateGeometry();
        arrange();
    });
}

void FitSegmentedButton::setSelected(QVariantList selected) {
    selected_ = std::move(selected);
    // Labels are painted by the segments and the fill by this widget, so both need a repaint. The
    // callback is not called from here.
    for (kaldro::KaldroPressable *b : std::as_const(buttons_)) b->update();
    update();
}

double FitSegmentedButton::widestLabel() const {
    const kaldro::TextStyle style = kaldro::ThemeData::of(this)->type.labelLarge;
    double widest = 0;
    // All segments take the width of the widest label, so they come out equal.
    for (const Segment &s : segments_) widest = std::max(widest, textWidth(this, s.label, style));
    return widest;
}

double FitSegmentedButton::segmentHeight() const {
    const auto data = kaldro::ThemeData::of(this);
    const double line = data->segmentedButton.selectedLabel.lineHeight(kaldro::uiScale(this)) + 16;
    // The touch target sets the height until large text needs more.
    return std::ceil(
        std::max(kaldro::KaldroSizes::touchTarget(this, data->segmentedButton.minimumSize.height()), line));
}

QSize FitSegmentedButton::sizeHint() const {
    // The arrangement in force: a layout that does not ask heightForWidth still makes room.
    const int w = int(std::ceil((widestLabel() + kSegmentPadding) * segments_.size()));
    return QSize(w, int(segmentHeight() * (vertical_ ? segments_.size() : 1)));
}

QSize FitSegmentedButton::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

int FitSegmentedButton::heightForWidth(int width) const {
    // Decided for the width asked about, not from vertical_, as the layout may ask before the
    // resize happens.
    const bool across = fitsAcross(widestLabel(), int(segments_.size()), width);
    return int(segmentHeight() * (across ? 1 : segments_.size()));
}

void FitSegmentedButton::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    arrange();
}

void FitSegmentedButton::arrange() {
    const int n = int(buttons_.size());
    if (n == 0) return;
    const bool vertical = !fitsAcross(widestLabel(), n, width());
    // The hints depend on this flag, so the layout is told only when it flips, not at every
    // resize.
    if (vertical != vertical_) {
        vertical_ = vertical;
        updateGeometry();
    }
    const int h = int(segmentHeight());
    const double each = widestLabel() + kSegmentPadding;
    // Both edges are rounded from running totals, so neighbours meet without gaps: at 100.4 each,
    // the edges fall at 0, 100, 201 and 301, and the widths are 100, 101 and 100.
    for (int i = 0; i < n; ++i) {
        if (vertical_)
            buttons_[i]->setGeometry(0, i * h, width(), h);
        else
            buttons_[i]->setGeometry(int(std::round(i * each)), 0,
                                     int(std::round((i + 1) * each) - std::round(i * each)), h);
    }
    update();
}

void FitSegmentedButton::paintEvent(QPaintEvent *) {
    const auto data = kaldro::ThemeData::of(this);
    const kaldro::SegmentedButtonStyle &s = data->segmentedButton;
    const int n = int(buttons_.size());
    if (n == 0) return;
    QPainter p(this);
    // Built from the same measures as arrange(), so outline and segments coincide. In a row it
    // covers only the segments, not any spare width to the right.
    const QRectF outer = vertical_ ? QRectF(0, 0, width(), segmentHeight() * n)
                                   : QRectF(0, 0, (widestLabel() + kSegmentPadding) * n, segmentHeight());
    const double radius = vertical_ ? kVerticalRadius : outer.height() / 2;
    // The selected segments' fill, clipped to the outline's rounded corners.
    QPainterPath clip;
    clip.addRoundedRect(outer, radius, radius);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(clip);
    p.fillRect(outer, s.background);
    // The cast holds because the constructor puts nothing but FitSegment objects in this list.
    for (kaldro::KaldroPressable *b : std::as_const(buttons_))
        if (selected_.contains(static_cast<FitSegment *>(b)->segment().value))
            p.fillRect(b->geometry(), s.selectedBackground);
    p.setPen(QPen(s.border.color, s.border.width));
    // Starts at 1, since a divider sits on the leading edge of each segment but the first.
    for (int i = 1; i < n; ++i) {
        const QRect g = buttons_[i]->geometry();
        if (vertical_)
            p.drawLine(QPointF(outer.left(), g.top()), QPointF(outer.right(), g.top()));
        else
            p.drawLine(QPointF(g.left(), outer.top()), QPointF(g.left(), outer.bottom()));
    }
    // The clip has to go before the outline is drawn, or it would cut off the part of the border
    // that lies outside it.
    p.restore();
    kaldro::paintBox(p, outer, Qt::transparent, radius, s.border);
}

// ---- ReloadOnLanguage ----

ReloadOnLanguage::ReloadOnLanguage(QWidget *host, kaldro::KaldroLanguage *language,
                                   std::function<void()> reloadForLanguage)
    : QObject(host), host_(host), reload_(std::move(reloadForLanguage)) {
    // Without a language the object stays idle and the host is never reloaded through it.
    if (!language) return;
    connect(language, &kaldro::KaldroLanguage::changed, this, [this] {
        // A change that arrives while the host is hidden is passed over and not made up for when
        // it is shown.
        if (host_ && host_->isVisible() && reload_) reload_();
    });
}

}  // namespace tolvu
