// Notices about the order being edited, parked drafts, the dish choice and promotions that
// were held back.

#include "till/i18n/strings.h"

#include "till/i18n/text_parts.h"

namespace tolvu {

namespace {

// Words the notices that tell the cashier what happened to an order and what to do next. Many are
// a title or a message from the caller followed by a fixed ending, in a Russian and a Kazakh
// version, so the incoming part must not end in a full stop. The three helpers at the top build
// the lists of promotion names, which promotionHeldLine() and promotionHeldText() put at the start
// of their sentences. No state is kept and no order of calls is needed.
QString quotedList(const QStringList &names) {
    QStringList quotedNames;
    for (const QString &name : names) quotedNames.append(quoted(name));
    return quotedNames.join(QStringLiteral(", "));
}

// Russian: "Акция", "Акция «A»", "Акции «A», «B»". Kazakh: "Акция", "«A» акциясы",
// "«A», «B» акциялары".
QString promotionsRu(const QStringList &names) {
    if (names.isEmpty()) return QStringLiteral("Акция");
    return (names.size() == 1 ? QStringLiteral("Акция ") : QStringLiteral("Акции ")) + quotedList(names);
}

// Kazakh puts the noun behind the names with a possessive ending, so names and noun trade places
// against promotionsRu(). The empty list has to be caught first, as " акциялары" alone would start
// with a space and belong to no name.
QString promotionsKk(const QStringList &names) {
    if (names.isEmpty()) return QStringLiteral("Акция");
    return quotedList(names) + (names.size() == 1 ? QStringLiteral(" акциясы") : QStringLiteral(" акциялары"));
}

}  // namespace

QString Strings::acceptOutsideHours(const QString &message) const {
    return message + QStringLiteral(". Принять заказ?");
}
QString KkStrings::acceptOutsideHours(const QString &message) const {
    return message + QStringLiteral(". Тапсырысты қабылдайсыз ба?");
}

QString Strings::cantChangeHere(const QString &leftText) const {
    return leftText + QStringLiteral(". Менять его здесь нельзя");
}
QString KkStrings::cantChangeHere(const QString &leftText) const {
    return leftText + QStringLiteral(". Оны мұнда өзгертуге болмайды");
}

// Claims that the screen already shows the fresh version, so it is true only after that version
// has been loaded; when loading failed, staleNoFresh() is the text to use.
QString Strings::changedElsewhere(const QString &title) const {
    return title + QStringLiteral(" изменили на другом устройстве: на экране его свежая версия, повторите действие");
}
QString KkStrings::changedElsewhere(const QString &title) const {
    return title + QStringLiteral(" басқа құрылғыда өзгертілді: экранда оның жаңа нұсқасы, әрекетті қайталаңыз");
}

QString Strings::staleNoFresh(const QString &title) const {
    return title + QStringLiteral(" изменился, а свежую версию получить не удалось: проверьте связь и повторите");
}
QString KkStrings::staleNoFresh(const QString &title) const {
    return title + QStringLiteral(" өзгерді, бірақ жаңа нұсқасын алу мүмкін болмады: байланысты тексеріп, қайталаңыз");
}

QString Strings::orderCancelledLeft(const QString &title) const {
    return title + QStringLiteral(" отменён. На экране новый заказ");
}
QString KkStrings::orderCancelledLeft(const QString &title) const {
    return title + QStringLiteral(" жойылды. Экранда жаңа тапсырыс");
}

// A training order doesn't go to the kitchen, so its text says only that it can't be changed any
// more. With "Заказ № 42", "Готовится" and false the result begins "Заказ № 42 уже ушёл на кухню
// (сейчас: Готовится)". `status` is shown as given, so it must be words and not a code.
QString Strings::orderLeft(const QString &title, const QString &status, bool training) const {
    return title + (training ? QStringLiteral(" уже нельзя изменить") : QStringLiteral(" уже ушёл на кухню")) +
           QStringLiteral(" (сейчас: ") + status + QStringLiteral("). Он в «Заказах смены», на экране новый заказ");
}
QString KkStrings::orderLeft(const QString &title, const QString &status, bool training) const {
    return title + (training ? QStringLiteral(" енді өзгертілмейді") : QStringLiteral(" асханаға кетіп қалған")) +
           QStringLiteral(" (қазір: ") + status +
           QStringLiteral("). Ол «Ауысым тапсырыстары» бөлімінде, экранда жаңа тапсырыс");
}

QString Strings::pricesChanged(const QString &total) const {
    return QStringLiteral("Цены изменились, корзина пересчитана: проверьте итог ") + total +
           QStringLiteral(" и подтвердите снова");
}
QString KkStrings::pricesChanged(const QString &total) const {
    return QStringLiteral("Бағалар өзгерді, себет қайта есептелді: жиыны ") + total +
           QStringLiteral(", тексеріп, қайта растаңыз");
}

QString Strings::sentToKitchen(const QString &title) const { return title + QStringLiteral(" отправлен на кухню"); }
QString KkStrings::sentToKitchen(const QString &title) const { return title + QStringLiteral(" асханаға жіберілді"); }

QString Strings::sentTicketAt(const QString &title, const QString &time) const {
    return title + QStringLiteral(" отправлен на кухню. Кухонный тикет напечатается сам в ") + time +
           QStringLiteral(", когда пора готовить");
}
// The time stands before "кезінде", which takes the case ending, so it goes in without kkCase().
QString KkStrings::sentTicketAt(const QString &title, const QString &time) const {
    return title + QStringLiteral(" асханаға жіберілді. Асхана тікеті дайындайтын уақыт келгенде, ") + time +
           QStringLiteral(" кезінде өзі басылады");
}

// Continues a text such as sentToKitchen() or sentTicketAt() returns; both end without a full
// stop, so the ". " here joins the sentences. "Он" refers to the order named in the first one.
QString Strings::sentLeft(const QString &text) const {
    return text + QStringLiteral(". Он в «Заказах смены», на экране новый заказ");
}
QString KkStrings::sentLeft(const QString &text) const {
    return text + QStringLiteral(". Ол «Ауысым тапсырыстары» бөлімінде, экранда жаңа тапсырыс");
}

QString Strings::trainingReady(const QString &title) const {
    return title + QStringLiteral(" готов: учебный заказ на кухню не идёт");
}
QString KkStrings::trainingReady(const QString &title) const {
    return title + QStringLiteral(" дайын: оқу тапсырысы асханаға жіберілмейді");
}

// Here the number sign touches the number.
QString Strings::draftResumed(int number) const {
    return QStringLiteral("Продолжаем заказ \u2116") + QString::number(number);
}
QString KkStrings::draftResumed(int number) const {
    return QStringLiteral("\u2116") + QString::number(number) + QStringLiteral(" тапсырысты жалғастырамыз");
}

QString Strings::emptyDraftDeleted(int number) const {
    return QStringLiteral("Пустой черновик \u2116") + QString::number(number) + QStringLiteral(" удалён");
}
QString KkStrings::emptyDraftDeleted(int number) const {
    return QStringLiteral("\u2116") + QString::number(number) + QStringLiteral(" бос жоба жойылды");
}

QString Strings::chooseOneOf(const QString &group) const {
    return QStringLiteral("Выберите ") + quoted(group) + QStringLiteral(": без этого в заказ не добавить");
}
QString KkStrings::chooseOneOf(const QString &group) const {
    return quoted(group) + QStringLiteral(" таңдаңыз: онсыз тапсырысқа қосылмайды");
}

// The limit is printed as given: choosing between this text, chooseOneOf() and chooseFromTo()
// according to the group's limits is the caller's task.
QString Strings::chooseAtLeast(const QString &group, int minimum) const {
    return quoted(group) + QStringLiteral(": выберите не меньше ") + QString::number(minimum);
}
QString KkStrings::chooseAtLeast(const QString &group, int minimum) const {
    return quoted(group) + QStringLiteral(": кемінде ") + QString::number(minimum) + QStringLiteral(" таңдаңыз");
}

QString Strings::chooseFromTo(const QString &group, int minimum, int maximum) const {
    return quoted(group) + QStringLiteral(": выберите от ") + QString::number(minimum) + QStringLiteral(" до ") +
           QString::number(maximum);
}
QString KkStrings::chooseFromTo(const QString &group, int minimum, int maximum) const {
    // "From" and "to" are said with the ablative on the first number and the dative before "дейін"
    // on the second. The ending depends on how each number is read aloud, so both go through
    // kkCase(), which takes text, hence QString::number().
    return quoted(group) + QStringLiteral(": ") + kkCase(QString::number(minimum), KkCase::abl) + u' ' +
           kkCase(QString::number(maximum), KkCase::dat) + QStringLiteral(" дейін таңдаңыз");
}

QString Strings::groupStopped(const QString &group) const {
    return quoted(group) + QStringLiteral(" сейчас нет в продаже: блюдо не продать");
}
QString KkStrings::groupStopped(const QString &group) const {
    return quoted(group) + QStringLiteral(" қазір сатылымда жоқ: тағамды сату мүмкін емес");
}

// `unconfirmed`: a manual discount of the order still waits for its confirmation.
QString Strings::promotionHeldLine(const QStringList &names, bool unconfirmed) const {
    // Below 2 and not equal to 1: with no names promotionsRu() returns the singular "Акция", and
    // the verb has to agree with it. An empty list thus gives "Акция ждёт подтверждения скидки";
    // "A" and "B" with `unconfirmed` false give "Акции «A», «B» не применены: не вместе с ручной
    // скидкой".
    const bool one = names.size() < 2;
    if (unconfirmed) {
        return promotionsRu(names) + (one ? QStringLiteral(" ждёт") : QStringLiteral(" ждут")) +
               QStringLiteral(" подтверждения скидки");
    }
    return promotionsRu(names) + (one ? QStringLiteral(" не применена") : QStringLiteral(" не применены")) +
           QStringLiteral(": не вместе с ручной скидкой");
}
QString KkStrings::promotionHeldLine(const QStringList &names, bool unconfirmed) const {
    // The Kazakh predicates are the same for one promotion and several, so only the noun from
    // promotionsKk() shows the number.
    if (unconfirmed) return promotionsKk(names) + QStringLiteral(" жеңілдіктің расталуын күтуде");
    return promotionsKk(names) + QStringLiteral(" қолданылмады: қолмен берілген жеңілдікпен үйлеспейді");
}

QString Strings::promotionHeldText(const QStringList &names, bool unconfirmed) const {
    const bool one = names.size() < 2;
    if (unconfirmed) {
        return promotionsRu(names) + (one ? QStringLiteral(" ждёт") : QStringLiteral(" ждут")) +
               QStringLiteral(" подтверждения: в заказе ручная скидка");
    }
    // The pronoun has to follow the same flag as the verb: "не применена" goes with "её" for none
    // or one, "не применены" with "их" from two on.
    return promotionsRu(names) + (one ? QStringLiteral(" не применена") : QStringLiteral(" не применены")) +
           QStringLiteral(": правило сети не разрешает ") + (one ? QStringLiteral("её") : QStringLiteral("их")) +
           QStringLiteral(" вместе с ручной скидкой");
}
QString KkStrings::promotionHeldText(const QStringList &names, bool unconfirmed) const {
    // Needed only for the pronoun; the waiting text returns before it is used.
    const bool one = names.size() < 2;
    if (unconfirmed) return promotionsKk(names) + QStringLiteral(" растауды күтуде: тапсырыста қолмен берілген жеңілдік бар");
    return promotionsKk(names) + QStringLiteral(" қолданылмады: желі ережесі ") +
           (one ? QStringLiteral("оны") : QStringLiteral("оларды")) +
           QStringLiteral(" қолмен берілген жеңілдікпен бірге қолдануға рұқсат бермейді");
}

}  // namespace tolvu
