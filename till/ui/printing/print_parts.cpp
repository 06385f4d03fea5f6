/*
 * Builds the rows, menus and small controls of the printing screens. Colours travel as Ink
 * functions that are resolved against the theme when a part is painted or restyled, so no row
 * stores a fixed colour. PrintRow and SwitchRow lay out their texts as child widgets and paint the
 * icon or the switch by hand in a margin the layout keeps free. A pick in a menu comes back
 * through the route as an index, which openPickMenu turns into the entry's value; PickField stores
 * that value before it tells its owner.
 */
#include "till/ui/printing/print_parts.h"

#include "till/ui/common/display_helpers.h"
#include "till/ui/order_entry/more_menu.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tolvu {

using namespace kaldro::layouting;

using kaldro::KaldroIcon;
using kaldro::KaldroTheme;
using kaldro::KaldroText;
using kaldro::ThemeData;

// Codes are compared exactly, and one that is not listed falls through to the attention colour. So
// the literal code "UNKNOWN" gets the line colour, while an unlisted one such as "PRINTING" gets
// attention.
QColor printStatusColor(const KaldroTheme &theme, const QString &code) {
    if (code == u"SUCCEEDED" || code == u"ONLINE") return theme.isDark() ? theme.palette.darkAccent : theme.palette.color;
    if (code == u"FAILED" || code == u"OFFLINE" || code == u"PAPER_OUT" || code == u"ERROR")
        return theme.problem.foreground;
    if (code == u"CANCELLED" || code == u"UNKNOWN") return theme.neutrals.strongLine;
    return theme.attention.foreground;
}

Ink printStatusInk(const QString &code) {
    // The code is captured by value, so the ink may outlive the job it was taken from.
    return [code](const KaldroTheme &theme) { return printStatusColor(theme, code); };
}

namespace printIcons {
KaldroIcon checkCircle() {
    return KaldroIcon::fromPath(
        "M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm-2 15-5-5 1.41-1.41L10 14.17l7.59-7.59L19 "
        "8l-9 9z");
}
KaldroIcon error() {
    return KaldroIcon::fromPath(
        "M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm1 15h-2v-2h2v2zm0-4h-2V7h2v6z");
}
KaldroIcon cloudDone() {
    return KaldroIcon::fromPath(
        "M19.35 10.04C18.67 6.59 15.64 4 12 4 9.11 4 6.6 5.64 5.35 8.04 2.34 8.36 0 10.91 0 14c0 3.31 2.69 6 6 6h13c2.76 "
        "0 5-2.24 5-5 0-2.64-2.05-4.78-4.65-4.96zM10 17l-3.5-3.5 1.41-1.41L10 14.18 15.18 9l1.41 1.41L10 17z");
}
KaldroIcon link() {
    return KaldroIcon::fromPath(
        "M3.9 12c0-1.71 1.39-3.1 3.1-3.1h4V7H7c-2.76 0-5 2.24-5 5s2.24 5 5 5h4v-1.9H7c-1.71 0-3.1-1.39-3.1-3.1zM8 "
        "13h8v-2H8v2zm9-6h-4v1.9h4c1.71 0 3.1 1.39 3.1 3.1s-1.39 3.1-3.1 3.1h-4V17h4c2.76 0 5-2.24 5-5s-2.24-5-5-5z");
}
}  // namespace printIcons

namespace {

struct RowStyle {
    int iconBox = 56;  // the icon and the gap after it
    int padV = 8;
    int padEnd = 12;
    double icon = 24;
};
constexpr RowStyle kRow{};

KaldroText::Style titleStyle() {
    return [](const ThemeData &d) { return d.type.bodyLarge.withSize(15).withWeight(500).withColor(d.kaldro.neutrals.ink); };
}

// Takes a pointer so that each restyle reads the ink the row holds at that time. The ink must live
// as long as the text using the style; an empty one gives the muted colour.
KaldroText::Style lineStyle(const Ink *ink) {
    return [ink](const ThemeData &d) {
        const QColor colour = *ink ? (*ink)(d.kaldro) : d.kaldro.neutrals.muted;
        return d.type.bodySmall.withSize(13).withColor(colour);
    };
}

QWidget *textColumn(KaldroText *title, KaldroText *line) {
    auto *box = new QWidget;
    // The attribute covers the child labels as well, so a press on the text reaches the row
    // beneath.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    title->setWordWrap(true);
    line->setWordWrap(true);
    Column{.spacing = 2, .items = {title, line}}.attachTo(box);
    return box;
}

}  // namespace

// ---- the list row ----

PrintRow::PrintRow(QWidget *parent)
    : KaldroPressable(parent), title_(new KaldroText(titleStyle())), subtitle_(new KaldroText(lineStyle(&subtitleInk_))),
      trailingBox_(new QWidget) {
    setFocusPolicy(Qt::NoFocus);
    setBorderRadius(12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    title_->setObjectName(QStringLiteral("rowTitle"));
    subtitle_->setObjectName(QStringLiteral("rowSubtitle"));
    subtitle_->hide();
    auto *content = new QWidget;
    // An empty row gives the box its layout, which setTrailing relies on when it adds a control.
    Row{}.attachTo(trailingBox_);
    trailingBox_->hide();
    // The left margin of 56 is where paintContent draws the icon, so the text never runs under it.
    Row{.spacing = 8,
        .margins = {.left = kRow.iconBox, .top = kRow.padV, .right = kRow.padEnd, .bottom = kRow.padV},
        .items = {Cell{.item = textColumn(title_, subtitle_), .stretch = 1},
                  Cell{.item = trailingBox_, .align = Qt::AlignVCenter}}}
        .attachTo(content);
    setChild(content);
    setMinimumHeight(56);
}

void PrintRow::setIcon(KaldroIcon icon, Ink ink) {
    icon_ = std::move(icon);
    ink_ = std::move(ink);
    // The icon is painted by the row and is no child widget, so a change needs an explicit
    // repaint.
    update();
}

void PrintRow::setTitle(const QString &title) { title_->setText(title); }

void PrintRow::setSubtitle(const std::optional<QString> &subtitle, Ink ink) {
    // Must come before restyle(), which reads this member through the pointer given to lineStyle.
    subtitleInk_ = std::move(ink);
    subtitle_->restyle();
    subtitle_->setText(subtitle.value_or(QString()));
    // Only a missing value hides the line; an empty string leaves it visible but blank.
    subtitle_->setVisible(subtitle.has_value());
}

void PrintRow::setTrailing(QWidget *trailing) {
    // Controls add up: a second call puts another one beside the first.
    trailingBox_->layout()->addWidget(trailing);
    trailingBox_->show();
}

QString PrintRow::title() const { return title_->text(); }
// isVisibleTo asks whether the line would show along with its row, so the answer is right even
// before the window is on screen.
QString PrintRow::subtitle() const { return subtitle_->isVisibleTo(this) ? subtitle_->text() : QString(); }
QColor PrintRow::iconColour() const { return ink_ ? ink_(KaldroTheme::of(this)) : KaldroTheme::of(this).neutrals.secondary; }

void PrintRow::paintContent(QPainter &painter) {
    if (icon_.isNull()) return;
    // The icon size is a double, so odd heights centre on half pixels: 56 gives 16 and 57 gives
    // 16.5.
    const double top = (height() - kRow.icon) / 2;
    // The icon covers 16 to 40 across, which leaves 16 before the text begins at 56.
    icon_.paint(painter, QRectF(16, top, kRow.icon, kRow.icon), iconColour());
}

// ---- the switch row ----

namespace {
struct SwitchStyle {
    double width = 44;
    double height = 24;
    double thumb = 18;
    int padH = 16;
};
constexpr SwitchStyle kSwitch{};
}  // namespace

SwitchRow::SwitchRow(const QString &title, bool on, std::function<void(bool)> changed, QWidget *parent)
    : KaldroPressable(parent), on_(on), changed_(std::move(changed)), title_(new KaldroText(title, titleStyle())),
      subtitle_(new KaldroText(lineStyle(&subtitleInk_))) {
    setFocusPolicy(Qt::NoFocus);
    setBorderRadius(12);
    subtitle_->setObjectName(QStringLiteral("switchSubtitle"));
    subtitle_->hide();
    auto *content = new QWidget;
    // The right margin is 16 + 44 + 12 = 72: the painted track with its outer margin, and a gap of
    // 12 before the text.
    Row{.margins = {.left = kSwitch.padH, .top = 8, .right = kSwitch.padH + int(kSwitch.width) + 12, .bottom = 8},
        .items = {Cell{.item = textColumn(title_, subtitle_), .stretch = 1}}}
        .attachTo(content);
    setChild(content);
    setMinimumHeight(56);
    // The handler is empty because the toggling is done in tap().
    setOnTap([] {});
}

// Does not call changed_, so an owner can set the state from its own data without being notified
// of it.
void SwitchRow::setOn(bool on) {
    on_ = on;
    update();
}

void SwitchRow::setTitle(const QString &title) { title_->setText(title); }

void SwitchRow::setSubtitle(const std::optional<QString> &subtitle, Ink ink) {
    // As in PrintRow, the ink has to be stored before the restyle that reads it.
    subtitleInk_ = std::move(ink);
    subtitle_->restyle();
    subtitle_->setText(subtitle.value_or(QString()));
    subtitle_->setVisible(subtitle.has_value());
}

QString SwitchRow::subtitle() const { return subtitle_->isVisibleTo(this) ? subtitle_->text() : QString(); }

void SwitchRow::tap() {
    KaldroPressable::tap();
    // The new state is in place before the callback runs, so isOn() is already right there, and a
    // callback that refuses the change can set it back with setOn().
    on_ = !on_;
    update();
    if (changed_) changed_(on_);
}

void SwitchRow::paintContent(QPainter &painter) {
    const KaldroTheme theme = KaldroTheme::of(this);
    const QRectF track(width() - kSwitch.padH - kSwitch.width, (height() - kSwitch.height) / 2, kSwitch.width,
                       kSwitch.height);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(on_ ? theme.action() : theme.neutrals.fill);
    // A corner radius of half the height makes the ends of the track fully round.
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double gap = (kSwitch.height - kSwitch.thumb) / 2;
    // In a row 300 wide the track runs from 240 to 284. With a gap of (24 - 18) / 2 = 3 the thumb
    // starts at 243 when off and at 284 - 3 - 18 = 263 when on.
    const double x = on_ ? track.right() - gap - kSwitch.thumb : track.left() + gap;
    painter.setBrush(on_ ? theme.onAction() : theme.neutrals.surface);
    painter.drawEllipse(QRectF(x, track.top() + gap, kSwitch.thumb, kSwitch.thumb));
}

// ---- drop-downs and menus ----

namespace {

class PickEntryRow final : public kaldro::KaldroPressable {
public:
    PickEntryRow(PickEntry entry, QWidget *parent) : KaldroPressable(parent), entry_(std::move(entry)) {
        setBorderRadius(0);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Read from the member, because the parameter has already been moved from.
        setObjectName(entry_.key);
    }
    QSize sizeHint() const override {
        const auto d = ThemeData::of(this);
        const double w = QFontMetricsF(d->type.bodyLarge.font(kaldro::uiScale(this))).horizontalAdvance(entry_.label);
        // The 32 is the 16 on either side that paintContent leaves free. The text width is rounded
        // up so the last letter fits: 100.2 becomes 101, and the hint 133.
        return QSize(int(std::ceil(w)) + 32, 48);
    }
    QSize minimumSizeHint() const override { return QSize(160, 48); }

protected:
    void paintContent(QPainter &p) override {
        const auto d = ThemeData::of(this);
        p.setFont(d->type.bodyLarge.font(kaldro::uiScale(this)));
        p.setPen(entry_.enabled ? d->kaldro.neutrals.ink : d->kaldro.neutrals.muted);
        p.drawText(QRectF(16, 0, width() - 32, height()), Qt::AlignLeft | Qt::AlignVCenter, entry_.label);
    }

private:
    PickEntry entry_;
};

}  // namespace

// Both functions below keep their own copy of the entries, so an index still means the same entry
// if the caller changes its list while the menu is open.
void openPickMenu(QWidget *anchor, const QString &menuKey, QList<PickEntry> entries,
                  std::function<void(const QVariant &)> chosen) {
    openAnchorMenu(
        anchor,
        [entries, menuKey](kaldro::KaldroRoute *route) {
            auto *body = new QWidget;
            body->setObjectName(menuKey);
            std::vector<Item> rows;
            for (qsizetype i = 0; i < entries.size(); ++i) {
                auto *row = new PickEntryRow(entries[i], body);
                // The route carries text, so the position is popped instead of the value, which
                // may be of another type. A disabled entry gets no handler and stays a mere hint.
                if (entries[i].enabled) row->setOnTap([route, i] { route->pop(QString::number(i)); });
                rows.emplace_back(row);
            }
            Column{.margins = {.top = 4, .bottom = 4}, .items = {When{.items = rows}}}.attachTo(body);
            return body;
        },
        [entries, chosen](std::optional<QString> index) {
            // Without an index nothing was picked, and the callback is not run.
            if (!index || !chosen) return;
            const qsizetype i = index->toLongLong();
            // The third entry comes back as "2" and is read as 2; the range check guards the
            // access to the list.
            if (i >= 0 && i < entries.size()) chosen(entries[i].value);
        });
}

PickField::PickField(const QString &label, const QString &key, std::function<void(const QVariant &)> picked,
                     QWidget *parent)
    : KaldroSelectButton(label, QString(), {}, parent), picked_(std::move(picked)) {
    setObjectName(key);
    setFocusPolicy(Qt::NoFocus);
    setOnTap([this] { open(); });
}

// Setting the entries does not call picked_; that is kept for a choice made in the menu. The
// chosen value is stored even if no entry has it, and the hint is then shown.
void PickField::setEntries(QList<PickEntry> entries, const std::optional<QVariant> &chosen, const QString &hint) {
    entries_ = std::move(entries);
    chosen_ = chosen;
    showChosen(hint);
}

void PickField::showChosen(const QString &hint) {
    hint_ = hint;
    QString shown = hint_;
    // The loop has no early exit, so if two entries share a value the label of the later one is
    // shown.
    if (chosen_)
        for (const PickEntry &e : entries_)
            if (e.value == *chosen_) shown = e.label;
    setValue(shown);
}

void PickField::open() {
    QPointer<PickField> self(this);
    // The menu's key comes from the field's own: a field named "printer" opens "printerMenu". The
    // field may be gone when the choice arrives, hence the QPointer.
    openPickMenu(this, objectName() + QStringLiteral("Menu"), entries_, [self](const QVariant &value) {
        if (!self) return;
        self->chosen_ = value;
        self->showChosen(self->hint_);
        // Called last, so the owner finds chosen() and the label already updated.
        if (self->picked_) self->picked_(value);
    });
}

// ---- texts and buttons ----

QWidget *printDivider() {
    auto *line = new QFrame;
    line->setFixedHeight(1);
    // Without this Qt would not fill the line with the Window colour set below.
    line->setAutoFillBackground(true);
    kaldro::followTheme(line, [line] {
        QPalette p = line->palette();
        p.setColor(QPalette::Window, KaldroTheme::of(line).neutrals.line);
        line->setPalette(p);
    });
    return line;
}

QLabel *monoText(const QString &text, const QString &key) {
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    kaldro::addKey(label, key);
    // The font is set along with the theme because its pixel size follows the interface scale: at
    // 1.5, 13 becomes 19.5 and rounds to 20. The lower bound of 1 is there because Qt rejects a
    // pixel size of zero.
    kaldro::followTheme(label, [label] {
        QFont mono;
        mono.setFamilies({QStringLiteral("monospace"), QStringLiteral("Courier New"), QStringLiteral("Courier")});
        mono.setStyleHint(QFont::Monospace);
        mono.setPixelSize(std::max(1, int(std::lround(13 * kaldro::uiScale(label)))));
        label->setFont(mono);
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, KaldroTheme::of(label).neutrals.ink);
        label->setPalette(p);
    });
    return label;
}

namespace {
class IconButton final : public kaldro::KaldroPressable {
public:
    IconButton(KaldroIcon icon, double size) : icon_(std::move(icon)), size_(size) {
        setFocusPolicy(Qt::NoFocus);
        setBorderRadius(24);
    }
    // The button stays 40 by 40 whatever the icon's size: an icon of 24 has 8 around it, one of 18
    // has 11.
    QSize sizeHint() const override { return QSize(40, 40); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintContent(QPainter &p) override {
        const QRectF box((width() - size_) / 2, (height() - size_) / 2, size_, size_);
        icon_.paint(p, box, KaldroTheme::of(this).neutrals.secondary);
    }

private:
    KaldroIcon icon_;
    double size_;
};
}  // namespace

kaldro::KaldroPressable *iconButton(KaldroIcon icon, const QString &key, std::function<QString()> tooltip,
                                    std::function<void()> pressed, double size) {
    auto *button = new IconButton(std::move(icon), size);
    button->setObjectName(key);
    button->setOnTap(std::move(pressed));
    // The tooltip is given as a function so that it can be read again when the language changes; a
    // plain string would stay in the old one.
    kaldro::followTexts(button, [button, tooltip] { button->setToolTip(tooltip()); });
    return button;
}

}  // namespace tolvu
