#pragma once
// What a second-factor enrolment shows: the QR code and key of a new authenticator entry, the
// backup codes with copying, and copy() itself.

#include "ui_kit/connect/sign_in_flow.h"

#include <QObject>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <vector>

namespace kaldro {

class KaldroText;

// Where a screen shows short messages at its foot. copy() finds the one of its window, when
// the screen has one, among the window's children.
class KaldroMessagePlace : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Hides the message shown now and shows this one for that long.
    virtual void showMessage(const QString &text, std::chrono::milliseconds duration) = 0;
};

// Puts the text on the clipboard and, where the screen has a place for it, says so for 2 s.
void copy(QWidget *context, const QString &text);

// A QR code of the text: error correction L, the smallest version that holds it, black
// square modules on a white box.
class KaldroQrCode : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 184;
    static constexpr int kPadding = 12;

    explicit KaldroQrCode(const QString &text = {}, QWidget *parent = nullptr);
    void setText(const QString &text);
    // The modules by rows (true: black); empty when the text does not fit a QR code.
    const std::vector<std::vector<bool>> &modules() const { return modules_; }
    QSize sizeHint() const override { return QSize(kSide + 2 * kPadding, kSide + 2 * kPadding); }
    QSize minimumSizeHint() const override { return sizeHint(); }

    static std::vector<std::vector<bool>> encode(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<std::vector<bool>> modules_;
};

class KaldroTotpSetupView : public QWidget {
    Q_OBJECT
public:
    explicit KaldroTotpSetupView(const KaldroTotpSetup &setup = {}, QWidget *parent = nullptr);
    void setSetup(const KaldroTotpSetup &setup);
    KaldroTotpSetup setup() const { return setup_; }

private:
    void retext();

    KaldroTotpSetup setup_;
    KaldroQrCode *qr_;
    KaldroText *keyLabel_;
    KaldroText *key_;
    KaldroText *account_;
    class KaldroButton *copy_;
};

class KaldroBackupCodesView : public QWidget {
    Q_OBJECT
public:
    explicit KaldroBackupCodesView(const QStringList &codes = {}, QWidget *parent = nullptr);
    void setCodes(const QStringList &codes);
    QStringList codes() const { return codes_; }

private:
    QStringList codes_;
    KaldroText *text_;
    QWidget *box_;
    class KaldroButton *copy_;
};

}  // namespace kaldro
