/*
 * Joins a labelled money box to one line of text beneath it that shows the help or, after
 * refuse(), the refusal. Each change of the text drops a standing refusal and then emits edited().
 * value() parses the box's text afresh at every call, so no amount is stored that could fall
 * behind what is typed.
 */
#include "till/ui/common/count_field.h"

#include "till/ui/common/display_helpers.h"
#include "till/ui/common/till_field.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/widgets/kaldro_layouting.h"
#include "ui_kit/widgets/themed.h"

#include <QLineEdit>

namespace tolvu {

using kaldro::KaldroText;
using kaldro::ThemeData;

CountField::CountField(const QString &label, const QString &key, const QString &help, QWidget *parent)
    : QWidget(parent), help_(help) {
    field_ = new TillField(label, key);
    field_->box()->setLarge(true);
    field_->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Connected before the handler below, so that handler already finds the digits grouped.
    // Regrouping sets the text once more, which can make edited() fire twice for one keystroke.
    new AmountController(field_->edit());
    line_ = new KaldroText([this](const ThemeData &d) { return refusal_ ? d.input.error : d.input.helper; });
    line_->setWordWrap(true);
    line_->setTextFormat(Qt::PlainText);
    kaldro::layouting::Column{.spacing = 6, .items = {field_, line_}}.attachTo(this);
    connect(field_->edit(), &QLineEdit::textChanged, this, [this] {
        if (refusal_) {
            refusal_.reset();
            showLine();
        }
        Q_EMIT edited();
    });
    showLine();
}

QLineEdit *CountField::edit() const { return field_->edit(); }

std::optional<Money> CountField::value() const { return Money::tryInput(field_->edit()->text()); }

void CountField::setLabel(const QString &label) { field_->setLabel(label); }

void CountField::setHelp(const QString &help) {
    help_ = help;
    showLine();
}

void CountField::refuse(const QString &text) {
    refusal_ = text;
    showLine();
}

void CountField::showLine() {
    line_->setText(refusal_.value_or(help_));
    // The colour callback reads refusal_, so the line is restyled along with its text.
    line_->restyle();
    line_->setVisible(!line_->text().isEmpty());
}

}  // namespace tolvu
