#pragma once
// Every failure the till raises derives from TillException, so a screen catches them in
// one place. Later kinds (ApiException, OfflineException, OperationRecorded) derive from it too.

#include <QByteArray>
#include <QString>

#include <exception>

namespace tolvu {

class TillException : public std::exception {
public:
    explicit TillException(QString message);

    // What went wrong. Not for the screen unless the kind says so (UserTextError).
    virtual QString message() const { return message_; }
    const char *what() const noexcept override { return what_.constData(); }

private:
    QString message_;
    QByteArray what_;  // message_ in UTF-8, kept for what()
};

// A text that is not of the form it must have (an amount, an instant).
class FormatError : public TillException {
public:
    using TillException::TillException;
};

// A server reply or a stored JSON text that does not read as the record it must be.
class JsonReadError : public FormatError {
public:
    // key: the member that failed, as a path ("payment.due", "items[2].price").
    JsonReadError(QString key, QString problem);

    QString key() const { return key_; }
    QString problem() const { return problem_; }
    // The same failure seen from the object that holds this one under `parent`.
    JsonReadError under(const QString &parent) const;

private:
    QString key_;
    QString problem_;
};

// The till is not in a state that allows the operation (no open order, nothing loaded yet).
class StateError : public TillException {
public:
    using TillException::TillException;
};

// A failure whose message is written for the cashier and is shown as it stands.
class UserTextError : public TillException {
public:
    using TillException::TillException;
};

}  // namespace tolvu
