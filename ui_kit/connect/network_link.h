#pragma once
// The customer network the till has joined, and the rules its codes and addresses follow.

#include <QByteArray>
#include <QString>

#include <optional>

namespace kaldro {

// Six characters from 2-9 and the Latin capitals without I, L and O; spaces, hyphens, case and
// Cyrillic look-alikes of the Latin letters are forgiven. Nothing when the text is no code.
std::optional<QString> normalizeNetworkCode(const QString &text);

// An address a network server may have: HTTPS, or plain HTTP to this computer itself (the
// loopback name, 127.0.0.0/8, ::1) for development. Anything else would carry passwords and
// tokens in clear over the network.
bool isKaldroServerUrl(const QString &text);

struct NetworkLink {
    std::optional<QString> code;       // always normalized
    std::optional<QString> networkId;  // the network's id on its server
    QString name;
    QString serverUrl;  // the network server's REST base address
    std::optional<QString> logoUrl;
    std::optional<QByteArray> logo;

    // The stored form: exactly code, networkId, name, serverUrl, logoUrl, logo in this order,
    // absent values as null, the logo in padded standard Base64.
    QString toJsonText() const;
    // Nothing for nothing and for any text that is not a valid stored link.
    static std::optional<NetworkLink> fromJsonText(const std::optional<QString> &text);

    // A code or a network id, a name and an acceptable server address.
    bool isValid() const;
    NetworkLink copyWith(std::optional<QString> newCode = std::nullopt,
                         std::optional<QByteArray> newLogo = std::nullopt) const;

    bool operator==(const NetworkLink &) const = default;
};

}  // namespace kaldro
