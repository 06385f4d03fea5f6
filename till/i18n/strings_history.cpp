// An order's history: the titles of its events and their lines.

#include "till/i18n/strings.h"

#include "till/i18n/text_parts.h"

namespace tolvu {

namespace {

// Titles for the events of an order. Some codes recur in kRiskKinds with another meaning:
// "ITEM_REMOVED" is "Удалена позиция" here and "Удаление позиции после оплаты" there. Both tables
// have the same type, so looking a code up in the wrong one compiles and shows a plausible but
// wrong title.
constexpr CodeText kHistoryKinds[] = {
    {u"ORDER_CREATED", u"Создан заказ", u"Тапсырыс құрылды"},
    {u"STATUS_CHANGED", u"Статус", u"Мәртебе"},
    {u"CANCELLED", u"Отмена", u"Бас тарту"},
    {u"ITEM_ADDED", u"Добавлена позиция", u"Позиция қосылды"},
    {u"ITEM_REMOVED", u"Удалена позиция", u"Позиция жойылды"},
    {u"QUANTITY_CHANGED", u"Количество", u"Саны"},
    {u"PRICE_CHANGED", u"Цена", u"Бағасы"},
    {u"DISCOUNT_CHANGED", u"Скидка", u"Жеңілдік"},
    {u"PAYMENT_TYPE_CHANGED", u"Сменили способ оплаты", u"Төлем тәсілі өзгертілді"},
    {u"KITCHEN_STARTED_EARLY", u"Начато раньше расчёта («Начать сейчас»)",
     u"Есептелгеннен ерте басталды («Қазір бастау»)"},
    {u"ORDER_RENUMBERED", u"Номер изменён (номер своего рабочего дня)", u"Нөмір өзгерді (өз жұмыс күнінің нөмірі)"},
    {u"PAYMENT", u"Оплата", u"Төлем"},
    {u"PARTIAL_PAYMENT", u"Частичная оплата", u"Ішінара төлем"},
    {u"PAYMENT_FAILED", u"Оплата не прошла", u"Төлем өтпеді"},
    {u"REFUND", u"Возврат", u"Қайтару"},
    {u"RECEIPT_PRINTED", u"Печать чека", u"Чекті басу"},
    {u"RECEIPT_REPRINTED", u"Перепечатка чека", u"Чекті қайта басу"},
    {u"RISK_EVENT", u"Опасная операция", u"Қауіпті операция"},
};

// Spellings differ slightly from the event codes above: "CANCEL" against "CANCELLED",
// "RECEIPT_REPRINT" against "RECEIPT_REPRINTED". Copy a code from its own list, not from the
// neighbouring one.
constexpr CodeText kRiskKinds[] = {
    {u"ITEM_REMOVED", u"Удаление позиции после оплаты", u"Төлемнен кейін позицияны жою"},
    {u"EDIT_AFTER_PAYMENT", u"Изменение оплаченного заказа", u"Төленген тапсырысты өзгерту"},
    {u"DISCOUNT", u"Скидка вручную", u"Қолмен берілген жеңілдік"},
    {u"FOREIGN_PIN", u"Подтверждение чужим PIN", u"Басқа біреудің PIN-кодымен растау"},
    {u"DRAWER_OPEN", u"Денежный ящик открыт без продажи", u"Ақша жәшігі сатусыз ашылды"},
    {u"CANCEL", u"Отмена заказа", u"Тапсырыстан бас тарту"},
    {u"REFUND", u"Возврат", u"Қайтару"},
    {u"RECEIPT_REPRINT", u"Перепечатка чека", u"Чекті қайта басу"},
    {u"CASH_IN", u"Внесение в кассу", u"Кассаға салу"},
    {u"CASH_OUT", u"Изъятие из кассы", u"Кассадан алу"},
    {u"CUSTODY_CORRECTION", u"Исправление денег на кассире", u"Кассирдегі ақшаны түзету"},
};

// These are lower-case noun phrases because discountChange() puts them after the verb and a colon.
// They are read with findCode() rather than through a text helper, since the kind itself may be
// absent.
constexpr CodeText kDiscountKinds[] = {
    {u"MANUAL", u"скидка вручную", u"қолмен берілген жеңілдік"},
    {u"PROMO_CODE", u"скидка по промокоду", u"промокод жеңілдігі"},
    {u"LOYALTY", u"бонусы", u"бонустар"},
    {u"AGGREGATOR", u"скидка агрегатора", u"агрегатор жеңілдігі"},
};

// "<Added>: <kind>[ <code>][, <percent>%][, <amount>]"
QString discountChange(QStringView verb, QStringView kindWord, const std::optional<QString> &amount,
                       const std::optional<QString> &code, const std::optional<QString> &percent) {
    // The promo code joins the kind with a space before the list is built, so no comma parts them;
    // only the percent and the amount become pieces of their own. "Добавили", "скидка по
    // промокоду", code SALE, percent 10 and amount 500 give "Добавили: скидка по промокоду SALE,
    // 10%, 500". With all three values absent only "Добавили: скидка по промокоду" is left.
    QString first = kindWord.toString();
    if (code) first += u' ' + *code;
    QStringList pieces{first};
    if (percent) pieces.append(*percent + u'%');
    if (amount) pieces.append(*amount);
    return verb.toString() + QStringLiteral(": ") + pieces.join(QStringLiteral(", "));
}

}  // namespace

// The fallback keeps an event with an unlisted code visible in the history under a general title.
QString Strings::historyKind(const QString &code) const { return ruText(kHistoryKinds, code, u"Операция"); }
QString KkStrings::historyKind(const QString &code) const { return kkText(kHistoryKinds, code, u"Басқа операция"); }

QString Strings::historyRisk(const QString &code) const { return ruText(kRiskKinds, code, u"Особая операция"); }
QString KkStrings::historyRisk(const QString &code) const { return kkText(kRiskKinds, code, u"Ерекше операция"); }

QString Strings::historyAmount(const QString &amount) const { return QStringLiteral("Сумма ") + amount; }
QString KkStrings::historyAmount(const QString &amount) const { return QStringLiteral("Сомасы ") + amount; }

// There is nothing here to translate, so KkStrings has no version of its own and inherits this
// one. The way must therefore arrive already worded in the reader's language.
QString Strings::historyPayment(const QString &way, const QString &amount) const {
    return way + QStringLiteral(", ") + amount;
}

QString Strings::historyPaidOf(const QString &paid, const QString &total) const {
    return QStringLiteral("Оплачено ") + paid + QStringLiteral(" из ") + total;
}
// Kazakh names the whole before the part, so the arguments are used in reverse order: paid 300 of
// total 500 reads "500 ішінен 300 төленді". Keep the parameter order as it is, since callers pass
// the same arguments to either table.
QString KkStrings::historyPaidOf(const QString &paid, const QString &total) const {
    return total + QStringLiteral(" ішінен ") + paid + QStringLiteral(" төленді");
}

// A failed refund changes the whole sentence, not just its ending: 500 gives "Возврат 500 не
// прошёл" or "Вернули 500". In Kazakh the amount leads in both cases, so there only the tail is
// chosen.
QString Strings::historyRefund(const QString &amount, bool failed) const {
    if (failed) return QStringLiteral("Возврат ") + amount + QStringLiteral(" не прошёл");
    return QStringLiteral("Вернули ") + amount;
}
QString KkStrings::historyRefund(const QString &amount, bool failed) const {
    return amount + (failed ? QStringLiteral(" қайтару өтпеді") : QStringLiteral(" қайтарылды"));
}

// The no-break space after the number sign keeps the sign and the number together when the line
// wraps.
QString Strings::historyReprintNo(int number) const {
    return QStringLiteral("Повтор \u2116\u00A0") + QString::number(number);
}
QString KkStrings::historyReprintNo(int number) const {
    return QStringLiteral("Қайталау \u2116\u00A0") + QString::number(number);
}

// The status follows a colon, so a text written as a heading is lowered to fit. toLower() changes
// the whole text and not just its first letter, so capitals inside a status are lost as well.
QString Strings::historyPrinter(const QString &printer, const QString &status) const {
    return QStringLiteral("Принтер «") + printer + QStringLiteral("»: ") + status.toLower();
}
QString KkStrings::historyPrinter(const QString &printer, const QString &status) const {
    return u'«' + printer + QStringLiteral("» принтері: ") + status.toLower();
}

// Both prices come as finished text and are not checked against the quantity; 3 pieces at 500 read
// "3 шт по 500, всего 1500" when the caller passes 1500 as the line total.
QString Strings::historyItemState(int quantity, const QString &unitPrice, const QString &lineTotal) const {
    // For a single piece the unit price is left out and only the line total is shown. A quantity
    // of 0 takes the general branch below. The abbreviation "шт" does not change with the number,
    // so no plural rule is needed.
    if (quantity == 1) return QStringLiteral("1 шт, ") + lineTotal;
    return QString::number(quantity) + QStringLiteral(" шт по ") + unitPrice + QStringLiteral(", всего ") + lineTotal;
}
QString KkStrings::historyItemState(int quantity, const QString &unitPrice, const QString &lineTotal) const {
    if (quantity == 1) return QStringLiteral("1 дана, ") + lineTotal;
    return QString::number(quantity) + QStringLiteral(" дана, бағасы ") + unitPrice + QStringLiteral(", барлығы ") +
           lineTotal;
}

// Starts in lower case, so it reads as part of a line rather than as a title.
QString Strings::historyDiscountState(const QString &discount, const QString &total) const {
    return QStringLiteral("скидка ") + discount + QStringLiteral(", итог ") + total;
}
QString KkStrings::historyDiscountState(const QString &discount, const QString &total) const {
    return QStringLiteral("жеңілдік ") + discount + QStringLiteral(", жиыны ") + total;
}

QString Strings::historyDiscountChange(bool added, const std::optional<QString> &amount,
                                       const std::optional<QString> &code, const std::optional<QString> &kind,
                                       const std::optional<QString> &percent) const {
    // An absent kind and a kind without a row end in the same general word, "скидка", so the line
    // never loses its noun. The null check on the row covers both cases and has to stay before
    // row->ru is read.
    const CodeText *row = kind ? findCode(kDiscountKinds, *kind) : nullptr;
    return discountChange(added ? u"Добавили" : u"Сняли", row ? row->ru : u"скидка", amount, code, percent);
}
QString KkStrings::historyDiscountChange(bool added, const std::optional<QString> &amount,
                                         const std::optional<QString> &code, const std::optional<QString> &kind,
                                         const std::optional<QString> &percent) const {
    const CodeText *row = kind ? findCode(kDiscountKinds, *kind) : nullptr;
    return discountChange(added ? u"Қосылды" : u"Алынды", row ? row->kk : u"жеңілдік", amount, code, percent);
}

// The date is written dd.MM.yyyy by the caller.
QString Strings::historyNotRecorded(const QString &date) const {
    return QStringLiteral("Изменения позиций до ") + date + QStringLiteral(" не записывались");
}
// The case ending sits on "күніне" after the date, so the date can be inserted unchanged.
QString KkStrings::historyNotRecorded(const QString &date) const {
    return QStringLiteral("Позициялардың өзгерісі ") + date + QStringLiteral(" күніне дейін жазылмаған");
}

// The cashier's name may be empty when the event names nobody.
QString Strings::markedForCourier(const QString &cashier, const QString &courier) const {
    return QStringLiteral("отмечено кассиром ") + cashier + QStringLiteral(" за курьера ") + courier;
}
// Kazakh puts the verb last and marks the courier with "үшін" after the name, so neither name has
// to take an ending.
QString KkStrings::markedForCourier(const QString &cashier, const QString &courier) const {
    return QStringLiteral("кассир ") + cashier + QStringLiteral(" курьер ") + courier +
           QStringLiteral(" үшін белгіледі");
}

}  // namespace tolvu
