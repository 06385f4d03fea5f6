// Delivery: its states, the courier and the courier's notes, the address and where it was
// found, the intercom, the zone and the delivery sums.

#include "till/i18n/strings.h"

#include "till/i18n/text_parts.h"

#include <QRegularExpression>

namespace tolvu {

namespace {

// Each row holds a code, its Russian text and its Kazakh text, in that order, and one row serves
// both languages, so a code added here becomes known to Strings and KkStrings together. The two
// texts have the same type: swapping them in a row still compiles and shows the wrong language.
constexpr CodeText kDeliveryStatuses[] = {
    {u"PENDING", u"Ожидает курьера", u"Курьерді күтуде"},
    {u"ASSIGNED", u"Назначен курьер", u"Курьер тағайындалды"},
    {u"PICKED_UP", u"У курьера", u"Курьерде"},
    {u"ON_THE_WAY", u"В пути", u"Жолда"},
    {u"DELIVERED", u"Доставлен", u"Жеткізілді"},
    {u"HANDOVER", u"Передача", u"Табыстау"},
    {u"NOT_DELIVERED", u"Не вручён", u"Берілмеді"},
    {u"CANCELLED", u"Отменена", u"Жойылды"},
};

// These words begin in lower case, unlike the delivery statuses above, so they suit the middle of
// a line rather than its start.
constexpr CodeText kCourierStates[] = {
    {u"AVAILABLE", u"свободен", u"бос"},
    {u"BUSY", u"на доставке", u"жеткізуде"},
};

// notDeliveredText() finds the kind of a courier's note here through notDeliveredKind(). Keep the
// codes to capital Latin letters and underscores, because its pattern accepts nothing else before
// the colon: a row named "NO_ANSWER2" could not be reached from a note.
constexpr CodeText kNotDeliveredKinds[] = {
    {u"NO_ANSWER", u"не открывает и не отвечает", u"есікті ашпайды, жауап бермейді"},
    {u"REFUSED", u"гость отказался", u"қонақ бас тартты"},
    {u"OTHER", u"другая причина", u"басқа себеп"},
};

// "ADDRESS_BASE" adds the number of address marks behind the match when there is one.
constexpr CodeText kAddressSources[] = {
    {u"SAVED", u"адрес гостя", u"қонақтың мекенжайы"},
    {u"ADDRESS_BASE", u"база адресов сети", u"желінің мекенжай базасы"},
    {u"OSM_HOUSE", u"OpenStreetMap, адрес на доме", u"OpenStreetMap, үйдегі мекенжай"},
    {u"PHOTON", u"OpenStreetMap", u"OpenStreetMap"},
    {u"2GIS", u"2ГИС", u"2ГИС"},
    {u"DEMO", u"ДЕМО-город", u"ДЕМО-қала"},
};

// The two intercom tables hold the same codes in different wording. "Работает" needs something
// beside it that names the intercom, while "Домофон работает" from the next table stands alone. A
// state added to one table needs a row in the other.
constexpr CodeText kIntercomChoices[] = {
    {u"WORKS", u"Работает", u"Істейді"},
    {u"BROKEN", u"Не работает", u"Істемейді"},
};

constexpr CodeText kIntercomStatuses[] = {
    {u"WORKS", u"Домофон работает", u"Домофон істейді"},
    {u"BROKEN", u"Домофон не работает", u"Домофон істемейді"},
};

// Takes the source text already looked up, so that one rule serves both languages. marksWord
// brings its own comma and spaces: "ADDRESS_BASE" with 3 marks reads "база адресов сети, отметок:
// 3" in Russian.
std::optional<QString> addressSourceText(const std::optional<QString> &source, const QString &code,
                                         std::optional<int> marks, QStringView marksWord) {
    // The test for a missing source has to come before the next line, which dereferences it. Marks
    // passed with another code are dropped, so "PHOTON" with 3 marks stays "OpenStreetMap". Zero
    // marks still count as a value and give "отметок: 0", because the test asks only whether the
    // optional holds a number.
    if (!source || code != u"ADDRESS_BASE" || !marks) return source;
    return *source + marksWord.toString() + QString::number(*marks);
}

}  // namespace

// The optional result leaves it to the caller what to show when there is no text; no fallback
// phrase is given here, unlike in intercomChoice().
std::optional<QString> Strings::deliveryStatus(const QString &code) const { return ruListed(kDeliveryStatuses, code); }
std::optional<QString> KkStrings::deliveryStatus(const QString &code) const {
    return kkListed(kDeliveryStatuses, code);
}

QString Strings::courierState(const QString &code) const { return ruTextOrCode(kCourierStates, code); }
QString KkStrings::courierState(const QString &code) const { return kkTextOrCode(kCourierStates, code); }

std::optional<QString> Strings::notDeliveredKind(const QString &code) const {
    return ruListed(kNotDeliveredKinds, code);
}
std::optional<QString> KkStrings::notDeliveredKind(const QString &code) const {
    return kkListed(kNotDeliveredKinds, code);
}

// The kind is looked up in the table passed in, not in s(), so the caller decides the language.
// With the Russian table "REFUSED: долго ждал" becomes "гость отказался · долго ждал".
QString notDeliveredText(const Strings &table, const QString &note) {
    // The free words may run over several lines.
    static const QRegularExpression shape(QRegularExpression::anchoredPattern(QStringLiteral("([A-Z_]+):\\s*(.*)")),
                                          QRegularExpression::DotMatchesEverythingOption);
    // The pattern must cover the whole note, so "refused: x" or a note with a space before the
    // code does not match. The code ends at the first colon, since its character class has none,
    // and later colons stay in the words.
    const QRegularExpressionMatch match = shape.match(note);
    if (!match.hasMatch()) return note;
    const QString code = match.captured(1);
    const std::optional<QString> kind = table.notDeliveredKind(code);
    if (!kind) return note;
    // The pattern skips blanks after the colon and trimmed() removes those at the end, so a note
    // with only spaces or line breaks after its code counts as having no words.
    const QString words = match.captured(2).trimmed();
    // This test must stay ahead of the one for "OTHER": the other way round, "OTHER:" would come
    // back as an empty text instead of "другая причина".
    if (words.isEmpty()) return *kind;
    if (code == u"OTHER") return words;
    return *kind + QStringLiteral(" \u00B7 ") + words;
}

std::optional<QString> Strings::addressSource(const QString &code, std::optional<int> marks) const {
    return addressSourceText(ruListed(kAddressSources, code), code, marks, u", отметок: ");
}
std::optional<QString> KkStrings::addressSource(const QString &code, std::optional<int> marks) const {
    return addressSourceText(kkListed(kAddressSources, code), code, marks, u", белгі: ");
}

// The state without an intercom has no row and is the fallback text. A new server code therefore
// needs a row in both intercom tables, or the till will say that there is no intercom.
QString Strings::intercomChoice(const QString &code) const { return ruText(kIntercomChoices, code, u"Домофона нет"); }
QString KkStrings::intercomChoice(const QString &code) const { return kkText(kIntercomChoices, code, u"Домофон жоқ"); }

QString Strings::intercomStatus(const QString &code) const { return ruText(kIntercomStatuses, code, u"Домофона нет"); }
QString KkStrings::intercomStatus(const QString &code) const { return kkText(kIntercomStatuses, code, u"Домофон жоқ"); }

QString Strings::addressZone(const QString &zone) const { return QStringLiteral("Адрес \u00B7 ") + zone; }
QString KkStrings::addressZone(const QString &zone) const { return QStringLiteral("Мекенжай \u00B7 ") + zone; }

QString Strings::apartmentShort(const QString &apartment) const { return QStringLiteral("кв ") + apartment; }
QString KkStrings::apartmentShort(const QString &apartment) const { return QStringLiteral("пәтер ") + apartment; }

// The count goes between the two pieces, which carry the spaces around it: 3 places give "Этот
// адрес есть на карте в 3 местах".
QString Strings::addressOnMapIn(int places) const {
    return numbered(u"Этот адрес есть на карте в ", places, u" местах");
}
QString KkStrings::addressOnMapIn(int places) const {
    return numbered(u"Бұл мекенжай картада ", places, u" жерде бар");
}

QString Strings::addressInPlaces(int places) const {
    return numbered(u"Адрес записан на карте в ", places,
                    u" местах: отметьте дом на карте, иначе зона и цена посчитаются не по тому месту");
}
QString KkStrings::addressInPlaces(int places) const {
    return numbered(u"Мекенжай картада ", places,
                    u" жерде жазылған: картада үйді белгілеңіз, әйтпесе аймақ пен баға басқа жер бойынша есептеледі");
}

QString Strings::zoneByPoint(const QString &zone) const { return QStringLiteral("Зона по точке: ") + zone; }
QString KkStrings::zoneByPoint(const QString &zone) const { return QStringLiteral("Нүкте бойынша аймақ: ") + zone; }

QString Strings::zoneIs(const QString &zone) const { return QStringLiteral("Зона: ") + zone; }
QString KkStrings::zoneIs(const QString &zone) const { return QStringLiteral("Аймақ: ") + zone; }

// An empty reason keeps its brackets and separator.
QString Strings::zoneByHandLine(const QString &zone, const QString &reason) const {
    return QStringLiteral("Зона: ") + zone + QStringLiteral(" (вручную \u00B7 ") + reason + u')';
}
QString KkStrings::zoneByHandLine(const QString &zone, const QString &reason) const {
    return QStringLiteral("Аймақ: ") + zone + QStringLiteral(" (қолмен \u00B7 ") + reason + u')';
}

QString Strings::ownPriceLine(const QString &amount, const QString &reason) const {
    return QStringLiteral("Доставка \u00B7 своя цена ") + amount + QStringLiteral(" (") + reason + u')';
}
QString KkStrings::ownPriceLine(const QString &amount, const QString &reason) const {
    return QStringLiteral("Жеткізу \u00B7 өз бағасы ") + amount + QStringLiteral(" (") + reason + u')';
}

QString Strings::dishesSum(const QString &amount) const { return QStringLiteral("Блюда ") + amount; }
QString KkStrings::dishesSum(const QString &amount) const { return QStringLiteral("Тағамдар ") + amount; }

// The minus sign (U+2212) is written here, so the amount must come without a sign of its own;
// "-500" would show two.
QString Strings::discountsSum(const QString &amount) const { return QStringLiteral("скидки \u2212") + amount; }
QString KkStrings::discountsSum(const QString &amount) const { return QStringLiteral("жеңілдіктер \u2212") + amount; }

QString Strings::deliveryMinimum(const QString &amount) const {
    return QStringLiteral("минимум для доставки ") + amount;
}
QString KkStrings::deliveryMinimum(const QString &amount) const {
    return QStringLiteral("жеткізудің ең аз сомасы ") + amount;
}

QString Strings::totalWithDelivery(const QString &amount) const {
    return QStringLiteral("Итого с доставкой: ") + amount;
}
QString KkStrings::totalWithDelivery(const QString &amount) const {
    return QStringLiteral("Жеткізумен барлығы: ") + amount;
}

QString Strings::lessThanTotal(const QString &amount) const {
    return QStringLiteral("Меньше итога с доставкой ") + amount;
}
// The comparison is finished before the colon, so the amount after it needs no Kazakh case ending,
// whatever its digits and currency sign.
QString KkStrings::lessThanTotal(const QString &amount) const {
    return QStringLiteral("Жеткізумен қоса жиыннан аз: ") + amount;
}

// The error is appended as it arrives, so it has to be in this table's language already.
QString Strings::guestPaymentNotSaved(const QString &error) const {
    return QStringLiteral("Как заплатит гость, не сохранено: ") + error;
}
QString KkStrings::guestPaymentNotSaved(const QString &error) const {
    return QStringLiteral("Қонақтың төлеу тәсілі сақталмады: ") + error;
}

// The second part brings its own comma, so without a filled address the text is just "Клиент
// найден". The brackets are needed because + binds tighter than the conditional operator.
QString Strings::customerFound(bool lastAddressFilled) const {
    return QStringLiteral("Клиент найден") +
           (lastAddressFilled ? QStringLiteral(", подставлен последний адрес") : QString());
}
QString KkStrings::customerFound(bool lastAddressFilled) const {
    return QStringLiteral("Клиент табылды") +
           (lastAddressFilled ? QStringLiteral(", соңғы мекенжайы қойылды") : QString());
}

}  // namespace tolvu
