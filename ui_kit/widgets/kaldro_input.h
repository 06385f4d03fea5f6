#pragma once
// The entry field with what a form around it needs: an optional show/hide toggle for passwords
// at its end and an error text under it. The field carries the input's key, so tests and
// autofill find the line edit itself.

#include "ui_kit/theme/theme_data.h"

#include <QWidget>

#include <functional>
#include <optional>


namespace kaldro {

class KaldroEntryField;
class KaldroPressable;
class KaldroText;

class KaldroInput : public QWidget {
    Q_OBJECT
public:
    using Style = std::function<TextStyle(const ThemeData &)>;

    explicit KaldroInput(const QString &key, QWidget *parent = nullptr);

    KaldroEntryField *edit() const { return edit_; }
    QString text() const;
    void setText(const QString &text);

    // Nothing or an empty text: no error. maxLines: the error wraps up to that many lines.
    void setError(const std::optional<QString> &error, int maxLines = 3);
    std::optional<QString> error() const { return error_; }
    void setHint(const QString &hint);
    // The typed text's look (size, weight, letter spacing); the colour is the theme's ink.
    void setTextStyle(Style style);

    // A show/hide toggle at the end, for a password: onToggle flips the owner's switch, which
    // then calls setRevealed for every password input it owns.
    void setRevealToggle(const QString &key, std::function<void()> onToggle);
    void setRevealed(bool shown);
    bool revealed() const { return revealed_; }
    KaldroPressable *toggle() const { return toggle_; }

private:

    KaldroEntryField *edit_;
    KaldroText *errorText_;
    KaldroPressable *toggle_ = nullptr;
    std::optional<QString> error_;
    bool revealed_ = false;
};

}  // namespace kaldro
