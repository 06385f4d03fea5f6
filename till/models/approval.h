#pragma once
// An administrator's consent, as the approval dialog hands it over once it was given: the
// approver's PIN typed on this till, or a remote approval request that was approved. The
// operations that accept one send it unchanged as their "approval" member.

#include <QJsonObject>
#include <QString>

#include <utility>

namespace tolvu {

class Approval {
public:
    static Approval byPin(QString pin) { return Approval(QStringLiteral("pin"), std::move(pin)); }
    static Approval byRequest(QString requestId) { return Approval(QStringLiteral("requestId"), std::move(requestId)); }

    bool isPin() const { return member_ == u"pin"; }
    // The request id; empty for a PIN (which is never handed out except to the server).
    QString requestId() const { return isPin() ? QString() : value_; }

    // {"pin": ...} or {"requestId": ...}
    QJsonObject toJson() const { return QJsonObject{{member_, value_}}; }

    bool operator==(const Approval &) const = default;

private:
    Approval(QString member, QString value) : member_(std::move(member)), value_(std::move(value)) {}

    QString member_;
    QString value_;
};

}  // namespace tolvu
