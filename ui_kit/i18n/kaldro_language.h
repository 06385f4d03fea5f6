#pragma once
// The UI language of the whole process, "ru" or "kk": kept in the store, sent to the server
// for the signed-in user, and given to every request as its "Accept-Language".

#include "ui_kit/core/key_value_store.h"

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace kaldro {

class KaldroLanguage : public QObject {
    Q_OBJECT
public:
    // Sends a code to the server for the signed-in user; fails when the server has not taken it.
    using SendToServer = std::function<QCoro::Task<void>(QString code)>;

    static QString langKey() { return QStringLiteral("kaldro.lang"); }
    static QString pendingKey() { return QStringLiteral("kaldro.lang.pending"); }

    // Built from the stored choice; the system's language decides when nothing valid is
    // stored (deviceLanguageCode() unless a test names another).
    static QCoro::Task<std::unique_ptr<KaldroLanguage>> restore(std::shared_ptr<KeyValueStore> store,
                                                                QString systemLanguage = deviceLanguageCode());

    QString value() const { return value_; }
    // The last choice made on this till has not reached the server yet.
    bool pending() const { return pending_; }
    QString acceptLanguage() const;
    QLocale locale() const;

    static QString defaultFor(const QString &code);
    static QString deviceLanguageCode();

    // The user's choice. Completes once the choice is stored and, when somebody is signed
    // in, sent; a choice made while an earlier one is still on its way is sent after it.
    QCoro::Task<void> choose(QString code);
    // The language the server keeps for the signed-in user.
    QCoro::Task<void> applyUser(QString code);
    // Right after a cashier has signed in: a choice still pending goes to the server with
    // `send`; otherwise the profile's language (a null text when the profile has none) wins.
    QCoro::Task<void> signedIn(QString profileLanguage, SendToServer send);

    // Installed after a cashier's sign-in; an empty function removes it.
    void setSendToServer(SendToServer send) { sendToServer_ = std::move(send); }
    bool hasSendToServer() const { return static_cast<bool>(sendToServer_); }

Q_SIGNALS:
    void changed();

private:
    KaldroLanguage(std::shared_ptr<KeyValueStore> store, QString value, bool pending);

    void setValue(const QString &code);
    QCoro::Task<void> setPending(bool pending);
    QCoro::Task<void> pushValue(SendToServer signInSend);

    std::shared_ptr<KeyValueStore> store_;
    QString value_;
    bool pending_ = false;
    SendToServer sendToServer_;
    // One send at a time; what comes meanwhile is picked up when it is answered.
    bool pushing_ = false;
    bool pushAgain_ = false;
    SendToServer signInSend_;
};

}  // namespace kaldro
