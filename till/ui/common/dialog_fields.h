#pragma once
// The labelled text fields of the till's dialogs: a label always above a themed box, a hint
// inside the empty box, and a helper line or a character counter below it. A secret field
// (a password, a PIN) is masked with "•", tells input methods to keep away, offers no copy,
// cut, drag or context menu, and empties itself as soon as its dialog starts to close.

#include "ui_kit/widgets/status_blocks.h"

#include <QLayout>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

namespace kaldro {
class KaldroButton;
class KaldroDialogFrame;
class KaldroRoute;
class KaldroText;
}  // namespace kaldro

namespace tolvu {

// The frame as the whole of a dialog's content, the card as wide as the dialog may be.
void holdFrame(QWidget *dialog, kaldro::KaldroDialogFrame *frame);
// A footer button that closes the route without a value.
kaldro::KaldroButton *closingButton(kaldro::KaldroRoute *route, const QString &label, const QString &key);

// Masks a secret's field with "•", keeps input methods away from it, and offers no copy, cut,
// drag or menu of its text; the hints it had stay.
void maskSecret(QLineEdit *edit);

class DialogField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString key = {};  // the editor's objectName
        QString label = {};
        QString hint = {};
        QString helper = {};
        int maxLength = 0;  // characters; 0: no limit
        bool counter = false;
        int minLines = 1;
        int maxLines = 1;  // above 1: a multi-line editor that grows to this many lines
        bool secret = false;
        Qt::InputMethodHints inputHints = Qt::ImhNone;
    };

    explicit DialogField(Options options, QWidget *parent = nullptr);
    ~DialogField() override;

    QString text() const;
    void setText(const QString &text);
    void clear();
    void setHelper(const QString &helper);
    void setLabel(const QString &label);
    // The editor: a QLineEdit, or a QPlainTextEdit for several lines.
    QWidget *editor() const;
    QLineEdit *line() const { return line_; }
    QPlainTextEdit *lines() const { return lines_; }
    bool isSecret() const { return options_.secret; }

Q_SIGNALS:
    void textChanged(const QString &text);
    void returnPressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void restyle();
    void edited();
    void fitLines();
    QString counterText() const;

    Options options_;
    kaldro::KaldroText *label_;
    kaldro::KaldroBox *box_;
    QLineEdit *line_ = nullptr;
    QPlainTextEdit *lines_ = nullptr;
    kaldro::KaldroText *below_;
    bool watchingRoute_ = false;
};

// Two widgets side by side (widths in the given shares, `across` apart) when the layout is at
// least `from` × the text scale wide; else the first above the second, `stacked` apart.
class TwoColumnsLayout : public QLayout {
    Q_OBJECT
public:
    struct Metrics {
        double from = 820;
        int firstShare = 1;
        int secondShare = 1;
        int across = 24;
        int stacked = 16;
    };
    TwoColumnsLayout(QWidget *first, QWidget *second, Metrics metrics, QWidget *parent);
    ~TwoColumnsLayout() override;

    bool sideBySideAt(int width) const;
    bool sideBySide() const { return sideBySideAt(geometry().width()); }

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    // The two rectangles inside `rect` (the second's top given by the first's height when stacked).
    std::pair<QRect, QRect> split(const QRect &rect) const;
    QList<QLayoutItem *> items_;
    Metrics metrics_;
};

}  // namespace tolvu
