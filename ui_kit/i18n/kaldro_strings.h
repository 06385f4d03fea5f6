#pragma once
// The shared UI package's text tables: KaldroStrings (Russian, the default and the fallback)
// and KaldroStringsKk (Kazakh). Both are stateless constants; take them by reference from
// kaldroStringsFor() or KaldroStrings::of() and never build one yourself.

#include <QString>
#include <QStringView>

#include <optional>
#include <span>

namespace kaldro {

class KaldroStrings {
public:
    constexpr KaldroStrings() = default;
    KaldroStrings(const KaldroStrings &) = delete;
    KaldroStrings &operator=(const KaldroStrings &) = delete;
    virtual ~KaldroStrings() = default;

    // The table of the language that the text scope holds now.
    static const KaldroStrings &of();

    // Fixed texts.
#define KALDRO_TEXT(key, ru, kk) virtual QString key() const;
#define KALDRO_TEXT_RU(key, ru) virtual QString key() const;
#include "ui_kit/i18n/kaldro_texts.inc"
#undef KALDRO_TEXT
#undef KALDRO_TEXT_RU

    // "ru" or "kk"; never shown, compared by the role names.
    virtual QString langCode() const;

    // Minutes and days. Only duration() turns the space after a number into a no-break space.
    virtual QString minutesShort(int minutes) const;
    virtual QString hoursMinutesShort(int hours, int minutes) const;
    virtual QString duration(int minutes) const;
    virtual QString inMinutes(int minutes) const;
    virtual QString dayMonth(int day, int month) const;

    // Code lists. An absent code is a null QString and takes the fallback.
    virtual QString orderSource(const QString &code) const;
    virtual std::optional<QString> systemRoleName(const QString &code) const;

    // Guest orders: how the guest pays, and the change note. An absent flag means at the till.
    virtual QString cashTo(std::optional<bool> toCourier) const;
    virtual QString cardTo(std::optional<bool> toCourier) const;
    virtual QString kaspiTo(std::optional<bool> toCourier) const;
    virtual QString changeFrom(const QString &amount) const;
    virtual QString changeToTake(const QString &amount) const;

    // About card.
    virtual QString versionAndBuild(const QString &version, int build) const;
    virtual QString aboutRole(int roleCount) const;

    // Networks, sign-in, PIN and second factor.
    virtual QString network(const QString &name) const;
    virtual QString networkUnavailable(const QString &name) const;
    virtual QString switchNetworkNamed(const QString &name) const;
    virtual QString pinPaused(const QString &wait) const;
    virtual QString newPasswordRules() const;
    virtual QString newPasswordLength() const;
    virtual QString bindSignedInAs(const QString &name) const;
    virtual QString totpAccount(const QString &account) const;
    virtual QString backupLeft(int count) const;

    // Self-update.
    virtual QString updateOpenFailed(const QString &store) const;
    virtual QString updateVersions(const QString &installed, const QString &required) const;

    // Every member that takes no argument, by its name, so that the whole table can be read.
    struct Key {
        const char *name;
        QString (KaldroStrings::*text)() const;
    };
    static std::span<const Key> keys();
};

// Members left out here have one text for both languages: minutesShort, duration (built from
// this table's own parts) and networkUnavailable (always in Russian).
class KaldroStringsKk final : public KaldroStrings {
public:
    constexpr KaldroStringsKk() = default;

#define KALDRO_TEXT(key, ru, kk) QString key() const override;
#define KALDRO_TEXT_RU(key, ru)
#include "ui_kit/i18n/kaldro_texts.inc"
#undef KALDRO_TEXT
#undef KALDRO_TEXT_RU

    QString langCode() const override;

    QString hoursMinutesShort(int hours, int minutes) const override;
    QString inMinutes(int minutes) const override;
    QString dayMonth(int day, int month) const override;

    QString orderSource(const QString &code) const override;
    std::optional<QString> systemRoleName(const QString &code) const override;

    QString cashTo(std::optional<bool> toCourier) const override;
    QString cardTo(std::optional<bool> toCourier) const override;
    QString kaspiTo(std::optional<bool> toCourier) const override;
    QString changeFrom(const QString &amount) const override;
    QString changeToTake(const QString &amount) const override;

    QString versionAndBuild(const QString &version, int build) const override;
    QString aboutRole(int roleCount) const override;

    QString network(const QString &name) const override;
    QString switchNetworkNamed(const QString &name) const override;
    QString pinPaused(const QString &wait) const override;
    QString newPasswordRules() const override;
    QString newPasswordLength() const override;
    QString bindSignedInAs(const QString &name) const override;
    QString totpAccount(const QString &account) const override;
    QString backupLeft(int count) const override;

    QString updateOpenFailed(const QString &store) const override;
    QString updateVersions(const QString &installed, const QString &required) const override;
};

// KaldroStringsKk for exactly "kk", KaldroStrings for every other code.
const KaldroStrings &kaldroStringsFor(QStringView languageCode);

}  // namespace kaldro
