#pragma once
// The till's text fields: a line edit in the theme's input box whose border follows the key
// focus, and the same with its label floated above it. Chips of the money dialogs.

#include "ui_kit/theme/theme_data.h"
#include "ui_kit/widgets/kaldro_icon.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/status_blocks.h"

#include <QString>

#include <functional>
#include <optional>

class QLineEdit;

namespace kaldro {
class KaldroText;
}

namespace tolvu {

class TillInputBox : public kaldro::KaldroBox {
    Q_OBJECT
public:
    explicit TillInputBox(QWidget *parent = nullptr);
    QLineEdit *edit() const { return edit_; }
    // Large bold digits, for amounts.
    void setLarge(bool large);
    // "•" for every character, and nothing can be copied or dragged out.
    void setMasked(bool masked);
    // Runs on every press into the field (a tap), before the field takes the focus.
    void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }
    // A 20 px icon before the text (a search field's magnifier), in the colour the theme gives.
    void setLeadingIcon(kaldro::KaldroIcon icon, std::function<QColor(const kaldro::KaldroTheme &)> colour);
    // A unit after the text ("₸"), in the field's own type.
    void setSuffix(const QString &suffix);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restyle();
    QLineEdit *edit_;
    bool large_ = false;
    std::function<void()> onTap_;
};

// The label above the box; the box's line edit carries the key.
class TillField : public QWidget {
    Q_OBJECT
public:
    TillField(const QString &label, const QString &key, QWidget *parent = nullptr);
    QLineEdit *edit() const { return box_->edit(); }
    TillInputBox *box() const { return box_; }
    void setLabel(const QString &label);
    // A counter of typed characters under the field, "12/500".
    void showCounter(int maxLength);

private:
    kaldro::KaldroText *label_;
    TillInputBox *box_;
    kaldro::KaldroText *counter_ = nullptr;
};

// A rounded chip: an action, or a choice that shows whether it is selected.
class TillChip : public kaldro::KaldroPressable {
    Q_OBJECT
public:
    static constexpr double kHeight = 40;
    static constexpr double kPadding = 14;
    TillChip(const QString &label, std::function<void()> onTap = {}, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    QString label() const { return label_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintContent(QPainter &painter) override;

private:
    kaldro::TextStyle style() const;
    QString label_;
    bool selected_ = false;
};

}  // namespace tolvu
