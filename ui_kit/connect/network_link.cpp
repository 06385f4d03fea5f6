/*
 * Checks network codes and server addresses, and converts a link to and from its stored JSON text.
 * Writing puts the members together by hand to hold their order; reading checks types first, then
 * the code, the address and the logo, and gives up the whole link at the first fault. The reader
 * applies the same two rule functions that other code can call on typed input.
 */
#include "ui_kit/connect/network_link.h"

#include "ui_kit/connect/connect_http.h"
#include "ui_kit/i18n/look_alike_letters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace kaldro {

namespace {

// One JSON value as text, escaped as the JSON writer escapes it.
QByteArray jsonValueText(const QJsonValue &value) {
    // QJsonDocument takes an array or an object but no bare value, so the value is wrapped and the
    // brackets are cut off again: ["a"] is 5 bytes, and the 3 from index 1 are "a" with its
    // quotes.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QJsonValue textOrNull(const std::optional<QString> &text) {
    return text ? QJsonValue(*text) : QJsonValue();
}

// A member that must be a text or null (absent reads as null); false for any other type.
bool readTextOrNull(const QJsonObject &object, QLatin1StringView key, std::optional<QString> &out) {
    const QJsonValue value = object.value(key);
    if (value.isNull() || value.isUndefined()) {
        out.reset();
        return true;
    }
    if (!value.isString()) return false;
    out = value.toString();
    return true;
}

}  // namespace

std::optional<QString> normalizeNetworkCode(const QString &text) {
    static const QRegularExpression gaps(QStringLiteral("[\\s-]+"));
    static const QRegularExpression form(QStringLiteral("^[2-9A-HJKMNP-Z]{6}$"));
    // Capitals come first because the form below knows no small letters: "ab-cd 23" becomes "AB-CD
    // 23", then "ABCD23".
    QString code = text.toUpper();
    code.remove(gaps);
    const char16_t *cyrillic = lookalike::kCyrillic;
    const char16_t *latin = lookalike::kLatin;
    for (QChar &c : code) {
        // The two tables run in parallel: index i in one matches index i in the other, and the
        // zero that ends the Cyrillic one stops the loop. A letter added to one needs its partner
        // at the same place.
        for (int i = 0; cyrillic[i]; ++i) {
            if (c == QChar(cyrillic[i])) {
                c = QChar(latin[i]);
                break;
            }
        }
    }
    if (!form.match(code).hasMatch()) return std::nullopt;
    return code;
}

bool isKaldroServerUrl(const QString &text) {
    const QUrl url(text, QUrl::StrictMode);
    // The host check matters because an address can parse as valid and still name no host.
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == u"https") return true;
    return url.scheme() == u"http" && connect::isLoopbackHost(url.host());
}

QString NetworkLink::toJsonText() const {
    const std::optional<QString> logoText =
        logo ? std::optional<QString>(QString::fromLatin1(logo->toBase64())) : std::nullopt;
    // QJsonObject would sort its keys by name, so the text is built by hand to keep the stored
    // order.
    QByteArray out = "{";
    const auto member = [&out](const char *key, const QJsonValue &value) {
        // A size above 1 means that a member already follows the opening brace, so a comma is due.
        if (out.size() > 1) out += ',';
        out += '"' + QByteArray(key) + "\":" + jsonValueText(value);
    };
    member("code", textOrNull(code));
    member("networkId", textOrNull(networkId));
    member("name", QJsonValue(name));
    member("serverUrl", QJsonValue(serverUrl));
    member("logoUrl", textOrNull(logoUrl));
    member("logo", textOrNull(logoText));
    out += '}';
    return QString::fromUtf8(out);
}

std::optional<NetworkLink> NetworkLink::fromJsonText(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();

    std::optional<QString> code, networkId, serverUrl, name, logo, logoUrl;
    // A wrong type in any of the six members rejects the text; members with other names are
    // ignored.
    if (!readTextOrNull(object, QLatin1StringView("code"), code) ||
        !readTextOrNull(object, QLatin1StringView("networkId"), networkId) ||
        !readTextOrNull(object, QLatin1StringView("serverUrl"), serverUrl) ||
        !readTextOrNull(object, QLatin1StringView("name"), name) ||
        !readTextOrNull(object, QLatin1StringView("logo"), logo) ||
        !readTextOrNull(object, QLatin1StringView("logoUrl"), logoUrl))
        return std::nullopt;

    NetworkLink link;
    if (code) {
        // A code that is present but malformed rejects the link, even when a network id could
        // identify it.
        link.code = normalizeNetworkCode(*code);
        if (!link.code) return std::nullopt;
    }
    if (!link.code && !networkId) return std::nullopt;
    if (!serverUrl || !isKaldroServerUrl(*serverUrl) || !name) return std::nullopt;
    if (logo) {
        // Decoding is strict, so a damaged logo rejects the link instead of yielding cut-off
        // bytes.
        auto decoded = QByteArray::fromBase64Encoding(logo->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return std::nullopt;
        link.logo = std::move(*decoded);
    }
    link.networkId = std::move(networkId);
    link.name = std::move(*name);
    link.serverUrl = std::move(*serverUrl);
    link.logoUrl = std::move(logoUrl);
    return link;
}

bool NetworkLink::isValid() const {
    return (code || networkId) && !name.isEmpty() && isKaldroServerUrl(serverUrl);
}

// An empty argument means "keep", so this can replace a code or a logo but cannot clear one.
NetworkLink NetworkLink::copyWith(std::optional<QString> newCode, std::optional<QByteArray> newLogo) const {
    NetworkLink copy = *this;
    if (newCode) copy.code = std::move(newCode);
    if (newLogo) copy.logo = std::move(newLogo);
    return copy;
}

}  // namespace kaldro
