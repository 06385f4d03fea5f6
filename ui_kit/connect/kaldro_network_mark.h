#pragma once
// The mark of a network on the entry screens: its logo when the link holds one, else its first
// letter on the brand colour; and the sheet that confirms leaving a network.

#include "ui_kit/connect/network_link.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>

#include <optional>

namespace kaldro {

class KaldroText;

// The network's logo image, fitted inside its box; its name, bold on one line, when the bytes
// are no image.
class NetworkLogo : public QWidget {
    Q_OBJECT
public:
    NetworkLogo(const QByteArray &logo, const QString &name, double height = 40, QWidget *parent = nullptr);
    void setLogo(const QByteArray &logo, const QString &name);
    bool hasImage() const { return !image_.isNull(); }
    KaldroText *nameText() const { return name_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QByteArray bytes_;
    QImage image_;
    double height_;
    KaldroText *name_;
};

class KaldroNetworkMark : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadiusShare = 0.28;

    explicit KaldroNetworkMark(const NetworkLink &link, double size = 40, QWidget *parent = nullptr);
    void setLink(const NetworkLink &link);

    // The first user-perceived character of the trimmed name in upper case; "K" for no name.
    static QString letterOf(const QString &name);
    QString letter() const { return letter_; }
    NetworkLogo *logo() const { return logo_; }  // null while the letter is shown

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double size_;
    QString letter_;
    NetworkLogo *logo_ = nullptr;
};

// Asks whether to leave the network; true only when the disconnect button was pressed.
QCoro::Task<bool> confirmLeaveNetwork(QWidget *context, std::optional<QString> networkName = std::nullopt);

}  // namespace kaldro
