// The orders board, the order card and its actions, cancellation, unfinished orders of past
// days, preorders and the approval dialog.

#include "till/i18n/strings.h"

#include "till/i18n/text_parts.h"

namespace tolvu {

namespace {

// The drawer dialog offers "CHANGE", "CASH_CHECK" and "OTHER"; the cancel dialog, when the
// server offers no reasons, the three guest and order reasons and "OTHER". "OTHER" is the
// fallback's own text.
constexpr CodeText kReadyReasons[] = {
    {u"CHANGE", u"Размен", u"Ақша ұсақтау"},
    {u"CASH_CHECK", u"Проверка наличных", u"Қолма-қол ақшаны тексеру"},
    {u"GUEST_NO_SHOW", u"Гость не пришёл", u"Қонақ келмеді"},
    {u"GUEST_REFUSED", u"Гость отказался", u"Қонақ бас тартты"},
    {u"ORDER_MISTAKE", u"Ошибка в заказе", u"Тапсырыста қате бар"},
};

// Both words are matched as name endings by accusative() and cancelNamed(), and endsWith is
// case-sensitive here. An order name that ends in another word, or is written with a capital, gets
// the forms without a case ending.
constexpr QStringView kOrderWord = u"тапсырыс";
constexpr QStringView kOrderWordPossessive = u"тапсырысы";

// The Kazakh accusative of an order's name: "№ 5 тапсырысты", "№ 5 оқу тапсырысын"; any other
// name as it is.
QString accusative(const QString &name) {
    // The two endings exclude each other, one closing in "ы" and the other in "с", so the order of
    // these tests is free. A bare "№ 5" or an empty name matches neither and comes back unchanged.
    if (name.endsWith(kOrderWordPossessive)) return name + u'н';
    if (name.endsWith(kOrderWord)) return name + QStringLiteral("ты");
    return name;
}

// Below an hour the minutes alone, else whole hours and the minutes left (plain spaces).
QString minutesOrHours(const kaldro::KaldroStrings &common, int minutes, QStringView unit) {
    // The unit brings its own leading space. 59 stays in minutes, 60 is passed on as 1 and 0, and
    // 125 as 2 and 5. A negative count also takes this branch, whatever its size, so the division
    // below only sees 60 or more.
    if (minutes < 60) return numbered(u"", minutes, unit);
    return common.hoursMinutesShort(minutes / 60, minutes % 60);
}

}  // namespace

// The abbreviation spares the Russian text its plural forms: "1 поз.", "3 поз." and "5 поз." are
// all right.
QString Strings::positionsShort(int count) const { return numbered(u"", count, u" поз."); }
// A Kazakh noun stays singular after a numeral, so the full word fits each count.
QString KkStrings::positionsShort(int count) const { return numbered(u"", count, u" позиция"); }

// Without a day only the time follows: "оформлен 14:05". With one, the preposition comes along:
// "оформлен 5 мая в 14:05". A day that is set but empty would still leave the " в " behind, so an
// absent day has to be nullopt.
QString Strings::placedAt(const std::optional<QString> &day, const QString &time) const {
    return QStringLiteral("оформлен ") + (day ? *day + QStringLiteral(" в ") : QString()) + time;
}
QString KkStrings::placedAt(const std::optional<QString> &day, const QString &time) const {
    // The Kazakh locative ending varies with the last sound of the number as it is spoken, so
    // kkCase forms it from the time and no fixed suffix is written here.
    return (day ? *day + u' ' : QString()) + kkCase(time, KkCase::loc) + QStringLiteral(" қабылданды");
}

QString Strings::waitingStart(const QString &time) const { return QStringLiteral("Ждёт старта ") + time; }
// Putting the time after a colon leaves it without a case ending, so kkCase is not needed here.
QString KkStrings::waitingStart(const QString &time) const { return QStringLiteral("Бастау уақыты: ") + time; }

QString Strings::dueBy(const QString &time) const { return QStringLiteral("к ") + time; }
QString KkStrings::dueBy(const QString &time) const { return time + QStringLiteral(" дейін"); }

// Plain spaces and a hyphen-minus, unlike the shared duration.
QString Strings::dueIn(int minutes) const {
    // For 75 minutes the helper hands 1 and 15 to the shared hours text, while 20 gives "через 20
    // мин". Only the words around the duration belong to this method.
    return QStringLiteral("через ") + minutesOrHours(common(), minutes, u" мин");
}
QString KkStrings::dueIn(int minutes) const {
    // The word for "in" follows the duration in Kazakh, so the same helper result goes first.
    return minutesOrHours(common(), minutes, u" мин") + QStringLiteral(" кейін");
}

// Takes the size of the delay as a positive count. The sign is not turned round here, so a
// difference that is negative for late orders must be negated before the call.
QString Strings::dueLate(int minutes) const {
    return QStringLiteral("опоздание ") + minutesOrHours(common(), minutes, u" мин");
}
QString KkStrings::dueLate(int minutes) const {
    return minutesOrHours(common(), minutes, u" мин") + QStringLiteral(" кешігу");
}

QString Strings::awaitingAcceptSince(const QString &time) const { return QStringLiteral("с ") + time; }
QString KkStrings::awaitingAcceptSince(const QString &time) const {
    // "бері" governs the ablative, hence KkCase::abl where the lines about acceptance use the
    // locative.
    return kkCase(time, KkCase::abl) + QStringLiteral(" бері");
}

// The separators are fixed and no part is optional: an empty channel or type would leave a stray "
// · " in the line.
QString Strings::orderChannelLine(const QString &channel, const QString &type, const QString &time) const {
    return channel + QStringLiteral(" \u00B7 ") + type + QStringLiteral(" \u00B7 принят в ") + time;
}
QString KkStrings::orderChannelLine(const QString &channel, const QString &type, const QString &time) const {
    return channel + QStringLiteral(" \u00B7 ") + type + QStringLiteral(" \u00B7 ") + kkCase(time, KkCase::loc) +
           QStringLiteral(" қабылданды");
}

QString Strings::preorderFor(const QString &day, const QString &time) const {
    // Russian puts "к" before the time and leaves the digits alone; the Kazakh text says the same
    // with the dative ending that kkCase adds to the time.
    return QStringLiteral("Предзаказ ") + day + QStringLiteral(" к ") + time;
}
QString KkStrings::preorderFor(const QString &day, const QString &time) const {
    return QStringLiteral("Алдын ала тапсырыс: ") + day + u' ' + kkCase(time, KkCase::dat);
}

QString Strings::guestComment(const QString &comment) const {
    // The guest's words go through quoted() instead of being appended bare, so that free text
    // stands apart from the label.
    return QStringLiteral("Комментарий гостя: ") + quoted(comment);
}
QString KkStrings::guestComment(const QString &comment) const {
    return QStringLiteral("Қонақтың түсініктемесі: ") + quoted(comment);
}

// The reason follows a colon, so it can be a whole phrase in its own grammatical form. An empty
// reason would leave the colon hanging.
QString Strings::cantCancel(const QString &reason) const { return QStringLiteral("Отменить нельзя: ") + reason; }
QString KkStrings::cantCancel(const QString &reason) const {
    return QStringLiteral("Бас тарту мүмкін емес: ") + reason;
}

QString Strings::cancelReasonIs(const QString &reason) const { return QStringLiteral("Причина отмены: ") + reason; }
QString KkStrings::cancelReasonIs(const QString &reason) const { return QStringLiteral("Бас тарту себебі: ") + reason; }

QString Strings::decisionIs(const std::optional<QString> &decision) const {
    // Only nullopt brings the "being clarified" text. A decision that is set but empty is shown as
    // it is, leaving just the label, so a missing decision must not be passed as an empty string.
    return QStringLiteral("Решение: ") + decision.value_or(QStringLiteral("уточняется"));
}
QString KkStrings::decisionIs(const std::optional<QString> &decision) const {
    return QStringLiteral("Шешім: ") + decision.value_or(QStringLiteral("нақтылануда"));
}

// numbered() takes the text around a single number, so the second number is appended separately.
// For 12 and 3 the title reads "Номер изменён: был № 12, теперь № 3"; swapping the arguments still
// compiles, both being int.
QString Strings::renumberedTitle(int oldNumber, int newNumber) const {
    return numbered(u"Номер изменён: был \u2116 ", oldNumber, u", теперь \u2116 ") + QString::number(newNumber);
}
QString KkStrings::renumberedTitle(int oldNumber, int newNumber) const {
    return numbered(u"Нөмір өзгерді: \u2116 ", oldNumber, u" болды, енді \u2116 ") + QString::number(newNumber);
}

// `offlineNumber`: the old number was given while the till had no link.
QString Strings::renumberedText(const QString &day, bool offlineNumber) const {
    // The flag picks the explanation, not the number. True means a temporary number gave way to
    // the number of the day; false means the order moved to another day and took a number there.
    // Both texts end by asking for the receipt to be printed again, because the number has
    // changed.
    if (offlineNumber) {
        return QStringLiteral("Номер без связи был временным, теперь номер дня ") + day +
               QStringLiteral(". Напечатайте чек заново");
    }
    return QStringLiteral("Заказ перенесли на ") + day +
           QStringLiteral(", у него номер этого дня. Напечатайте чек заново");
}
QString KkStrings::renumberedText(const QString &day, bool offlineNumber) const {
    // In both branches the day stands before a form of "күн" that carries the case ending, so the
    // day itself goes in without kkCase.
    if (offlineNumber) {
        return QStringLiteral("Байланыссыз берілген нөмір уақытша еді, енді ") + day +
               QStringLiteral(" күнінің нөмірі. Чекті қайта басып шығарыңыз");
    }
    return QStringLiteral("Тапсырыс ") + day +
           QStringLiteral(" күніне ауыстырылды, нөмірі сол күндікі. Чекті қайта басып шығарыңыз");
}

// The tail about the remainder depends only on whether `due` is set. Amounts arrive as ready text
// and are not compared with zero, so a fully paid order needs nullopt, or the line would say that
// "0" is left.
QString Strings::paidLine(const QString &status, const QString &paid, const std::optional<QString> &due) const {
    return status + QStringLiteral(" \u00B7 оплачено ") + paid +
           (due ? QStringLiteral(" \u00B7 осталось ") + *due : QString());
}
QString KkStrings::paidLine(const QString &status, const QString &paid, const std::optional<QString> &due) const {
    return status + QStringLiteral(" \u00B7 төленді ") + paid +
           (due ? QStringLiteral(" \u00B7 қалды ") + *due : QString());
}

QString Strings::refundLine(const QString &amount, const QString &channel) const {
    return QStringLiteral("Возврат ") + amount + u' ' + channel;
}
QString KkStrings::refundLine(const QString &amount, const QString &channel) const {
    return QStringLiteral("Қайтару ") + amount + u' ' + channel;
}

// The button's label is spelled out inside the sentence, here and again in moneyNotBack().
// Renaming the button means changing both methods in both languages, or the hint points at a label
// that no longer exists.
QString Strings::refundDueHint(const QString &amount) const {
    return QStringLiteral("К возврату гостю: ") + amount +
           QStringLiteral(". Кнопка «Возврат денег», подтверждает администратор");
}
QString KkStrings::refundDueHint(const QString &amount) const {
    return QStringLiteral("Қонаққа қайтарылатыны: ") + amount +
           QStringLiteral(". «Ақшаны қайтару» түймесі, әкімші растайды");
}

QString Strings::businessDay(const QString &day) const { return QStringLiteral("Бизнес-день ") + day; }
QString KkStrings::businessDay(const QString &day) const { return QStringLiteral("Бизнес-күн: ") + day; }

// The minus sign touches the amount.
QString Strings::kaspiRefunds(const QString &amount) const {
    // The sign is part of the literal (U+2212, not a hyphen), so the amount has to come in
    // unsigned; a negative one would show two signs.
    return QStringLiteral("Возвраты переводом Kaspi: \u2212") + amount;
}
QString KkStrings::kaspiRefunds(const QString &amount) const {
    return QStringLiteral("Kaspi аударымымен қайтарулар: \u2212") + amount;
}

// Nothing is calculated here: `net` is expected with the refunds already taken off, and `amount`
// without that deduction. Both are strings, so swapping them would go unnoticed by the compiler.
QString Strings::takenNet(const QString &amount, const QString &net) const {
    return QStringLiteral("Принято: ") + amount + QStringLiteral(" \u00B7 за вычетом возвратов: ") + net;
}
QString KkStrings::takenNet(const QString &amount, const QString &net) const {
    return QStringLiteral("Қабылданды: ") + amount + QStringLiteral(" \u00B7 қайтаруларды шегергенде: ") + net;
}

// Way of payment, payments, refunds, for reconciliation.
QStringList Strings::totalsHeaders() const {
    // Headers are matched to columns by position alone. A column added or moved here needs the
    // same change in the Kazakh list, or the two languages would label the same figures
    // differently.
    return {QStringLiteral("Способ"), QStringLiteral("Оплат"), QStringLiteral("Возвраты"),
            QStringLiteral("Для сверки")};
}
QStringList KkStrings::totalsHeaders() const {
    return {QStringLiteral("Тәсіл"), QStringLiteral("Төлем"), QStringLiteral("Қайтарулар"),
            QStringLiteral("Салыстыру үшін")};
}

// The participle is masculine, so the title must be a masculine noun phrase such as "Заказ № 5".
// The same holds for orderCancelled(), cancelledWrittenOff() and alreadyReadyWriteOff().
QString Strings::orderAcceptedText(const QString &title) const { return title + QStringLiteral(" принят"); }
QString KkStrings::orderAcceptedText(const QString &title) const { return title + QStringLiteral(" қабылданды"); }

QString Strings::sentTicketAtShort(const QString &time) const {
    return QStringLiteral("Отправлен на кухню. Тикет напечатается сам в ") + time;
}
QString KkStrings::sentTicketAtShort(const QString &time) const {
    // "кезінде" after the time carries the case, so the time stays bare here, unlike in
    // placedAt().
    return QStringLiteral("Асханаға жіберілді. Тікет ") + time + QStringLiteral(" кезінде өзі басылады");
}

QString Strings::startNowTitle(int number) const { return numbered(u"Начать заказ \u2116", number, u" сейчас?"); }
QString KkStrings::startNowTitle(int number) const {
    return numbered(u"\u2116", number, u" тапсырысты қазір бастау керек пе?");
}

// Builds the text from one fixed sentence and two optional parts. With "14:20" and true it gives
// "По расчёту кухня начнёт в 14:20. Заказ сразу появится у поваров как обычный, кухонный тикет
// напечатается сейчас." and then the note on the order's history. With nullopt and false only the
// fixed wording remains.
QString Strings::startNowText(const std::optional<QString> &startTime, bool ticketPrintsNow) const {
    QString text;
    // This sentence closes itself with a full stop and a space, because the next one is appended
    // directly after it.
    if (startTime) text = QStringLiteral("По расчёту кухня начнёт в ") + *startTime + QStringLiteral(". ");
    text += QStringLiteral("Заказ сразу появится у поваров как обычный");
    // The sentence before is still open, so this part starts with a comma; the full stop comes
    // with the last literal whether or not the part was added.
    if (ticketPrintsNow) text += QStringLiteral(", кухонный тикет напечатается сейчас");
    return text + QStringLiteral(". В истории заказа будет видно, кто начал раньше.");
}
QString KkStrings::startNowText(const std::optional<QString> &startTime, bool ticketPrintsNow) const {
    QString text;
    // The optional parts follow the same conditions as in the Russian text. A change to when a
    // part appears has to be made in both bodies, since they share no code.
    if (startTime) text = QStringLiteral("Есеп бойынша ас үй ") + *startTime + QStringLiteral(" бастайды. ");
    text += QStringLiteral("Тапсырыс аспазшыларда кәдімгідей бірден пайда болады");
    if (ticketPrintsNow) text += QStringLiteral(", ас үй чегі қазір басылады");
    return text + QStringLiteral(". Тапсырыс тарихында кім ертерек бастағаны көрінеді.");
}

QString Strings::startedNow(int number) const { return numbered(u"Заказ \u2116", number, u" отправлен поварам"); }
QString KkStrings::startedNow(int number) const {
    return numbered(u"\u2116", number, u" тапсырыс аспазшыларға жіберілді");
}

// "на" takes the accusative, which for a masculine inanimate noun looks like the nominative:
// "Жалоба на заказ № 5". A feminine name would need another form, and nothing here inflects it.
// noShowTitle() and cancelNamed() rely on the same thing.
QString Strings::complaintAbout(const QString &orderName) const { return QStringLiteral("Жалоба на ") + orderName; }
QString KkStrings::complaintAbout(const QString &orderName) const { return QStringLiteral("Шағым: ") + orderName; }

QString Strings::noShowTitle(const QString &orderName) const {
    return QStringLiteral("Гость не забрал ") + orderName + u'?';
}
QString KkStrings::noShowTitle(const QString &orderName) const {
    // The order is the direct object of the verb, so its name gets an ending first: "№ 5 тапсырыс"
    // becomes "Қонақ № 5 тапсырысты алмады ма?". A name that accusative() does not recognise goes
    // in unchanged.
    return QStringLiteral("Қонақ ") + accusative(orderName) + QStringLiteral(" алмады ма?");
}

QString Strings::newTime(const QString &day, const QString &time) const {
    return QStringLiteral("Новое время: ") + day + u' ' + time;
}
QString KkStrings::newTime(const QString &day, const QString &time) const {
    return QStringLiteral("Жаңа уақыт: ") + day + u' ' + time;
}

QString Strings::preorderMoved(const QString &day, const QString &time) const {
    return QStringLiteral("Предзаказ перенесён на ") + day + u' ' + time;
}
QString KkStrings::preorderMoved(const QString &day, const QString &time) const {
    return QStringLiteral("Алдын ала тапсырыс ауыстырылды: ") + day + u' ' + time;
}

// Covers a move that also changed the order's number, where preorderMoved() gives only the new day
// and time. The request to print the receipt again matches the one in renumberedText().
QString Strings::preorderMovedRenumbered(const QString &day, const QString &time, int number) const {
    return QStringLiteral("Предзаказ перенесён на ") + day + u' ' + time +
           numbered(u", новый номер \u2116 ", number, u". Напечатайте чек заново");
}
QString KkStrings::preorderMovedRenumbered(const QString &day, const QString &time, int number) const {
    // Here "уақытына" takes the case ending for both day and time, so neither passes through
    // kkCase, and the number lands in the middle of the second half.
    return QStringLiteral("Алдын ала тапсырыс ") + day + u' ' + time +
           numbered(u" уақытына ауыстырылды, жаңа нөмір \u2116 ", number, u". Чекті қайта басып шығарыңыз");
}

QString Strings::cantCancelNow(const QString &title, const QString &status) const {
    return title + QStringLiteral(" отменить уже нельзя: ") + status;
}
QString KkStrings::cantCancelNow(const QString &title, const QString &status) const {
    // The status goes into brackets that open in one literal and close with the final character,
    // so the two have to be edited together.
    return title + QStringLiteral(": енді бас тартуға болмайды (қазір: ") + status + u')';
}

QString Strings::orderCancelled(const QString &title) const { return title + QStringLiteral(" отменён"); }
QString KkStrings::orderCancelled(const QString &title) const { return title + QStringLiteral(" жойылды"); }

QString Strings::cancelledWrittenOff(const QString &title) const {
    return title + QStringLiteral(" отменён, продукты списаны");
}
QString KkStrings::cancelledWrittenOff(const QString &title) const {
    return title + QStringLiteral(" жойылды, өнімдер есептен шығарылды");
}

QString Strings::alreadyReadyWriteOff(const QString &title) const {
    return title + QStringLiteral(" уже готов: отмена со списанием");
}
QString KkStrings::alreadyReadyWriteOff(const QString &title) const {
    return title + QStringLiteral(" дайын болып қойған: есептен шығарумен жойылады");
}

// Takes the name of one line of the order, not the order's title, and quotes it so that a dish
// name of several words reads as one unit.
QString Strings::lineCooking(const QString &line) const { return quoted(line) + QStringLiteral(" уже готовится"); }
QString KkStrings::lineCooking(const QString &line) const { return quoted(line) + QStringLiteral(" дайындалып жатыр"); }

QString Strings::cancelCookingOrder(const QString &title) const {
    return QStringLiteral("Отмена заказа, который уже готовят: ") + title;
}
QString KkStrings::cancelCookingOrder(const QString &title) const {
    return QStringLiteral("Дайындалып жатқан тапсырыстан бас тарту: ") + title;
}

QString Strings::cancelNamed(const QString &orderName) const { return QStringLiteral("Отменить ") + orderName; }
QString KkStrings::cancelNamed(const QString &orderName) const {
    // With the possessive ending the name can take the ablative directly: "№ 5 оқу тапсырысы"
    // gives "№ 5 оқу тапсырысынан бас тарту". Every other name, the plain "№ 5 тапсырыс" included,
    // falls to the colon form, which needs no ending.
    if (orderName.endsWith(kOrderWordPossessive)) return orderName + QStringLiteral("нан бас тарту");
    return orderName + QStringLiteral(": бас тарту");
}

QString Strings::cancelNumber(int number, bool ready) const {
    // The no-break space keeps the sign and the number on one line when a title or button wraps.
    // `ready` changes only the words before the number.
    return numbered(ready ? u"Отменить готовый заказ \u2116\u00A0" : u"Отменить заказ \u2116\u00A0", number);
}
QString KkStrings::cancelNumber(int number, bool ready) const {
    // In Kazakh the number comes first, so `ready` selects the text after it rather than the text
    // before.
    return numbered(u"\u2116\u00A0", number, ready ? u" дайын тапсырыстан бас тарту" : u" тапсырыстан бас тарту");
}

// The wording fixes the order of work: cancel first, then return the money by a separate action.
// The amount is the sum paid, already formatted.
QString Strings::moneyNotBack(const QString &amountPaid) const {
    return QStringLiteral("Деньги сами не вернутся: после отмены верните ") + amountPaid +
           QStringLiteral(" кнопкой «Возврат денег».");
}
QString KkStrings::moneyNotBack(const QString &amountPaid) const {
    return QStringLiteral("Ақша өздігінен қайтпайды: бас тартқаннан кейін ") + amountPaid +
           QStringLiteral(" «Ақшаны қайтару» түймесімен қайтарыңыз.");
}

// A code without a row shows the same text as "OTHER", so a new code from the server stays
// indistinguishable from it until it gets a row in kReadyReasons. One row serves both languages.
QString Strings::readyReason(const QString &code) const { return ruText(kReadyReasons, code, u"Другое"); }
QString KkStrings::readyReason(const QString &code) const { return kkText(kReadyReasons, code, u"Басқа"); }

// Appended to the order's line, hence the leading " · ".
QString Strings::unpaidAmount(const QString &amount) const { return QStringLiteral(" \u00B7 не оплачено ") + amount; }
QString KkStrings::unpaidAmount(const QString &amount) const { return QStringLiteral(" \u00B7 төленбеген ") + amount; }

// `complete` picks the verb and nothing else: true gives "Завершить", false "Отменить". The day
// follows "от" and so has to come in the genitive, as in "от 5 мая".
QString Strings::settleTitle(const QString &orderName, const QString &day, bool complete) const {
    return (complete ? QStringLiteral("Завершить ") : QStringLiteral("Отменить ")) + orderName +
           QStringLiteral(" от ") + day;
}
QString KkStrings::settleTitle(const QString &orderName, const QString &day, bool complete) const {
    // The action stands after the colon, so neither the order's name nor the day needs an ending,
    // whichever verb is chosen.
    return orderName + QStringLiteral(", ") + day + QStringLiteral(": ") +
           (complete ? QStringLiteral("аяқтау") : QStringLiteral("бас тарту"));
}

// The past tense and the day set this apart from cancelCookingOrder(), which speaks of an order
// still being cooked.
QString Strings::cancelCookedOrder(const QString &title, const QString &day) const {
    return QStringLiteral("Отмена заказа, который уже готовили: ") + title + QStringLiteral(" от ") + day;
}
QString KkStrings::cancelCookedOrder(const QString &title, const QString &day) const {
    return QStringLiteral("Дайындалған тапсырыстан бас тарту: ") + title + QStringLiteral(", ") + day;
}

// `time` is when the preorder is due and `readyTime` an optional second time. With both set the
// line reads "Самовывоз 5 мая к 18:00 · готов к 17:45"; with nullopt it ends after 18:00,
// separator included.
QString Strings::preorderLine(const QString &type, const QString &day, const QString &time,
                              const std::optional<QString> &readyTime) const {
    return type + u' ' + day + QStringLiteral(" к ") + time +
           (readyTime ? QStringLiteral(" \u00B7 готов к ") + *readyTime : QString());
}
QString KkStrings::preorderLine(const QString &type, const QString &day, const QString &time,
                                const std::optional<QString> &readyTime) const {
    return type + QStringLiteral(": ") + day + u' ' + kkCase(time, KkCase::dat) +
           (readyTime ? QStringLiteral(" \u00B7 ") + kkCase(*readyTime, KkCase::dat) + QStringLiteral(" дайын")
                      : QString());
}

QString Strings::notToKitchen(const QString &status) const {
    return QStringLiteral("На кухню не идёт \u00B7 ") + status;
}
QString KkStrings::notToKitchen(const QString &status) const {
    return QStringLiteral("Асханаға жіберілмейді \u00B7 ") + status;
}

QString Strings::inKitchen(const QString &status) const { return QStringLiteral("На кухне \u00B7 ") + status; }
QString KkStrings::inKitchen(const QString &status) const { return QStringLiteral("Асханада \u00B7 ") + status; }

QString Strings::releaseAt(const QString &time) const { return QStringLiteral("Отправка на кухню в ") + time; }
QString KkStrings::releaseAt(const QString &time) const { return QStringLiteral("Асханаға жіберу: ") + time; }

// Stands on its own, with a capital and a colon, while unpaidAmount() starts with a separator
// because it continues a line. The two are not interchangeable.
QString Strings::notPaidAmount(const QString &amount) const { return QStringLiteral("Не оплачен: ") + amount; }
QString KkStrings::notPaidAmount(const QString &amount) const { return QStringLiteral("Төленбеген: ") + amount; }

QString Strings::adminRefusedWhy(const QString &comment) const {
    // An empty comment would leave the colon with nothing after it, so this text suits only a
    // refusal that has one.
    return QStringLiteral("Администратор отказал: ") + comment;
}
QString KkStrings::adminRefusedWhy(const QString &comment) const {
    return QStringLiteral("Әкімші бас тартты: ") + comment;
}

}  // namespace tolvu
