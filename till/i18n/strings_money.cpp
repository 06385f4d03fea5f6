// Money: payment states and methods, the payment and refund dialogs, the guest's bonuses and
// promotions, and where the cash of an operation goes or comes from.

#include "till/i18n/strings.h"

#include "till/i18n/text_parts.h"

namespace tolvu {

namespace {

// Two rows share a line in places; the columns are still code, Russian, Kazakh. Partial payment
// and partial refund have codes of their own, so the text comes from the code alone and no sums
// are compared here.
constexpr CodeText kPaymentStatuses[] = {
    {u"UNPAID", u"Не оплачен", u"Төленбеген"},  {u"PARTIALLY_PAID", u"Оплачен частично", u"Ішінара төленді"},
    {u"PAID", u"Оплачен", u"Төленді"},          {u"PARTIALLY_REFUNDED", u"Частичный возврат", u"Ішінара қайтарылды"},
    {u"REFUNDED", u"Возвращён", u"Қайтарылды"},
};

// The words are feminine in Russian ("принята") to agree with "оплата", and so is the fallback in
// paymentState(). Keep that gender in new rows.
constexpr CodeText kPaymentStates[] = {
    {u"SUCCEEDED", u"принята", u"қабылданды"},
    {u"PENDING", u"ожидает", u"күтуде"},
};

// Names that read the same in both languages still fill both columns, because each table reads
// only its own.
constexpr CodeText kPaymentMethods[] = {
    {u"CASH", u"Наличные", u"Қолма-қол"}, {u"KASPI", u"Kaspi", u"Kaspi"},    {u"HALYK", u"Halyk", u"Halyk"},
    {u"CARD", u"Карта", u"Карта"},        {u"ONLINE", u"Онлайн", u"Онлайн"},
};

// The phrases answer "how" and are meant to follow other words, such as "тем же способом". The
// fallback in refundChannel() has the same form, so a sentence built around the result holds for
// an unlisted code too.
constexpr CodeText kRefundChannels[] = {
    {u"SAME_METHOD", u"тем же способом", u"сол тәсілмен"},
    {u"KASPI_TRANSFER", u"переводом Kaspi", u"Kaspi аударымымен"},
};

// Reasons why a promotion does not apply, worded to stand after its name. A manual discount has
// three rows because the cases differ: one is already on the order, one still waits for
// confirmation, and one cannot be combined with the promotion.
constexpr CodeText kPromotionReasons[] = {
    {u"NOT_TIME", u"не то время", u"уақыты сәйкес емес"},
    {u"NOT_CHANNEL", u"не для кассы", u"касса үшін емес"},
    {u"NOT_RESTAURANT", u"не в этом филиале", u"бұл филиалда емес"},
    {u"NOT_ORDER_TYPE", u"не для этого типа заказа", u"тапсырыстың бұл түрі үшін емес"},
    {u"NOT_SEGMENT", u"гость не в сегменте акции", u"қонақ акция сегментінде емес"},
    {u"MIN_CHECK", u"чек меньше минимального", u"чек ең аз сомадан кем"},
    {u"NEEDS_CODE", u"нужен промокод", u"промокод керек"},
    {u"NEEDS_CUSTOMER", u"нужен телефон гостя", u"қонақтың телефоны керек"},
    {u"USAGE_LIMIT", u"лимит акции исчерпан", u"акция лимиті таусылды"},
    {u"CUSTOMER_LIMIT", u"гость уже использовал", u"қонақ бұрын пайдаланған"},
    {u"GROUP", u"уже есть акция этой группы", u"осы топтың акциясы бар"},
    {u"EXCLUSIVE", u"не суммируется с другой акцией", u"басқа акциямен қосылмайды"},
    {u"MANUAL_DISCOUNT", u"на заказе ручная скидка", u"тапсырыста қолмен берілген жеңілдік бар"},
    {u"MANUAL_DISCOUNT_UNCONFIRMED", u"ждёт подтверждения ручной скидки",
     u"қолмен берілген жеңілдіктің расталуын күтуде"},
    {u"MANUAL_DISCOUNT_DENIED", u"не вместе с ручной скидкой", u"қолмен берілген жеңілдікпен үйлеспейді"},
    {u"NOTHING_TO_DISCOUNT", u"нечего скидывать", u"жеңілдік беретін ештеңе жоқ"},
};

}  // namespace

// The fallback says that the payment is being clarified, so an unlisted code is shown neither as
// paid nor as unpaid.
QString Strings::paymentStatus(const QString &code) const {
    return ruText(kPaymentStatuses, code, u"Оплата уточняется");
}
QString KkStrings::paymentStatus(const QString &code) const {
    return kkText(kPaymentStatuses, code, u"Төлем нақтылануда");
}

// Only success and waiting have rows; any other code reads as "не прошла". A new state that is not
// a failure must get a row, or the cashier will be told that the payment did not go through.
QString Strings::paymentState(const QString &code) const { return ruText(kPaymentStates, code, u"не прошла"); }
QString KkStrings::paymentState(const QString &code) const { return kkText(kPaymentStates, code, u"өтпеді"); }

QString Strings::paymentMethod(const QString &code) const { return ruText(kPaymentMethods, code, u"Другой способ"); }
QString KkStrings::paymentMethod(const QString &code) const { return kkText(kPaymentMethods, code, u"Басқа тәсіл"); }

// The function keeps a pointer to this table, so its language is fixed when it is taken: after a
// switch of language a kept function still answers in the old one, and must be taken again. The
// call inside is virtual, so it gives Kazakh texts when taken from KkStrings, with no override
// needed.
std::function<QString(const QString &)> Strings::paymentMethodText() const {
    return [this](const QString &code) { return paymentMethod(code); };
}

QString Strings::refundChannel(const QString &code) const { return ruText(kRefundChannels, code, u"другим способом"); }
QString KkStrings::refundChannel(const QString &code) const { return kkText(kRefundChannels, code, u"басқа тәсілмен"); }

// The take button. The suffix brings its own space, so an empty one leaves none behind.
QString Strings::takeCash(const QString &amountSuffix) const {
    return QStringLiteral("Принять") + amountSuffix + QStringLiteral(" наличными");
}
QString KkStrings::takeCash(const QString &amountSuffix) const {
    return QStringLiteral("Қолма-қол") + amountSuffix + QStringLiteral(" қабылдау");
}

// The suffix follows the way directly and must begin with a space: way "Карта" and suffix " 500"
// give "Принять: Карта 500". paidBy(), closeNoRevenue() and onSalaryAmount() below rely on the
// same rule.
QString Strings::takeBy(const QString &way, const QString &amountSuffix) const {
    return QStringLiteral("Принять: ") + way + amountSuffix;
}
QString KkStrings::takeBy(const QString &way, const QString &amountSuffix) const {
    return QStringLiteral("Қабылдау: ") + way + amountSuffix;
}

QString Strings::paidBy(const QString &way, const QString &amountSuffix) const {
    return QStringLiteral("Оплачено: ") + way + amountSuffix;
}
QString KkStrings::paidBy(const QString &way, const QString &amountSuffix) const {
    return QStringLiteral("Төленді: ") + way + amountSuffix;
}

QString Strings::closeNoRevenue(const QString &amountSuffix) const {
    return QStringLiteral("Закрыть без выручки") + amountSuffix;
}
QString KkStrings::closeNoRevenue(const QString &amountSuffix) const {
    return QStringLiteral("Түсімсіз жабу") + amountSuffix;
}

QString Strings::onSalaryAmount(const QString &amountSuffix) const {
    return QStringLiteral("В счёт зарплаты") + amountSuffix;
}
QString KkStrings::onSalaryAmount(const QString &amountSuffix) const {
    return QStringLiteral("Жалақы есебінен") + amountSuffix;
}

QString Strings::employeeIs(const QString &name) const { return QStringLiteral("Сотрудник: ") + name; }
QString KkStrings::employeeIs(const QString &name) const { return QStringLiteral("Қызметкер: ") + name; }

// The form for the start of a line; changeLower() gives the same words in lower case and without
// the colon, for use inside one. Change the two together.
QString Strings::changeIs(const QString &amount) const { return QStringLiteral("Сдача: ") + amount; }
QString KkStrings::changeIs(const QString &amount) const { return QStringLiteral("Қайтарым: ") + amount; }

QString Strings::noRevenueWhat(const QString &amount, const QString &typeName) const {
    return QStringLiteral("Без выручки ") + amount + QStringLiteral(": ") + typeName;
}
QString KkStrings::noRevenueWhat(const QString &amount, const QString &typeName) const {
    return QStringLiteral("Түсімсіз ") + amount + QStringLiteral(": ") + typeName;
}

// Without a category the text speaks of the payment type's own expense category. An optional that
// holds an empty text still counts as given and would be quoted, so pass nullopt when there is no
// category.
QString Strings::noRevenueHint(const QString &amount, const std::optional<QString> &category) const {
    return QStringLiteral("Без выручки: заказ закроется целиком, ") + amount +
           QStringLiteral(". Деньги не приходят, блюда списываются ") +
           (category ? QStringLiteral("на статью ") + quoted(*category) : QStringLiteral("на статью расходов типа")) +
           u'.';
}
// The verb closes the Kazakh sentence, so the category stands in the middle and the last literal
// carries both the verb and the full stop. The Russian version ends with the category and adds the
// full stop separately.
QString KkStrings::noRevenueHint(const QString &amount, const std::optional<QString> &category) const {
    return QStringLiteral("Түсімсіз: тапсырыс толық жабылады, ") + amount +
           QStringLiteral(". Ақша түспейді, тағамдар ") +
           (category ? quoted(*category) + QStringLiteral(" бабына")
                     : QStringLiteral("осы төлем түрінің шығыс бабына")) +
           QStringLiteral(" есептен шығарылады.");
}

QString Strings::typeOrderLimit(const QString &limit) const { return QStringLiteral("Лимит типа на заказ ") + limit; }
QString KkStrings::typeOrderLimit(const QString &limit) const {
    return QStringLiteral("Бұл түрдің бір тапсырысқа лимиті: ") + limit;
}

// An instruction replaces only the first half of the sentence, so it must come without closing
// punctuation: ", затем нажмите «Оплачено»." follows it directly. The word in the quotes is the
// one paidBy() begins with, in Kazakh as well, so rename them together.
QString Strings::terminalHint(const std::optional<QString> &instruction) const {
    return instruction.value_or(QStringLiteral("Проведите оплату на терминале")) +
           QStringLiteral(", затем нажмите «Оплачено».");
}
QString KkStrings::terminalHint(const std::optional<QString> &instruction) const {
    return instruction.value_or(QStringLiteral("Төлемді терминалда өткізіңіз")) +
           QStringLiteral(", содан кейін «Төленді» түймесін басыңыз.");
}

QString Strings::guestChose(const QString &channelLabel) const {
    return QStringLiteral("Гость выбрал: ") + channelLabel;
}
QString KkStrings::guestChose(const QString &channelLabel) const {
    return QStringLiteral("Қонақ таңдады: ") + channelLabel;
}

// "оплачен" is masculine, so the title has to be a masculine noun phrase, as in "Заказ 12
// оплачен".
QString Strings::orderPaid(const QString &title) const { return title + QStringLiteral(" оплачен"); }
QString KkStrings::orderPaid(const QString &title) const { return title + QStringLiteral(" төленді"); }

QString Strings::terminalCheck(const QString &reference) const { return QStringLiteral("чек терминала ") + reference; }
QString KkStrings::terminalCheck(const QString &reference) const {
    return QStringLiteral("терминал чегі ") + reference;
}

QString Strings::changeLower(const QString &amount) const { return QStringLiteral("сдача ") + amount; }
QString KkStrings::changeLower(const QString &amount) const { return QStringLiteral("қайтарым ") + amount; }

QString Strings::refundOf(const QString &orderName) const { return QStringLiteral("Возврат денег: ") + orderName; }
QString KkStrings::refundOf(const QString &orderName) const { return QStringLiteral("Ақшаны қайтару: ") + orderName; }

QString Strings::refundWhat(const QString &amount) const { return QStringLiteral("Возврат гостю ") + amount; }
QString KkStrings::refundWhat(const QString &amount) const { return QStringLiteral("Қонаққа қайтару: ") + amount; }

QString Strings::allRefundable(const QString &amount) const {
    return QStringLiteral("Вернётся всё, что можно вернуть: ") + amount;
}
QString KkStrings::allRefundable(const QString &amount) const {
    return QStringLiteral("Қайтаруға болатынның бәрі қайтарылады: ") + amount;
}

QString Strings::canRefund(const QString &amount) const { return QStringLiteral("можно вернуть ") + amount; }
QString KkStrings::canRefund(const QString &amount) const { return amount + QStringLiteral(" қайтаруға болады"); }

QString Strings::paidAmount(const QString &amount) const { return QStringLiteral("оплачено ") + amount; }
QString KkStrings::paidAmount(const QString &amount) const { return QStringLiteral("төленді ") + amount; }

// Builds on paidAmount(), so a change of wording there shows here too. With no ways given the
// result is exactly that shorter text: 1500 gives "оплачено 1500".
QString Strings::paidVia(const QString &amount, const std::optional<QString> &ways) const {
    return paidAmount(amount) + (ways ? QStringLiteral(" через ") + *ways : QString());
}
// The ways follow a colon instead of a word like "через", so a list of method names can be
// inserted without Kazakh endings.
QString KkStrings::paidVia(const QString &amount, const std::optional<QString> &ways) const {
    return paidAmount(amount) + (ways ? QStringLiteral(", тәсілі: ") + *ways : QString());
}

QString Strings::handedAt(const QString &time) const { return QStringLiteral("выдан в ") + time; }
// Kazakh says "at" with a locative ending whose form depends on how the last word sounds, so it
// cannot be a fixed literal after the time. kkCase() is asked for that form, and only the verb is
// added here.
QString KkStrings::handedAt(const QString &time) const {
    return kkCase(time, KkCase::loc) + QStringLiteral(" берілді");
}

QString Strings::refundMax(const QString &amount) const {
    return QStringLiteral("С этой оплаты можно вернуть не больше ") + amount;
}
QString KkStrings::refundMax(const QString &amount) const {
    return QStringLiteral("Бұл төлемнен ең көбі ") + amount + QStringLiteral(" қайтаруға болады");
}

// The title is quoted, which sets a dish name of several words apart from the sentence and spares
// it from being declined.
QString Strings::itemNotCovered(const QString &title) const {
    return QStringLiteral("По позиции ") + quoted(title) + QStringLiteral(" оплат не хватает: вернуть можно меньше");
}
QString KkStrings::itemNotCovered(const QString &title) const {
    return quoted(title) + QStringLiteral(" позициясы бойынша төлем жетпейді: азырақ қайтаруға болады");
}

QString Strings::bonusAvailable(const QString &amount) const { return QStringLiteral("Доступно: ") + amount; }
QString KkStrings::bonusAvailable(const QString &amount) const { return QStringLiteral("Қолжетімді: ") + amount; }

QString Strings::bonusMax(const QString &amount) const { return QStringLiteral("На этот заказ до ") + amount; }
QString KkStrings::bonusMax(const QString &amount) const {
    return QStringLiteral("Бұл тапсырысқа ") + amount + QStringLiteral(" дейін");
}

QString Strings::bonusSpent(const QString &amount) const { return QStringLiteral("Уже списано: ") + amount; }
QString KkStrings::bonusSpent(const QString &amount) const { return QStringLiteral("Жұмсалды: ") + amount; }

QString Strings::promotionReason(const QString &code) const {
    return ruText(kPromotionReasons, code, u"условия не выполнены");
}
QString KkStrings::promotionReason(const QString &code) const {
    return kkText(kPromotionReasons, code, u"шарттар орындалмады");
}

// "раз" serves as both the first and the third form: 1 and 21 give "раз", 2 and 22 give "раза", 5
// and 11 give "раз". The order of the forms is one, few, many.
QString Strings::notPickedUp(int count) const {
    return QStringLiteral("Не забрал заказ ") + ruCount(count, u"раз", u"раза", u"раз");
}
// A Kazakh noun stays singular after a number, so "рет" fits any count and no plural rule is
// applied.
QString KkStrings::notPickedUp(int count) const {
    return QStringLiteral("Тапсырысты ") + QString::number(count) + QStringLiteral(" рет алмаған");
}

// The noun stands before the colon in a form that suits any number, so the count does not pass
// through ruCount().
QString Strings::complaints(int count) const { return QStringLiteral("Жалоб: ") + QString::number(count); }
QString KkStrings::complaints(int count) const { return QStringLiteral("Шағым: ") + QString::number(count); }

// In this and the two account texts below, the Kazakh ending falls on the noun after the quoted
// name, so the name itself stays as entered.
QString Strings::cashCategory(const QString &name) const { return QStringLiteral("Статья ") + quoted(name); }
QString KkStrings::cashCategory(const QString &name) const { return quoted(name) + QStringLiteral(" бабы"); }

QString Strings::toAccount(const QString &name) const { return QStringLiteral("На счёт ") + quoted(name); }
QString KkStrings::toAccount(const QString &name) const { return quoted(name) + QStringLiteral(" шотына"); }

// In Kazakh the direction of the money rests on one last letter: "шотына" is to the account,
// "шотынан" is from it. Take care not to mix them up when editing.
QString Strings::fromAccount(const QString &name) const { return QStringLiteral("Со счёта ") + quoted(name); }
QString KkStrings::fromAccount(const QString &name) const { return quoted(name) + QStringLiteral(" шотынан"); }

}  // namespace tolvu
