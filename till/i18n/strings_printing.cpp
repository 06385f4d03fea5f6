// Printing: job states and what the till says after sending something to print.

#include "till/i18n/strings.h"

#include "ui_kit/i18n/code_list.h"

namespace tolvu {

using kaldro::CodeText;

namespace {

constexpr CodeText kPrintJobStatuses[] = {
    {u"PENDING", u"В очереди", u"Кезекте"},     {u"CLAIMED", u"Печатается", u"Басылуда"},
    {u"SUCCEEDED", u"Напечатан", u"Басылды"},   {u"FAILED", u"Ошибка", u"Қате"},
    {u"CANCELLED", u"Отменён", u"Жойылды"},
};

}  // namespace

QString Strings::printJobStatus(const QString &code) const {
    return kaldro::ruText(kPrintJobStatuses, code, u"Статус уточняется");
}
QString KkStrings::printJobStatus(const QString &code) const {
    return kaldro::kkText(kPrintJobStatuses, code, u"Мәртебесі нақтылануда");
}

QString Strings::sentToPrint(const QString &printers) const {
    return QStringLiteral("Отправлено на печать: ") + printers;
}
QString KkStrings::sentToPrint(const QString &printers) const {
    return QStringLiteral("Басып шығаруға жіберілді: ") + printers;
}

QString Strings::reportSent(const QString &printers) const {
    return QStringLiteral("Отчёт отправлен на печать: ") + printers;
}
QString KkStrings::reportSent(const QString &printers) const {
    return QStringLiteral("Есеп басып шығаруға жіберілді: ") + printers;
}

QString Strings::slipSent(const QString &printers) const {
    return QStringLiteral("Квиток отправлен на печать: ") + printers;
}
QString KkStrings::slipSent(const QString &printers) const {
    return QStringLiteral("Түбіртек басып шығаруға жіберілді: ") + printers;
}

}  // namespace tolvu
