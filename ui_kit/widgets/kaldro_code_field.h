#pragma once
// Entry of a second-factor code: six digits from an authenticator app, sent by themselves as
// the sixth arrives, or (where the owner allows) a backup code, sent only on the keyboard's
// action.

#include <QWidget>

#include <functional>
#include <optional>

namespace kaldro {

class KaldroInput;
class KaldroQuietLink;
class KaldroFieldLabel;
class KaldroText;

class KaldroCodeField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAppCodeLength = 6;
    static constexpr int kBackupCodeLength = 9;

    explicit KaldroCodeField(QWidget *parent = nullptr);

    // Called with the trimmed code.
    void setOnCode(std::function<void(QString)> onCode) { onCode_ = std::move(onCode); }
    // A new error (not the one shown already) empties an app code, so the next one starts from
    // nothing; a backup code stays for correction.
    void setError(const std::optional<QString> &error);
    void setBusy(bool busy);
    void setAllowBackup(bool allow);
    // The input takes the keyboard focus when the field is shown.
    void setAutofocus(bool autofocus) { autofocus_ = autofocus; }

    bool backupMode() const { return backupMode_; }
    QString text() const;
    KaldroInput *input() const { return input_; }

    // Sends the trimmed text unless it is empty or the field is busy.
    void send();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setBackupMode(bool backup);
    void edited(const QString &text);
    void relabel();
    void takeFocus();

    std::function<void(QString)> onCode_;
    KaldroFieldLabel *label_;
    KaldroInput *input_;
    KaldroText *backupText_;
    KaldroQuietLink *switch_;
    std::optional<QString> error_;
    QString lastText_;
    bool busy_ = false;
    bool allowBackup_ = false;
    bool autofocus_ = false;
    bool focused_ = false;
    bool backupMode_ = false;
};

}  // namespace kaldro
