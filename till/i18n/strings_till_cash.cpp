// Till, shift and cash: the till tab and its report, opening, closing and hand-over, the
// check-in point, cash operations, supplier payments and courier cash.

#include "till/i18n/strings.h"

#include "till/i18n/text_parts.h"

namespace tolvu {

namespace {

// Each row holds a code, its Russian text and its Kazakh text, in that order; the two
// settlementMethod methods read this one table, so a new code needs a single row.
constexpr CodeText kSettlementMethods[] = {
    {u"CASH_TO_TILL", u"Наличными на кассу", u"Кассаға қолма-қол"},
    {u"KASPI_GOLD_TRANSFER", u"Перевод на Kaspi Gold", u"Kaspi Gold-қа аударым"},
};

// A word, then one space and the amount when there is one.
QString withAmount(QStringView word, const std::optional<QString> &amount) {
    // Without an amount the word stands alone and no trailing space is left. "Изъять" with "5 000
    // ₸" gives "Изъять 5 000 ₸", without it just "Изъять". The amount arrives already formatted.
    return amount ? word.toString() + u' ' + *amount : word.toString();
}

}  // namespace

// The day is optional: without it the label ends at the bare word, with no space before the dot
// separator.
QString Strings::businessDayNow(const std::optional<QString> &day, const QString &time) const {
    // The brackets matter: + binds tighter than ?:, so without them the time would be joined to
    // the dayless branch alone.
    return (day ? QStringLiteral("Бизнес-день ") + *day : QStringLiteral("Бизнес-день")) +
           QStringLiteral(" \u00B7 сейчас ") + time;
}
QString KkStrings::businessDayNow(const std::optional<QString> &day, const QString &time) const {
    // The colon belongs to the day and goes away with it, so a missing day leaves "Бизнес-күн" and
    // not a dangling colon.
    return (day ? QStringLiteral("Бизнес-күн: ") + *day : QStringLiteral("Бизнес-күн")) +
           QStringLiteral(" \u00B7 қазір ") + time;
}

// The name follows a colon in both languages, so it can stay in its basic form and needs no case
// ending.
QString Strings::handoverWaiting(const QString &name) const { return QStringLiteral("Ждёт подтверждения: ") + name; }
QString KkStrings::handoverWaiting(const QString &name) const { return QStringLiteral("Растауды күтуде: ") + name; }

// Shown to the cashier who hands over. The amount is that cashier's own count, and the name is the
// receiver's, used as the subject of "не примет" and so left undeclined.
QString Strings::handoverWaitingText(const QString &name, const QString &amount) const {
    return QStringLiteral("Вы передали кассу, пересчёт ") + amount + QStringLiteral(". Пока ") + name +
           QStringLiteral(" не примет её, касса за вами: продолжайте работать.");
}
// Here the name opens the second sentence, which is why the piece before it ends with a full stop
// and a space.
QString KkStrings::handoverWaitingText(const QString &name, const QString &amount) const {
    return QStringLiteral("Сіз кассаны бердіңіз, санақ ") + amount + QStringLiteral(". ") + name +
           QStringLiteral(" қабылдағанша касса сізде: жұмысты жалғастырыңыз.");
}

// The numbers come as one ready list, already joined by the caller. It should hold at least one
// number, since the sentence puts it straight between a colon and a full stop.
QString Strings::tillDraftsText(const QString &numbers) const {
    return QStringLiteral("Неоформленные заказы: ") + numbers +
           QStringLiteral(
               ". Перенесите их на следующую смену, чтобы продолжить потом, или отмените. Без решения смену "
               "закрыть нельзя.");
}
QString KkStrings::tillDraftsText(const QString &numbers) const {
    return QStringLiteral("Рәсімделмеген тапсырыстар: ") + numbers +
           QStringLiteral(
               ". Кейін жалғастыру үшін оларды келесі ауысымға ауыстырыңыз немесе болдырмаңыз. Шешімсіз "
               "ауысымды жабуға болмайды.");
}

// Both amounts are plain strings, so swapping them would compile and tell the cashier the wrong
// split: first what goes to the safe, then the float that stays in the till.
QString Strings::keepFloatHint(const QString &toSafe, const QString &floatAmount) const {
    return QStringLiteral("В сейф филиала уйдёт ") + toSafe + QStringLiteral(", в кассе останется размен ") +
           floatAmount;
}
// The amounts keep the order of the Russian text, but each is followed by its own verb, so the
// sentence is cut into more pieces.
QString KkStrings::keepFloatHint(const QString &toSafe, const QString &floatAmount) const {
    return QStringLiteral("Филиал сейфіне ") + toSafe + QStringLiteral(" кетеді, кассада ") + floatAmount +
           QStringLiteral(" ұсақ ақша қалады");
}

QString Strings::countedAmount(const QString &amount) const { return QStringLiteral("Пересчитали: ") + amount; }
QString KkStrings::countedAmount(const QString &amount) const { return QStringLiteral("Саналды: ") + amount; }

// A cash surplus close to a payment of another type: the payment was probably rung up wrong.
QString Strings::mixupText(const QString &surplus, const QString &typeName, const QString &amount, int orderNumber,
                           const QString &time) const {
    // The type name is used twice, quoted so that it needs no case ending. For type "Карта",
    // amount "4 900 ₸", order 128 and time "14:05" the middle reads "«Карта» 4 900 ₸ по заказу №
    // 128 в 14:05"; the spaces around the number come from the texts given to numbered.
    return QStringLiteral("Излишек ") + surplus + QStringLiteral(" почти равен оплате ") + quoted(typeName) + u' ' +
           amount + numbered(u" по заказу \u2116 ", orderNumber, u" в ") + time +
           QStringLiteral(". Возможно, гость платил наличными, а оплату провели как ") + quoted(typeName) +
           QStringLiteral(". Проверьте заказ.");
}
QString KkStrings::mixupText(const QString &surplus, const QString &typeName, const QString &amount, int orderNumber,
                             const QString &time) const {
    // The arguments are the same as in Russian but are placed in another order: surplus, order
    // number, time, then the type and its amount. Any new argument has to be placed separately in
    // each language.
    return surplus + numbered(u" артық ақша \u2116 ", orderNumber, u" тапсырыс бойынша ") + time +
           QStringLiteral(" кезіндегі ") + quoted(typeName) + u' ' + amount +
           QStringLiteral(" төлеміне тең дерлік. Мүмкін, қонақ қолма-қол төлеген, ал төлем ") + quoted(typeName) +
           QStringLiteral(" ретінде өткізілген. Тапсырысты тексеріңіз.");
}

// The number is printed in plain digits without grouping, so order 1250 reads "№ 1250" and cannot
// be taken for an amount.
QString Strings::orderNoOpen(int orderNumber) const { return numbered(u"Открыть заказ \u2116 ", orderNumber); }
QString KkStrings::orderNoOpen(int orderNumber) const { return numbered(u"\u2116 ", orderNumber, u" тапсырысты ашу"); }

// The comma is tied to the amount, so with no amount the text ends right after the name. The
// brackets keep the condition to that tail alone.
QString Strings::cashOn(const QString &name, const std::optional<QString> &amount) const {
    return QStringLiteral("Деньги на кассире: ") + name + (amount ? QStringLiteral(", ") + *amount : QString());
}
QString KkStrings::cashOn(const QString &name, const std::optional<QString> &amount) const {
    return QStringLiteral("Кассирдегі ақша: ") + name + (amount ? QStringLiteral(", ") + *amount : QString());
}

// The amount is the shortfall, not the count: with a float of 20 000 and a count of 18 500 the
// caller passes 1 500. Nothing is subtracted here.
QString Strings::belowFloatText(const QString &amount) const {
    return QStringLiteral("Пересчёт меньше размена на ") + amount +
           QStringLiteral(". Кассу открыть можно, сообщите администратору.");
}
// The shortfall stands before "кем" (less), so the amount splits the sentence in the middle.
QString KkStrings::belowFloatText(const QString &amount) const {
    return QStringLiteral("Санақ ұсақ ақшадан ") + amount +
           QStringLiteral(" кем. Кассаны ашуға болады, әкімшіге хабарлаңыз.");
}

QString Strings::takeTillFrom(const QString &name) const { return QStringLiteral("Принять кассу. Передаёт ") + name; }
// The case ending sits on "қызметкерінен" (from the employee), so the name before it can be
// inserted unchanged.
QString KkStrings::takeTillFrom(const QString &name) const {
    return name + QStringLiteral(" қызметкерінен кассаны қабылдау");
}

// The name comes last, after a colon, which avoids declining it and avoids a verb form that
// depends on the person's gender.
QString Strings::handoverDeclined(const QString &name) const {
    return QStringLiteral("Вы отказались. Касса осталась у сотрудника: ") + name;
}
QString KkStrings::handoverDeclined(const QString &name) const {
    return QStringLiteral("Сіз бас тарттыңыз. Касса қызметкерде қалды: ") + name;
}

// The forms go in the order for 1, 2 and 5: "1 секунду", "2 секунды", "5 секунд". They are in the
// accusative because of "через", so the nominative "секунда" would be wrong here.
QString Strings::pointRefreshIn(int seconds) const {
    return QStringLiteral("Код обновится через ") + ruCount(seconds, u"секунду", u"секунды", u"секунд");
}
// Kazakh keeps the noun in one form after a number, so numbered is enough and no choice of form is
// needed.
QString KkStrings::pointRefreshIn(int seconds) const {
    return numbered(u"Код ", seconds, u" секундтан кейін жаңарады");
}

// The branch named is the one the till is connected to as a check-in point, not the one being
// worked in; that difference is why the code is not shown.
QString Strings::pointOtherBranch(const QString &branch) const {
    return QStringLiteral("Касса подключена как точка отметки филиала ") + quoted(branch) +
           QStringLiteral(", здесь код не показывается");
}
// The possessive ending is carried by "филиалының", so the quoted branch name stays as it is.
QString KkStrings::pointOtherBranch(const QString &branch) const {
    return QStringLiteral("Касса ") + quoted(branch) +
           QStringLiteral(" филиалының белгілеу нүктесі ретінде қосылған, мұнда код көрсетілмейді");
}

// The same words as the administrator's line of the branch choice.
QString Strings::signedInAs(const QString &name) const { return common().bindSignedInAs(name); }
QString KkStrings::signedInAs(const QString &name) const { return common().bindSignedInAs(name); }

// The quotes let the category stand after "Статья расходов" in its own form, whatever its gender
// or number.
QString Strings::cashCategoryAuto(const QString &category) const {
    return QStringLiteral("Статья расходов ") + quoted(category) + QStringLiteral(" подставится сама");
}
QString KkStrings::cashCategoryAuto(const QString &category) const {
    return quoted(category) + QStringLiteral(" шығыс бабы өзі қойылады");
}

// "лимит" is the word in Kazakh too; typeLimit below uses it there with a possessive ending.
QString Strings::limitIs(const QString &amount) const { return QStringLiteral("лимит ") + amount; }

QString Strings::supplierIs(const QString &name) const { return QStringLiteral("Поставщик: ") + name; }
QString KkStrings::supplierIs(const QString &name) const { return QStringLiteral("Жеткізуші: ") + name; }

// Kazakh puts the amount before the verb.
QString Strings::withdrawAmount(const std::optional<QString> &amount) const { return withAmount(u"Изъять", amount); }
// The verb is lower case after an amount and capitalised when it stands alone. withAmount cannot
// build this, as it puts the word first and leaves its case unchanged.
QString KkStrings::withdrawAmount(const std::optional<QString> &amount) const {
    return amount ? *amount + QStringLiteral(" алу") : QStringLiteral("Алу");
}

QString Strings::depositAmount(const std::optional<QString> &amount) const { return withAmount(u"Внести", amount); }
// Follows the same pattern as withdrawAmount, down to the capital letter when there is no amount;
// the two should change together.
QString KkStrings::depositAmount(const std::optional<QString> &amount) const {
    return amount ? *amount + QStringLiteral(" салу") : QStringLiteral("Салу");
}

QString Strings::cashOperationNo(int number) const { return numbered(u"Операция \u2116 ", number); }
QString KkStrings::cashOperationNo(int number) const { return numbered(u"\u2116 ", number, u" операция"); }

// The amount is what the till holds after the operation, not the sum of the operation itself.
QString Strings::tillNowFix(const QString &amount) const {
    return QStringLiteral("В кассе теперь ") + amount + QStringLiteral(". Исправить можно только сторно в Duvadoze.");
}
QString KkStrings::tillNowFix(const QString &amount) const {
    return QStringLiteral("Енді кассада ") + amount +
           QStringLiteral(". Тек Duvadoze-те сторно арқылы түзетуге болады.");
}

// Russian needs no ending on the quoted type, since the case is shown by "типа" before it.
QString Strings::typeLimit(const QString &typeName, const QString &amount) const {
    return QStringLiteral("Лимит типа ") + quoted(typeName) + u' ' + amount;
}
// The quoted type comes first here, and "түрінің лимиті" after it carries the endings.
QString KkStrings::typeLimit(const QString &typeName, const QString &amount) const {
    return quoted(typeName) + QStringLiteral(" түрінің лимиті ") + amount;
}

// "Для" asks for the genitive, but a name in quotes may keep its basic form, so any type name
// fits.
QString Strings::commentNeededFor(const QString &typeName) const {
    return QStringLiteral("Для ") + quoted(typeName) + QStringLiteral(" нужен комментарий");
}
QString KkStrings::commentNeededFor(const QString &typeName) const {
    return quoted(typeName) + QStringLiteral(" үшін түсініктеме керек");
}

// The noun tells the direction, so the amount needs no sign: true with "5 000 ₸" and "Аренда"
// gives "Изъятие 5 000 ₸: Аренда", false starts with "Внесение".
QString Strings::cashWhat(bool withdrawal, const QString &amount, const QString &typeName) const {
    return (withdrawal ? QStringLiteral("Изъятие ") : QStringLiteral("Внесение ")) + amount + QStringLiteral(": ") +
           typeName;
}
// The direction is also in the case of the noun: "Кассадан" is out of the till, "Кассаға" into it.
// Exchanging the branches would reverse the meaning.
QString KkStrings::cashWhat(bool withdrawal, const QString &amount, const QString &typeName) const {
    return (withdrawal ? QStringLiteral("Кассадан алу ") : QStringLiteral("Кассаға салу ")) + amount +
           QStringLiteral(": ") + typeName;
}

QString Strings::spToAdvance(const QString &amount) const { return QStringLiteral("В аванс: ") + amount; }
QString KkStrings::spToAdvance(const QString &amount) const { return QStringLiteral("Авансқа: ") + amount; }

// Starts in lower case, as a fragment that can continue a line, unlike the sentence-like texts
// around it.
QString Strings::spLeft(const QString &amount) const { return QStringLiteral("осталось ") + amount; }
QString KkStrings::spLeft(const QString &amount) const { return amount + QStringLiteral(" қалды"); }

QString Strings::spPay(const std::optional<QString> &amount) const { return withAmount(u"Выплатить", amount); }
// The verb stays first here, unlike in withdrawAmount, so withAmount serves both languages.
QString KkStrings::spPay(const std::optional<QString> &amount) const { return withAmount(u"Төлеу", amount); }

// An advance is money the supplier already holds for the future; spDebtNow tells the opposite
// balance, money still owed to the supplier. Both take the balance after the payment.
QString Strings::spAdvanceNow(const QString &amount) const {
    return QStringLiteral("Аванс у поставщика теперь ") + amount;
}
QString KkStrings::spAdvanceNow(const QString &amount) const {
    return QStringLiteral("Жеткізушідегі аванс енді ") + amount;
}

QString Strings::spDebtNow(const QString &amount) const { return QStringLiteral("Долг поставщику теперь ") + amount; }
QString KkStrings::spDebtNow(const QString &amount) const { return QStringLiteral("Жеткізушіге қарыз енді ") + amount; }

// Both ends are ready texts, inserted in the order given; nothing here checks that the first is
// the earlier one.
QString Strings::timeRange(const QString &from, const QString &to) const {
    return QStringLiteral("с ") + from + QStringLiteral(" до ") + to;
}
QString KkStrings::timeRange(const QString &from, const QString &to) const {
    return from + QStringLiteral(" бастап ") + to + QStringLiteral(" дейін");
}

// Putting the count after a colon avoids agreement with it: "Операций: 1" and "Операций: 5" both
// read correctly, so ruCount is not needed.
QString Strings::operationsCount(int count) const { return numbered(u"Операций: ", count); }
QString KkStrings::operationsCount(int count) const { return numbered(u"Операция: ", count); }

// Also a label with a colon; it does not name what is attached, so no noun has to agree with the
// count.
QString Strings::photosAttached(int count) const { return numbered(u"Приложено: ", count); }
QString KkStrings::photosAttached(int count) const { return numbered(u"Тіркелді: ", count); }

// The last argument is the text for a code the table does not list, so the user sees "Другой
// способ" and not a raw code.
QString Strings::settlementMethod(const QString &code) const {
    return ruText(kSettlementMethods, code, u"Другой способ");
}
// Searches the same codes but takes the Kazakh column, with a Kazakh fallback; the two fallbacks
// should keep the same meaning.
QString KkStrings::settlementMethod(const QString &code) const {
    return kkText(kSettlementMethods, code, u"Басқа тәсіл");
}

QString Strings::markedAt(const QString &time) const { return QStringLiteral("отметил в ") + time; }
// The time needs a locative ending that follows the sound of the last number as it is read: "бес"
// (five) takes "те", "он" (ten) takes "да". A fixed suffix would be wrong for some times, so
// kkCase picks it.
QString KkStrings::markedAt(const QString &time) const {
    return kkCase(time, KkCase::loc) + QStringLiteral(" белгіледі");
}

QString Strings::onHand(const QString &amount) const { return QStringLiteral("на руках ") + amount; }
QString KkStrings::onHand(const QString &amount) const { return QStringLiteral("қолында ") + amount; }

QString Strings::acceptToTillAmount(const QString &amount) const { return QStringLiteral("Принять в кассу ") + amount; }
// The verb closes the phrase, so the amount goes in the middle and both fixed pieces carry the
// spaces around it.
QString KkStrings::acceptToTillAmount(const QString &amount) const {
    return QStringLiteral("Кассаға ") + amount + QStringLiteral(" қабылдау");
}

// Kazakh names the courier first.
QString Strings::transferConfirmed(const QString &amount, const QString &courier) const {
    return QStringLiteral("Перевод ") + amount + QStringLiteral(" от ") + quoted(courier) +
           QStringLiteral(" подтверждён");
}
QString KkStrings::transferConfirmed(const QString &amount, const QString &courier) const {
    return quoted(courier) + QStringLiteral(" жіберген ") + amount + QStringLiteral(" аударымы расталды");
}

// Uses the same amount and courier order as transferConfirmed, so the question and the result name
// the transfer alike.
QString Strings::rejectTransfer(const QString &amount, const QString &courier) const {
    return QStringLiteral("Отклонить перевод ") + amount + QStringLiteral(" от ") + quoted(courier);
}
QString KkStrings::rejectTransfer(const QString &amount, const QString &courier) const {
    return quoted(courier) + QStringLiteral(" жіберген ") + amount + QStringLiteral(" аударымын қабылдамау");
}

QString Strings::acceptFrom(const QString &courier) const { return QStringLiteral("Принять от ") + quoted(courier); }
// "курьерінен" carries the "from" ending, which leaves the quoted name untouched.
QString KkStrings::acceptFrom(const QString &courier) const {
    return quoted(courier) + QStringLiteral(" курьерінен қабылдау");
}

// The ₸ after the comma is the unit of the field being labelled; the sum in brackets is what the
// courier still holds, and it arrives formatted.
QString Strings::amountOnHand(const QString &amount) const {
    return QStringLiteral("Сумма, ₸ (на руках ") + amount + u')';
}
QString KkStrings::amountOnHand(const QString &amount) const {
    return QStringLiteral("Сома, ₸ (қолында ") + amount + u')';
}

QString Strings::acceptedAmount(const QString &amount) const { return QStringLiteral("Принято ") + amount; }
QString KkStrings::acceptedAmount(const QString &amount) const { return QStringLiteral("Қабылданды ") + amount; }

// The forms are nominative: "1 оплата", "2 оплаты", "5 оплат".
QString Strings::paymentsCount(int count) const { return ruCount(count, u"оплата", u"оплаты", u"оплат"); }
// The text before the number is empty, so the phrase begins with the digits; the space belongs to
// the piece after them.
QString KkStrings::paymentsCount(int count) const { return numbered(u"", count, u" төлем"); }

QString Strings::takenAmount(const QString &amount) const { return QStringLiteral("принято ") + amount; }
QString KkStrings::takenAmount(const QString &amount) const { return QStringLiteral("қабылданды ") + amount; }

// The minus sign touches the amount.
QString Strings::refundsAmount(const QString &amount) const { return QStringLiteral("возвраты \u2212") + amount; }
// The minus is fixed text, so the amount must come without a sign of its own; a negative one would
// show two.
QString KkStrings::refundsAmount(const QString &amount) const { return QStringLiteral("қайтарулар \u2212") + amount; }

// The amount is already net of refunds. This only words it; with 10 000 taken and 1 500 refunded
// the caller passes 8 500.
QString Strings::takenLessRefunds(const QString &amount) const {
    return QStringLiteral("принято ") + amount + QStringLiteral(" за вычетом возвратов");
}
QString KkStrings::takenLessRefunds(const QString &amount) const {
    return QStringLiteral("қайтаруларды шегергенде ") + amount + QStringLiteral(" қабылданды");
}

QString Strings::atDoor(const QString &amount) const { return QStringLiteral("у двери ") + amount; }
QString KkStrings::atDoor(const QString &amount) const { return QStringLiteral("есік алдында ") + amount; }

// Only the noun follows the count, as in "1 заказ", "3 заказа", "12 заказов"; the part about cost
// price is the same for all of them.
QString Strings::noRevenueOrders(int count) const {
    return ruCount(count, u"заказ", u"заказа", u"заказов") + QStringLiteral(", по себестоимости");
}
QString KkStrings::noRevenueOrders(int count) const { return numbered(u"", count, u" тапсырыс, өзіндік құны бойынша"); }

// The abbreviation "шт." has one form for every quantity, so no plural choice is needed.
QString Strings::pieces(int quantity) const { return numbered(u"", quantity, u" шт."); }
QString KkStrings::pieces(int quantity) const { return numbered(u"", quantity, u" дана"); }

}  // namespace tolvu
