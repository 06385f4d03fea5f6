#pragma once
// The counted cash of a money dialog: the label above, large bold digits grouped as they are
// typed, and a help line under the box that gives way to the refusal when what was typed is
// not an amount. The typed text is never touched by a refusal.

#include "till/core/money.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace kaldro {
class KaldroText;
}

namespace tolvu {

class TillField;

class CountField : public QWidget {
    Q_OBJECT
public:
    CountField(const QString &label, const QString &key, const QString &help, QWidget *parent = nullptr);

    QLineEdit *edit() const;
    // The amount typed: nothing when empty, not an amount, negative or beyond the money range.
    std::optional<Money> value() const;
    void setLabel(const QString &label);
    void setHelp(const QString &help);
    // Shows the refusal in place of the help line until the text is changed.
    void refuse(const QString &text);
    std::optional<QString> refusal() const { return refusal_; }

Q_SIGNALS:
    void edited();

private:
    void showLine();
    TillField *field_;
    kaldro::KaldroText *line_;
    QString help_;
    std::optional<QString> refusal_;
};

}  // namespace tolvu
