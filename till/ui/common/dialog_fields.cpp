/*
 * Builds the text fields of dialogs, small helpers for their frame, closing button and secret
 * masking, and a layout that sets two widgets side by side or stacked. A DialogField picks its
 * editor once, from maxLines; typed changes then pass through edited(), which cuts, counts and
 * refits before it emits textChanged. A secret field also looks up its route when first shown, and
 * clears itself when that route closes and again on destruction. TwoColumnsLayout derives its
 * column widths and positions from split(), for measuring and placing alike.
 */
#include "till/ui/common/dialog_fields.h"

#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_dialog.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

namespace tolvu {

using namespace kaldro;
using namespace kaldro::layouting;

namespace {

constexpr int kBoxPaddingH = 12;
constexpr int kBoxPaddingV = 4;
constexpr int kLineHeight = 44;

// Masks with "•" whatever the platform's style would draw.
class BulletStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override {
        // 0x2022 is the code point of the bullet; other hints go on to the proxied style.
        if (hint == SH_LineEdit_PasswordCharacter) return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

void holdFrame(QWidget *dialog, KaldroDialogFrame *frame) {
    Column{.items = {frame}}.attachTo(dialog);
    dialog->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

KaldroButton *closingButton(KaldroRoute *route, const QString &label, const QString &key) {
    auto *button = new KaldroButton(label, KaldroButtonKind::secondary);
    addKey(button, key);
    // The button may be pressed after the route is gone; the guarded pointer is null by then and
    // the press does nothing.
    const QPointer<KaldroRoute> closes(route);
    button->setOnPressed([closes] {
        if (closes) closes->pop();
    });
    return button;
}

void maskSecret(QLineEdit *edit) {
    auto *style = new BulletStyle;
    // QWidget::setStyle takes no ownership, so the style is made a child of the edit and is
    // destroyed with it.
    style->setParent(edit);
    edit->setStyle(style);
    // In this echo mode QLineEdit refuses copy and cut by itself; dragging and the menu are turned
    // off separately.
    edit->setEchoMode(QLineEdit::Password);
    edit->setDragEnabled(false);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    edit->setInputMethodHints(edit->inputMethodHints() | Qt::ImhHiddenText | Qt::ImhSensitiveData |
                              Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
}

DialogField::DialogField(Options options, QWidget *parent) : QWidget(parent), options_(std::move(options)) {
    label_ = new KaldroText(options_.label, [](const ThemeData &d) { return d.input.floatingLabel; });
    label_->setWordWrap(true);
    // The look is worked out by a callback, so the border follows focus and enabled state at each
    // repaint. The editor is tested for null because the box exists before it does. A disabled
    // field shows the disabled border even if its editor has the focus.
    box_ = new KaldroBox([this](const ThemeData &d) {
        const QWidget *e = editor();
        const bool focused = e && e->hasFocus();
        return KaldroBox::Look{.fill = d.input.fill,
                               .radius = d.input.radius,
                               .border = !isEnabled() ? d.input.disabledBorder
                                         : focused    ? d.input.focusedBorder
                                                      : d.input.enabledBorder};
    });
    QWidget *edit = nullptr;
    if (options_.maxLines > 1) {
        lines_ = new QPlainTextEdit(box_);
        lines_->setFrameShape(QFrame::NoFrame);
        // Tab moves on to the next field instead of entering a tab character.
        lines_->setTabChangesFocus(true);
        lines_->setPlaceholderText(options_.hint);
        lines_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        lines_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(lines_, &QPlainTextEdit::textChanged, this, &DialogField::edited);
        edit = lines_;
    } else {
        line_ = new QLineEdit(box_);
        line_->setFrame(false);
        line_->setPlaceholderText(options_.hint);
        line_->setMinimumHeight(kLineHeight);
        // A QLineEdit enforces this limit itself, while the multi-line editor is cut in edited().
        // Zero leaves Qt's own default in place.
        if (options_.maxLength > 0) line_->setMaxLength(options_.maxLength);
        connect(line_, &QLineEdit::textChanged, this, &DialogField::edited);
        connect(line_, &QLineEdit::returnPressed, this, &DialogField::returnPressed);
        edit = line_;
    }
    // Set before masking, because maskSecret adds its hints to those present; in the reverse order
    // this call would wipe them out.
    edit->setInputMethodHints(options_.inputHints);
    if (options_.secret && line_) maskSecret(line_);
    if (!options_.key.isEmpty()) addKey(edit, options_.key);
    edit->installEventFilter(this);
    Row{.margins = Margins::symmetric(kBoxPaddingH, kBoxPaddingV), .items = {edit}}.attachTo(box_);

    below_ = new KaldroText([](const ThemeData &d) { return d.input.helper; });
    below_->setWordWrap(true);
    // The counter takes the place of the helper: both share this one line, and the counter wins
    // when both are given.
    if (options_.counter) below_->setAlignment(Qt::AlignRight);
    Column{.spacing = 6, .items = {label_, box_, below_}}.attachTo(this);
    below_->setText(options_.counter ? counterText() : options_.helper);
    below_->setVisible(options_.counter || !options_.helper.isEmpty());
    label_->setVisible(!options_.label.isEmpty());
    followTheme(this, [this] { restyle(); });
}

DialogField::~DialogField() {
    // what was typed does not outlive the field; nobody around is told any more
    if (!options_.secret) return;
    // The blocker must stand before clear(), or the emptied editor would still run edited() and
    // emit textChanged from a field being destroyed.
    const QSignalBlocker quiet(editor());
    clear();
}

// The constructor creates exactly one of the two editors, so the other pointer stays null for the
// field's whole life. Before that point both are null, and so is the result.
QWidget *DialogField::editor() const { return line_ ? static_cast<QWidget *>(line_) : lines_; }

QString DialogField::text() const { return line_ ? line_->text() : lines_->toPlainText(); }

void DialogField::setText(const QString &text) {
    // Setting the same text again would move the caret and lose the undo history for nothing.
    if (text == this->text()) return;
    if (line_)
        line_->setText(text);
    else
        lines_->setPlainText(text);
}

void DialogField::clear() {
    if (line_)
        line_->clear();
    else
        lines_->clear();
}

void DialogField::setHelper(const QString &helper) {
    options_.helper = helper;
    // The helper is stored but not shown while the counter occupies the line.
    if (options_.counter) return;
    below_->setText(helper);
    below_->setVisible(!helper.isEmpty());
}

void DialogField::setLabel(const QString &label) {
    label_->setText(label);
    label_->setVisible(!label.isEmpty());
}

QString DialogField::counterText() const {
    // Five characters under a limit of 200 give "5/200". The size is in UTF-16 units, so a
    // character outside the basic plane, such as many emoji, counts as two.
    return QString::number(text().size()) + u'/' + QString::number(options_.maxLength);
}

void DialogField::edited() {
    if (lines_ && options_.maxLength > 0 && lines_->toPlainText().size() > options_.maxLength) {
        // a multi-line editor has no limit of its own: cut what went past it, keep the caret
        QTextCursor cursor = lines_->textCursor();
        // With a limit of 10, a paste that leaves the caret at 14 puts it at 10, while a caret at
        // 3 stays at 3. It is read before setPlainText, which resets it.
        const int caret = std::min(cursor.position(), options_.maxLength);
        // Keeps the replacement from re-entering edited(). The run goes on below, so listeners get
        // one textChanged, with the text already cut.
        const QSignalBlocker quiet(lines_);
        lines_->setPlainText(lines_->toPlainText().left(options_.maxLength));
        cursor = lines_->textCursor();
        cursor.setPosition(caret);
        lines_->setTextCursor(cursor);
    }
    if (options_.counter) below_->setText(counterText());
    if (lines_) fitLines();
    Q_EMIT textChanged(text());
}

void DialogField::fitLines() {
    const QFontMetricsF metrics(lines_->font());
    // For a QPlainTextEdit the document's height is a number of lines, not pixels, and wrapped
    // lines count too. With limits of 2 and 6, one line gives 2 rows and nine lines give 6.
    const double rows = std::clamp(lines_->document()->size().height(), double(options_.minLines),
                                   double(options_.maxLines));
    const int margins = int(lines_->document()->documentMargin() * 2) + lines_->contentsMargins().top() +
                        lines_->contentsMargins().bottom();
    lines_->setFixedHeight(std::max(kLineHeight, int(std::ceil(rows * metrics.lineSpacing())) + margins + 4));
    // The bar appears only when the text has outgrown the tallest size; below that the editor
    // grows instead.
    lines_->setVerticalScrollBarPolicy(lines_->document()->size().height() > options_.maxLines
                                           ? Qt::ScrollBarAsNeeded
                                           : Qt::ScrollBarAlwaysOff);
}

void DialogField::restyle() {
    const auto data = ThemeData::of(this);
    QWidget *edit = editor();
    // The font goes first, since fitLines() below measures with it.
    edit->setFont(data->type.bodyLarge.font(uiScale(this)));
    QPalette p = edit->palette();
    // The editor stays transparent so that the fill painted by the box shows through.
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, data->kaldro.neutrals.ink);
    QColor placeholder = data->kaldro.neutrals.muted;
    p.setColor(QPalette::PlaceholderText, placeholder);
    edit->setPalette(p);
    if (lines_) {
        lines_->viewport()->setAutoFillBackground(false);
        fitLines();
    }
    box_->update();
}

bool DialogField::eventFilter(QObject *watched, QEvent *event) {
    if (watched == editor()) {
        switch (event->type()) {
            case QEvent::FocusIn:
            case QEvent::FocusOut:
            case QEvent::EnabledChange:
                // Focus belongs to the editor but the border to the box, so the box has to be told
                // to repaint. The event itself is not consumed.
                box_->update();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DialogField::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The route is sought on showing, when the field sits inside its dialog. The flag prevents a
    // second connection when the field is hidden and shown again; if no route is found it stays
    // false and the next showing tries again.
    if (!options_.secret || watchingRoute_) return;
    KaldroRoute *route = KaldroRoute::of(this);
    if (!route) return;
    watchingRoute_ = true;
    // the route leaves the stack the moment it starts to close, by whatever road
    const QPointer<KaldroRoute> watched(route);
    connect(RouteStack::of(this), &RouteStack::changed, this, [this, watched] {
        // A null pointer means the route was destroyed before this signal came, which counts as
        // closed too.
        if (!watched || watched->isClosing()) clear();
    });
}

// ---- two columns ----

TwoColumnsLayout::TwoColumnsLayout(QWidget *first, QWidget *second, Metrics metrics, QWidget *parent)
    : QLayout(parent), metrics_(metrics) {
    // The geometry code below does not subtract margins, so they have to be zero.
    setContentsMargins(0, 0, 0, 0);
    addWidget(first);
    addWidget(second);
}

// A layout owns its items and must delete them itself; the widgets inside belong to their parent.
TwoColumnsLayout::~TwoColumnsLayout() {
    while (!items_.isEmpty()) delete items_.takeFirst();
}

bool TwoColumnsLayout::sideBySideAt(int width) const {
    // With a threshold of 820 and a text scale of 1.5, the columns need a width of 1230.
    return width >= metrics_.from * uiScale(parentWidget());
}

void TwoColumnsLayout::addItem(QLayoutItem *item) { items_.append(item); }
// An index out of range gives null, which is how Qt's walk over a layout's items finds the end.
QLayoutItem *TwoColumnsLayout::itemAt(int index) const { return items_.value(index); }
QLayoutItem *TwoColumnsLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}
int TwoColumnsLayout::count() const { return int(items_.size()); }

namespace {

int itemHeight(QLayoutItem *item, int width) {
    // An item whose widget is hidden counts as empty and takes no height.
    if (!item || item->isEmpty()) return 0;
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

}  // namespace

std::pair<QRect, QRect> TwoColumnsLayout::split(const QRect &rect) const {
    if (items_.size() < 2) return {rect, QRect()};
    if (sideBySideAt(rect.width())) {
        const int shares = metrics_.firstShare + metrics_.secondShare;
        const int room = std::max(0, rect.width() - metrics_.across);
        // With shares 2 and 1, a width of 1024 and 24 between, the room is 1000: the first column
        // gets 666 and the second 334, starting 690 from the left. The second takes what the
        // division leaves over, so the full width is used.
        const int first = room * metrics_.firstShare / shares;
        return {QRect(rect.left(), rect.top(), first, rect.height()),
                QRect(rect.left() + first + metrics_.across, rect.top(), room - first, rect.height())};
    }
    const int firstHeight = itemHeight(items_[0], rect.width());
    // The gap is added only between two visible items, so a hidden one leaves no empty band.
    const bool both = !items_[0]->isEmpty() && !items_[1]->isEmpty();
    const int top = rect.top() + firstHeight + (both ? metrics_.stacked : 0);
    // QRect's bottom() is one less than top plus height, hence the + 1. The height is held at zero
    // when the first item already fills the rectangle.
    return {QRect(rect.left(), rect.top(), rect.width(), firstHeight),
            QRect(rect.left(), top, rect.width(), std::max(0, rect.bottom() + 1 - top))};
}

int TwoColumnsLayout::heightForWidth(int width) const {
    if (items_.size() < 2) return itemHeight(items_.value(0), width);
    // Only the widths of these rectangles are used, so a height of zero will do.
    const auto [first, second] = split(QRect(0, 0, width, 0));
    if (sideBySideAt(width)) return std::max(itemHeight(items_[0], first.width()), itemHeight(items_[1], second.width()));
    const int gap = !items_[0]->isEmpty() && !items_[1]->isEmpty() ? metrics_.stacked : 0;
    return itemHeight(items_[0], width) + gap + itemHeight(items_[1], width);
}

QSize TwoColumnsLayout::sizeHint() const {
    int width = 0;
    for (QLayoutItem *item : items_) width += item->sizeHint().width();
    // The hint asks for room side by side, but the height follows what that width really gives:
    // hints of 300 and 400 make 724, which is under 820, so the height returned is the stacked
    // one.
    width += metrics_.across;
    return {width, heightForWidth(width)};
}

QSize TwoColumnsLayout::minimumSize() const {
    int width = 0;
    // The widest item sets the minimum, not the sum, because the layout can always fall back to
    // stacking.
    for (QLayoutItem *item : items_) width = std::max(width, item->minimumSize().width());
    return {width, 0};
}

void TwoColumnsLayout::setGeometry(const QRect &rect) {
    // The base class stores the rectangle that sideBySide() reads later.
    QLayout::setGeometry(rect);
    if (items_.size() < 2) {
        if (!items_.isEmpty()) items_[0]->setGeometry(rect);
        return;
    }
    const auto [first, second] = split(rect);
    const bool across = sideBySideAt(rect.width());
    // Side by side, each item keeps its own height and hangs from the top; the shorter one is not
    // stretched to match.
    items_[0]->setGeometry(across ? QRect(first.topLeft(), QSize(first.width(), itemHeight(items_[0], first.width())))
                                  : first);
    items_[1]->setGeometry(across ? QRect(second.topLeft(), QSize(second.width(), itemHeight(items_[1], second.width())))
                                  : QRect(second.topLeft(), QSize(second.width(), itemHeight(items_[1], second.width()))));
}

}  // namespace tolvu
