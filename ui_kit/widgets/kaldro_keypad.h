#pragma once
// Entry controls: the quantity stepper (minus, count, plus) and the numeric keypad of the
// payment dialog. Neither keeps an amount: the owner passes the value back or reads the keys.

#include "ui_kit/widgets/kaldro_icon.h"
#include "ui_kit/widgets/kaldro_pressable.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace kaldro {

class KaldroText;

// A square outlined button with one icon, for the stepper.
class KaldroStepButton : public KaldroPressable {
    Q_OBJECT
public:
    KaldroStepButton(KaldroIcon icon, double size, QWidget *parent = nullptr);
    void setSize(double size);
    QColor iconColour() const;
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter &painter) override;

private:
    KaldroIcon icon_;
    double size_;
};

class KaldroQuantityStepper : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCountMinWidth = 36;

    struct Fields {
        int value = 0;
        std::function<void(int)> onChanged = {};  // empty: both buttons disabled
        int min = 0;
        double buttonSize = 44;
        QString lessKey = QStringLiteral("quantityDec");
        QString moreKey = QStringLiteral("quantityInc");
    };

    explicit KaldroQuantityStepper(Fields fields, QWidget *parent = nullptr);
    void setValue(int value);
    void setOnChanged(std::function<void(int)> onChanged);
    int value() const { return fields_.value; }
    KaldroStepButton *lessButton() const { return less_; }
    KaldroStepButton *moreButton() const { return more_; }
    KaldroText *count() const { return count_; }

private:
    void sync();

    Fields fields_;
    KaldroStepButton *less_;
    KaldroText *count_;
    KaldroStepButton *more_;
};

// One key of the keypad.
class KaldroKeypadKey : public KaldroPressable {
    Q_OBJECT
public:
    KaldroKeypadKey(QString text, QWidget *parent = nullptr);
    QString text() const { return text_; }

protected:
    void paintContent(QPainter &painter) override;

private:
    QString text_;
};

// "1" to "9", "00" and "0" in three quarters of the width; back and clear, each two rows
// tall, in the last quarter. Keys "keypad-1" .. "keypad-back", "keypad-clear".
class KaldroKeypad : public QWidget {
    Q_OBJECT
public:
    static constexpr double kKeySpace = 4;

    KaldroKeypad(std::function<void(const QString &)> onKey, double keyHeight = 56, std::function<void()> onClear = {},
                 QWidget *parent = nullptr);
    KaldroKeypadKey *key(const QString &text) const;
    double keyHeight() const { return keyHeight_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void press(const QString &text);
    void arrange();

    std::function<void(const QString &)> onKey_;
    double keyHeight_;
    std::function<void()> onClear_;
    QList<KaldroKeypadKey *> keys_;
};

}  // namespace kaldro
