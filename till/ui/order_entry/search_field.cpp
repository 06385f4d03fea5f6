/*
 * Builds the search field from an input box, a row of key hints and a placeholder, and adapts them
 * to the field's form and width. Typed text goes straight to the callback given at construction,
 * while key presses pass through the event filter to the optional key handler first. restyle()
 * looks after the font and refit() after the hints and placeholder; both read computer_, so the
 * form has to be stored before they run.
 */
#include "till/ui/order_entry/search_field.h"

#include "till/i18n/strings.h"
#include "till/ui/common/key_cap.h"
#include "till/ui/common/till_field.h"
#include "till/ui/common/till_icons.h"
#include "ui_kit/theme/kaldro_theme.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

namespace tolvu {

using kaldro::KaldroText;
using kaldro::ThemeData;
using namespace kaldro::layouting;

namespace {

// The hint's text after its cap: the cap's own word taken out once.
QString afterCap(QString text, const QString &cap) {
    // With the text "Enter to add" and the cap "Enter", six characters go (the word and its space)
    // and "to add" remains. A text without the cap's word is returned unchanged.
    const qsizetype at = text.indexOf(cap + u' ');
    if (at >= 0) text.remove(at, cap.size() + 1);
    return text;
}

}  // namespace

SearchField::SearchField(std::function<void(QString)> changed, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("menuSearch"));
    box_ = new TillInputBox(this);
    edit_ = box_->edit();
    kaldro::addKey(edit_, QStringLiteral("search"));
    edit_->setClearButtonEnabled(true);
    // Without this filter the key handler would get no key presses and restyle() would not hear of
    // font changes.
    edit_->installEventFilter(this);
    // The cast is unchecked: the box must be laid out with a QHBoxLayout.
    auto *inner = static_cast<QHBoxLayout *>(box_->layout());
    inner->setSpacing(8);
    box_->setLeadingIcon(icons::search(), [](const kaldro::KaldroTheme &t) { return t.neutrals.secondary; });

    hints_ = new QWidget(box_);
    const auto hintStyle = [](const ThemeData &d) {
        return d.type.bodySmall.withSize(13).withColor(d.kaldro.neutrals.secondary);
    };
    enterCap_ = new KeyCap(QStringLiteral("Enter"), false, false, true, hints_);
    enterText_ = new KaldroText(hintStyle, hints_);
    escCap_ = new KeyCap(QStringLiteral("Esc"), false, false, true, hints_);
    escText_ = new KaldroText(hintStyle, hints_);
    Row{.spacing = 6, .margins = {.left = 4}, .items = {enterCap_, enterText_, Space{6}, escCap_, escText_}}.attachTo(
        hints_);
    hints_->hide();
    inner->addWidget(hints_);
    Row{.items = {box_}}.attachTo(this);

    connect(edit_, &QLineEdit::textChanged, this, [changed = std::move(changed)](const QString &text) {
        if (changed) changed(text);
    });
    // Set up after the caps, texts and hint row exist, since the callback and refit() use them.
    kaldro::followTexts(this, [this] {
        const Strings &s = Strings::of();
        enterText_->setText(afterCap(s.enterToAdd(), enterCap_->label()));
        escText_->setText(afterCap(s.escToClear(), escCap_->label()));
        refit();
    });
    kaldro::followTheme(this, [this] { restyle(); });
}

void SearchField::setComputer(bool computer) {
    if (computer == computer_) return;
    computer_ = computer;
    // restyle() does nothing in the plain form, so the larger font has to be undone here.
    if (!computer) box_->setLarge(false);  // back to the box's own text
    restyle();
    refit();
}

// The threshold grows with the text scale: at a scale of 1.5 the hints need 780 px instead of 520.
bool SearchField::hintsShown() const { return computer_ && width() >= kHintsFrom * kaldro::uiScale(this); }

void SearchField::restyle() {
    if (!computer_) return;
    const QFont font = ThemeData::of(this)->type.bodyLarge.withSize(18).withWeight(600).font(kaldro::uiScale(this));
    // Setting the font raises a FontChange event, which eventFilter answers by calling restyle()
    // again. The comparison ends that round trip.
    if (edit_->font() != font) edit_->setFont(font);
}

// At a scale of 1, a computer field 600 px wide shows the key caps with the short placeholder;
// from 720 px it gets the long one.
void SearchField::refit() {
    const bool hints = hintsShown();
    hints_->setVisible(hints);
    const bool wide = hints && width() >= kLongHintFrom * kaldro::uiScale(this);
    const Strings &s = Strings::of();
    edit_->setPlaceholderText(wide ? s.typeToSearch() : s.searchMenu());
}

void SearchField::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    refit();
}

// A true result from the handler swallows the key press. A font change is not swallowed: the field
// still handles it after the restyle.
bool SearchField::eventFilter(QObject *watched, QEvent *event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress && keys_) {
        if (keys_(*static_cast<QKeyEvent *>(event))) return true;
    }
    // the box gives the field its theme font whenever the theme changes; the computer form keeps its own
    if (watched == edit_ && event->type() == QEvent::FontChange) restyle();
    return QWidget::eventFilter(watched, event);
}

}  // namespace tolvu
