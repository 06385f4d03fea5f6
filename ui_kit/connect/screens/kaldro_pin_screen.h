#pragma once
// The screen on which an employee signs in to a bound device with a PIN of 4 to 6 digits,
// from its keypad or the hardware keyboard. The owner checks the PIN and answers: accepted
// (nothing), refused with a message, or paused for a while, during which input is locked and
// a countdown runs. It calls no server itself.

#include "ui_kit/brand/logo/tolvu_logo.h"
#include "ui_kit/connect/network_link.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <variant>

class QTimer;

namespace kaldro {

class KaldroButton;
class KaldroCallout;
class KaldroEntryLayout;
class KaldroEntryProblem;
class KaldroLanguage;
class KaldroNetworkMark;
class KaldroNote;
class KaldroText;

struct KaldroPinFailed {
    QString message;
};
struct KaldroPinPaused {
    std::chrono::milliseconds wait{0};
};
using KaldroPinReply = std::variant<KaldroPinFailed, KaldroPinPaused>;
// Nothing: the PIN was accepted.
using KaldroPinCheck = std::function<QCoro::Task<std::optional<KaldroPinReply>>(QString pin)>;
// The owner's words for a check that failed instead of answering.
using KaldroPinErrorText = std::function<QString(std::exception_ptr error)>;

// The one-second beat of the countdown; tests beat it by hand.
class KaldroTicker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start(int intervalMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

Q_SIGNALS:
    void ticked();
};

class KaldroTimerTicker : public KaldroTicker {
    Q_OBJECT
public:
    explicit KaldroTimerTicker(QObject *parent = nullptr);
    void start(int intervalMs) override;
    void stop() override;
    bool isActive() const override;

private:
    QTimer *timer_;
};

struct KaldroPinScreenFields {
    TolvuApp app = TolvuApp::pos;
    QString title{};
    std::optional<QString> place{};
    std::optional<NetworkLink> link{};
    std::optional<QString> note{};
    KaldroPinCheck onPin{};
    KaldroLanguage *language = nullptr;
    std::function<void()> onService{};
    // Empty: the shared server-error text.
    KaldroPinErrorText errorText{};
};

class KaldroPinDots;
class KaldroPinKey;

class KaldroPinScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinDigits = 4;
    static constexpr int kMaxDigits = 6;
    static constexpr double kMaxWidth = 360;

    explicit KaldroPinScreen(KaldroPinScreenFields fields, QWidget *parent = nullptr);
    ~KaldroPinScreen() override;

    // The owner's inputs change in place; what was typed, a refusal and a running pause stay.
    void setPlace(const std::optional<QString> &place);
    void setLink(const std::optional<NetworkLink> &link);
    void setNote(const std::optional<QString> &note);
    void setOnPin(KaldroPinCheck onPin) { onPin_ = std::move(onPin); }
    // Takes the ticker over (the screen's own one-second timer otherwise).
    void setTicker(KaldroTicker *ticker);

    int typedDigits() const { return int(pin_.size()); }
    bool busy() const { return busy_; }
    std::optional<QString> failure() const { return failure_; }
    std::optional<std::chrono::milliseconds> pauseLeft() const { return pauseLeft_; }
    KaldroEntryLayout *entryLayout() const { return layout_; }
    // Paints the language switch, then one more key, off screen at each call, so that the
    // screen's first layout and paint find their faces, glyphs and icon made; false once all
    // are ready. For a start with turns to spare.
    bool readyNextKey();

    // m:ss of the whole seconds (60 s: 1:00, 605 s: 10:05).
    static QString clock(std::chrono::milliseconds duration);

    // The sign-in step of the button and Enter. What the owner's check throws shows as a
    // refusal (the digits stay) and is rethrown.
    QCoro::Task<void> submit();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitKeys();
    void keepSignInInView();
    void type(const QString &digit);
    void erase();
    void pause(std::chrono::milliseconds duration);
    void tick();
    void sync();
    void retext();
    void relayoutTitle();

    KaldroPinCheck onPin_;
    KaldroPinErrorText errorText_;
    QImage readyScratch_;
    bool switchReady_ = false;
    std::optional<NetworkLink> link_;
    bool hasPlace_ = false;
    bool hasNote_ = false;
    QString pin_;
    bool busy_ = false;
    std::optional<QString> failure_;
    std::optional<std::chrono::milliseconds> pauseLeft_;
    QPointer<KaldroTicker> ticker_;

    KaldroEntryLayout *layout_;
    QWidget *networkRow_;
    KaldroNetworkMark *mark_;
    KaldroText *networkName_;
    KaldroText *place_;
    QWidget *noteBox_;
    KaldroNote *note_;
    QWidget *titleBox_;
    KaldroText *title_;
    KaldroText *text_;
    KaldroPinDots *dots_;
    QWidget *pausedBox_;
    KaldroCallout *paused_;
    QWidget *problemBox_;
    KaldroEntryProblem *problem_;
    QList<KaldroPinKey *> keys_;
    KaldroButton *signIn_;
    bool keepQueued_ = false;
    int overflow_ = 0;  // what the column is taller than the view with the keys at their least
};

}  // namespace kaldro
