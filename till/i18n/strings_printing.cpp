// Printing: print jobs and their history, printers, print agents, and what the till says
// after sending something to print.

#include "till/i18n/strings.h"

#include "till/i18n/text_parts.h"

namespace tolvu {

namespace {

// The "KITCHEN" and "RECEIPT" rows appear again in kPrinterPurposes with the same wording. A
// rename in one table alone would make a job and its printer name the same document differently.
constexpr CodeText kPrintDocuments[] = {
    {u"KITCHEN", u"Кухонный чек", u"Асхана чегі"},
    {u"RECEIPT", u"Чек гостю", u"Қонаққа чек"},
    {u"KITCHEN_CANCEL", u"Кухня: ОТМЕНА", u"Асхана: БАС ТАРТУ"},
    {u"KITCHEN_REMAKE", u"Кухня: ПЕРЕДЕЛКА", u"Асхана: ҚАЙТА ДАЙЫНДАУ"},
};

constexpr CodeText kPrintJobStatuses[] = {
    {u"PENDING", u"В очереди", u"Кезекте"},   {u"CLAIMED", u"Печатается", u"Басылуда"},
    {u"SUCCEEDED", u"Напечатан", u"Басылды"}, {u"FAILED", u"Ошибка", u"Қате"},
    {u"CANCELLED", u"Отменён", u"Жойылды"},
};

// Only two purposes have rows. The cancel and remake codes of kPrintDocuments are not among them
// and would show the general word for documents.
constexpr CodeText kPrinterPurposes[] = {
    {u"KITCHEN", u"Кухонный чек", u"Асхана чегі"},
    {u"RECEIPT", u"Чек гостю", u"Қонаққа чек"},
};

// These texts are in lower case, and so are the fallbacks in printerConnection(); a new row should
// keep to that.
constexpr CodeText kPrinterConnections[] = {
    {u"NETWORK", u"сеть", u"желі"},
    {u"USB", u"USB", u"USB"},
    {u"FILE", u"папка", u"қалта"},
};

// "PAPER_OUT" and "OFFLINE" are also in kPrinterErrors with other wording: here they are a
// capitalised state, there a cause in lower case.
constexpr CodeText kPrinterStatuses[] = {
    {u"ONLINE", u"На связи", u"Байланыста"},
    {u"OFFLINE", u"Не отвечает", u"Жауап бермейді"},
    {u"PAPER_OUT", u"Нет бумаги", u"Қағаз жоқ"},
    {u"ERROR", u"Ошибка", u"Қате"},
};

// The codes of an unreachable printer share one text.
constexpr CodeText kPrinterErrors[] = {
    {u"PAPER_OUT", u"закончилась бумага", u"қағаз таусылды"},
    {u"COVER_OPEN", u"открыта крышка", u"қақпағы ашық"},
    {u"OFFLINE", u"принтер не отвечает", u"принтер жауап бермейді"},
    {u"ECONNREFUSED", u"принтер не отвечает", u"принтер жауап бермейді"},
    {u"ETIMEDOUT", u"принтер не отвечает", u"принтер жауап бермейді"},
    {u"EHOSTUNREACH", u"принтер не отвечает", u"принтер жауап бермейді"},
    {u"TIMEOUT", u"принтер не отвечает", u"принтер жауап бермейді"},
};

// A repeat adds " · " and its number, the number sign touching it.
QString withReprint(QStringView name, int reprintNumber, QStringView repeatWord) {
    // Zero, or anything below it, means the first print and leaves the name alone. From 1 on the
    // number is shown as given: "Чек гостю" with 2 becomes "Чек гостю · повтор №2".
    if (reprintNumber < 1) return name.toString();
    return name.toString() + numbered(repeatWord, reprintNumber);
}

}  // namespace

QString Strings::printJobDocument(const QString &code, int reprintNumber) const {
    // The lookup gives null for a code without a row, and the general word then takes its place.
    // The repeat is added after that choice, so an unknown code with 1 still reads "Документ ·
    // повтор №1".
    const CodeText *row = findCode(kPrintDocuments, code);
    return withReprint(row ? row->ru : u"Документ", reprintNumber, u" \u00B7 повтор \u2116");
}
QString KkStrings::printJobDocument(const QString &code, int reprintNumber) const {
    const CodeText *row = findCode(kPrintDocuments, code);
    return withReprint(row ? row->kk : u"Құжат", reprintNumber, u" \u00B7 қайталау \u2116");
}

QString Strings::printJobStatus(const QString &code) const {
    // An unknown status says only that it is being clarified, so it cannot be mistaken for a
    // printed or a failed job.
    return ruText(kPrintJobStatuses, code, u"Статус уточняется");
}
QString KkStrings::printJobStatus(const QString &code) const {
    return kkText(kPrintJobStatuses, code, u"Мәртебесі нақтылануда");
}

QString Strings::printerPurpose(const QString &code) const { return ruText(kPrinterPurposes, code, u"Документы"); }
QString KkStrings::printerPurpose(const QString &code) const { return kkText(kPrinterPurposes, code, u"Құжаттар"); }

QString Strings::printerConnection(const QString &code) const { return ruText(kPrinterConnections, code, u"другое"); }
QString KkStrings::printerConnection(const QString &code) const { return kkText(kPrinterConnections, code, u"басқа"); }

// The fallback is "no data", kept distinct from "Не отвечает": an unknown code does not claim that
// the printer is offline.
QString Strings::printerStatus(const QString &code) const { return ruText(kPrinterStatuses, code, u"Нет данных"); }
QString KkStrings::printerStatus(const QString &code) const { return kkText(kPrinterStatuses, code, u"Дерек жоқ"); }

// Several codes lead to one text, for example "ECONNREFUSED" and "TIMEOUT" both to "принтер не
// отвечает", so the text alone does not tell which code came in.
QString Strings::printerError(const QString &code) const { return ruText(kPrinterErrors, code, u"ошибка принтера"); }
QString KkStrings::printerError(const QString &code) const { return kkText(kPrinterErrors, code, u"принтер қатесі"); }

// For 2 and 5 this gives "попытка 2 из 5". The numbers are not checked against each other, so an
// attempt above the limit is shown as it is.
QString Strings::printAttempt(int attempt, int most) const {
    return numbered(u"попытка ", attempt, u" из ") + QString::number(most);
}
QString KkStrings::printAttempt(int attempt, int most) const {
    // The hyphen joins the number to the noun as a Kazakh ordinal, "2-әрекет", so no space belongs
    // before it.
    return numbered(u"", attempt, u"-әрекет, барлығы ") + QString::number(most);
}

// With the number after the colon the noun keeps one form, where "1 попытка", "2 попытки" and "5
// попыток" would need three.
QString Strings::printAttempts(int attempts) const { return numbered(u"попыток: ", attempts); }
QString KkStrings::printAttempts(int attempts) const { return numbered(u"әрекет: ", attempts); }

QString Strings::withErrors(int count) const { return numbered(u"С ошибкой: ", count); }
QString KkStrings::withErrors(int count) const { return numbered(u"Қатемен: ", count); }

QString Strings::reasonIs(const QString &reason) const { return QStringLiteral("Причина: ") + reason; }
QString KkStrings::reasonIs(const QString &reason) const { return QStringLiteral("Себеп: ") + reason; }

QString Strings::loadFailed(const QString &error) const { return QStringLiteral("Не удалось загрузить: ") + error; }
QString KkStrings::loadFailed(const QString &error) const { return QStringLiteral("Жүктеу мүмкін болмады: ") + error; }

QString Strings::reprintTitle(const QString &document) const { return QStringLiteral("Повторная печать: ") + document; }
QString KkStrings::reprintTitle(const QString &document) const {
    return QStringLiteral("Қайта басып шығару: ") + document;
}

QString Strings::reprintSent(int reprintNumber, const QString &printer) const {
    return numbered(u"Повтор \u2116", reprintNumber, u" отправлен на ") + quoted(printer);
}
QString KkStrings::reprintSent(int reprintNumber, const QString &printer) const {
    // The word for printer after the quoted name takes the case ending, so the name itself stays
    // exactly as it was entered.
    return numbered(u"\u2116", reprintNumber, u" қайталау ") + quoted(printer) +
           QStringLiteral(" принтеріне жіберілді");
}

// The first that holds: switched off, not yet paired, on line, silent.
QString Strings::printAgentState(bool active, bool online, bool paired) const {
    // The order decides the answer when several flags apply. An agent that is switched off says so
    // even if it is paired and online, and one that is active but unpaired waits for its code
    // whatever `online` says. Both languages must test in the same order.
    if (!active) return QStringLiteral("Отключён");
    if (!paired) return QStringLiteral("Ждёт подключения по коду");
    return online ? QStringLiteral("На связи") : QStringLiteral("Нет связи");
}
QString KkStrings::printAgentState(bool active, bool online, bool paired) const {
    if (!active) return QStringLiteral("Өшірілген");
    if (!paired) return QStringLiteral("Код арқылы қосылуды күтуде");
    return online ? QStringLiteral("Байланыста") : QStringLiteral("Байланыс жоқ");
}

// Appended to the agent's line, hence the leading " · ".
QString Strings::agentSeenAt(const QString &time) const { return QStringLiteral(" \u00B7 был на связи в ") + time; }
QString KkStrings::agentSeenAt(const QString &time) const { return QStringLiteral(" \u00B7 соңғы байланыс ") + time; }

QString Strings::printerChars(int charsPerLine) const { return numbered(u"", charsPerLine, u" симв."); }
QString KkStrings::printerChars(int charsPerLine) const { return numbered(u"", charsPerLine, u" таңба"); }

// Has no Kazakh twin beside it, unlike its neighbours: "мм" and the digits read the same in both
// languages.
QString Strings::paperMm(int widthMm, int charsPerLine) const {
    // The first call leaves the bracket open and the second closes it, since numbered() takes one
    // number at a time: 80 and 48 give "80 мм (48)".
    return numbered(u"", widthMm, u" мм (") + numbered(u"", charsPerLine, u")");
}

// The impersonal form does not agree with what follows, so `printers` may name one printer or
// several.
QString Strings::sentToPrint(const QString &printers) const {
    return QStringLiteral("Отправлено на печать: ") + printers;
}
QString KkStrings::sentToPrint(const QString &printers) const {
    return QStringLiteral("Басып шығаруға жіберілді: ") + printers;
}

QString Strings::reportSent(const QString &printers) const {
    // The verb agrees with the report, as in slipSent() with the slip, so the list of printers
    // after the colon can be of any length.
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
