#pragma once
// The till's text tables: Strings (Russian, the default and the fallback) and KkStrings
// (Kazakh). Fixed texts are rows of texts/*.inc; composed texts take the values they show.
// The tables are stateless constants: take them by reference from stringsFor() or s().

#include "ui_kit/i18n/kaldro_strings.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <span>

namespace tolvu {

class Strings {
public:
    constexpr Strings() = default;
    Strings(const Strings &) = delete;
    Strings &operator=(const Strings &) = delete;
    virtual ~Strings() = default;

    // The table of the language that the text scope holds now.
    static const Strings &of();

    // The shared table of the same language.
    virtual const kaldro::KaldroStrings &common() const;

    // Fixed texts.
#define TOLVU_TEXT(key, ru, kk) virtual QString key() const;
#define TOLVU_TEXT_RU(key, ru) virtual QString key() const;
#include "till/i18n/texts/fixed_texts.inc"
#undef TOLVU_TEXT
#undef TOLVU_TEXT_RU

    // Code lists (strings_orders.cpp, strings_history.cpp, strings_printing.cpp). An absent
    // code is a null QString and takes the list's fallback.
    virtual QString orderStatus(const QString &code) const;
    virtual QString orderType(const QString &code) const;
    virtual QString paymentMethod(const QString &code) const;
    virtual QString refundChannel(const QString &code) const;
    virtual QString historyRisk(const QString &code) const;
    virtual QString printJobStatus(const QString &code) const;

    // Orders, kitchen stages, ready times and delivery zones (strings_orders.cpp).
    virtual QString orderTitle(int number, bool training) const;
    virtual QString orderNamed(int number, bool training) const;
    virtual QString aggregatorOrderLabel(const QString &title, const QString &number) const;
    virtual QString hiddenAtAggregator(const QString &code, const QString &title) const;
    virtual QString stageCooking(const QString &stations) const;
    virtual QString stageWaitingAssembly(const QString &stations) const;
    virtual QString ertLate(int lateMinutes, const QString &readyTime) const;
    virtual QString ertReady(const QString &readyTime, const std::optional<QString> &guestTime) const;
    virtual QString ertRelease(const QString &startTime, const QString &readyTime) const;
    virtual QString zoneByTolerance(std::optional<int> metres) const;

    // Notices of the order being edited, drafts and dish choice (strings_order_notices.cpp).
    virtual QString acceptOutsideHours(const QString &message) const;
    virtual QString cantChangeHere(const QString &leftText) const;
    virtual QString changedElsewhere(const QString &title) const;
    virtual QString staleNoFresh(const QString &title) const;
    virtual QString orderCancelledLeft(const QString &title) const;
    virtual QString orderLeft(const QString &title, const QString &status, bool training) const;
    virtual QString pricesChanged(const QString &total) const;
    virtual QString sentToKitchen(const QString &title) const;
    virtual QString sentTicketAt(const QString &title, const QString &time) const;
    virtual QString sentLeft(const QString &text) const;
    virtual QString trainingReady(const QString &title) const;
    virtual QString draftResumed(int number) const;
    virtual QString emptyDraftDeleted(int number) const;
    virtual QString chooseOneOf(const QString &group) const;
    virtual QString chooseAtLeast(const QString &group, int minimum) const;
    virtual QString chooseFromTo(const QString &group, int minimum, int maximum) const;
    virtual QString groupStopped(const QString &group) const;
    virtual QString promotionHeldLine(const QStringList &names, bool unconfirmed) const;
    virtual QString promotionHeldText(const QStringList &names, bool unconfirmed) const;

    // Order history lines (strings_history.cpp).
    virtual QString historyAmount(const QString &amount) const;
    virtual QString historyPayment(const QString &way, const QString &amount) const;
    virtual QString historyPaidOf(const QString &paid, const QString &total) const;
    virtual QString historyRefund(const QString &amount, bool failed) const;
    virtual QString historyReprintNo(int number) const;
    virtual QString historyPrinter(const QString &printer, const QString &status) const;
    virtual QString historyItemState(int quantity, const QString &unitPrice, const QString &lineTotal) const;
    virtual QString historyDiscountState(const QString &discount, const QString &total) const;
    virtual QString historyDiscountChange(bool added, const std::optional<QString> &amount,
                                          const std::optional<QString> &code, const std::optional<QString> &kind,
                                          const std::optional<QString> &percent) const;

    // Money: refunds and where cash goes (strings_money.cpp).
    virtual QString refundMax(const QString &amount) const;
    virtual QString itemNotCovered(const QString &title) const;
    virtual QString cashCategory(const QString &name) const;
    virtual QString toAccount(const QString &name) const;
    virtual QString fromAccount(const QString &name) const;

    // Print results (strings_printing.cpp); printers are the names joined by ", ".
    virtual QString sentToPrint(const QString &printers) const;
    virtual QString reportSent(const QString &printers) const;
    virtual QString slipSent(const QString &printers) const;

    // Sign-in locks (strings_sign_in.cpp).
    virtual QString tooManyTriesMinutes(int minutes) const;
    virtual QString tooManyTriesFor(int minutes) const;

    // Every fixed text by its key, so that the whole table can be read.
    struct Key {
        const char *name;
        QString (Strings::*text)() const;
    };
    static std::span<const Key> keys();
};

// orderTitle, aggregatorOrderLabel and historyPayment read the same in Kazakh and are left
// to the Russian table.
class KkStrings final : public Strings {
public:
    constexpr KkStrings() = default;

    const kaldro::KaldroStrings &common() const override;

#define TOLVU_TEXT(key, ru, kk) QString key() const override;
#define TOLVU_TEXT_RU(key, ru)
#include "till/i18n/texts/fixed_texts.inc"
#undef TOLVU_TEXT
#undef TOLVU_TEXT_RU

    QString orderStatus(const QString &code) const override;
    QString orderType(const QString &code) const override;
    QString paymentMethod(const QString &code) const override;
    QString refundChannel(const QString &code) const override;
    QString historyRisk(const QString &code) const override;
    QString printJobStatus(const QString &code) const override;

    QString orderNamed(int number, bool training) const override;
    QString hiddenAtAggregator(const QString &code, const QString &title) const override;
    QString stageCooking(const QString &stations) const override;
    QString stageWaitingAssembly(const QString &stations) const override;
    QString ertLate(int lateMinutes, const QString &readyTime) const override;
    QString ertReady(const QString &readyTime, const std::optional<QString> &guestTime) const override;
    QString ertRelease(const QString &startTime, const QString &readyTime) const override;
    QString zoneByTolerance(std::optional<int> metres) const override;

    QString acceptOutsideHours(const QString &message) const override;
    QString cantChangeHere(const QString &leftText) const override;
    QString changedElsewhere(const QString &title) const override;
    QString staleNoFresh(const QString &title) const override;
    QString orderCancelledLeft(const QString &title) const override;
    QString orderLeft(const QString &title, const QString &status, bool training) const override;
    QString pricesChanged(const QString &total) const override;
    QString sentToKitchen(const QString &title) const override;
    QString sentTicketAt(const QString &title, const QString &time) const override;
    QString sentLeft(const QString &text) const override;
    QString trainingReady(const QString &title) const override;
    QString draftResumed(int number) const override;
    QString emptyDraftDeleted(int number) const override;
    QString chooseOneOf(const QString &group) const override;
    QString chooseAtLeast(const QString &group, int minimum) const override;
    QString chooseFromTo(const QString &group, int minimum, int maximum) const override;
    QString groupStopped(const QString &group) const override;
    QString promotionHeldLine(const QStringList &names, bool unconfirmed) const override;
    QString promotionHeldText(const QStringList &names, bool unconfirmed) const override;

    QString historyAmount(const QString &amount) const override;
    QString historyPaidOf(const QString &paid, const QString &total) const override;
    QString historyRefund(const QString &amount, bool failed) const override;
    QString historyReprintNo(int number) const override;
    QString historyPrinter(const QString &printer, const QString &status) const override;
    QString historyItemState(int quantity, const QString &unitPrice, const QString &lineTotal) const override;
    QString historyDiscountState(const QString &discount, const QString &total) const override;
    QString historyDiscountChange(bool added, const std::optional<QString> &amount, const std::optional<QString> &code,
                                  const std::optional<QString> &kind,
                                  const std::optional<QString> &percent) const override;

    QString refundMax(const QString &amount) const override;
    QString itemNotCovered(const QString &title) const override;
    QString cashCategory(const QString &name) const override;
    QString toAccount(const QString &name) const override;
    QString fromAccount(const QString &name) const override;

    QString sentToPrint(const QString &printers) const override;
    QString reportSent(const QString &printers) const override;
    QString slipSent(const QString &printers) const override;

    QString tooManyTriesMinutes(int minutes) const override;
    QString tooManyTriesFor(int minutes) const override;
};

// KkStrings for exactly "kk", Strings for every other code (an empty one included).
const Strings &stringsFor(QStringView languageCode);

// What screens read their texts from: s().someKey().
inline const Strings &s() { return Strings::of(); }

// The Russian plural rule: the count in digits, a space and the form the count asks for
// (one: 1, 21, 101; few: 2 to 4, 22; many: 0, 5 to 20, 111).
QString ruCount(qint64 count, QStringView one, QStringView few, QStringView many);

}  // namespace tolvu
