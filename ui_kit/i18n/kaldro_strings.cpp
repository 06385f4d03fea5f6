/*
 * Supplies the interface wording in Russian and Kazakh through one set of virtual methods. A
 * caller gets the table from kaldroStringsFor(), directly or through of(), and virtual dispatch
 * then picks the language, so a method the Kazakh class does not override answers with the Russian
 * body. Fixed texts come from kaldro_texts.inc, which is included here twice under different macro
 * meanings: first for the method bodies, then for the rows of keys(). Texts with arguments are
 * composed by hand, sharing the code lists and helpers below; Kazakh endings on numbers come from
 * kkCase() and kkDuration().
 */
#include "ui_kit/i18n/kaldro_strings.h"

#include "ui_kit/i18n/code_list.h"
#include "ui_kit/i18n/kk_case.h"
#include "ui_kit/i18n/text_scope.h"

namespace kaldro {

namespace {

// Each row holds the code, the Russian text and the Kazakh text. Both orderSource() versions read
// this list, so a new channel needs one row, with both languages filled in.
constexpr CodeText kOrderSources[] = {
    {u"POS", u"Касса", u"Касса"},
    {u"OPERATOR", u"Звонок", u"Қоңырау"},
    {u"WEB", u"Сайт", u"Сайт"},
    {u"APP", u"Приложение", u"Қосымша"},
    {u"AGGREGATOR", u"Агрегатор", u"Агрегатор"},
    {u"KIOSK", u"Киоск", u"Киоск"},
};

// Unlike the order sources, this list has no fallback text: systemRoleName() returns nothing for a
// code without a row.
constexpr CodeText kSystemRoles[] = {
    {u"OWNER", u"Собственник", u"Меншік иесі"},
    {u"NETWORK_MANAGER", u"Управляющий сети", u"Желі басқарушысы"},
    {u"CITY_ADMIN", u"Администратор города", u"Қала әкімшісі"},
    {u"CITY_DISPATCHER", u"Диспетчер города", u"Қала диспетчері"},
    {u"CASHIER", u"Кассир", u"Кассир"},
    {u"COOK", u"Повар", u"Аспаз"},
    {u"ASSEMBLER", u"Сборщик", u"Жинаушы"},
    {u"COURIER", u"Курьер", u"Курьер"},
    {u"PURCHASER", u"Снабженец", u"Жабдықтаушы"},
    {u"COST_ACCOUNTANT_FINANCE", u"Бухгалтер и финансы", u"Бухгалтер және қаржы"},
    {u"MARKETING", u"Маркетолог", u"Маркетолог"},
};

// Genitive, as they follow the day.
constexpr QStringView kMonthsRu[] = {u"января", u"февраля", u"марта",    u"апреля",  u"мая",    u"июня",
                                     u"июля",   u"августа", u"сентября", u"октября", u"ноября", u"декабря"};
// Stored capitalised; shown in lower case after the day.
constexpr QStringView kMonthsKk[] = {u"Қаңтар", u"Ақпан", u"Наурыз", u"Сәуір",  u"Мамыр", u"Маусым",
                                     u"Шілде",  u"Тамыз", u"Қыркүйек", u"Қазан", u"Қараша", u"Желтоқсан"};

// `month` counts from 1, and a month outside 1 to 12 leaves the bare day; the day itself is not
// checked. (5, 3) gives "5 марта" from the Russian names and, with `lower` set, "5 наурыз" from
// the Kazakh ones. The span's fixed size of 12 keeps a table of another length from compiling.
QString monthDay(int day, int month, std::span<const QStringView, 12> names, bool lower) {
    QString text = QString::number(day);
    if (month < 1 || month > 12) return text;
    const QString name = names[month - 1].toString();
    return text + u' ' + (lower ? name.toLower() : name);
}

// Wide enough that the lowest int has a positive counterpart.
QString durationOf(const KaldroStrings &table, qint64 minutes) {
    // The sign is taken off first, so division and remainder below only see positive values: -75
    // becomes "−1 ч 15 мин", with a true minus sign instead of a hyphen.
    if (minutes < 0) return QChar(0x2212) + durationOf(table, -minutes);
    // Zero ends up here too and reads "0 мин".
    if (minutes < 60) return numberSpace(table.minutesShort(static_cast<int>(minutes)));
    // 135 splits into 2 and 15. The call goes through `table`, so the same code yields "2 ч 15
    // мин" or "2 сағ 15 мин". numberSpace() binds each number to its unit but leaves the space
    // before 15 ordinary, so a line can still break there.
    return numberSpace(table.hoursMinutesShort(static_cast<int>(minutes / 60), static_cast<int>(minutes % 60)));
}

// Takes two complete phrases because the place of the courier differs by language: last in
// "Наличные курьеру", first in "Курьерге қолма-қол".
QString courierOrTill(std::optional<bool> toCourier, const char16_t *courier, const char16_t *till) {
    return QString::fromUtf16(toCourier.value_or(false) ? courier : till);
}

}  // namespace

// Reads the language at each call. A reference kept from an earlier call stays with the table it
// was taken from, so call again after a language change.
const KaldroStrings &KaldroStrings::of() { return kaldroStringsFor(TextScope::instance().languageCode()); }

// Both tables are built on the first call and live until the process ends, so the returned
// reference can be held. The match is exact: "KK" or "kk-KZ" gets Russian.
const KaldroStrings &kaldroStringsFor(QStringView languageCode) {
    static const KaldroStrings ru;
    static const KaldroStringsKk kk;
    return languageCode == u"kk" ? static_cast<const KaldroStrings &>(kk) : ru;
}

// Defines both language bodies for one key of the list. The header declares the methods from the
// same list, so a key added there needs no further code here.
#define KALDRO_TEXT(key, ru, kk)                                          \
    QString KaldroStrings::key() const { return QStringLiteral(ru); }     \
    QString KaldroStringsKk::key() const { return QStringLiteral(kk); }
// Defines the Russian body only. The header declares no Kazakh override for such a key, so the
// Kazakh table inherits this text.
#define KALDRO_TEXT_RU(key, ru) \
    QString KaldroStrings::key() const { return QStringLiteral(ru); }
#include "ui_kit/i18n/kaldro_texts.inc"
#undef KALDRO_TEXT
#undef KALDRO_TEXT_RU

// The rows hold pointers to virtual methods: called on the Kazakh table, the same row returns the
// Kazakh text. One key table therefore serves both languages.
std::span<const KaldroStrings::Key> KaldroStrings::keys() {
    // Static, because the returned span only points at the rows. The last three rows are written
    // by hand since their methods are not in the list; another such method without arguments needs
    // its own row.
    static const Key table[] = {
#define KALDRO_TEXT(key, ru, kk) {#key, &KaldroStrings::key},
#define KALDRO_TEXT_RU(key, ru) {#key, &KaldroStrings::key},
#include "ui_kit/i18n/kaldro_texts.inc"
#undef KALDRO_TEXT
#undef KALDRO_TEXT_RU
        {"langCode", &KaldroStrings::langCode},
        {"newPasswordRules", &KaldroStrings::newPasswordRules},
        {"newPasswordLength", &KaldroStrings::newPasswordLength},
    };
    return table;
}

QString KaldroStrings::langCode() const { return QStringLiteral("ru"); }

QString KaldroStrings::minutesShort(int minutes) const { return QString::number(minutes) + QStringLiteral(" мин"); }

// Full hours drop the minutes: (2, 0) gives "2 ч" and (2, 5) gives "2 ч 5 мин".
QString KaldroStrings::hoursMinutesShort(int hours, int minutes) const {
    if (minutes == 0) return QString::number(hours) + QStringLiteral(" ч");
    return QString::number(hours) + QStringLiteral(" ч ") + QString::number(minutes) + QStringLiteral(" мин");
}

// Passes itself as the table, so for the Kazakh object the hours come from its own
// hoursMinutesShort() without an override of this method.
QString KaldroStrings::duration(int minutes) const { return durationOf(*this, minutes); }

QString KaldroStrings::inMinutes(int minutes) const { return QStringLiteral("через ") + duration(minutes); }

QString KaldroStrings::dayMonth(int day, int month) const { return monthDay(day, month, kMonthsRu, false); }

QString KaldroStrings::orderSource(const QString &code) const { return ruText(kOrderSources, code, u"Другой канал"); }

// findCode() yields a null pointer when no row matches, so the row must be tested before it is
// read.
std::optional<QString> KaldroStrings::systemRoleName(const QString &code) const {
    const CodeText *row = findCode(kSystemRoles, code);
    if (!row) return std::nullopt;
    return row->ru.toString();
}

QString KaldroStrings::cashTo(std::optional<bool> toCourier) const {
    return courierOrTill(toCourier, u"Наличные курьеру", u"Наличные на кассе");
}

QString KaldroStrings::cardTo(std::optional<bool> toCourier) const {
    return courierOrTill(toCourier, u"Картой курьеру", u"Картой на кассе");
}

QString KaldroStrings::kaspiTo(std::optional<bool> toCourier) const {
    return courierOrTill(toCourier, u"Kaspi QR курьеру", u"Kaspi QR на кассе");
}

// `amount` is inserted as given, so it must arrive already formatted with its currency sign.
QString KaldroStrings::changeFrom(const QString &amount) const { return QStringLiteral("Сдача с ") + amount; }

QString KaldroStrings::changeToTake(const QString &amount) const {
    return QStringLiteral("Взять сдачи: ") + amount;
}

QString KaldroStrings::versionAndBuild(const QString &version, int build) const {
    return version + QStringLiteral(", сборка ") + QString::number(build);
}

// Counts of 0 and 1 take the singular.
QString KaldroStrings::aboutRole(int roleCount) const {
    return roleCount >= 2 ? QStringLiteral("Роли") : QStringLiteral("Роль");
}

QString KaldroStrings::network(const QString &name) const { return QStringLiteral("Сеть «") + name + u'»'; }

QString KaldroStrings::networkUnavailable(const QString &name) const {
    return QStringLiteral("Сеть «") + name + QStringLiteral("» сейчас не отвечает. Попробуйте ещё раз через минуту");
}

QString KaldroStrings::switchNetworkNamed(const QString &name) const {
    return QStringLiteral("Приложение отключится от сети «") + name +
           QStringLiteral("» и удалит её данные с устройства. Потом введите код новой сети.");
}

// `wait` must already carry its unit and fit after "Подождите".
QString KaldroStrings::pinPaused(const QString &wait) const {
    return QStringLiteral("Слишком много неверных PIN. Подождите ") + wait;
}

// The limits 10 and 128 are wording only; nothing here checks a password. They are repeated in
// newPasswordLength() and in both Kazakh versions, so change all four together.
QString KaldroStrings::newPasswordRules() const {
    return QStringLiteral("От 10 до 128 символов, не совпадает с временным паролем и логином");
}

QString KaldroStrings::newPasswordLength() const { return QStringLiteral("Новый пароль: от 10 до 128 символов"); }

QString KaldroStrings::bindSignedInAs(const QString &name) const { return QStringLiteral("Вы вошли как ") + name; }

QString KaldroStrings::totpAccount(const QString &account) const {
    return QStringLiteral("Запись в приложении: ") + account;
}

// With the count after a colon, no plural form has to be chosen: 1 and 5 read alike.
QString KaldroStrings::backupLeft(int count) const {
    return QStringLiteral("Осталось резервных кодов: ") + QString::number(count);
}

// The name stands as the object of "открыть", and "его" refers back to it, so a masculine or
// neuter name is expected.
QString KaldroStrings::updateOpenFailed(const QString &store) const {
    return QStringLiteral("Не получилось открыть ") + store +
           QStringLiteral(". Откройте его сами и обновите приложение там");
}

QString KaldroStrings::updateVersions(const QString &installed, const QString &required) const {
    return QStringLiteral("Сейчас версия ") + installed + QStringLiteral(", нужна ") + required +
           QStringLiteral(" или новее");
}

// Kazakh compositions that differ from the Russian ones.

QString KaldroStringsKk::langCode() const { return QStringLiteral("kk"); }

QString KaldroStringsKk::hoursMinutesShort(int hours, int minutes) const {
    if (minutes == 0) return QString::number(hours) + QStringLiteral(" сағ");
    return QString::number(hours) + QStringLiteral(" сағ ") + QString::number(minutes) + QStringLiteral(" мин");
}

// Does not go through duration(): "кейін" needs the ablative on the last unit, which kkDuration()
// supplies. 75 gives "1 сағ 15 минуттан кейін".
QString KaldroStringsKk::inMinutes(int minutes) const { return kkDuration(minutes) + QStringLiteral(" кейін"); }

QString KaldroStringsKk::dayMonth(int day, int month) const { return monthDay(day, month, kMonthsKk, true); }

QString KaldroStringsKk::orderSource(const QString &code) const { return kkText(kOrderSources, code, u"Басқа арна"); }

std::optional<QString> KaldroStringsKk::systemRoleName(const QString &code) const {
    const CodeText *row = findCode(kSystemRoles, code);
    if (!row) return std::nullopt;
    return row->kk.toString();
}

QString KaldroStringsKk::cashTo(std::optional<bool> toCourier) const {
    return courierOrTill(toCourier, u"Курьерге қолма-қол", u"Кассада қолма-қол");
}

QString KaldroStringsKk::cardTo(std::optional<bool> toCourier) const {
    return courierOrTill(toCourier, u"Курьерге картамен", u"Кассада картамен");
}

QString KaldroStringsKk::kaspiTo(std::optional<bool> toCourier) const {
    return courierOrTill(toCourier, u"Курьерге Kaspi QR", u"Кассада Kaspi QR");
}

// The ending follows the word spoken last: "5 000 ₸" is read as ending in "теңге", which gives "5
// 000 ₸-ден қайтарым".
QString KaldroStringsKk::changeFrom(const QString &amount) const {
    return kkCase(amount, KkCase::abl) + QStringLiteral(" қайтарым");
}

QString KaldroStringsKk::changeToTake(const QString &amount) const {
    return QStringLiteral("Қайтарымға алып барыңыз: ") + amount;
}

QString KaldroStringsKk::versionAndBuild(const QString &version, int build) const {
    return version + QStringLiteral(", ") + QString::number(build) + QStringLiteral(" құрастыру");
}

QString KaldroStringsKk::aboutRole(int roleCount) const {
    return roleCount >= 2 ? QStringLiteral("Рөлдер") : QStringLiteral("Рөл");
}

QString KaldroStringsKk::network(const QString &name) const { return u'«' + name + QStringLiteral("» желісі"); }

QString KaldroStringsKk::switchNetworkNamed(const QString &name) const {
    return QStringLiteral("Қосымша «") + name +
           QStringLiteral("» желісінен ажырап, оның деректерін құрылғыдан өшіреді. Содан кейін жаңа желінің кодын "
                          "енгізіңіз.");
}

// Here `wait` stands in the middle of the sentence, before the verb.
QString KaldroStringsKk::pinPaused(const QString &wait) const {
    return QStringLiteral("Қате PIN тым көп. ") + wait + QStringLiteral(" күтіңіз");
}

// The numbers go through kkCase() so that their endings follow the digits: 10 ends in "он" and
// gives "10-нан", 128 ends in "сегіз" and gives "128-ге". A changed limit gets its matching ending
// without further edits.
QString KaldroStringsKk::newPasswordRules() const {
    return kkCase(QStringLiteral("10"), KkCase::abl) + u' ' + kkCase(QStringLiteral("128"), KkCase::dat) +
           QStringLiteral(" дейін таңба, уақытша құпиясөзбен және пайдаланушы атымен бірдей болмауы керек");
}

QString KaldroStringsKk::newPasswordLength() const {
    return QStringLiteral("Жаңа құпиясөз: ") + kkCase(QStringLiteral("10"), KkCase::abl) + u' ' +
           kkCase(QStringLiteral("128"), KkCase::dat) + QStringLiteral(" дейін таңба");
}

QString KaldroStringsKk::bindSignedInAs(const QString &name) const {
    return QStringLiteral("Сіз ") + name + QStringLiteral(" ретінде кірдіңіз");
}

QString KaldroStringsKk::totpAccount(const QString &account) const {
    return QStringLiteral("Қосымшадағы жазба: ") + account;
}

QString KaldroStringsKk::backupLeft(int count) const {
    return QStringLiteral("Қалған резервтік кодтар: ") + QString::number(count);
}

// The name opens the sentence as its subject, so it needs no case ending.
QString KaldroStringsKk::updateOpenFailed(const QString &store) const {
    return store + QStringLiteral(" ашылмады. Оны өзіңіз ашып, қосымшаны сол жерде жаңартыңыз");
}

QString KaldroStringsKk::updateVersions(const QString &installed, const QString &required) const {
    return QStringLiteral("Қазір ") + installed + QStringLiteral(" нұсқасы, ") + required +
           QStringLiteral(" немесе жаңарағы керек");
}

}  // namespace kaldro
