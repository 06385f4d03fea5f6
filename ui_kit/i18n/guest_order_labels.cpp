/*
 * Turns the codes and amount texts of an order into display texts and works out the cash change.
 * Amounts are counted in whole tiyn, 100 to the tenge, which avoids floating-point rounding: tiyn
 * parses them, tenge formats them, and cashChangeTiyn subtracts two parsed ones.
 */
#include "ui_kit/i18n/guest_order_labels.h"

#include <QRegularExpression>

#include <limits>

namespace kaldro {

QString orderSourceLabel(const QString &source, const KaldroStrings &texts) {
    return texts.orderSource(source);
}

// No method gives no label, an unlisted one the general text. Only ONLINE looks at paid.
std::optional<QString> guestPaymentLabel(const std::optional<QString> &method, const QString &orderType, bool paid,
                                         const KaldroStrings &texts) {
    if (!method) return std::nullopt;
    const bool delivered = orderType == u"DELIVERY";
    if (*method == u"ONLINE") return paid ? texts.paidOnline() : texts.awaitingOnline();
    if (*method == u"CASH") return texts.cashTo(delivered);
    if (*method == u"HALYK" || *method == u"CARD") return texts.cardTo(delivered);
    if (*method == u"KASPI") return texts.kaspiTo(delivered);
    return texts.otherPayment();
}

// A sign, a comma or a third decimal gives nothing.
std::optional<qint64> tiyn(const QString &text) {
    static const QRegularExpression amount(QStringLiteral("^([0-9]+)(?:\\.([0-9]{1,2}))?$"));
    const QRegularExpressionMatch m = amount.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QString whole = m.captured(1);
    bool ok = false;
    const qulonglong tenge = whole.toULongLong(&ok);
    // More tenge than a count of tiyn holds is no amount.
    constexpr qulonglong kMaxTenge = qulonglong(std::numeric_limits<qint64>::max()) / 100;
    if (!ok || tenge > kMaxTenge) return std::nullopt;
    // Padding on the right makes "12.5" 1250 tiyn, while "12.05" gives 1205.
    const int part = m.captured(2).leftJustified(2, u'0').toInt();
    const qulonglong total = tenge * 100 + qulonglong(part);
    // The largest allowed tenge can still overflow with its decimals.
    if (total > qulonglong(std::numeric_limits<qint64>::max())) return std::nullopt;
    return qint64(total);
}

QString tenge(qint64 tiyn) {
    const QString whole = QString::number(tiyn / 100);
    QString out;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        const qsizetype after = whole.size() - i;
        // Breaks before each full group of three: 1234567 becomes 1 234 567. The digit test
        // prevents a break after a minus.
        if (i > 0 && after % 3 == 0 && whole.at(i - 1).isDigit()) out += QChar(0x00A0);
        out += whole.at(i);
    }
    const qint64 part = tiyn % 100;
    if (part != 0) out += u',' + QStringLiteral("%1").arg(part, 2, 10, QLatin1Char('0'));
    return out + QChar(0x00A0) + QChar(0x20B8);
}

// "5000" for "4350.50" gives 64950; an exact payment gives 0, too little gives nothing.
std::optional<qint64> cashChangeTiyn(const QString &cashChangeFrom, const QString &due) {
    const std::optional<qint64> from = tiyn(cashChangeFrom);
    const std::optional<qint64> owed = tiyn(due);
    if (!from || !owed || *from < *owed) return std::nullopt;
    return *from - *owed;
}

}  // namespace kaldro
