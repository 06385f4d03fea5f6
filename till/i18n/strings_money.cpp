// Money: refund limits and where the cash of an operation goes or comes from.

#include "till/i18n/strings.h"

namespace tolvu {

QString Strings::refundMax(const QString &amount) const {
    return QStringLiteral("С этой оплаты можно вернуть не больше ") + amount;
}
QString KkStrings::refundMax(const QString &amount) const {
    return QStringLiteral("Бұл төлемнен ең көбі ") + amount + QStringLiteral(" қайтаруға болады");
}

QString Strings::itemNotCovered(const QString &title) const {
    return QStringLiteral("По позиции «") + title + QStringLiteral("» оплат не хватает: вернуть можно меньше");
}
QString KkStrings::itemNotCovered(const QString &title) const {
    return u'«' + title + QStringLiteral("» позициясы бойынша төлем жетпейді: азырақ қайтаруға болады");
}

QString Strings::cashCategory(const QString &name) const { return QStringLiteral("Статья «") + name + u'»'; }
QString KkStrings::cashCategory(const QString &name) const { return u'«' + name + QStringLiteral("» бабы"); }

QString Strings::toAccount(const QString &name) const { return QStringLiteral("На счёт «") + name + u'»'; }
QString KkStrings::toAccount(const QString &name) const { return u'«' + name + QStringLiteral("» шотына"); }

QString Strings::fromAccount(const QString &name) const { return QStringLiteral("Со счёта «") + name + u'»'; }
QString KkStrings::fromAccount(const QString &name) const { return u'«' + name + QStringLiteral("» шотынан"); }

}  // namespace tolvu
