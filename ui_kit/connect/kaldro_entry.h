#pragma once
// The frame of every screen a till shows before a cashier works (sign-in, branch choice, the
// unbound notice, the PIN screen, connection settings) and the small blocks those screens
// share. Five quick taps on the logo are the hidden way to the connection settings.

#include "ui_kit/brand/tolvu_logo.h"
#include "ui_kit/widgets/kaldro_pressable.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace kaldro {

class KaldroButton;
class KaldroLanguage;
class KaldroLanguageSwitch;

// True on a desktop platform (Windows, macOS, Linux): the screen's first input takes the keys.
bool kaldroHasHardKeyboard();

// The block with gaps above and below it, so that hiding the box hides its gaps too.
QWidget *kaldroSpaced(QWidget *block, int above, int below = 0);

// Awaits the owner's answer to a screen; when it throws, runs settle (while the screen still
// stands: clear busy, resync) and lets the failure go on to the caller.
template <typename T>
QCoro::Task<T> kaldroAnswer(QPointer<QObject> screen, QCoro::Task<T> answer, std::function<void()> settle) {
    try {
        T value = co_await std::move(answer);
        co_return value;
    } catch (...) {
        if (screen) settle();
        throw;
    }
}

// Starts a screen's flow that nobody awaits (a tap, a key); what it throws is dropped here.
void kaldroLaunch(QCoro::Task<void> task);

// Microseconds on a clock that never goes back.
using KaldroMonotonicClock = std::function<qint64()>;
KaldroMonotonicClock kaldroSteadyClock();

// Runs its action on the fifth tap within 3 s (a tap exactly 3 s old still counts). Key
// "serviceLogo"; hidden from accessibility.
class FiveTaps : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kWindowUs = 3'000'000;
    static constexpr int kTaps = 5;

    FiveTaps(std::function<void()> action, QWidget *child, QWidget *parent = nullptr);
    void setClock(KaldroMonotonicClock clock) { clock_ = std::move(clock); }
    // One tap now (what a click on the logo does).
    void tap();
    int pending() const { return int(taps_.size()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::function<void()> action_;
    QPointer<QWidget> child_;
    KaldroMonotonicClock clock_;
    QList<qint64> taps_;
    bool pressed_ = false;
};

// A caption above an input: 14 px medium, 6 px above it.
class KaldroFieldLabel : public KaldroText {
    Q_OBJECT
public:
    explicit KaldroFieldLabel(const QString &text, QWidget *parent = nullptr);
};

// The one-line input of the entry screens: the theme's outlined field (surface fill, rounded 12,
// a faint border that turns ink while focused and red on error) with 17 px medium text.
class KaldroEntryField : public QLineEdit {
    Q_OBJECT
public:
    explicit KaldroEntryField(const QString &hint = {}, QWidget *parent = nullptr);
    void setError(bool error);
    // The typed text's look in place of 17 px medium (code fields); the colour stays ink.
    void setTextStyle(std::function<TextStyle(const ThemeData &)> style);
    // A control at the field's end (a password's show toggle); the text keeps clear of it.
    void setTrailing(QWidget *trailing);
    bool hasError() const { return error_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void restyle();
    void placeTrailing();
    bool error_ = false;
    std::function<TextStyle(const ThemeData &)> style_;
    QPointer<QWidget> trailing_;
};

// The low-emphasis text button at the foot of an entry screen; without an action it is
// shown disabled.
class KaldroQuietLink : public KaldroPressable {
    Q_OBJECT
public:
    static constexpr double kMinHeight = 44;
    static constexpr double kPadding = 4;

    KaldroQuietLink(const QString &label, std::function<void()> onPressed = {}, bool centered = false,
                    QWidget *parent = nullptr);
    void setLabel(const QString &label);
    QString label() const { return label_; }
    void setOnPressed(std::function<void()> onPressed) { setOnTap(std::move(onPressed)); }
    bool centered() const { return centered_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintContent(QPainter &painter) override;

private:
    QFont labelFont() const;
    QColor labelColour() const;
    int flags() const;

    QString label_;
    bool centered_;
};

// The error box of an entry screen, with an optional retry. Keys: the box "signInProblem"
// (and the one its screen adds), the message "errorText", the button "retry".
class KaldroEntryProblem : public KaldroBox {
    Q_OBJECT
public:
    explicit KaldroEntryProblem(const QString &message, std::function<void()> onRetry = {}, QWidget *parent = nullptr);
    void setMessage(const QString &message);
    QString message() const;
    KaldroText *messageText() const { return message_; }
    KaldroButton *retryButton() const { return retry_; }

private:
    KaldroText *message_;
    KaldroButton *retry_ = nullptr;
};

struct KaldroEntryLayoutFields {
    TolvuApp app = TolvuApp::pos;
    QString title{};
    QList<QWidget *> children{};  // the screen's content, top to bottom; they stretch to the column
    KaldroLanguage *language = nullptr;
    std::function<void()> onService{};  // present: five taps on the logo run it
    KaldroQuietLink *bottomLink = nullptr;
    double maxWidth = 400;
};

// The language switch at the top, then a scrolling column no wider than maxWidth: the logo,
// the children and the bottom link, short content standing in the vertical middle.
class KaldroEntryLayout : public QWidget {
    Q_OBJECT
public:
    static constexpr double kLogoHeight = 32;

    explicit KaldroEntryLayout(KaldroEntryLayoutFields fields, QWidget *parent = nullptr);

    TolvuLogo *logo() const { return logo_; }
    FiveTaps *fiveTaps() const { return taps_; }  // null without a service action
    KaldroLanguageSwitch *languageSwitch() const { return switch_; }
    QScrollArea *scrollArea() const { return area_; }
    QWidget *column() const { return column_; }
    KaldroQuietLink *bottomLink() const { return bottomLink_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TolvuLogo *logo_;
    FiveTaps *taps_ = nullptr;
    KaldroLanguageSwitch *switch_ = nullptr;
    QScrollArea *area_;
    QWidget *column_;
    KaldroQuietLink *bottomLink_;
};

}  // namespace kaldro
