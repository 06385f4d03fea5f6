// Order entry: the main screen's bars and chips, the menu and the dish choice, the cart and
// its timing, parked drafts and the stop list.

#include "till/i18n/strings.h"

#include "till/i18n/text_parts.h"

namespace tolvu {

// Joins fixed Russian or Kazakh words with values that the caller has already formatted, and
// returns one ready line of text. The texts come in pairs: the Strings method gives the Russian
// and the KkStrings method of the same name the Kazakh, with the same parameters but often another
// word order. Counts and order numbers go in through numbered() or ruCount(), names of dishes and
// categories through quoted(), and Kazakh times that need a case ending through kkCase(). The
// methods are const and keep nothing between calls, so they can be called in any order.
QString Strings::orderTabTotal(const QString &total) const { return QStringLiteral("Заказ \u00B7 ") + total; }
QString KkStrings::orderTabTotal(const QString &total) const { return QStringLiteral("Тапсырыс \u00B7 ") + total; }

// The Kazakh word keeps a non-breaking hyphen; the Russian one the hyphen-minus.
QString Strings::stopListCount(int count) const { return numbered(u"В стоп-листе: ", count); }
QString KkStrings::stopListCount(int count) const { return numbered(u"Стоп\u2011тізімде: ", count); }

// The title opens the sentence and "оплачен" is masculine, so the title has to be a masculine
// phrase such as the "Заказ № 42" that orderTitle() returns.
QString Strings::paidNotSent(const QString &title) const {
    return title + QStringLiteral(" оплачен, но не отправлен на кухню");
}
QString KkStrings::paidNotSent(const QString &title) const {
    return title + QStringLiteral(" төленді, бірақ асханаға жіберілмеді");
}

// Zero and negative minutes both mean that the start is due, so anything below 1 reads "кухня
// начинает сейчас". With 42, "18:30" and 15 the parts join into "Пора начинать: № 42 к 18:30,
// кухня начнёт через 15 мин".
QString Strings::preorderStartsSoon(int number, const QString &dueTime, int minutesToStart) const {
    return numbered(u"Пора начинать: \u2116 ", number, u" к ") + dueTime +
           (minutesToStart < 1 ? QStringLiteral(", кухня начинает сейчас")
                               : numbered(u", кухня начнёт через ", minutesToStart, u" мин"));
}
// Both branches begin with "уақытына", which carries the case ending for the time before it. That
// is why dueTime goes in bare here, without kkCase(), and why a new branch would have to start
// with the same word.
QString KkStrings::preorderStartsSoon(int number, const QString &dueTime, int minutesToStart) const {
    return numbered(u"Бастау уақыты: \u2116 ", number, u" ") + dueTime +
           (minutesToStart < 1 ? QStringLiteral(" уақытына, асхана қазір бастайды")
                               : numbered(u" уақытына, асхана ", minutesToStart, u" мин кейін бастайды"));
}

// Site orders: `manual` means they wait for a cashier to accept them.
QString Strings::siteModeWord(bool manual) const {
    return manual ? QStringLiteral("Сайт: вручную") : QStringLiteral("Сайт: сразу");
}
QString KkStrings::siteModeWord(bool manual) const {
    return manual ? QStringLiteral("Сайт: қолмен") : QStringLiteral("Сайт: бірден");
}

QString Strings::siteModeShort(bool manual) const {
    return manual ? QStringLiteral("С сайта: вручную") : QStringLiteral("С сайта: сразу");
}
QString KkStrings::siteModeShort(bool manual) const {
    return manual ? QStringLiteral("Сайттан: қолмен") : QStringLiteral("Сайттан: бірден");
}

QString Strings::siteModeState(bool manual) const {
    return manual ? QStringLiteral("Вручную") : QStringLiteral("Сразу");
}
QString KkStrings::siteModeState(bool manual) const {
    return manual ? QStringLiteral("Қолмен") : QStringLiteral("Бірден");
}

// Here `manual` is the mode that has just come into force, not the one that was left: the text
// says what happens from now on.
QString Strings::siteModeSwitched(bool manual) const {
    return manual ? QStringLiteral("Заказы с сайта теперь принимаются вручную")
                  : QStringLiteral("Заказы с сайта теперь уходят на кухню сразу");
}
QString KkStrings::siteModeSwitched(bool manual) const {
    return manual ? QStringLiteral("Сайт тапсырыстары енді қолмен қабылданады")
                  : QStringLiteral("Сайт тапсырыстары енді асханаға бірден кетеді");
}

// Two sentences joined by ". ", without a closing full stop (it is a tooltip).
QString Strings::siteModeHint(bool manual, bool mayChange) const {
    const QString mode =
        manual ? QStringLiteral("Заказы с сайта и из приложения ждут «Принять» и только потом уходят на кухню")
               : QStringLiteral("Заказы с сайта и из приложения уходят на кухню сразу");
    // The action names the opposite of the current mode, since pressing switches it: with `manual`
    // true the tooltip ends in "отправлять их сразу". The permission is tested first, so a user
    // who may not change the mode reads who can, and gets no invitation to press.
    const QString action = !mayChange ? QStringLiteral("Переключает администратор")
                           : manual ? QStringLiteral("Нажмите, чтобы отправлять их сразу")
                                    : QStringLiteral("Нажмите, чтобы принимать их вручную");
    return mode + QStringLiteral(". ") + action;
}
QString KkStrings::siteModeHint(bool manual, bool mayChange) const {
    const QString mode =
        manual ? QStringLiteral(
                     "Сайт пен қосымша тапсырыстары «Қабылдау» түймесін күтеді, содан кейін ғана асханаға кетеді")
               : QStringLiteral("Сайт пен қосымша тапсырыстары асханаға бірден кетеді");
    const QString action = !mayChange ? QStringLiteral("Әкімші ауыстырады")
                           : manual   ? QStringLiteral("Оларды бірден жіберу үшін басыңыз")
                                    : QStringLiteral("Оларды қолмен қабылдау үшін басыңыз");
    return mode + QStringLiteral(". ") + action;
}

QString Strings::shiftOpenSince(const QString &time) const { return QStringLiteral("Смена открыта с ") + time; }
// The word "бері" (since) governs the ablative, so the time needs an ending. Kazakh endings follow
// the sound of the last word as it is read aloud, which for a time is its last number, so the
// ending can't be a fixed part of the literal.
QString KkStrings::shiftOpenSince(const QString &time) const {
    return QStringLiteral("Ауысым ") + kkCase(time, KkCase::abl) + QStringLiteral(" бері ашық");
}

// Russian has three noun forms after a number, passed here in the order one, few, many: 1 and 21
// take "ошибка", 2 to 4 "ошибки", 5 and 11 "ошибок".
QString Strings::printErrors(int count) const {
    return QStringLiteral("Печать: ") + ruCount(count, u"ошибка", u"ошибки", u"ошибок");
}
QString KkStrings::printErrors(int count) const { return numbered(u"Принтер: ", count, u" қате"); }

// The number stands after a colon with no noun behind it, which spares the plural forms: 1 and 5
// read equally well.
QString Strings::printWaiting(int count) const { return numbered(u"В очереди печати: ", count); }
QString KkStrings::printWaiting(int count) const { return numbered(u"Кезекте: ", count); }

QString Strings::screenNow(const QString &modeName) const { return QStringLiteral("Сейчас: ") + modeName; }
QString KkStrings::screenNow(const QString &modeName) const { return QStringLiteral("Қазір: ") + modeName; }

QString Strings::inOrderCount(int count) const { return numbered(u"В заказе: ", count); }
QString KkStrings::inOrderCount(int count) const { return numbered(u"Тапсырыста: ", count); }

QString Strings::inOrderAmount(const QString &price) const { return QStringLiteral("В заказ \u00B7 ") + price; }
QString KkStrings::inOrderAmount(const QString &price) const { return QStringLiteral("Тапсырысқа \u00B7 ") + price; }

QString Strings::addAmount(const QString &price) const { return QStringLiteral("Добавить \u00B7 ") + price; }
QString KkStrings::addAmount(const QString &price) const { return QStringLiteral("Қосу \u00B7 ") + price; }

QString Strings::requiredAtLeast(int minimum) const { return numbered(u"обязательно, не меньше ", minimum); }
QString KkStrings::requiredAtLeast(int minimum) const { return numbered(u"міндетті, кемінде ", minimum); }

QString Strings::notMoreThan(int maximum) const { return numbered(u"не больше ", maximum); }
// Kazakh puts the limit before the words, so the text is the suffix and the order is the reverse
// of the Russian: 3 gives "3 артық емес" against "не больше 3".
QString KkStrings::notMoreThan(int maximum) const { return numbered(u"", maximum, u" артық емес"); }

QString Strings::perUnit(const QString &price) const { return QStringLiteral("по ") + price; }
QString KkStrings::perUnit(const QString &price) const { return QStringLiteral("бірі ") + price; }

QString Strings::lineRemoved(const QString &title) const { return QStringLiteral("Удалено: ") + title; }
QString KkStrings::lineRemoved(const QString &title) const { return QStringLiteral("Өшірілді: ") + title; }

// The name stands after "в" in the middle of the sentence, so it should begin in lower case, as
// orderNamed() returns it: "Позиция добавлена в заказ № 42". The accusative of "заказ" looks like
// the nominative, so the name needs no inflection.
QString Strings::lineAdded(const QString &orderName, const QString &amount) const {
    return QStringLiteral("Позиция добавлена в ") + orderName + QStringLiteral(": к доплате ") + amount;
}
QString KkStrings::lineAdded(const QString &orderName, const QString &amount) const {
    return QStringLiteral("Позиция қосылды: ") + orderName + QStringLiteral(", қосымша төлем ") + amount;
}

// Appended to the sent note, hence the leading " · ".
QString Strings::withChange(const QString &amount) const { return QStringLiteral(" \u00B7 сдача ") + amount; }
QString KkStrings::withChange(const QString &amount) const { return QStringLiteral(" \u00B7 қайтарым ") + amount; }

QString Strings::notSoldNow(const QString &dish) const { return quoted(dish) + QStringLiteral(" сейчас не продаётся"); }
QString KkStrings::notSoldNow(const QString &dish) const { return quoted(dish) + QStringLiteral(" қазір сатылмайды"); }

QString Strings::notSoldBySchedule(const QString &dish, const QString &availability) const {
    return quoted(dish) + QStringLiteral(" сейчас не продаётся по расписанию меню. ") + availability;
}
QString KkStrings::notSoldBySchedule(const QString &dish, const QString &availability) const {
    return quoted(dish) + QStringLiteral(" мәзір кестесі бойынша қазір сатылмайды. ") + availability;
}

// This stop is lifted elsewhere by an administrator, so the text offers no way to sell the dish
// from the till, unlike stopListedSell(), which names a permission for it.
QString Strings::manualStopNotSold(const QString &dish) const {
    return quoted(dish) + QStringLiteral(" в стоп-листе филиала. Снять стоп-лист может администратор в Duvadoze");
}
QString KkStrings::manualStopNotSold(const QString &dish) const {
    return quoted(dish) +
           QStringLiteral(" филиалдың стоп\u2011тізімінде. Стоп\u2011тізімді әкімші Duvadoze қосымшасында алады");
}

// Without a reason the colon goes too, and the first sentence ends right after "в стоп-листе". The
// test is for presence and not for content, so pass no value instead of an empty string when there
// is no reason. With "нет рыбы" the middle reads "в стоп-листе: нет рыбы. Продать".
QString Strings::stopListedSell(const QString &dish, const std::optional<QString> &reason) const {
    return quoted(dish) + QStringLiteral(" в стоп-листе") + (reason ? QStringLiteral(": ") + *reason : QString()) +
           QStringLiteral(". Продать из стоп-листа может только сотрудник с таким разрешением");
}
QString KkStrings::stopListedSell(const QString &dish, const std::optional<QString> &reason) const {
    return quoted(dish) + QStringLiteral(" стоп\u2011тізімде") + (reason ? QStringLiteral(": ") + *reason : QString()) +
           QStringLiteral(". Стоп\u2011тізімнен тек осындай рұқсаты бар қызметкер сата алады");
}

QString Strings::kitchenCanAt(const QString &time) const {
    return QStringLiteral("Кухня с текущей очередью успеет к ") + time + QStringLiteral(". Перенести заказ?");
}
QString KkStrings::kitchenCanAt(const QString &time) const {
    return QStringLiteral("Ағымдағы кезекпен асхана ") + kkCase(time, KkCase::dat) +
           QStringLiteral(" үлгереді. Тапсырысты ауыстырасыз ба?");
}

// Russian shows the case by the preposition and leaves the digits alone, while Kazakh has no
// preposition here and marks the time itself with the dative.
QString Strings::moveTo(const QString &time) const { return QStringLiteral("Перенести на ") + time; }
QString KkStrings::moveTo(const QString &time) const { return kkCase(time, KkCase::dat) + QStringLiteral(" ауыстыру"); }

// `when` is empty when the server gave no ready time.
QString Strings::preorderScheduled(int number, const QString &when) const {
    return numbered(u"Предзаказ \u2116\u00A0", number, u" запланирован: ") + when;
}
QString KkStrings::preorderScheduled(int number, const QString &when) const {
    return numbered(u"\u2116\u00A0", number, u" алдын ала тапсырыс жоспарланды: ") + when;
}

QString Strings::trainingPreorderScheduled(int number) const {
    return numbered(u"Учебный предзаказ \u2116\u00A0", number, u" запланирован: на кухню не идёт");
}
QString KkStrings::trainingPreorderScheduled(int number) const {
    return numbered(u"\u2116\u00A0", number, u" оқу алдын ала тапсырысы жоспарланды: асханаға жіберілмейді");
}

// `status` goes in front unchanged, so it has to be display text, such as orderStatus() returns,
// and not a status code: "Предзаказ · ещё не на кухне".
QString Strings::notInKitchenYet(const QString &status) const {
    return status + QStringLiteral(" \u00B7 ещё не на кухне");
}
QString KkStrings::notInKitchenYet(const QString &status) const {
    return status + QStringLiteral(" \u00B7 асханаға әлі жіберілмеген");
}

QString Strings::parkedDrafts(int count) const { return numbered(u"Отложенные: ", count); }
QString KkStrings::parkedDrafts(int count) const { return numbered(u"Кейінге қалдырылған: ", count); }

QString Strings::changeAmount(const QString &amount) const { return QStringLiteral("Сдача ") + amount; }
QString KkStrings::changeAmount(const QString &amount) const { return QStringLiteral("Қайтарым ") + amount; }

QString Strings::preorderAt(const QString &day, const QString &time) const {
    return QStringLiteral("Предзаказ: ") + day + u' ' + time;
}
QString KkStrings::preorderAt(const QString &day, const QString &time) const {
    return QStringLiteral("Алдын ала тапсырыс: ") + day + u' ' + time;
}

QString Strings::readyAbout(const QString &time) const { return QStringLiteral("Будет готов около ") + time; }
QString KkStrings::readyAbout(const QString &time) const {
    return QStringLiteral("Шамамен ") + kkCase(time, KkCase::dat) + QStringLiteral(" дайын болады");
}

QString Strings::payAmount(const QString &amount) const { return QStringLiteral("Оплатить \u00B7 ") + amount; }
QString KkStrings::payAmount(const QString &amount) const { return QStringLiteral("Төлеу \u00B7 ") + amount; }

QString Strings::commentIs(const QString &comment) const { return QStringLiteral("Комментарий: ") + comment; }
QString KkStrings::commentIs(const QString &comment) const { return QStringLiteral("Түсініктеме: ") + comment; }

QString Strings::deliveryZoneLine(const QString &zone) const { return QStringLiteral("Доставка \u00B7 ") + zone; }
QString KkStrings::deliveryZoneLine(const QString &zone) const { return QStringLiteral("Жеткізу \u00B7 ") + zone; }

QString Strings::discountWhy(const QString &reason) const { return QStringLiteral("Скидка \u00B7 ") + reason; }
QString KkStrings::discountWhy(const QString &reason) const { return QStringLiteral("Жеңілдік \u00B7 ") + reason; }

QString Strings::confirmedBy(const QString &name) const { return QStringLiteral("подтвердил ") + name; }
QString KkStrings::confirmedBy(const QString &name) const { return QStringLiteral("растаған: ") + name; }

// The discount's value stays on the line of its word.
QString Strings::discountToConfirm(bool promotionInOrder, const QString &discount) const {
    // The promotion sentence brings its own ". " along, so leaving it out leaves no stray space:
    // true with "10 %" gives "В заказе уже есть акция. Скидка 10 %", false gives just the second
    // sentence.
    return (promotionInOrder ? QStringLiteral("В заказе уже есть акция. ") : QString()) +
           QStringLiteral("Скидка\u00A0") + discount;
}
QString KkStrings::discountToConfirm(bool promotionInOrder, const QString &discount) const {
    return (promotionInOrder ? QStringLiteral("Тапсырыста акция бар. ") : QString()) +
           QStringLiteral("Жеңілдік\u00A0") + discount;
}

QString Strings::positions(int count) const { return ruCount(count, u"позиция", u"позиции", u"позиций"); }
QString KkStrings::positions(int count) const { return numbered(u"", count, u" позиция"); }

// The count with its noun comes from positions(), so the plural rule is kept in one place: 3 items
// and "4 500 ₸" give "3 позиции · 4 500 ₸".
QString Strings::itemsSummary(int count, const QString &amount) const {
    return positions(count) + QStringLiteral(" \u00B7 ") + amount;
}
QString KkStrings::itemsSummary(int count, const QString &amount) const {
    return positions(count) + QStringLiteral(" \u00B7 ") + amount;
}

// The noun is fixed in the genitive plural before the colon, so the line needs no ruCount(): 1 and
// 5 both fit behind "позиций: ". The type goes in front as given, so it must be a word and not a
// type code.
QString Strings::draftContents(const QString &type, int count, const QString &total) const {
    return type + numbered(u" \u00B7 позиций: ", count, u" \u00B7 ") + total;
}
QString KkStrings::draftContents(const QString &type, int count, const QString &total) const {
    return type + numbered(u" \u00B7 позиция: ", count, u" \u00B7 ") + total;
}

// In the draft texts the number sign touches the number.
QString Strings::draftDeleted(int number) const { return numbered(u"Черновик \u2116", number, u" удалён"); }
QString KkStrings::draftDeleted(int number) const { return numbered(u"\u2116", number, u" жоба жойылды"); }

QString Strings::deleteDraftTitle(int number) const { return numbered(u"Удалить черновик \u2116", number, u"?"); }
QString KkStrings::deleteDraftTitle(int number) const { return numbered(u"\u2116", number, u" жобаны жою керек пе?"); }

QString Strings::draftNotPlaced(int number) const { return numbered(u"Заказ \u2116", number, u" не оформлен"); }
QString KkStrings::draftNotPlaced(int number) const { return numbered(u"\u2116", number, u" тапсырыс рәсімделмеген"); }

// "Он" points back to the "Заказ" of draftNotPlaced(), so the two texts belong together.
// `contents` must not end in a full stop; what draftContents() returns fits, as it ends in the
// total.
QString Strings::draftNotPlacedText(const QString &contents) const {
    return contents + QStringLiteral(". Он ждёт в «Новом заказе»: оплатите или отправьте на кухню.");
}
QString KkStrings::draftNotPlacedText(const QString &contents) const {
    return contents + QStringLiteral(". Ол «Жаңа тапсырыста» күтіп тұр: төлеңіз немесе асүйге жіберіңіз.");
}

// numbered() puts one number into one text, so the two numbers take two calls. With 7, 3, "4 500
// ₸" and "12:40" the calls give "№7 · " and "позиций: 3 · ", and the whole line is "№7 · позиций:
// 3 · 4 500 ₸ · 12:40".
QString Strings::parkedDraftLine(int number, int count, const QString &total, const QString &startTime) const {
    return numbered(u"\u2116", number, u" \u00B7 ") + numbered(u"позиций: ", count, u" \u00B7 ") + total +
           QStringLiteral(" \u00B7 ") + startTime;
}
QString KkStrings::parkedDraftLine(int number, int count, const QString &total, const QString &startTime) const {
    return numbered(u"\u2116", number, u" \u00B7 ") + numbered(u"позиция: ", count, u" \u00B7 ") + total +
           QStringLiteral(" \u00B7 ") + startTime;
}

// For a draft without items: the word "пустой" takes the place of the count and the total. The
// choice between this text and parkedDraftLine() is left to the caller, as neither looks at
// whether the count is zero.
QString Strings::parkedEmptyLine(int number, const QString &startTime) const {
    return numbered(u"\u2116", number, u" \u00B7 пустой \u00B7 начат в ") + startTime;
}
QString KkStrings::parkedEmptyLine(int number, const QString &startTime) const {
    return numbered(u"\u2116", number, u" \u00B7 бос \u00B7 ") + startTime + QStringLiteral(" басталды");
}

// Kazakh names the whole first.
QString Strings::partlyStopped(int stopped, int total) const {
    return numbered(u"В стопе ", stopped, u" из ") + QString::number(total);
}
QString KkStrings::partlyStopped(int stopped, int total) const {
    // The two values change places against the Russian text, total first: 2 stopped of 5 give
    // "Стопта: 5 ішінен 2", where the Russian has "В стопе 2 из 5". Passing them in the Russian
    // order would compile and claim that 5 of 2 are stopped.
    return numbered(u"Стопта: ", total, u" ішінен ") + QString::number(stopped);
}

// "В стоп" (accusative) announces a step still to be taken; "в стопе" in categoryStopped() and
// modifierStopped() reports the result. Keep the two apart when a text is changed.
QString Strings::dishStopTitle(const QString &dish) const { return quoted(dish) + QStringLiteral(" в стоп"); }
QString KkStrings::dishStopTitle(const QString &dish) const { return quoted(dish) + QStringLiteral(" стопқа"); }

QString Strings::dishBackTitle(const QString &dish) const {
    return QStringLiteral("Вернуть ") + quoted(dish) + QStringLiteral(" в продажу?");
}
QString KkStrings::dishBackTitle(const QString &dish) const {
    return quoted(dish) + QStringLiteral(" сатылымға қайтарылсын ба?");
}

QString Strings::categoryStopTitle(const QString &category) const {
    return QStringLiteral("Поставить в стоп всю категорию ") + quoted(category);
}
QString KkStrings::categoryStopTitle(const QString &category) const {
    return quoted(category) + QStringLiteral(" санатын толығымен стопқа қою");
}

QString Strings::categoryBackTitle(const QString &category) const {
    return QStringLiteral("Вернуть в продажу всю категорию ") + quoted(category) + u'?';
}
// Here the noun "санатын" comes after the name and carries both the possessive and the accusative
// ending, which is why the name isn't passed to kkCase().
QString KkStrings::categoryBackTitle(const QString &category) const {
    return quoted(category) + QStringLiteral(" санатын толығымен сатуға қайтару керек пе?");
}

QString Strings::categoryStopped(const QString &category) const {
    return QStringLiteral("Категория ") + quoted(category) + QStringLiteral(" в стопе");
}
QString KkStrings::categoryStopped(const QString &category) const {
    return quoted(category) + QStringLiteral(" санаты стопта");
}

QString Strings::categoryBack(const QString &category) const {
    return QStringLiteral("Категория ") + quoted(category) + QStringLiteral(" снова в продаже");
}
QString KkStrings::categoryBack(const QString &category) const {
    return quoted(category) + QStringLiteral(" санаты қайтадан сатылымда");
}

QString Strings::modifierStopTitle(const QString &modifier) const {
    return QStringLiteral("Добавка ") + quoted(modifier) + QStringLiteral(" в стоп");
}
QString KkStrings::modifierStopTitle(const QString &modifier) const {
    return quoted(modifier) + QStringLiteral(" қоспасын стопқа қою");
}

QString Strings::modifierStopped(const QString &title) const { return quoted(title) + QStringLiteral(" в стопе"); }
QString KkStrings::modifierStopped(const QString &title) const { return quoted(title) + QStringLiteral(" стопта"); }

QString Strings::modifierBack(const QString &title) const { return quoted(title) + QStringLiteral(" снова продаётся"); }
QString KkStrings::modifierBack(const QString &title) const {
    return quoted(title) + QStringLiteral(" қайта сатылуда");
}

}  // namespace tolvu
