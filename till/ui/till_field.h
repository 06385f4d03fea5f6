#pragma once
// The one-line input of the till's dialogs: a line edit in the theme's input box whose border
// follows the key focus. A masked field shows "•" for every character and lets nothing be
// copied out of it.

#include "ui_kit/widgets/status_blocks.h"

class QLineEdit;

namespace tolvu {

class TillField : public kaldro::KaldroBox {
    Q_OBJECT
public:
    explicit TillField(QWidget *parent = nullptr);
    QLineEdit *edit() const { return edit_; }
    void setMasked(bool masked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *edit_;
};

}  // namespace tolvu
