/*
 * Takes a code typed into one line edit that works in two modes, and hands it to the onCode_
 * callback. In app-code mode edited() reduces what the user types to digits and calls send() when
 * the sixth arrives; in backup mode the text is left alone and goes out on Return. setBackupMode()
 * reconfigures the same edit for either mode, and lastText_ holds the last filtered digits, so
 * that an edit which leaves them unchanged does not send again.
 */
#include "ui_kit/widgets/kaldro_code_field.h"

#include "ui_kit/connect/kaldro_entry.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/widgets/kaldro_input.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace kaldro {

KaldroCodeField::KaldroCodeField(QWidget *parent) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    label_ = new KaldroFieldLabel(QString(), this);
    column->addWidget(label_);
    input_ = new KaldroInput(QStringLiteral("totpCode"), this);
    QLineEdit *edit = input_->edit();
    edit->setAlignment(Qt::AlignLeft);
    connect(edit, &QLineEdit::textEdited, this, &KaldroCodeField::edited);
    connect(edit, &QLineEdit::returnPressed, this, &KaldroCodeField::send);
    column->addWidget(input_);
    backupText_ = new KaldroText([](const ThemeData &d) {
        return d.type.bodyMedium.withSize(14).withColor(d.kaldro.neutrals.muted);
    }, this);
    backupText_->setWordWrap(true);
    backupText_->setContentsMargins(0, 6, 0, 0);
    column->addWidget(backupText_);
    switch_ = new KaldroQuietLink(QString(), [this] { setBackupMode(!backupMode_); }, false, this);
    addKey(switch_, QStringLiteral("switchCodeKind"));
    column->addWidget(switch_);
    // These calls come after the children exist, because they configure the edit, and relabel()
    // writes to the label, the backup text and the switch.
    setBackupMode(false);
    setAllowBackup(false);
    followTexts(this, [this] { relabel(); });
}

QString KaldroCodeField::text() const { return input_->text(); }

void KaldroCodeField::setError(const std::optional<QString> &error) {
    const std::optional<QString> next = error && !error->isEmpty() ? error : std::nullopt;
    // Emptying lastText_ together with the input lets the same six digits count as a change and go
    // out again. Repeating the error already shown leaves the typed digits alone.
    if (next && next != error_ && !backupMode_) {
        input_->setText(QString());
        lastText_.clear();
    }
    error_ = next;
    input_->setError(next, 4);
}

void KaldroCodeField::setBusy(bool busy) {
    busy_ = busy;
    input_->setEnabled(!busy);
    switch_->setEnabled(!busy);
    // Does nothing while busy; once busy is cleared, it catches up on a focus that showEvent() had
    // to skip.
    takeFocus();
}

void KaldroCodeField::setAllowBackup(bool allow) {
    allowBackup_ = allow;
    if (!allow && backupMode_) setBackupMode(false);
    switch_->setVisible(allow);
}

void KaldroCodeField::send() {
    const QString code = input_->text().trimmed();
    if (code.isEmpty() || busy_ || !onCode_) return;
    onCode_(code);
}

void KaldroCodeField::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    takeFocus();
}

// Once, when first shown; a field shown while busy takes it when it is enabled.
void KaldroCodeField::takeFocus() {
    if (!autofocus_ || focused_ || busy_ || !isVisible()) return;
    focused_ = true;
    input_->edit()->setFocus(Qt::OtherFocusReason);
}

void KaldroCodeField::setBackupMode(bool backup) {
    backupMode_ = backup;
    QLineEdit *edit = input_->edit();
    edit->setObjectName(backup ? QStringLiteral("backupCode") : QStringLiteral("totpCode"));
    // clear() does not emit textEdited, so edited() does not run and lastText_ has to be emptied
    // by hand.
    edit->clear();
    lastText_.clear();
    // An app code is filtered by hand: a pasted "123 456" must keep its six digits.
    edit->setMaxLength(backup ? kBackupCodeLength : 32767);
    edit->setInputMethodHints(backup ? Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData
                                     : Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    const double tracking = backup ? 3 : 8;
    input_->setTextStyle([tracking](const ThemeData &d) {
        TextStyle s = d.type.titleLarge.withSize(26).withWeight(600);
        s.tracking = tracking;
        s.tabularFigures = true;
        return s;
    });
    backupText_->setVisible(backup);
    relabel();
}

void KaldroCodeField::edited(const QString &text) {
    if (backupMode_) return;
    QString digits;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9' && digits.size() < kAppCodeLength) digits.append(c);
    // setText() does not emit textEdited, so edited() is not entered again. A pasted "123 456"
    // arrives as seven characters, becomes 123456 here and is sent below.
    if (digits != text) input_->edit()->setText(digits);
    // A refused seventh digit changes nothing and sends nothing again.
    const bool changed = digits != lastText_;
    // Stored before send(), because the callback may call setError(), which empties lastText_;
    // storing it afterwards would undo that.
    lastText_ = digits;
    if (changed && digits.size() == kAppCodeLength) send();
}

void KaldroCodeField::relabel() {
    const KaldroStrings &t = KaldroStrings::of();
    label_->setText(backupMode_ ? t.backupCode() : t.codeLabel());
    backupText_->setText(t.backupCodeText());
    switch_->setLabel(backupMode_ ? t.useAppCode() : t.useBackupCode());
}

}  // namespace kaldro
