// Orders: their titles, statuses, types and channels, kitchen stages, ready times and their
// settings, aggregators and delivery zones.

#include "till/i18n/strings.h"

#include "till/i18n/text_parts.h"

namespace tolvu {

namespace {

// Turns order codes into Russian or Kazakh words and builds the lines about titles, aggregators,
// kitchen stages and ready times. A table row holds a code, its Russian text and its Kazakh text,
// so both languages share one table and a new code is one new row. The lookups differ in what an
// unlisted code gives: ruText() and kkText() a fallback text, ruTextOrCode() and kkTextOrCode()
// the code itself, ruListed() and kkListed() no value. The remaining methods join the caller's
// values with fixed words, and nothing here keeps state.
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

constexpr CodeText kCartTypes[] = {
    {u"DINE_IN", u"В зале", u"Залда"},
    {u"PICKUP", u"Самовывоз", u"Өзі алып кету"},
};

constexpr CodeText kOrderKinds[] = {
    {u"DINE_IN", u"В зале", u"Залда"},
    {u"PICKUP", u"Самовывоз", u"Өзі алып кету"},
    {u"DELIVERY", u"Доставка", u"Жеткізу"},
    {u"AGGREGATOR", u"Агрегаторы", u"Агрегаторлар"},
};

constexpr CodeText kOrdersFilters[] = {
    {u"active", u"В работе", u"Жұмыста"},
    {u"ready", u"Готовы", u"Дайын"},
    {u"done", u"Завершены", u"Аяқталған"},
    {u"cancelled", u"Отменены", u"Жойылған"},
};

// Codes without a row, aggregators among them, get the "Агрегаторы" fallback of sourceFilter(), so
// a new source of another kind needs a row here, or it would be shown as an aggregator.
constexpr CodeText kSourceFilters[] = {
    {u"POS", u"Касса", u"Касса"},
    {u"WEB", u"Сайт", u"Сайт"},
    {u"APP", u"Приложение", u"Қосымша"},
};

constexpr CodeText kCreatedVia[] = {
    {u"POS", u"Создан на кассе", u"Кассада жасалды"},
    {u"OPERATOR", u"Создан оператором", u"Оператор жасады"},
    {u"WEB", u"Создан на сайте", u"Сайтта жасалды"},
    {u"APP", u"Создан в приложении", u"Қосымшада жасалды"},
    {u"AGGREGATOR", u"Пришёл от агрегатора", u"Агрегатордан келді"},
    {u"KIOSK", u"Создан в киоске", u"Киоскіде жасалды"},
};

// Lower case, unlike kOrderStatuses: the words are fit to continue a line. COOKING and CANCELLED
// occur in both tables but with different texts, so a code has to be looked up in the table of its
// own kind.
constexpr CodeText kProductionStatuses[] = {
    {u"QUEUED", u"в очереди", u"кезекте"},   {u"COOKING", u"готовится", u"дайындалуда"},
    {u"READY", u"готово", u"дайын"},         {u"ASSEMBLY", u"на сборке", u"жинауда"},
    {u"CANCELLED", u"отменено", u"жойылды"},
};

// WASTE and CONSUMED share one text in both languages, so the outcome can't be told back from the
// words shown; keep the code where the difference matters.
constexpr CodeText kCancelOutcomes[] = {
    {u"NOT_USED", u"продукты не использованы", u"өнімдер пайдаланылмады"},
    {u"WASTE", u"списано", u"есептен шығарылды"},
    {u"CONSUMED", u"списано", u"есептен шығарылды"},
    {u"RETURNED_TO_STOCK", u"возвращено на склад", u"қоймаға қайтарылды"},
};

constexpr CodeText kReturnOutcomes[] = {
    {u"REDELIVERED", u"Повторная доставка", u"Қайта жеткізу"},
    {u"WRITE_OFF", u"Списан", u"Есептен шығарылды"},
    {u"STAFF_SALE", u"Продан сотруднику", u"Қызметкерге сатылды"},
};

constexpr CodeText kKitchenModes[] = {
    {u"KDS", u"Экраны кухни: станции и сборка", u"Асхана экрандары: станциялар мен жинау"},
    {u"PRINT_ONLY", u"Только печать: «Готов» и «Выдан» на кассе", u"Тек басып шығару: «Дайын» және «Берілді» кассада"},
    {u"MIXED", u"Смешанный: у каждой станции экран или принтер", u"Аралас: әр станцияда экран немесе принтер"},
};

constexpr CodeText kNormSources[] = {
    {u"BRANCH_NORM", u"норматив филиала", u"филиал нормативі"},
    {u"NETWORK_NORM", u"норматив сети", u"желі нормативі"},
    {u"HISTORY", u"по истории", u"тарих бойынша"},
    {u"STATION_HISTORY", u"по истории станции", u"станция тарихы бойынша"},
    {u"STATION_DEFAULT", u"по умолчанию станции", u"станцияның әдепкі мәні"},
};

// "lateToleranceMinutes" is the fallback's own text.
constexpr CodeText kErtSettings[] = {
    {u"packingBufferMinutes", u"Упаковка после последней станции, мин", u"Соңғы станциядан кейін орау, мин"},
    {u"pickupBufferMinutes", u"Самовывоз: готов заранее, мин", u"Өзі алып кету: алдын ала дайын, мин"},
    {u"deliveryMinutes", u"Время доставки, мин", u"Жеткізу уақыты, мин"},
    {u"safetyBufferMinutes", u"Запас при запуске предзаказа, мин", u"Алдын ала тапсырысты бастаудағы қор, мин"},
    {u"problemDelayMinutes", u"Проблема на станции держит не меньше, мин", u"Станциядағы мәселе кемінде ұстайды, мин"},
};

constexpr QStringView kYandexEda = u"YANDEX_EDA";

}  // namespace

QString Strings::orderStatus(const QString &code) const { return ruText(kOrderStatuses, code, u"Статус уточняется"); }
QString KkStrings::orderStatus(const QString &code) const {
    return kkText(kOrderStatuses, code, u"Мәртебесі нақтылануда");
}

QString Strings::orderType(const QString &code) const { return ruText(kOrderTypes, code, u"Заказ"); }
QString KkStrings::orderType(const QString &code) const { return kkText(kOrderTypes, code, u"Тапсырыс"); }

// Any type that is not dine-in or pickup is offered as delivery.
QString Strings::cartType(const QString &code) const { return ruText(kCartTypes, code, u"Доставка"); }
QString KkStrings::cartType(const QString &code) const { return kkText(kCartTypes, code, u"Жеткізу"); }

// Unlike orderType(), an unknown code is shown as it came, which makes a code without a row
// visible.
QString Strings::orderKind(const QString &code) const { return ruTextOrCode(kOrderKinds, code); }
QString KkStrings::orderKind(const QString &code) const { return kkTextOrCode(kOrderKinds, code); }

// The board asks for "all" for its all-orders entry.
QString Strings::ordersFilter(const QString &name) const { return ruText(kOrdersFilters, name, u"Все"); }
QString KkStrings::ordersFilter(const QString &name) const { return kkText(kOrdersFilters, name, u"Барлығы"); }

QString Strings::sourceFilter(const QString &code) const { return ruText(kSourceFilters, code, u"Агрегаторы"); }
QString KkStrings::sourceFilter(const QString &code) const { return kkText(kSourceFilters, code, u"Агрегаторлар"); }

QString Strings::createdVia(const QString &code) const { return ruText(kCreatedVia, code, u"Создан"); }
QString KkStrings::createdVia(const QString &code) const { return kkText(kCreatedVia, code, u"Жасалды"); }

QString Strings::productionStatus(const QString &code) const { return ruText(kProductionStatuses, code, u""); }
QString KkStrings::productionStatus(const QString &code) const { return kkText(kProductionStatuses, code, u""); }

// No value for an unlisted code lets the caller leave the phrase out, where a fallback text would
// state an outcome that isn't known.
std::optional<QString> Strings::cancelOutcome(const QString &code) const { return ruListed(kCancelOutcomes, code); }
std::optional<QString> KkStrings::cancelOutcome(const QString &code) const { return kkListed(kCancelOutcomes, code); }

std::optional<QString> Strings::returnOutcome(const QString &code) const { return ruListed(kReturnOutcomes, code); }
std::optional<QString> KkStrings::returnOutcome(const QString &code) const { return kkListed(kReturnOutcomes, code); }

// Anything but PREPAID, an empty or unknown code included, reads as payment on handover. A further
// timing would need a branch of its own in both languages.
QString Strings::paymentTiming(const QString &code) const {
    return code == u"PREPAID" ? QStringLiteral("Готовить после оплаты") : QStringLiteral("Оплата при выдаче");
}
QString KkStrings::paymentTiming(const QString &code) const {
    return code == u"PREPAID" ? QStringLiteral("Төлемнен кейін дайындау") : QStringLiteral("Алған кезде төлеу");
}

// The number sign is followed by a no-break space so that the number never wraps away from it.
QString Strings::orderTitle(int number, bool training) const {
    return numbered(training ? u"Учебный \u2116\u00A0" : u"Заказ \u2116\u00A0", number);
}

// In Kazakh the title is the order's name: "№ 42 тапсырыс".
QString KkStrings::orderTitle(int number, bool training) const { return orderNamed(number, training); }

// The form for the middle of a sentence, as lineAdded() needs it: lower case, and a no-break space
// before the number sign as well, so that the whole name stays on one line.
QString Strings::orderNamed(int number, bool training) const {
    return numbered(training ? u"учебный\u00A0\u2116\u00A0" : u"заказ\u00A0\u2116\u00A0", number);
}
// The number leads, so the training mark moves into the suffix: 42 gives "№ 42 тапсырыс" or, in
// training, "№ 42 оқу тапсырысы". The Kazakh orderTitle() returns this text too, so a change here
// changes both.
QString KkStrings::orderNamed(int number, bool training) const {
    return numbered(u"\u2116\u00A0", number, training ? u" оқу тапсырысы" : u" тапсырыс");
}

QString Strings::orderOfDay(int number, const QString &day, bool training) const {
    return numbered(training ? u"Учебный № " : u"№ ", number, u" от ") + day;
}
QString KkStrings::orderOfDay(int number, const QString &day, bool training) const {
    return numbered(u"№ ", number, training ? u" оқу тапсырысы, " : u", ") + day;
}

// The aggregator's number is text and need not consist of digits, so it is joined directly and not
// through numbered(). The line has no words to translate.
QString Strings::aggregatorOrderLabel(const QString &title, const QString &number) const {
    return title + QStringLiteral(" \u00B7 \u2116 ") + number;
}

// Russian inflects the name of Yandex Eda; every other aggregator's name stands as given.
QString Strings::aggregatorOrderNoLabel(const QString &code, const QString &title) const {
    return QStringLiteral("Номер заказа ") + (code == kYandexEda ? QStringLiteral("Яндекса") : title);
}
// The code goes unused: Kazakh puts the name before an inflected noun, so no aggregator needs a
// special form of its name.
QString KkStrings::aggregatorOrderNoLabel(const QString &, const QString &title) const {
    return title + QStringLiteral(" тапсырысының нөмірі");
}

QString Strings::aggregatorPrices(const QString &code, const QString &title) const {
    return title + QStringLiteral(" · цены ") + (code == kYandexEda ? QStringLiteral("Яндекса") : title);
}
QString KkStrings::aggregatorPrices(const QString &, const QString &title) const {
    return title + QStringLiteral(" · ") + title + QStringLiteral(" бағалары");
}

// After "у" the genitive is needed, and here the full name is inflected, "Яндекс Еды", while the
// two Russian texts above use the short "Яндекса".
QString Strings::hiddenAtAggregator(const QString &code, const QString &title) const {
    return QStringLiteral("Скрыто у ") + (code == kYandexEda ? QStringLiteral("Яндекс Еды") : title);
}
QString KkStrings::hiddenAtAggregator(const QString &, const QString &title) const {
    return title + QStringLiteral(" үшін жасырылған");
}

QString Strings::stageCooking(const QString &stations) const { return QStringLiteral("Готовится \u00B7 ") + stations; }
QString KkStrings::stageCooking(const QString &stations) const {
    return QStringLiteral("Дайындалуда \u00B7 ") + stations;
}

// `stations` here are the ones that have finished, while in stageCooking() they are the ones still
// at work; the leading word is the same, so the caller must pass the right list.
QString Strings::stageWaitingAssembly(const QString &stations) const {
    return QStringLiteral("Готовится \u00B7 ") + stations + QStringLiteral(" готово \u00B7 ждёт сборки");
}
QString KkStrings::stageWaitingAssembly(const QString &stations) const {
    return QStringLiteral("Дайындалуда \u00B7 ") + stations + QStringLiteral(" дайын \u00B7 жинауды күтуде");
}

// The minutes become words through common().duration(). Nothing here checks that the delay is
// above zero: the caller picks between this text and ertReady().
QString Strings::ertLate(int lateMinutes, const QString &readyTime) const {
    return QStringLiteral("Опаздывает на ") + common().duration(lateMinutes) + QStringLiteral(" \u00B7 готов к ") +
           readyTime;
}
QString KkStrings::ertLate(int lateMinutes, const QString &readyTime) const {
    return common().duration(lateMinutes) + QStringLiteral(" кешігуде \u00B7 ") + kkCase(readyTime, KkCase::dat) +
           QStringLiteral(" дайын");
}

// Without a guest time the text stops after the ready time. "18:40" and "19:05" give "Готов к
// 18:40 · у гостя к 19:05".
QString Strings::ertReady(const QString &readyTime, const std::optional<QString> &guestTime) const {
    QString text = QStringLiteral("Готов к ") + readyTime;
    if (guestTime) text += QStringLiteral(" \u00B7 у гостя к ") + *guestTime;
    return text;
}
// Both times take the dative, the first with "дайын" (ready by) and the second before "дейін", so
// each goes through kkCase().
QString KkStrings::ertReady(const QString &readyTime, const std::optional<QString> &guestTime) const {
    QString text = kkCase(readyTime, KkCase::dat) + QStringLiteral(" дайын");
    if (guestTime)
        text += QStringLiteral(" \u00B7 қонаққа ") + kkCase(*guestTime, KkCase::dat) + QStringLiteral(" дейін");
    return text;
}

QString Strings::ertRelease(const QString &startTime, const QString &readyTime) const {
    return QStringLiteral("Запуск в ") + startTime + QStringLiteral(" \u00B7 готов к ") + readyTime;
}
QString KkStrings::ertRelease(const QString &startTime, const QString &readyTime) const {
    return QStringLiteral("Басталуы ") + startTime + QStringLiteral(" \u00B7 ") + kkCase(readyTime, KkCase::dat) +
           QStringLiteral(" дайын");
}

// "Не задан" also stands for a mode code that has no row, so a new mode would look like an unset
// one until it is added to the table.
QString Strings::kitchenMode(const QString &code) const { return ruText(kKitchenModes, code, u"Не задан"); }
QString KkStrings::kitchenMode(const QString &code) const { return kkText(kKitchenModes, code, u"Белгіленбеген"); }

QString Strings::normSource(const QString &code) const { return ruText(kNormSources, code, u"другое"); }
QString KkStrings::normSource(const QString &code) const { return kkText(kNormSources, code, u"басқа"); }

// A name without a row gets the lateness label, so a new setting has to be added to kErtSettings,
// or it would appear as a second lateness tolerance.
QString Strings::ertSetting(const QString &name) const {
    return ruText(kErtSettings, name, u"Опоздание: позже обещания больше чем на, мин");
}
QString KkStrings::ertSetting(const QString &name) const {
    return kkText(kErtSettings, name, u"Кешігу: уәдеден кейін артық, мин");
}

// Appended to the zone's name, hence the leading " · ".
QString Strings::zoneByTolerance(std::optional<int> metres) const {
    QString text = QStringLiteral(" \u00B7 по допуску");
    // The test is for presence, not for the value: 0 still prints ", 0 м до зоны", and only an
    // absent distance is left out. 120 gives " · по допуску, 120 м до зоны".
    if (metres) text += QStringLiteral(", ") + QString::number(*metres) + QStringLiteral(" м до зоны");
    return text;
}
QString KkStrings::zoneByTolerance(std::optional<int> metres) const {
    QString text = QStringLiteral(" \u00B7 рұқсат шегі бойынша");
    if (metres) text += QStringLiteral(", аймаққа дейін ") + QString::number(*metres) + QStringLiteral(" м");
    return text;
}

}  // namespace tolvu
