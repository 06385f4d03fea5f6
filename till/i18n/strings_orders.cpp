// Orders: their titles, statuses and types, payment methods, kitchen stages, ready times,
// aggregators and delivery zones.

#include "till/i18n/strings.h"

#include "ui_kit/i18n/code_list.h"
#include "ui_kit/i18n/kk_case.h"

namespace tolvu {

using kaldro::CodeText;
using kaldro::kkText;
using kaldro::ruText;
using kaldro::kkCase;
using kaldro::KkCase;

namespace {

constexpr CodeText kOrderStatuses[] = {
    {u"DRAFT", u"Черновик", u"Жоба"},
    {u"NEW", u"Новый", u"Жаңа"},
    {u"ACCEPTED", u"Принят", u"Қабылданды"},
    {u"SCHEDULED", u"Предзаказ", u"Алдын ала тапсырыс"},
    {u"SENT_TO_PRODUCTION", u"На кухне", u"Асханада"},
    {u"COOKING", u"Готовится", u"Дайындалуда"},
    {u"ASSEMBLING", u"Сборка", u"Жиналуда"},
    {u"READY_FOR_PICKUP", u"Готов к выдаче", u"Беруге дайын"},
    {u"PICKED_UP", u"У курьера", u"Курьерде"},
    {u"ON_THE_WAY", u"В пути", u"Жолда"},
    {u"DELIVERED", u"Доставлен", u"Жеткізілді"},
    {u"COMPLETED", u"Выдан", u"Берілді"},
    {u"CANCELLED", u"Отменён", u"Жойылды"},
    {u"RETURNED", u"Возвращён", u"Қайтарылды"},
};

constexpr CodeText kOrderTypes[] = {
    {u"DINE_IN", u"Зал", u"Зал"},
    {u"PICKUP", u"Самовывоз", u"Өзі алып кету"},
    {u"DELIVERY", u"Доставка", u"Жеткізу"},
};

constexpr CodeText kPaymentMethods[] = {
    {u"CASH", u"Наличные", u"Қолма-қол"}, {u"KASPI", u"Kaspi", u"Kaspi"},    {u"HALYK", u"Halyk", u"Halyk"},
    {u"CARD", u"Карта", u"Карта"},         {u"ONLINE", u"Онлайн", u"Онлайн"},
};

constexpr CodeText kRefundChannels[] = {
    {u"SAME_METHOD", u"тем же способом", u"сол тәсілмен"},
    {u"KASPI_TRANSFER", u"переводом Kaspi", u"Kaspi аударымымен"},
};

QString numbered(QStringView before, int number, QStringView after = {}) {
    QString text = before.toString();
    text.append(QString::number(number)).append(after);
    return text;
}

}  // namespace

QString Strings::orderStatus(const QString &code) const {
    return ruText(kOrderStatuses, code, u"Статус уточняется");
}
QString KkStrings::orderStatus(const QString &code) const {
    return kkText(kOrderStatuses, code, u"Мәртебесі нақтылануда");
}

QString Strings::orderType(const QString &code) const { return ruText(kOrderTypes, code, u"Заказ"); }
QString KkStrings::orderType(const QString &code) const { return kkText(kOrderTypes, code, u"Тапсырыс"); }

QString Strings::paymentMethod(const QString &code) const {
    return ruText(kPaymentMethods, code, u"Другой способ");
}
QString KkStrings::paymentMethod(const QString &code) const {
    return kkText(kPaymentMethods, code, u"Басқа тәсіл");
}

QString Strings::refundChannel(const QString &code) const {
    return ruText(kRefundChannels, code, u"другим способом");
}
QString KkStrings::refundChannel(const QString &code) const {
    return kkText(kRefundChannels, code, u"басқа тәсілмен");
}

// The number sign is followed by a no-break space so that the number never wraps away from it.
QString Strings::orderTitle(int number, bool training) const {
    return numbered(training ? u"Учебный \u2116\u00A0" : u"Заказ \u2116\u00A0", number);
}

QString Strings::orderNamed(int number, bool training) const {
    return numbered(training ? u"учебный\u00A0\u2116\u00A0" : u"заказ\u00A0\u2116\u00A0", number);
}
QString KkStrings::orderNamed(int number, bool training) const {
    return numbered(u"\u2116\u00A0", number, training ? u" оқу тапсырысы" : u" тапсырыс");
}

QString Strings::aggregatorOrderLabel(const QString &title, const QString &number) const {
    return title + QStringLiteral(" \u00B7 \u2116 ") + number;
}

QString Strings::hiddenAtAggregator(const QString &code, const QString &title) const {
    return QStringLiteral("Скрыто у ") + (code == u"YANDEX_EDA" ? QStringLiteral("Яндекс Еды") : title);
}
QString KkStrings::hiddenAtAggregator(const QString &, const QString &title) const {
    return title + QStringLiteral(" үшін жасырылған");
}

QString Strings::stageCooking(const QString &stations) const { return QStringLiteral("Готовится \u00B7 ") + stations; }
QString KkStrings::stageCooking(const QString &stations) const {
    return QStringLiteral("Дайындалуда \u00B7 ") + stations;
}

QString Strings::stageWaitingAssembly(const QString &stations) const {
    return QStringLiteral("Готовится \u00B7 ") + stations + QStringLiteral(" готово \u00B7 ждёт сборки");
}
QString KkStrings::stageWaitingAssembly(const QString &stations) const {
    return QStringLiteral("Дайындалуда \u00B7 ") + stations + QStringLiteral(" дайын \u00B7 жинауды күтуде");
}

QString Strings::ertLate(int lateMinutes, const QString &readyTime) const {
    return QStringLiteral("Опаздывает на ") + common().duration(lateMinutes) + QStringLiteral(" \u00B7 готов к ") +
           readyTime;
}
QString KkStrings::ertLate(int lateMinutes, const QString &readyTime) const {
    return common().duration(lateMinutes) + QStringLiteral(" кешігуде \u00B7 ") + kkCase(readyTime, KkCase::dat) +
           QStringLiteral(" дайын");
}

QString Strings::ertReady(const QString &readyTime, const std::optional<QString> &guestTime) const {
    QString text = QStringLiteral("Готов к ") + readyTime;
    if (guestTime) text += QStringLiteral(" \u00B7 у гостя к ") + *guestTime;
    return text;
}
QString KkStrings::ertReady(const QString &readyTime, const std::optional<QString> &guestTime) const {
    QString text = kkCase(readyTime, KkCase::dat) + QStringLiteral(" дайын");
    if (guestTime) text += QStringLiteral(" \u00B7 қонаққа ") + kkCase(*guestTime, KkCase::dat) + QStringLiteral(" дейін");
    return text;
}

QString Strings::ertRelease(const QString &startTime, const QString &readyTime) const {
    return QStringLiteral("Запуск в ") + startTime + QStringLiteral(" \u00B7 готов к ") + readyTime;
}
QString KkStrings::ertRelease(const QString &startTime, const QString &readyTime) const {
    return QStringLiteral("Басталуы ") + startTime + QStringLiteral(" \u00B7 ") + kkCase(readyTime, KkCase::dat) +
           QStringLiteral(" дайын");
}

// Appended to the zone's name, hence the leading " · ".
QString Strings::zoneByTolerance(std::optional<int> metres) const {
    QString text = QStringLiteral(" \u00B7 по допуску");
    if (metres) text += QStringLiteral(", ") + QString::number(*metres) + QStringLiteral(" м до зоны");
    return text;
}
QString KkStrings::zoneByTolerance(std::optional<int> metres) const {
    QString text = QStringLiteral(" \u00B7 рұқсат шегі бойынша");
    if (metres) text += QStringLiteral(", аймаққа дейін ") + QString::number(*metres) + QStringLiteral(" м");
    return text;
}

}  // namespace tolvu
