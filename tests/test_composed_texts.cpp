// The till's code lists and composed texts: every list's codes and fallback, the Russian
// plural rule, the branches of the composed texts in both languages, the courier's notes,
// and the typography of every composed text built with sample arguments.

#include "till/i18n/strings.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <tuple>
#include <vector>

using tolvu::Strings;
using tolvu::stringsFor;

namespace {

// The two tables under test are looked up by language tag once per call here, so the test bodies
// read as a plain ru() or kk() next to the expected text.
const Strings &ru() { return stringsFor(u"ru"); }
const Strings &kk() { return stringsFor(u"kk"); }

// Stands in for an absent optional in string comparisons. It has to differ from the empty string,
// because productionStatus answers an unknown code with "" while cancelOutcome answers with no
// text, and the rows tell these two outcomes apart.
const QString kNoText = QStringLiteral("<no text>");
// A hyphen-minus followed by U+2060, the word joiner, which forbids a line break at that point. It
// ties a Kazakh case ending to the time or number before it, as in 18:40 plus "та".
// specialCharacters() accepts the joiner only directly after a hyphen.
const QString kJoin = QStringLiteral("-\u2060");

// The two overloads let the LIST macro treat lists that return a plain string and lists that
// return an optional alike. A plain string passes through unchanged, so an empty one stays empty
// and is not turned into the marker.
QString shown(const QString &text) { return text; }
QString shown(const std::optional<QString> &text) { return text.value_or(kNoText); }

// One composed text as a member builds it from one set of sample arguments.
struct Built {
    // The member's name as spelled in the composed list, taken from the macro argument. The later
    // tests group and report by it, and the expected sets below must use the same spelling.
    QString member;
    bool kazakh = false;
    bool sameInKazakh = false;  // a row of the shared-text kind
    // The argument labels joined by commas. Besides naming the case in a failure message, they
    // prove that the Russian and the Kazakh entry of a pair were built from the same arguments.
    QString arguments;
    // A list, because a member such as totalsHeaders returns several texts; a single string is
    // stored as a list of one. An absent value is not the same as an empty list or an empty
    // string.
    std::optional<QStringList> texts;  // absent: the member gave no text
    QStringList shownArguments;        // argument texts that must stand in the result
};

// Sample arguments by type: one text or number per position (distinct, so that each can be
// found in the result), both values of a flag, an optional value present and absent.
const QString kWords[] = {QStringLiteral("Плов"), QStringLiteral("Соус"), QStringLiteral("Гриль"),
                          QStringLiteral("Бар"), QStringLiteral("Зал")};
// Indexed by parameter position, as kWords is, so both arrays cover positions 0 to 4. mixupText
// already uses five parameters; a string or number in a sixth position needs one more entry in the
// matching array, or the index runs past its end.
const int kNumbers[] = {42, 53, 64, 75, 86};

// Declared without a body on purpose of the specialisations below: a composed member with a
// parameter type that has no samples fails the build instead of dropping out of the tests
// unnoticed.
template <typename T>
std::vector<T> samples(int position);
// The position picks the word, so a member with two strings gets two different ones: position 0
// gives "Плов" and position 1 gives "Соус". With equal words a text that lost one of them would
// still appear to contain both.
template <>
std::vector<QString> samples<QString>(int position) {
    return {kWords[position]};
}
// The same scheme for numbers: position 0 gives 42 and position 1 gives 53. They are two-digit and
// none contains another, so finding one in a text cannot be mistaken for finding its neighbour.
template <>
std::vector<int> samples<int>(int position) {
    return {kNumbers[position]};
}
// A flag normally selects a branch of the text and not a word in it, so both values are needed and
// the position does not matter.
template <>
std::vector<bool> samples<bool>(int) {
    return {true, false};
}
// The absent value comes second, so the text is built once with its optional piece and once
// without it. The absent case is where a stray separator or a doubled space would show up.
template <>
std::vector<std::optional<QString>> samples<std::optional<QString>>(int position) {
    return {kWords[position], std::nullopt};
}
// Present and absent again, with the number taken from the same position table. addressSource, for
// example, has its optional count at position 1 and so is built with 53 and with nothing.
template <>
std::vector<std::optional<int>> samples<std::optional<int>>(int position) {
    return {kNumbers[position], std::nullopt};
}
// No element, one element and two elements cover the three shapes a join can take: nothing to
// join, no separator, and one separator.
template <>
std::vector<QStringList> samples<QStringList>(int) {
    return {QStringList{}, QStringList{QStringLiteral("Обед")},
            QStringList{QStringLiteral("Обед"), QStringLiteral("Ужин")}};
}

// The label overloads turn an argument into readable text for the failure message only. They are
// chosen by parameter type, so a new sample type needs its own overload here as well as in
// samples, expectShown and, if returned, asTexts.
QString label(const QString &v) { return v; }
QString label(int v) { return QString::number(v); }
QString label(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
// A visible word for the absent value keeps the argument list aligned. Without it, a call with an
// absent optional would be hard to tell from one with an empty string.
QString label(const std::optional<QString> &v) { return v.value_or(QStringLiteral("(absent)")); }
QString label(const std::optional<int> &v) { return v ? QString::number(*v) : QStringLiteral("(absent)"); }
// The brackets keep the commas inside a list apart from the commas between arguments: an empty
// list reads as [] and two elements read as [Обед,Ужин].
QString label(const QStringList &v) { return u'[' + v.join(u',') + u']'; }

// The three asTexts overloads bring the possible return types of a composed member to one form, so
// that build() can store them alike and the tests need only one loop.
std::optional<QStringList> asTexts(const QString &v) { return QStringList{v}; }
std::optional<QStringList> asTexts(const std::optional<QString> &v) {
    // Absence is carried through and not replaced by an empty list, which lets the tests skip a
    // member that gave no text and lets two absent answers compare as equal.
    return v ? std::optional<QStringList>(QStringList{*v}) : std::nullopt;
}
std::optional<QStringList> asTexts(const QStringList &v) { return v; }

// The texts an argument brings into the result; a code is looked up, not shown.
void expectShown(QStringList &out, const QString &v, bool isCode) {
    // For a code nothing is recorded, since the text shows the looked-up wording. A sample word
    // such as "Плов" is no known code and leads to the list's fallback.
    if (!isCode) out.append(v);
}
// A number is expected as its plain decimal digits, whatever the text around it. A member that
// converts or regroups its number would not satisfy argumentsStandInTheText() with this sample.
void expectShown(QStringList &out, int v, bool) { out.append(QString::number(v)); }
// A flag leaves no text of its own to look for, so nothing is recorded. The overload must still
// exist, because build() calls expectShown for each argument.
void expectShown(QStringList &, bool, bool) {}
void expectShown(QStringList &out, const std::optional<QString> &v, bool isCode) {
    // An absent value asks for nothing in the result. A present one goes through the string
    // overload, so an optional code is exempt in the same way as a plain one.
    if (v) expectShown(out, *v, isCode);
}
void expectShown(QStringList &out, const std::optional<int> &v, bool) {
    if (v) out.append(QString::number(*v));
}
void expectShown(QStringList &out, const QStringList &v, bool) { out.append(v); }

// The parameter names of "(const QString &code, int reprintNumber)".
QStringList parameterNames(const char *parameters) {
    // Takes the word that stands directly before a comma or before the closing parenthesis at the
    // end. "(const QString &code, int reprintNumber)" gives "code" and "reprintNumber", and "()"
    // gives nothing. A comma inside a template argument list would match too and shift the names
    // that follow, so parameter types in the list have to be free of such commas.
    static const QRegularExpression name(QStringLiteral("(\\w+)\\s*(?:,|\\)$)"));
    QStringList names;
    // simplified() trims the ends, which puts the closing parenthesis last, where the pattern's
    // end anchor expects it. The names come out in declaration order, and build() reads them by
    // position.
    for (const auto &m : name.globalMatch(QString::fromLatin1(parameters).simplified())) names.append(m.captured(1));
    return names;
}

// Fills the tuple one position at a time and recurses for the rest, which yields the full product
// of the sample values. The last parameter varies fastest. For a flag followed by an optional
// number there are four calls: true with 53, true with none, false with 53, false with none.
template <std::size_t I, typename Tuple, typename Fn>
void everyCombination(Tuple &arguments, Fn &&fn) {
    // Past the last position the tuple is complete and goes to the callback. A member without
    // parameters has an empty tuple, so this is reached at once and the member is still built
    // exactly once. The compile-time branch is needed because the code below would not compile for
    // an index beyond the tuple.
    if constexpr (I == std::tuple_size_v<Tuple>) {
        fn(arguments);
    } else {
        for (const auto &value : samples<std::tuple_element_t<I, Tuple>>(int(I))) {
            // The same tuple is overwritten on each turn, so the callback must take what it needs
            // before it returns. For flags the loop value is a vector<bool> proxy, and this
            // assignment turns it into the plain bool that the tuple holds.
            std::get<I>(arguments) = value;
            everyCombination<I + 1>(arguments, fn);
        }
    }
}

// A code is looked up, not shown: the parameters named so, and the names of the lists keyed
// by a name.
bool isCode(const QString &parameter, const QString &member) {
    // Keeps lookup keys out of the expected texts. A new lookup member whose parameter is called
    // neither code nor kind has to be named here; otherwise argumentsStandInTheText() would search
    // its fallback text for the sample word.
    return parameter == u"code" || parameter == u"kind" || member == u"ordersFilter" || member == u"ertSetting";
}

// Takes a pointer to a const member of Strings and lets the compiler deduce the return and
// parameter types from it. That is how one function covers members of different signatures, with
// samples, labels and conversion picked by overload. An overloaded member could not be passed this
// way, as its address alone would be ambiguous.
template <typename R, typename... A>
void build(std::vector<Built> &out, const char *member, const char *parameters, bool sameInKazakh,
           R (Strings::*text)(A...) const) {
    const QStringList names = parameterNames(parameters);
    // Decay strips const and the reference, so the tuple owns plain values that can be
    // default-constructed and then assigned. The member later receives them by whatever form its
    // signature asks for.
    std::tuple<std::decay_t<A>...> arguments;
    everyCombination<0>(arguments, [&](const auto &args) {
        // Russian comes first and Kazakh second for each combination.
        // everyMemberHasItsKazakhText() walks the result in steps of two and depends on this
        // order, so nothing may be pushed between the two.
        for (const bool kazakh : {false, true}) {
            Built b;
            b.member = QString::fromLatin1(member);
            b.kazakh = kazakh;
            b.sameInKazakh = sameInKazakh;
            QStringList labels;
            int position = 0;
            // Expands the tuple into a comma fold, which is evaluated from left to right. The
            // position is raised last in each step, so the label, the expected text and the
            // parameter name belong to the same argument. names.value() gives an empty name when
            // the list is shorter, which then counts as not a code.
            std::apply(
                [&](const auto &...arg) {
                    ((labels.append(label(arg)),
                      expectShown(b.shownArguments, arg, isCode(names.value(position), b.member)), ++position),
                     ...);
                },
                args);
            b.arguments = labels.join(QStringLiteral(", "));
            const Strings &table = kazakh ? kk() : ru();
            // The same arguments are applied to the table of the current language through the
            // member pointer. asTexts is chosen by the return type, so the loop does not need to
            // know whether the member answers with a string, an optional or a list.
            b.texts = std::apply([&](const auto &...arg) { return asTexts((table.*text)(arg...)); }, args);
            out.push_back(b);
        }
    });
}

// Every composed member of both tables, built with every sample combination.
const std::vector<Built> &everyComposedText() {
    // Built on the first call and kept for the rest of the run, so the tests that scan the
    // composed texts share one constant list. Building it calls the members of both tables, which
    // means a crash inside one shows up in whichever test asks first.
    static const std::vector<Built> all = [] {
        std::vector<Built> built;
// The composed list is included with these two macros defined, so each of its entries becomes one
// build() call and a new member is covered without touching the test. The parameters arrive in
// their own parentheses, which keeps their commas from splitting the macro call, and they are
// stringised for parameterNames().
#define TOLVU_COMPOSED(result, name, params) build(built, #name, #params, false, &Strings::name);
// The second kind marks members whose wording is shared by both languages. Only the flag differs;
// the Kazakh table is still called and checked like the others.
#define TOLVU_COMPOSED_RU(result, name, params) build(built, #name, #params, true, &Strings::name);
#include "till/i18n/texts/composed.inc"
#undef TOLVU_COMPOSED
#undef TOLVU_COMPOSED_RU
        return built;
    }();
    return all;
}

QString where(const Built &b, const QString &text) {
    // Gives messages such as: ru orderTitle(42, false): «Заказ № 42». Language, member and
    // arguments together are enough to repeat the failing call by hand.
    return (b.kazakh ? QStringLiteral("kk ") : QStringLiteral("ru ")) + b.member + u'(' + b.arguments +
           QStringLiteral("): «") + text + u'»';
}

// Members whose text holds "№", by what follows it.
const QSet<QString> kNumberSignNoBreak{"orderTitle",       "orderNamed",       "orderOfDay",
                                       "cancelNumber",     "historyReprintNo", "trainingPreorderScheduled",
                                       "preorderScheduled"};
// A plain space follows the sign here, as in "Операция № 31", so the line may break between the
// sign and the number. A member belongs to just one of the three sets, because numberSignSpacing()
// demands a single spacing across both languages.
const QSet<QString> kNumberSignSpace{"orderNoOpen",     "renumberedTitle",      "preorderMovedRenumbered", "mixupText",
                                     "cashOperationNo", "aggregatorOrderLabel", "preorderStartsSoon"};
// The digits follow the sign directly, as in "Черновик №4 удалён". A new composed text with the
// sign must be entered in the set that matches its spacing, or the comparison of that set fails.
const QSet<QString> kNumberSignTouching{"draftDeleted",     "emptyDraftDeleted", "draftNotPlaced",  "draftResumed",
                                        "deleteDraftTitle", "startedNow",        "startNowTitle",   "reprintSent",
                                        "parkedDraftLine",  "parkedEmptyLine",   "printJobDocument"};

QString listed(const QSet<QString> &names) {
    // QSet iterates in no fixed order, so the names are copied and sorted before joining. Two
    // equal sets then give equal strings on every run.
    QStringList sorted(names.cbegin(), names.cend());
    sorted.sort();
    return sorted.join(u' ');
}

// Compares the sorted names as strings, so a failure prints both lists and the differing name can
// be read off. It is a macro so that QCOMPARE reports the line of the test and leaves the test
// function itself. A braced list passed to it needs surrounding parentheses, or its commas would
// split the arguments.
#define COMPARE_SETS(actual, expected) QCOMPARE(listed(actual), listed(expected))

}  // namespace

// Qt Test runs the private slots as test functions. A slot whose name ends in _data is not a test:
// it fills the table of rows for the slot of the same name, which then runs once per row.
class TestComposedTexts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void codeLists_data();
    void codeLists();
    void codeListsWithASecondValue();
    void pluralRule_data();
    void pluralRule();
    void composedTexts_data();
    void composedTexts();
    void notDeliveredNotes_data();
    void notDeliveredNotes();
    void paymentMethodAsAFunction();
    void everyMemberHasItsKazakhText();
    void argumentsStandInTheText();
    void typographyOfEveryComposedText();
    void numberSignSpacing();
    void specialCharacters();
};

void TestComposedTexts::codeLists_data() {
    // The texts are looked up while the rows are made, and a row holds finished strings. The order
    // of these four columns has to match the order in which the LIST macro streams its values.
    QTest::addColumn<QString>("actualRu");
    QTest::addColumn<QString>("actualKk");
    QTest::addColumn<QString>("expectedRu");
    QTest::addColumn<QString>("expectedKk");
    // The code "UNLISTED" and an absent code take each list's fallback.
#define LIST(list, code, r, k)                                                                                         \
    QTest::newRow(                                                                                                     \
        qPrintable(QStringLiteral(#list " ") + (QString(code).isNull() ? QStringLiteral("(absent)") : QString(code)))) \
        << shown(ru().list(code)) << shown(kk().list(code)) << QString(r) << QString(k)
    // The macro passes the code to the same member of both tables and names the row after list and
    // code, for example "orderStatus DRAFT". A failure therefore names the entry to look at
    // without further searching.
    LIST(orderStatus, "DRAFT", "Черновик", "Жоба");
    LIST(orderStatus, "NEW", "Новый", "Жаңа");
    LIST(orderStatus, "ACCEPTED", "Принят", "Қабылданды");
    LIST(orderStatus, "SCHEDULED", "Предзаказ", "Алдын ала тапсырыс");
    LIST(orderStatus, "SENT_TO_PRODUCTION", "На кухне", "Асханада");
    LIST(orderStatus, "COOKING", "Готовится", "Дайындалуда");
    LIST(orderStatus, "ASSEMBLING", "Сборка", "Жиналуда");
    LIST(orderStatus, "READY_FOR_PICKUP", "Готов к выдаче", "Беруге дайын");
    LIST(orderStatus, "PICKED_UP", "У курьера", "Курьерде");
    LIST(orderStatus, "ON_THE_WAY", "В пути", "Жолда");
    LIST(orderStatus, "DELIVERED", "Доставлен", "Жеткізілді");
    LIST(orderStatus, "COMPLETED", "Выдан", "Берілді");
    LIST(orderStatus, "CANCELLED", "Отменён", "Жойылды");
    LIST(orderStatus, "RETURNED", "Возвращён", "Қайтарылды");
    // The lower-case spelling of a known code takes the fallback, which shows that codes are
    // matched exactly as written and are not folded to one case.
    LIST(orderStatus, "draft", "Статус уточняется", "Мәртебесі нақтылануда");
    LIST(orderStatus, "UNLISTED", "Статус уточняется", "Мәртебесі нақтылануда");
    LIST(orderStatus, QString(), "Статус уточняется", "Мәртебесі нақтылануда");
    // orderType names the kind of order by itself, so DINE_IN is "Зал" here but "В зале" in
    // cartType and orderKind below. The three lists overlap in codes and still cannot replace one
    // another: their wording and their fallbacks differ.
    LIST(orderType, "DINE_IN", "Зал", "Зал");
    LIST(orderType, "PICKUP", "Самовывоз", "Өзі алып кету");
    LIST(orderType, "DELIVERY", "Доставка", "Жеткізу");
    LIST(orderType, "UNLISTED", "Заказ", "Тапсырыс");
    LIST(orderType, QString(), "Заказ", "Тапсырыс");
    LIST(cartType, "DINE_IN", "В зале", "Залда");
    LIST(cartType, "PICKUP", "Самовывоз", "Өзі алып кету");
    LIST(cartType, "DELIVERY", "Доставка", "Жеткізу");
    // An empty code is tested apart from an absent one, since QString("") is empty but not null.
    // Both fall back to delivery here, which is also the answer for an unlisted code; the list has
    // no neutral wording for an unknown type.
    LIST(cartType, "", "Доставка", "Жеткізу");
    LIST(cartType, "UNLISTED", "Доставка", "Жеткізу");
    LIST(cartType, QString(), "Доставка", "Жеткізу");
    LIST(orderKind, "DINE_IN", "В зале", "Залда");
    LIST(orderKind, "PICKUP", "Самовывоз", "Өзі алып кету");
    LIST(orderKind, "DELIVERY", "Доставка", "Жеткізу");
    LIST(orderKind, "AGGREGATOR", "Агрегаторы", "Агрегаторлар");
    // This list hands an unknown code back unchanged, in both languages. KIOSK has no entry here
    // and so appears raw, although createdVia further down does have a text for the same code.
    LIST(orderKind, "KIOSK", "KIOSK", "KIOSK");
    LIST(orderKind, "UNLISTED", "UNLISTED", "UNLISTED");
    LIST(ordersFilter, "active", "В работе", "Жұмыста");
    LIST(ordersFilter, "ready", "Готовы", "Дайын");
    LIST(ordersFilter, "done", "Завершены", "Аяқталған");
    LIST(ordersFilter, "cancelled", "Отменены", "Жойылған");
    LIST(ordersFilter, "all", "Все", "Барлығы");
    // The filter keys are lower-case, so the upper-case form is unknown and falls back to "Все".
    // An unrecognised filter therefore carries the label of the unfiltered view.
    LIST(ordersFilter, "ACTIVE", "Все", "Барлығы");
    LIST(ordersFilter, "UNLISTED", "Все", "Барлығы");
    LIST(ordersFilter, QString(), "Все", "Барлығы");
    LIST(sourceFilter, "POS", "Касса", "Касса");
    LIST(sourceFilter, "WEB", "Сайт", "Сайт");
    LIST(sourceFilter, "APP", "Приложение", "Қосымша");
    LIST(sourceFilter, "AGGREGATOR", "Агрегаторы", "Агрегаторлар");
    // OPERATOR reads as the aggregators' label here, the same text as the fallback, while
    // createdVia gives it wording of its own.
    LIST(sourceFilter, "OPERATOR", "Агрегаторы", "Агрегаторлар");
    LIST(sourceFilter, "UNLISTED", "Агрегаторы", "Агрегаторлар");
    LIST(sourceFilter, QString(), "Агрегаторы", "Агрегаторлар");
    LIST(createdVia, "POS", "Создан на кассе", "Кассада жасалды");
    LIST(createdVia, "OPERATOR", "Создан оператором", "Оператор жасады");
    LIST(createdVia, "WEB", "Создан на сайте", "Сайтта жасалды");
    LIST(createdVia, "APP", "Создан в приложении", "Қосымшада жасалды");
    LIST(createdVia, "AGGREGATOR", "Пришёл от агрегатора", "Агрегатордан келді");
    // Where an order came from is told with a text per channel. For an unknown channel the
    // fallback drops the channel and keeps only the fact of creation, so the line remains true.
    LIST(createdVia, "KIOSK", "Создан в киоске", "Киоскіде жасалды");
    LIST(createdVia, "UNLISTED", "Создан", "Жасалды");
    LIST(createdVia, QString(), "Создан", "Жасалды");
    LIST(productionStatus, "QUEUED", "в очереди", "кезекте");
    LIST(productionStatus, "COOKING", "готовится", "дайындалуда");
    LIST(productionStatus, "READY", "готово", "дайын");
    LIST(productionStatus, "ASSEMBLY", "на сборке", "жинауда");
    LIST(productionStatus, "CANCELLED", "отменено", "жойылды");
    // The fallback of this list is an empty text and not an absent one, and the case of the code
    // matters again. A caller that joins the status to other words has to expect the empty string.
    LIST(productionStatus, "cooking", "", "");
    LIST(productionStatus, "PENDING", "", "");
    LIST(productionStatus, QString(), "", "");
    LIST(cancelOutcome, "NOT_USED", "продукты не использованы", "өнімдер пайдаланылмады");
    LIST(cancelOutcome, "WASTE", "списано", "есептен шығарылды");
    // WASTE and CONSUMED are different codes with the same wording, so the text cannot be used to
    // tell them apart.
    LIST(cancelOutcome, "CONSUMED", "списано", "есептен шығарылды");
    LIST(cancelOutcome, "RETURNED_TO_STOCK", "возвращено на склад", "қоймаға қайтарылды");
    // Here an unknown outcome gives no text at all, which lets the caller leave the whole piece
    // out. The same holds for returnOutcome, deliveryStatus and notDeliveredKind.
    LIST(cancelOutcome, "UNLISTED", kNoText, kNoText);
    LIST(cancelOutcome, QString(), kNoText, kNoText);
    LIST(returnOutcome, "REDELIVERED", "Повторная доставка", "Қайта жеткізу");
    LIST(returnOutcome, "WRITE_OFF", "Списан", "Есептен шығарылды");
    LIST(returnOutcome, "STAFF_SALE", "Продан сотруднику", "Қызметкерге сатылды");
    LIST(returnOutcome, "UNLISTED", kNoText, kNoText);
    LIST(returnOutcome, QString(), kNoText, kNoText);
    LIST(paymentStatus, "UNPAID", "Не оплачен", "Төленбеген");
    LIST(paymentStatus, "PARTIALLY_PAID", "Оплачен частично", "Ішінара төленді");
    LIST(paymentStatus, "PAID", "Оплачен", "Төленді");
    LIST(paymentStatus, "PARTIALLY_REFUNDED", "Частичный возврат", "Ішінара қайтарылды");
    LIST(paymentStatus, "REFUNDED", "Возвращён", "Қайтарылды");
    LIST(paymentStatus, "UNLISTED", "Оплата уточняется", "Төлем нақтылануда");
    LIST(paymentStatus, QString(), "Оплата уточняется", "Төлем нақтылануда");
    LIST(paymentState, "SUCCEEDED", "принята", "қабылданды");
    LIST(paymentState, "PENDING", "ожидает", "күтуде");
    // An unlisted or absent state reads as not gone through. paymentStatus above answers the same
    // situation with a text saying that the payment is still being clarified.
    LIST(paymentState, "UNLISTED", "не прошла", "өтпеді");
    LIST(paymentState, QString(), "не прошла", "өтпеді");
    LIST(paymentMethod, "CASH", "Наличные", "Қолма-қол");
    LIST(paymentMethod, "KASPI", "Kaspi", "Kaspi");
    LIST(paymentMethod, "HALYK", "Halyk", "Halyk");
    LIST(paymentMethod, "CARD", "Карта", "Карта");
    LIST(paymentMethod, "ONLINE", "Онлайн", "Онлайн");
    LIST(paymentMethod, "UNLISTED", "Другой способ", "Басқа тәсіл");
    LIST(paymentMethod, QString(), "Другой способ", "Басқа тәсіл");
    // These texts are in the instrumental case, to be read as the manner in which money is
    // returned. That is why they do not match the names in paymentMethod.
    LIST(refundChannel, "SAME_METHOD", "тем же способом", "сол тәсілмен");
    LIST(refundChannel, "KASPI_TRANSFER", "переводом Kaspi", "Kaspi аударымымен");
    LIST(refundChannel, "UNLISTED", "другим способом", "басқа тәсілмен");
    LIST(refundChannel, QString(), "другим способом", "басқа тәсілмен");
    LIST(deliveryStatus, "PENDING", "Ожидает курьера", "Курьерді күтуде");
    LIST(deliveryStatus, "ASSIGNED", "Назначен курьер", "Курьер тағайындалды");
    LIST(deliveryStatus, "PICKED_UP", "У курьера", "Курьерде");
    LIST(deliveryStatus, "ON_THE_WAY", "В пути", "Жолда");
    LIST(deliveryStatus, "DELIVERED", "Доставлен", "Жеткізілді");
    LIST(deliveryStatus, "HANDOVER", "Передача", "Табыстау");
    LIST(deliveryStatus, "NOT_DELIVERED", "Не вручён", "Берілмеді");
    LIST(deliveryStatus, "CANCELLED", "Отменена", "Жойылды");
    LIST(deliveryStatus, "UNLISTED", kNoText, kNoText);
    LIST(deliveryStatus, QString(), kNoText, kNoText);
    LIST(courierState, "AVAILABLE", "свободен", "бос");
    LIST(courierState, "BUSY", "на доставке", "жеткізуде");
    // As in orderKind, the unknown code itself is shown. The expectation is the same in both
    // languages, so everyMemberHasItsKazakhText() lists this member among those that agree on the
    // sample word.
    LIST(courierState, "UNLISTED", "UNLISTED", "UNLISTED");
    LIST(notDeliveredKind, "NO_ANSWER", "не открывает и не отвечает", "есікті ашпайды, жауап бермейді");
    LIST(notDeliveredKind, "REFUSED", "гость отказался", "қонақ бас тартты");
    LIST(notDeliveredKind, "OTHER", "другая причина", "басқа себеп");
    LIST(notDeliveredKind, "UNLISTED", kNoText, kNoText);
    LIST(notDeliveredKind, QString(), kNoText, kNoText);
    LIST(intercomChoice, "WORKS", "Работает", "Істейді");
    LIST(intercomChoice, "BROKEN", "Не работает", "Істемейді");
    // The fallback makes a statement: whatever is neither WORKS nor BROKEN, including an absent
    // value, reads as there being no intercom. intercomStatus below follows the same rule but
    // repeats the noun, so that its text can stand alone.
    LIST(intercomChoice, "UNLISTED", "Домофона нет", "Домофон жоқ");
    LIST(intercomChoice, QString(), "Домофона нет", "Домофон жоқ");
    LIST(intercomStatus, "WORKS", "Домофон работает", "Домофон істейді");
    LIST(intercomStatus, "BROKEN", "Домофон не работает", "Домофон істемейді");
    LIST(intercomStatus, "UNLISTED", "Домофона нет", "Домофон жоқ");
    LIST(intercomStatus, QString(), "Домофона нет", "Домофон жоқ");

    LIST(historyKind, "ORDER_CREATED", "Создан заказ", "Тапсырыс құрылды");
    LIST(historyKind, "STATUS_CHANGED", "Статус", "Мәртебе");
    LIST(historyKind, "CANCELLED", "Отмена", "Бас тарту");
    LIST(historyKind, "ITEM_ADDED", "Добавлена позиция", "Позиция қосылды");
    LIST(historyKind, "ITEM_REMOVED", "Удалена позиция", "Позиция жойылды");
    LIST(historyKind, "QUANTITY_CHANGED", "Количество", "Саны");
    LIST(historyKind, "PRICE_CHANGED", "Цена", "Бағасы");
    LIST(historyKind, "DISCOUNT_CHANGED", "Скидка", "Жеңілдік");
    LIST(historyKind, "PAYMENT_TYPE_CHANGED", "Сменили способ оплаты", "Төлем тәсілі өзгертілді");
    LIST(historyKind, "KITCHEN_STARTED_EARLY", "Начато раньше расчёта («Начать сейчас»)",
         "Есептелгеннен ерте басталды («Қазір бастау»)");
    LIST(historyKind, "ORDER_RENUMBERED", "Номер изменён (номер своего рабочего дня)",
         "Нөмір өзгерді (өз жұмыс күнінің нөмірі)");
    LIST(historyKind, "PAYMENT", "Оплата", "Төлем");
    LIST(historyKind, "PARTIAL_PAYMENT", "Частичная оплата", "Ішінара төлем");
    LIST(historyKind, "PAYMENT_FAILED", "Оплата не прошла", "Төлем өтпеді");
    LIST(historyKind, "REFUND", "Возврат", "Қайтару");
    LIST(historyKind, "RECEIPT_PRINTED", "Печать чека", "Чекті басу");
    LIST(historyKind, "RECEIPT_REPRINTED", "Перепечатка чека", "Чекті қайта басу");
    LIST(historyKind, "RISK_EVENT", "Опасная операция", "Қауіпті операция");
    // The fallbacks are worded differently in the two languages: Russian says just "operation",
    // Kazakh says "another operation". They are compared as written, not as translations of each
    // other.
    LIST(historyKind, "UNLISTED", "Операция", "Басқа операция");
    LIST(historyKind, QString(), "Операция", "Басқа операция");
    // The code ITEM_REMOVED occurs in both history lists with different meanings. As a kind it is
    // an ordinary removal, as a risk it is a removal after payment, so a risk code must not be
    // looked up in historyKind.
    LIST(historyRisk, "ITEM_REMOVED", "Удаление позиции после оплаты", "Төлемнен кейін позицияны жою");
    LIST(historyRisk, "EDIT_AFTER_PAYMENT", "Изменение оплаченного заказа", "Төленген тапсырысты өзгерту");
    LIST(historyRisk, "DISCOUNT", "Скидка вручную", "Қолмен берілген жеңілдік");
    LIST(historyRisk, "FOREIGN_PIN", "Подтверждение чужим PIN", "Басқа біреудің PIN-кодымен растау");
    LIST(historyRisk, "DRAWER_OPEN", "Денежный ящик открыт без продажи", "Ақша жәшігі сатусыз ашылды");
    LIST(historyRisk, "CANCEL", "Отмена заказа", "Тапсырыстан бас тарту");
    LIST(historyRisk, "REFUND", "Возврат", "Қайтару");
    LIST(historyRisk, "RECEIPT_REPRINT", "Перепечатка чека", "Чекті қайта басу");
    LIST(historyRisk, "CASH_IN", "Внесение в кассу", "Кассаға салу");
    LIST(historyRisk, "CASH_OUT", "Изъятие из кассы", "Кассадан алу");
    LIST(historyRisk, "CUSTODY_CORRECTION", "Исправление денег на кассире", "Кассирдегі ақшаны түзету");
    LIST(historyRisk, "UNLISTED", "Особая операция", "Ерекше операция");
    LIST(historyRisk, QString(), "Особая операция", "Ерекше операция");
    LIST(promotionReason, "NOT_TIME", "не то время", "уақыты сәйкес емес");
    LIST(promotionReason, "NOT_CHANNEL", "не для кассы", "касса үшін емес");
    LIST(promotionReason, "NOT_RESTAURANT", "не в этом филиале", "бұл филиалда емес");
    LIST(promotionReason, "NOT_ORDER_TYPE", "не для этого типа заказа", "тапсырыстың бұл түрі үшін емес");
    LIST(promotionReason, "NOT_SEGMENT", "гость не в сегменте акции", "қонақ акция сегментінде емес");
    LIST(promotionReason, "MIN_CHECK", "чек меньше минимального", "чек ең аз сомадан кем");
    LIST(promotionReason, "NEEDS_CODE", "нужен промокод", "промокод керек");
    LIST(promotionReason, "NEEDS_CUSTOMER", "нужен телефон гостя", "қонақтың телефоны керек");
    LIST(promotionReason, "USAGE_LIMIT", "лимит акции исчерпан", "акция лимиті таусылды");
    LIST(promotionReason, "CUSTOMER_LIMIT", "гость уже использовал", "қонақ бұрын пайдаланған");
    LIST(promotionReason, "GROUP", "уже есть акция этой группы", "осы топтың акциясы бар");
    LIST(promotionReason, "EXCLUSIVE", "не суммируется с другой акцией", "басқа акциямен қосылмайды");
    // Three codes concern the manual discount and differ in what they tell the cashier: one is
    // present, one is waiting for confirmation, and the two cannot be combined. Folding them into
    // one text would hide which step is open.
    LIST(promotionReason, "MANUAL_DISCOUNT", "на заказе ручная скидка", "тапсырыста қолмен берілген жеңілдік бар");
    LIST(promotionReason, "MANUAL_DISCOUNT_UNCONFIRMED", "ждёт подтверждения ручной скидки",
         "қолмен берілген жеңілдіктің расталуын күтуде");
    LIST(promotionReason, "MANUAL_DISCOUNT_DENIED", "не вместе с ручной скидкой",
         "қолмен берілген жеңілдікпен үйлеспейді");
    LIST(promotionReason, "NOTHING_TO_DISCOUNT", "нечего скидывать", "жеңілдік беретін ештеңе жоқ");
    LIST(promotionReason, "UNLISTED", "условия не выполнены", "шарттар орындалмады");
    LIST(promotionReason, QString(), "условия не выполнены", "шарттар орындалмады");

    LIST(printJobStatus, "PENDING", "В очереди", "Кезекте");
    LIST(printJobStatus, "CLAIMED", "Печатается", "Басылуда");
    LIST(printJobStatus, "SUCCEEDED", "Напечатан", "Басылды");
    LIST(printJobStatus, "FAILED", "Ошибка", "Қате");
    LIST(printJobStatus, "CANCELLED", "Отменён", "Жойылды");
    LIST(printJobStatus, "UNLISTED", "Статус уточняется", "Мәртебесі нақтылануда");
    LIST(printJobStatus, QString(), "Статус уточняется", "Мәртебесі нақтылануда");
    LIST(printerPurpose, "KITCHEN", "Кухонный чек", "Асхана чегі");
    LIST(printerPurpose, "RECEIPT", "Чек гостю", "Қонаққа чек");
    // The fallback is the plural "Документы", since this list describes what a printer is for.
    // printJobDocument, tested further down, names one printed job and falls back to the singular.
    LIST(printerPurpose, "UNLISTED", "Документы", "Құжаттар");
    LIST(printerPurpose, QString(), "Документы", "Құжаттар");
    LIST(printerConnection, "NETWORK", "сеть", "желі");
    LIST(printerConnection, "USB", "USB", "USB");
    LIST(printerConnection, "FILE", "папка", "қалта");
    LIST(printerConnection, "UNLISTED", "другое", "басқа");
    LIST(printerConnection, QString(), "другое", "басқа");
    LIST(printerStatus, "ONLINE", "На связи", "Байланыста");
    LIST(printerStatus, "OFFLINE", "Не отвечает", "Жауап бермейді");
    LIST(printerStatus, "PAPER_OUT", "Нет бумаги", "Қағаз жоқ");
    LIST(printerStatus, "ERROR", "Ошибка", "Қате");
    LIST(printerStatus, "UNLISTED", "Нет данных", "Дерек жоқ");
    LIST(printerStatus, QString(), "Нет данных", "Дерек жоқ");
    LIST(printerError, "PAPER_OUT", "закончилась бумага", "қағаз таусылды");
    LIST(printerError, "COVER_OPEN", "открыта крышка", "қақпағы ашық");
    LIST(printerError, "OFFLINE", "принтер не отвечает", "принтер жауап бермейді");
    // The connection error names ECONNREFUSED, ETIMEDOUT and EHOSTUNREACH, together with TIMEOUT
    // and OFFLINE, share one message. The cashier's situation is the same in all five cases: the
    // printer does not answer.
    LIST(printerError, "ECONNREFUSED", "принтер не отвечает", "принтер жауап бермейді");
    LIST(printerError, "ETIMEDOUT", "принтер не отвечает", "принтер жауап бермейді");
    LIST(printerError, "EHOSTUNREACH", "принтер не отвечает", "принтер жауап бермейді");
    LIST(printerError, "TIMEOUT", "принтер не отвечает", "принтер жауап бермейді");
    // The lower-case spelling does not count as PAPER_OUT and gives the general printer error, so
    // exact matching applies to this list as well.
    LIST(printerError, "paper_out", "ошибка принтера", "принтер қатесі");
    LIST(printerError, "UNLISTED", "ошибка принтера", "принтер қатесі");
    LIST(printerError, QString(), "ошибка принтера", "принтер қатесі");
    LIST(readyReason, "CHANGE", "Размен", "Ақша ұсақтау");
    LIST(readyReason, "CASH_CHECK", "Проверка наличных", "Қолма-қол ақшаны тексеру");
    LIST(readyReason, "GUEST_NO_SHOW", "Гость не пришёл", "Қонақ келмеді");
    LIST(readyReason, "GUEST_REFUSED", "Гость отказался", "Қонақ бас тартты");
    LIST(readyReason, "ORDER_MISTAKE", "Ошибка в заказе", "Тапсырыста қате бар");
    // OTHER is a real code whose text equals the fallback. A reason that this list does not know
    // therefore looks just like one chosen as "other".
    LIST(readyReason, "OTHER", "Другое", "Басқа");
    LIST(readyReason, "UNLISTED", "Другое", "Басқа");
    LIST(readyReason, QString(), "Другое", "Басқа");
    LIST(settlementMethod, "CASH_TO_TILL", "Наличными на кассу", "Кассаға қолма-қол");
    LIST(settlementMethod, "KASPI_GOLD_TRANSFER", "Перевод на Kaspi Gold", "Kaspi Gold-қа аударым");
    LIST(settlementMethod, "UNLISTED", "Другой способ", "Басқа тәсіл");
    LIST(settlementMethod, QString(), "Другой способ", "Басқа тәсіл");
    LIST(kitchenMode, "KDS", "Экраны кухни: станции и сборка", "Асхана экрандары: станциялар мен жинау");
    LIST(kitchenMode, "PRINT_ONLY", "Только печать: «Готов» и «Выдан» на кассе",
         "Тек басып шығару: «Дайын» және «Берілді» кассада");
    LIST(kitchenMode, "MIXED", "Смешанный: у каждой станции экран или принтер",
         "Аралас: әр станцияда экран немесе принтер");
    LIST(kitchenMode, "UNLISTED", "Не задан", "Белгіленбеген");
    LIST(kitchenMode, QString(), "Не задан", "Белгіленбеген");
    LIST(normSource, "BRANCH_NORM", "норматив филиала", "филиал нормативі");
    LIST(normSource, "NETWORK_NORM", "норматив сети", "желі нормативі");
    LIST(normSource, "HISTORY", "по истории", "тарих бойынша");
    LIST(normSource, "STATION_HISTORY", "по истории станции", "станция тарихы бойынша");
    LIST(normSource, "STATION_DEFAULT", "по умолчанию станции", "станцияның әдепкі мәні");
    LIST(normSource, "UNLISTED", "другое", "басқа");
    LIST(normSource, QString(), "другое", "басқа");
    // The keys are setting names in camel case, not upper-case codes, and the parameter is not
    // called code. This is one of the two lists that isCode() has to know by member name.
    LIST(ertSetting, "packingBufferMinutes", "Упаковка после последней станции, мин",
         "Соңғы станциядан кейін орау, мин");
    LIST(ertSetting, "pickupBufferMinutes", "Самовывоз: готов заранее, мин", "Өзі алып кету: алдын ала дайын, мин");
    LIST(ertSetting, "deliveryMinutes", "Время доставки, мин", "Жеткізу уақыты, мин");
    LIST(ertSetting, "safetyBufferMinutes", "Запас при запуске предзаказа, мин",
         "Алдын ала тапсырысты бастаудағы қор, мин");
    LIST(ertSetting, "problemDelayMinutes", "Проблема на станции держит не меньше, мин",
         "Станциядағы мәселе кемінде ұстайды, мин");
    LIST(ertSetting, "lateToleranceMinutes", "Опоздание: позже обещания больше чем на, мин",
         "Кешігу: уәдеден кейін артық, мин");
    // The last setting doubles as the fallback: an unknown or absent key gives the label of
    // lateToleranceMinutes. A setting added without a text of its own would be shown under that
    // label.
    LIST(ertSetting, "UNLISTED", "Опоздание: позже обещания больше чем на, мин", "Кешігу: уәдеден кейін артық, мин");
    LIST(ertSetting, QString(), "Опоздание: позже обещания больше чем на, мин", "Кешігу: уәдеден кейін артық, мин");
#undef LIST
}

void TestComposedTexts::codeLists() {
    QFETCH(QString, actualRu);
    QFETCH(QString, actualKk);
    QFETCH(QString, expectedRu);
    QFETCH(QString, expectedKk);
    // A failed QCOMPARE ends the function for this row, so when the Russian text is wrong the
    // Kazakh one is not compared until the first is put right.
    QCOMPARE(actualRu, expectedRu);
    QCOMPARE(actualKk, expectedKk);
}

// These members take a second value next to the code, which the LIST macro has no room for, so
// their cases are written out one by one.
void TestComposedTexts::codeListsWithASecondValue() {
    QCOMPARE(shown(ru().addressSource("ADDRESS_BASE", std::nullopt)), QStringLiteral("база адресов сети"));
    QCOMPARE(shown(ru().addressSource("ADDRESS_BASE", 12)), QStringLiteral("база адресов сети, отметок: 12"));
    // Zero is a present count and is shown; only an absent value drops the piece about the marks.
    // Testing the number for truth instead of for presence would lose this text.
    QCOMPARE(shown(ru().addressSource("ADDRESS_BASE", 0)), QStringLiteral("база адресов сети, отметок: 0"));
    QCOMPARE(shown(kk().addressSource("ADDRESS_BASE", 12)), QStringLiteral("желінің мекенжай базасы, белгі: 12"));
    QCOMPARE(shown(kk().addressSource("ADDRESS_BASE", std::nullopt)), QStringLiteral("желінің мекенжай базасы"));
    // The marks belong to an address-base match only.
    QCOMPARE(shown(ru().addressSource("SAVED", 12)), QStringLiteral("адрес гостя"));
    QCOMPARE(shown(kk().addressSource("SAVED", std::nullopt)), QStringLiteral("қонақтың мекенжайы"));
    QCOMPARE(shown(ru().addressSource("OSM_HOUSE", std::nullopt)), QStringLiteral("OpenStreetMap, адрес на доме"));
    QCOMPARE(shown(kk().addressSource("OSM_HOUSE", std::nullopt)), QStringLiteral("OpenStreetMap, үйдегі мекенжай"));
    // Two codes lead to the same source name, but only OSM_HOUSE adds that the address stands on
    // the building. PHOTON gives the bare name in Kazakh.
    QCOMPARE(shown(kk().addressSource("PHOTON", std::nullopt)), QStringLiteral("OpenStreetMap"));
    QCOMPARE(shown(ru().addressSource("2GIS", 3)), QStringLiteral("2ГИС"));
    QCOMPARE(shown(kk().addressSource("DEMO", std::nullopt)), QStringLiteral("ДЕМО-қала"));
    QCOMPARE(shown(ru().addressSource("DEMO", std::nullopt)), QStringLiteral("ДЕМО-город"));
    // A count does not rescue an unknown code: without a source name there is nothing to attach
    // the marks to, so the result is no text.
    QCOMPARE(shown(ru().addressSource("YANDEX", 12)), kNoText);
    QCOMPARE(shown(kk().addressSource(QString(), 12)), kNoText);

    QCOMPARE(ru().printJobDocument("RECEIPT", 0), QStringLiteral("Чек гостю"));
    // The reprint piece is added from 1 upwards. Zero and a negative number both give the bare
    // document name, so an original print does not carry a reprint mark.
    QCOMPARE(ru().printJobDocument("RECEIPT", -1), QStringLiteral("Чек гостю"));
    QCOMPARE(ru().printJobDocument("RECEIPT", 2), QStringLiteral("Чек гостю \u00B7 повтор \u21162"));
    QCOMPARE(kk().printJobDocument("RECEIPT", 2), QStringLiteral("Қонаққа чек \u00B7 қайталау \u21162"));
    QCOMPARE(ru().printJobDocument("KITCHEN", 0), QStringLiteral("Кухонный чек"));
    QCOMPARE(kk().printJobDocument("KITCHEN", 0), QStringLiteral("Асхана чегі"));
    // Kitchen documents have codes of their own beyond the printer's purpose, and the cancel and
    // remake tickets are in capitals in both languages. The reprint piece is attached to them in
    // the same way, as the remake row with number 1 shows.
    QCOMPARE(ru().printJobDocument("KITCHEN_CANCEL", 0), QStringLiteral("Кухня: ОТМЕНА"));
    QCOMPARE(kk().printJobDocument("KITCHEN_CANCEL", 0), QStringLiteral("Асхана: БАС ТАРТУ"));
    QCOMPARE(ru().printJobDocument("KITCHEN_REMAKE", 1), QStringLiteral("Кухня: ПЕРЕДЕЛКА \u00B7 повтор \u21161"));
    QCOMPARE(kk().printJobDocument("KITCHEN_REMAKE", 0), QStringLiteral("Асхана: ҚАЙТА ДАЙЫНДАУ"));
    QCOMPARE(ru().printJobDocument("LABEL", 1), QStringLiteral("Документ \u00B7 повтор \u21161"));
    QCOMPARE(kk().printJobDocument(QString(), 0), QStringLiteral("Құжат"));
}

void TestComposedTexts::pluralRule_data() {
    // A row holds the count and the form it must take. The form is given as a number, so that the
    // same row can be applied to different words in pluralRule().
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("form");  // 0 one, 1 few, 2 many
    // The last digit decides unless the last two digits are 11 to 14. So 21 takes the singular,
    // but 11, 111 and 211 take the many form; 104 is few because its last two digits are 04, and
    // 112 is many because of the 12. Negative counts are expected in the many form: in C++ -21 %
    // 10 is -1, not 1.
    const std::pair<int, int> counts[] = {{0, 2},   {1, 0},   {2, 1},   {3, 1},    {4, 1},  {5, 2},   {11, 2},
                                          {12, 2},  {14, 2},  {21, 0},  {22, 1},   {25, 2}, {101, 0}, {104, 1},
                                          {111, 2}, {112, 2}, {211, 2}, {1001, 0}, {-1, 2}, {-2, 2},  {-21, 2}};
    for (const auto &[count, form] : counts) QTest::newRow(qPrintable(QString::number(count))) << count << form;
}

// Every counted text takes the Russian form its count asks for; Kazakh keeps one word.
void TestComposedTexts::pluralRule() {
    QFETCH(int, count);
    QFETCH(int, form);
    const QString n = QString::number(count);
    // Turns the row's form number into one of the three Russian words. Anything other than 0 and 1
    // counts as many, which matches the coding used in the rows.
    const auto pick = [form](const char *one, const char *few, const char *many) {
        return QString::fromUtf8(form == 0 ? one : form == 1 ? few : many);
    };
    QCOMPARE(ru().positions(count), n + u' ' + pick("позиция", "позиции", "позиций"));
    QCOMPARE(kk().positions(count), n + QStringLiteral(" позиция"));
    QCOMPARE(ru().paymentsCount(count), n + u' ' + pick("оплата", "оплаты", "оплат"));
    QCOMPARE(kk().paymentsCount(count), n + QStringLiteral(" төлем"));
    // The counted word stands in the middle of the text here, so the ending is checked along with
    // the part that must follow it unchanged.
    QCOMPARE(ru().noRevenueOrders(count),
             n + u' ' + pick("заказ", "заказа", "заказов") + QStringLiteral(", по себестоимости"));
    QCOMPARE(kk().noRevenueOrders(count), n + QStringLiteral(" тапсырыс, өзіндік құны бойынша"));
    QCOMPARE(ru().printErrors(count), QStringLiteral("Печать: ") + n + u' ' + pick("ошибка", "ошибки", "ошибок"));
    QCOMPARE(kk().printErrors(count), QStringLiteral("Принтер: ") + n + QStringLiteral(" қате"));
    // For this word the first and the last form are the same, as in 1 раз, 2 раза, 5 раз. A member
    // that used only two forms would therefore fail at 2, 3, 4 and 22 and nowhere else among the
    // single-word cases.
    QCOMPARE(ru().notPickedUp(count), QStringLiteral("Не забрал заказ ") + n + u' ' + pick("раз", "раза", "раз"));
    QCOMPARE(kk().notPickedUp(count), QStringLiteral("Тапсырысты ") + n + QStringLiteral(" рет алмаған"));
    // After "через" the noun stands in the accusative, so the singular is "секунду" and not
    // "секунда". The forms belong to the phrase and cannot be shared with a text that uses the
    // nominative.
    QCOMPARE(ru().pointRefreshIn(count),
             QStringLiteral("Код обновится через ") + n + u' ' + pick("секунду", "секунды", "секунд"));
    QCOMPARE(kk().pointRefreshIn(count), QStringLiteral("Код ") + n + QStringLiteral(" секундтан кейін жаңарады"));
    QCOMPARE(ru().tooManyTriesMinutes(count),
             QStringLiteral("Слишком много попыток, попробуйте через ") + n + u' ' + pick("минуту", "минуты", "минут"));
    // The amount is passed as finished text and must come out untouched after the separator. The
    // counted part follows the same rule as positions() above.
    QCOMPARE(ru().itemsSummary(count, QStringLiteral("900 ₸")),
             n + u' ' + pick("позиция", "позиции", "позиций") + QStringLiteral(" \u00B7 900 ₸"));
    QCOMPARE(kk().itemsSummary(count, QStringLiteral("900 ₸")), n + QStringLiteral(" позиция \u00B7 900 ₸"));
}

void TestComposedTexts::composedTexts_data() {
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    // Name, actual and expected text make one row. The lambda fixes both texts as QString, so
    // expected values may be joined from literals and the short names below.
    const auto row = [](const char *name, const QString &actual, const QString &expected) {
        QTest::newRow(name) << actual << expected;
    };
    // The invisible characters get short names, because a no-break space or a word joiner typed
    // straight into a literal cannot be told from its plain counterpart when reading the row.
    const QString j = kJoin;
    const QString nb = QStringLiteral("\u00A0");
    // The separator between pieces of a line: a middle dot with one plain space on each side.
    // typographyOfEveryComposedText() enforces the same shape for the sample arguments.
    const QString dot = QStringLiteral(" \u00B7 ");
    const std::optional<QString> none;
    // Wraps a literal as a present optional, so that a row shows at a glance whether the optional
    // piece is given or absent.
    const auto some = [](const char *text) { return std::optional<QString>(QString::fromUtf8(text)); };

    // Titles of an order: in Kazakh the title is the order's name.
    row("orderTitle", ru().orderTitle(42, false), "Заказ \u2116" + nb + "42");
    row("kk orderTitle", kk().orderTitle(42, false), "\u2116" + nb + "42 тапсырыс");
    // For a training order the Kazakh noun changes too: "тапсырыс" becomes "оқу тапсырысы" with a
    // possessive ending. The accusative rows further down treat these two endings differently.
    row("kk orderTitle training", kk().orderTitle(7, true), "\u2116" + nb + "7 оқу тапсырысы");
    row("orderOfDay", ru().orderOfDay(12, "5 марта", false), "\u2116" + nb + "12 от 5 марта");
    // Russian marks a training order with a word in front of the number, while the Kazakh row
    // below puts it after the number and sets the date off with a comma.
    row("orderOfDay training", ru().orderOfDay(12, "5 марта", true), "Учебный \u2116" + nb + "12 от 5 марта");
    row("kk orderOfDay", kk().orderOfDay(12, "5 наурыз", false), "\u2116" + nb + "12, 5 наурыз");
    row("kk orderOfDay training", kk().orderOfDay(12, "5 наурыз", true), "\u2116" + nb + "12 оқу тапсырысы, 5 наурыз");
    row("cancelNumber", ru().cancelNumber(12, false), "Отменить заказ \u2116" + nb + "12");
    row("cancelNumber ready", ru().cancelNumber(12, true), "Отменить готовый заказ \u2116" + nb + "12");
    row("kk cancelNumber", kk().cancelNumber(12, false), "\u2116" + nb + "12 тапсырыстан бас тарту");
    row("kk cancelNumber ready", kk().cancelNumber(12, true), "\u2116" + nb + "12 дайын тапсырыстан бас тарту");
    row("settleTitle complete", ru().settleTitle("заказ 5", "5 марта", true), "Завершить заказ 5 от 5 марта");
    row("settleTitle cancel", ru().settleTitle("заказ 5", "5 марта", false), "Отменить заказ 5 от 5 марта");
    // The order's name arrives as finished text and may have either ending, so Kazakh puts the
    // action after a colon. The name then needs no case ending, which the Russian phrase handles
    // by word order alone.
    row("kk settleTitle complete", kk().settleTitle("№ 5 тапсырыс", "5 наурыз", true),
        "№ 5 тапсырыс, 5 наурыз: аяқтау");
    row("kk settleTitle cancel", kk().settleTitle("№ 5 тапсырыс", "5 наурыз", false),
        "№ 5 тапсырыс, 5 наурыз: бас тарту");

    // Minutes: plain spaces and a hyphen-minus, hours from 60 on.
    row("dueIn 59", ru().dueIn(59), "через 59 мин");
    // At exactly 60 the text changes to hours, and a zero rest of minutes is left out. 75 splits
    // into 1 hour and 15 minutes, while 59 still reads in minutes.
    row("dueIn 60", ru().dueIn(60), "через 1 ч");
    row("dueIn 75", ru().dueIn(75), "через 1 ч 15 мин");
    // A negative value is below 60 and so stays in the minute form with its sign. dueIn does not
    // switch to the wording for lateness by itself; that is a separate member, dueLate.
    row("dueIn -5", ru().dueIn(-5), "через -5 мин");
    row("kk dueIn 59", kk().dueIn(59), "59 мин кейін");
    row("kk dueIn 135", kk().dueIn(135), "2 сағ 15 мин кейін");
    row("dueLate 1", ru().dueLate(1), "опоздание 1 мин");
    row("dueLate 75", ru().dueLate(75), "опоздание 1 ч 15 мин");
    row("kk dueLate 5", kk().dueLate(5), "5 мин кешігу");
    row("kk dueLate 120", kk().dueLate(120), "2 сағ кешігу");
    row("preorderStartsSoon now", ru().preorderStartsSoon(7, "19:00", 0),
        "Пора начинать: \u2116 7 к 19:00, кухня начинает сейчас");
    // Zero and negative minutes both give "now", so a start that has already passed is not
    // announced with a negative time. From 1 minute on the time is named.
    row("preorderStartsSoon late", ru().preorderStartsSoon(7, "19:00", -3),
        "Пора начинать: \u2116 7 к 19:00, кухня начинает сейчас");
    row("preorderStartsSoon 1", ru().preorderStartsSoon(7, "19:00", 1),
        "Пора начинать: \u2116 7 к 19:00, кухня начнёт через 1 мин");
    row("kk preorderStartsSoon now", kk().preorderStartsSoon(7, "19:00", 0),
        "Бастау уақыты: \u2116 7 19:00 уақытына, асхана қазір бастайды");
    row("kk preorderStartsSoon 15", kk().preorderStartsSoon(7, "19:00", 15),
        "Бастау уақыты: \u2116 7 19:00 уақытына, асхана 15 мин кейін бастайды");
    // The space between the number and the unit is a no-break space here, unlike in dueIn, so the
    // duration at the end of this sentence stays on one line.
    row("tooManyTriesFor 60", ru().tooManyTriesFor(60), "Слишком много попыток, попробуйте через 1" + nb + "ч");

    // Texts chosen by a flag.
    row("renumberedText offline", ru().renumberedText("сегодня", true),
        "Номер без связи был временным, теперь номер дня сегодня. Напечатайте чек заново");
    // The flag states why the number changed. Only the first sentence depends on it; the request
    // to print the receipt again is the same in both cases.
    row("renumberedText moved", ru().renumberedText("завтра", false),
        "Заказ перенесли на завтра, у него номер этого дня. Напечатайте чек заново");
    row("kk renumberedText offline", kk().renumberedText("бүгін", true),
        "Байланыссыз берілген нөмір уақытша еді, енді бүгін күнінің нөмірі. Чекті қайта басып шығарыңыз");
    row("kk renumberedText moved", kk().renumberedText("ертең", false),
        "Тапсырыс ертең күніне ауыстырылды, нөмірі сол күндікі. Чекті қайта басып шығарыңыз");
    // The word and its amount are joined by a no-break space. specialCharacters() names this
    // member as one of two where that space may follow something other than the number sign or a
    // digit.
    row("discountToConfirm promotion", ru().discountToConfirm(true, "10 %"),
        "В заказе уже есть акция. Скидка" + nb + "10 %");
    row("discountToConfirm", ru().discountToConfirm(false, "500 ₸"), "Скидка" + nb + "500 ₸");
    row("kk discountToConfirm promotion", kk().discountToConfirm(true, "500 ₸"),
        "Тапсырыста акция бар. Жеңілдік" + nb + "500 ₸");
    row("kk discountToConfirm", kk().discountToConfirm(false, "500 ₸"), "Жеңілдік" + nb + "500 ₸");
    row("customerFound address", ru().customerFound(true), "Клиент найден, подставлен последний адрес");
    row("customerFound", ru().customerFound(false), "Клиент найден");
    row("kk customerFound address", kk().customerFound(true), "Клиент табылды, соңғы мекенжайы қойылды");
    row("kk customerFound", kk().customerFound(false), "Клиент табылды");
    // The first argument means money going out: true gives the withdrawal, false the deposit. The
    // reason is appended as given, without being translated.
    row("cashWhat out", ru().cashWhat(true, "500 ₸", "Инкассация"), "Изъятие 500 ₸: Инкассация");
    row("cashWhat in", ru().cashWhat(false, "500 ₸", "Размен"), "Внесение 500 ₸: Размен");
    row("kk cashWhat out", kk().cashWhat(true, "500 ₸", "Инкассация"), "Кассадан алу 500 ₸: Инкассация");
    row("kk cashWhat in", kk().cashWhat(false, "500 ₸", "Размен"), "Кассаға салу 500 ₸: Размен");
    // Throughout these siteMode members true means that orders are accepted by hand and false
    // means that they go to the kitchen at once. Reversing one of them would make the label
    // contradict the hint beside it.
    row("siteModeWord manual", ru().siteModeWord(true), "Сайт: вручную");
    row("kk siteModeWord", kk().siteModeWord(false), "Сайт: бірден");
    row("siteModeShort", ru().siteModeShort(false), "С сайта: сразу");
    row("kk siteModeShort manual", kk().siteModeShort(true), "Сайттан: қолмен");
    row("siteModeState manual", ru().siteModeState(true), "Вручную");
    row("kk siteModeState", kk().siteModeState(false), "Бірден");
    row("siteModeSwitched manual", ru().siteModeSwitched(true), "Заказы с сайта теперь принимаются вручную");
    row("kk siteModeSwitched", kk().siteModeSwitched(false), "Сайт тапсырыстары енді асханаға бірден кетеді");
    row("siteModeHint manual", ru().siteModeHint(true, true),
        "Заказы с сайта и из приложения ждут «Принять» и только потом уходят на кухню. Нажмите, чтобы отправлять их "
        "сразу");
    row("siteModeHint immediate", ru().siteModeHint(false, true),
        "Заказы с сайта и из приложения уходят на кухню сразу. Нажмите, чтобы принимать их вручную");
    // The second flag decides only the closing sentence: true invites the reader to press and
    // switch, false says that the administrator does the switching. The first sentence goes on
    // describing the current mode, so the two flags are independent.
    row("siteModeHint fixed", ru().siteModeHint(true, false),
        "Заказы с сайта и из приложения ждут «Принять» и только потом уходят на кухню. Переключает администратор");
    row("kk siteModeHint immediate", kk().siteModeHint(false, true),
        "Сайт пен қосымша тапсырыстары асханаға бірден кетеді. Оларды қолмен қабылдау үшін басыңыз");
    row("kk siteModeHint manual fixed", kk().siteModeHint(true, false),
        "Сайт пен қосымша тапсырыстары «Қабылдау» түймесін күтеді, содан кейін ғана асханаға кетеді. Әкімші "
        "ауыстырады");
    row("kk siteModeHint manual", kk().siteModeHint(true, true),
        "Сайт пен қосымша тапсырыстары «Қабылдау» түймесін күтеді, содан кейін ғана асханаға кетеді. Оларды бірден "
        "жіберу үшін басыңыз");
    // Two pieces vary separately: the calculated start, present only when a time is given, and the
    // note on the kitchen ticket, present only with the flag. The next row removes both and must
    // still leave complete sentences.
    row("startNowText", ru().startNowText(some("18:10"), true),
        "По расчёту кухня начнёт в 18:10. Заказ сразу появится у поваров как обычный, кухонный тикет напечатается "
        "сейчас. "
        "В истории заказа будет видно, кто начал раньше.");
    row("startNowText bare", ru().startNowText(none, false),
        "Заказ сразу появится у поваров как обычный. В истории заказа будет видно, кто начал раньше.");
    row("kk startNowText", kk().startNowText(some("18:10"), false),
        "Есеп бойынша ас үй 18:10 бастайды. Тапсырыс аспазшыларда кәдімгідей бірден пайда болады. Тапсырыс тарихында "
        "кім "
        "ертерек бастағаны көрінеді.");
    row("kk startNowText ticket", kk().startNowText(none, true),
        "Тапсырыс аспазшыларда кәдімгідей бірден пайда болады, ас үй чегі қазір басылады. Тапсырыс тарихында кім "
        "ертерек "
        "бастағаны көрінеді.");
    row("printAgentState off", ru().printAgentState(false, true, true), "Отключён");
    // The arguments are enabled, online and paired, and the checks have an order. Off wins over
    // everything, a missing pairing wins over being online, and only then does the connection
    // decide. So true, true, false reads as waiting for the code, not as online.
    row("printAgentState unpaired", ru().printAgentState(true, true, false), "Ждёт подключения по коду");
    row("printAgentState online", ru().printAgentState(true, true, true), "На связи");
    row("printAgentState silent", ru().printAgentState(true, false, true), "Нет связи");
    row("kk printAgentState off", kk().printAgentState(false, false, false), "Өшірілген");
    row("kk printAgentState unpaired", kk().printAgentState(true, false, false), "Код арқылы қосылуды күтуде");
    row("kk printAgentState online", kk().printAgentState(true, true, true), "Байланыста");
    row("kk printAgentState silent", kk().printAgentState(true, false, true), "Байланыс жоқ");

    // An absent optional value drops exactly its piece.
    row("terminalHint", ru().terminalHint(none), "Проведите оплату на терминале, затем нажмите «Оплачено».");
    // The instruction replaces only the first half of the sentence. It is put in without a full
    // stop, because a comma and the closing request follow it.
    row("terminalHint instruction", ru().terminalHint(some("Приложите карту")),
        "Приложите карту, затем нажмите «Оплачено».");
    row("kk terminalHint", kk().terminalHint(none),
        "Төлемді терминалда өткізіңіз, содан кейін «Төленді» түймесін басыңыз.");
    row("businessDayNow", ru().businessDayNow(some("5 марта"), "10:15"), "Бизнес-день 5 марта" + dot + "сейчас 10:15");
    row("businessDayNow no day", ru().businessDayNow(none, "10:15"), "Бизнес-день" + dot + "сейчас 10:15");
    row("kk businessDayNow", kk().businessDayNow(some("5 наурыз"), "10:15"),
        "Бизнес-күн: 5 наурыз" + dot + "қазір 10:15");
    // Without a day the colon goes as well, so the Kazakh line does not keep a colon with nothing
    // after it.
    row("kk businessDayNow no day", kk().businessDayNow(none, "10:15"), "Бизнес-күн" + dot + "қазір 10:15");
    row("noRevenueHint category", ru().noRevenueHint("900 ₸", some("Питание персонала")),
        "Без выручки: заказ закроется целиком, 900 ₸. Деньги не приходят, блюда списываются на статью «Питание "
        "персонала».");
    // When no category is known the sentence names the expense item of the payment type in
    // general, so the absent value swaps the wording instead of leaving empty quotation marks.
    row("noRevenueHint", ru().noRevenueHint("900 ₸", none),
        "Без выручки: заказ закроется целиком, 900 ₸. Деньги не приходят, блюда списываются на статью расходов типа.");
    row("kk noRevenueHint category", kk().noRevenueHint("900 ₸", some("Персонал")),
        "Түсімсіз: тапсырыс толық жабылады, 900 ₸. Ақша түспейді, тағамдар «Персонал» бабына есептен шығарылады.");
    row("kk noRevenueHint", kk().noRevenueHint("900 ₸", none),
        "Түсімсіз: тапсырыс толық жабылады, 900 ₸. Ақша түспейді, тағамдар осы төлем түрінің шығыс бабына есептен "
        "шығарылады.");
    row("cashOn", ru().cashOn("Айгуль", some("5 000 ₸")), "Деньги на кассире: Айгуль, 5 000 ₸");
    row("cashOn no amount", ru().cashOn("Айгуль", none), "Деньги на кассире: Айгуль");
    row("kk cashOn", kk().cashOn("Айгүл", some("5 000 ₸")), "Кассирдегі ақша: Айгүл, 5 000 ₸");
    row("paidLine", ru().paidLine("Оплачен частично", "500 ₸", some("400 ₸")),
        "Оплачен частично" + dot + "оплачено 500 ₸" + dot + "осталось 400 ₸");
    // Absent means that nothing is left to pay, and the third piece disappears together with its
    // separator. An amount of zero passed as text would still be shown, so the caller has to pass
    // no value.
    row("paidLine nothing due", ru().paidLine("Оплачен", "900 ₸", none), "Оплачен" + dot + "оплачено 900 ₸");
    row("kk paidLine", kk().paidLine("Ішінара төленді", "500 ₸", some("400 ₸")),
        "Ішінара төленді" + dot + "төленді 500 ₸" + dot + "қалды 400 ₸");
    row("decisionIs", ru().decisionIs(some("Повторная доставка")), "Решение: Повторная доставка");
    // Unlike its neighbours this member does not drop the piece: a line ending in a bare colon
    // would say nothing, so a word for "being clarified" takes its place.
    row("decisionIs unknown", ru().decisionIs(none), "Решение: уточняется");
    row("kk decisionIs unknown", kk().decisionIs(none), "Шешім: нақтылануда");
    row("stopListedSell", ru().stopListedSell("Плов", some("нет риса")),
        "«Плов» в стоп-листе: нет риса. Продать из стоп-листа может только сотрудник с таким разрешением");
    row("stopListedSell no reason", ru().stopListedSell("Плов", none),
        "«Плов» в стоп-листе. Продать из стоп-листа может только сотрудник с таким разрешением");
    // The Kazakh compound is written with U+2011, the non-breaking hyphen, where Russian has an
    // ordinary one. The escape makes this visible, as the two look the same on screen.
    row("kk stopListedSell", kk().stopListedSell("Палау", some("күріш жоқ")),
        "«Палау» стоп\u2011тізімде: күріш жоқ. Стоп\u2011тізімнен тек осындай рұқсаты бар қызметкер сата алады");
    row("spPay", ru().spPay(some("5 000 ₸")), "Выплатить 5 000 ₸");
    row("spPay no amount", ru().spPay(none), "Выплатить");
    row("kk spPay", kk().spPay(some("5 000 ₸")), "Төлеу 5 000 ₸");
    row("depositAmount", ru().depositAmount(some("5 000 ₸")), "Внести 5 000 ₸");
    row("depositAmount no amount", ru().depositAmount(none), "Внести");
    // In Kazakh the verb closes the phrase, so the amount moves to the front, and without an
    // amount the verb stands alone with a capital letter. The text is thus not the Russian pattern
    // with the words exchanged.
    row("kk depositAmount", kk().depositAmount(some("5 000 ₸")), "5 000 ₸ салу");
    row("kk depositAmount no amount", kk().depositAmount(none), "Салу");
    row("withdrawAmount", ru().withdrawAmount(some("5 000 ₸")), "Изъять 5 000 ₸");
    row("kk withdrawAmount", kk().withdrawAmount(some("5 000 ₸")), "5 000 ₸ алу");
    row("kk withdrawAmount no amount", kk().withdrawAmount(none), "Алу");
    row("placedAt today", ru().placedAt(none, "18:40"), "оформлен 18:40");
    // The preposition before the time appears only when a day is given. Without one the time
    // follows the verb directly, as in the row above.
    row("placedAt another day", ru().placedAt(some("вчера"), "18:40"), "оформлен вчера в 18:40");
    // The ending follows the number as it is spoken. 18:40 ends in "қырық", a voiceless sound, and
    // takes "та"; 10:00 is read by its hour, "он", and takes "да". With minutes of 00 the hour
    // therefore decides.
    row("kk placedAt today", kk().placedAt(none, "18:40"), "18:40" + j + "та қабылданды");
    row("kk placedAt another day", kk().placedAt(some("кеше"), "10:00"), "кеше 10:00" + j + "да қабылданды");
    row("preorderLine", ru().preorderLine("Доставка", "завтра", "19:00", none), "Доставка завтра к 19:00");
    row("preorderLine ready", ru().preorderLine("Доставка", "завтра", "19:00", some("18:40")),
        "Доставка завтра к 19:00" + dot + "готов к 18:40");
    row("kk preorderLine", kk().preorderLine("Жеткізу", "ертең", "19:05", none), "Жеткізу: ертең 19:05" + j + "ке");
    // Two times in one line take their endings independently: 19:05 ends in "бес" and takes the
    // front-vowel "ке", 18:40 ends in "қырық" and takes "қа".
    row("kk preorderLine ready", kk().preorderLine("Жеткізу", "ертең", "19:05", some("18:40")),
        "Жеткізу: ертең 19:05" + j + "ке" + dot + "18:40" + j + "қа дайын");
    row("paidVia", ru().paidVia("900 ₸", some("Наличные, Kaspi")), "оплачено 900 ₸ через Наличные, Kaspi");
    row("paidVia no ways", ru().paidVia("900 ₸", none), "оплачено 900 ₸");
    row("kk paidVia", kk().paidVia("900 ₸", some("Қолма-қол")), "төленді 900 ₸, тәсілі: Қолма-қол");
    row("kk paidVia no ways", kk().paidVia("900 ₸", none), "төленді 900 ₸");

    // Texts chosen by a code.
    row("paymentTiming prepaid", ru().paymentTiming("PREPAID"), "Готовить после оплаты");
    row("paymentTiming on receipt", ru().paymentTiming("ON_RECEIPT"), "Оплата при выдаче");
    // Only the exact code PREPAID asks for payment first. An absent code, or one in another case
    // as in the Kazakh row below, reads as payment on receipt.
    row("paymentTiming absent", ru().paymentTiming(QString()), "Оплата при выдаче");
    row("kk paymentTiming prepaid", kk().paymentTiming("PREPAID"), "Төлемнен кейін дайындау");
    row("kk paymentTiming other", kk().paymentTiming("prepaid"), "Алған кезде төлеу");
    // This code has its own genitive form in Russian, and the name passed along is not used for
    // it. For other codes the name is appended as it stands, since its declined form is not known.
    row("aggregatorOrderNoLabel Yandex", ru().aggregatorOrderNoLabel("YANDEX_EDA", "Яндекс Еда"),
        "Номер заказа Яндекса");
    row("aggregatorOrderNoLabel other", ru().aggregatorOrderNoLabel("WOLT", "Wolt"), "Номер заказа Wolt");
    row("kk aggregatorOrderNoLabel", kk().aggregatorOrderNoLabel("YANDEX_EDA", "Яндекс Еда"),
        "Яндекс Еда тапсырысының нөмірі");
    row("aggregatorPrices Yandex", ru().aggregatorPrices("YANDEX_EDA", "Яндекс Еда"),
        "Яндекс Еда" + dot + "цены Яндекса");
    row("aggregatorPrices other", ru().aggregatorPrices("WOLT", "Wolt"), "Wolt" + dot + "цены Wolt");
    // The code and the name disagree here on purpose of the check: the result follows the name, so
    // the Kazakh text has no special case for the code that Russian declines.
    row("kk aggregatorPrices", kk().aggregatorPrices("YANDEX_EDA", "Wolt"), "Wolt" + dot + "Wolt бағалары");

    // Kazakh case endings after times and numbers.
    row("shiftOpenSince", ru().shiftOpenSince("09:30"), "Смена открыта с 09:30");
    // "From" a time uses the ablative: 09:30 ends in "отыз", which is voiced with back vowels, and
    // takes "дан". The 12:05 below ends in "бес" and takes "тен".
    row("kk shiftOpenSince", kk().shiftOpenSince("09:30"), "Ауысым 09:30" + j + "дан бері ашық");
    row("awaitingAcceptSince", ru().awaitingAcceptSince("12:05"), "с 12:05");
    row("kk awaitingAcceptSince", kk().awaitingAcceptSince("12:05"), "12:05" + j + "тен бері");
    row("kk readyAbout", kk().readyAbout("18:40"), "Шамамен 18:40" + j + "қа дайын болады");
    row("kitchenCanAt", ru().kitchenCanAt("19:05"), "Кухня с текущей очередью успеет к 19:05. Перенести заказ?");
    row("kk kitchenCanAt", kk().kitchenCanAt("19:05"),
        "Ағымдағы кезекпен асхана 19:05" + j + "ке үлгереді. Тапсырысты ауыстырасыз ба?");
    row("moveTo", ru().moveTo("19:05"), "Перенести на 19:05");
    // "To" a time uses the dative, and for a full hour it is again the hour that decides: 10:00
    // gives "ға", while 19:05 above gives "ке".
    row("kk moveTo", kk().moveTo("10:00"), "10:00" + j + "ға ауыстыру");
    row("preorderFor", ru().preorderFor("завтра", "19:00"), "Предзаказ завтра к 19:00");
    row("kk preorderFor", kk().preorderFor("ертең", "10:00"), "Алдын ала тапсырыс: ертең 10:00" + j + "ға");
    row("orderChannelLine", ru().orderChannelLine("Сайт", "Доставка", "18:40"),
        "Сайт" + dot + "Доставка" + dot + "принят в 18:40");
    // The locative after 12:05 is "те". Together with "та" for 18:40 and "да" for 10:00 below, the
    // rows cover hard and soft endings after both voiceless and voiced sounds as far as these
    // times allow.
    row("kk orderChannelLine", kk().orderChannelLine("Сайт", "Жеткізу", "12:05"),
        "Сайт" + dot + "Жеткізу" + dot + "12:05" + j + "те қабылданды");
    row("handedAt", ru().handedAt("18:40"), "выдан в 18:40");
    row("kk handedAt", kk().handedAt("10:00"), "10:00" + j + "да берілді");
    row("markedAt", ru().markedAt("18:40"), "отметил в 18:40");
    row("kk markedAt", kk().markedAt("18:40"), "18:40" + j + "та белгіледі");
    // Plain numbers take endings by the same rule: 3 is "үш" and gives "тен", 1 is "бір" and gives
    // "ге". The limits are put in as given, without being sorted, so a lower limit above the upper
    // one stays visible.
    row("kk chooseFromTo", kk().chooseFromTo("Соус", 3, 1), "«Соус»: 3" + j + "тен 1" + j + "ге дейін таңдаңыз");
    row("kk ertReady", kk().ertReady("12:05", std::nullopt), "12:05" + j + "ке дайын");

    // The accusative of an order's name.
    row("noShowTitle", ru().noShowTitle("заказ № 5"), "Гость не забрал заказ № 5?");
    // The ending depends on the last word of the name: "тапсырыс" takes "ты", and the possessive
    // "тапсырысы" in the next row takes a plain "н".
    row("kk noShowTitle", kk().noShowTitle("№ 5 тапсырыс"), "Қонақ № 5 тапсырысты алмады ма?");
    row("kk noShowTitle training", kk().noShowTitle("№ 5 оқу тапсырысы"), "Қонақ № 5 оқу тапсырысын алмады ма?");
    // A name that does not end in one of the two known words is left as it is, because the right
    // ending for an outside name cannot be derived.
    row("kk noShowTitle other name", kk().noShowTitle("Glovo A-17"), "Қонақ Glovo A-17 алмады ма?");
    // The whole word has to match, not just its last letters. "рыс" is the tail of "тапсырыс" and
    // yet gets no ending; it is also shorter than the word looked for.
    row("kk noShowTitle short name", kk().noShowTitle("рыс"), "Қонақ рыс алмады ма?");
    row("cancelNamed", ru().cancelNamed("учебный № 5"), "Отменить учебный № 5");
    // The training form takes the ablative "нан" and reads as one phrase, whereas the plain form
    // in the next row stays uninflected before a colon.
    row("kk cancelNamed training", kk().cancelNamed("№ 5 оқу тапсырысы"), "№ 5 оқу тапсырысынан бас тарту");
    row("kk cancelNamed", kk().cancelNamed("№ 5 тапсырыс"), "№ 5 тапсырыс: бас тарту");

    // Joining with a bar checks the number and order of the headers in one comparison. They are
    // column titles, so a swapped pair would mislabel the figures beneath.
    row("totalsHeaders", ru().totalsHeaders().join(u'|'), "Способ|Оплат|Возвраты|Для сверки");
    row("kk totalsHeaders", kk().totalsHeaders().join(u'|'), "Тәсіл|Төлем|Қайтарулар|Салыстыру үшін");

    // The amount suffix brings its own space.
    row("takeCash", ru().takeCash(""), "Принять наличными");
    // The suffix is either empty or starts with a space. Adding a space in the member as well
    // would double it here and leave one too many in the row without an amount.
    row("takeCash amount", ru().takeCash(" 900 ₸"), "Принять 900 ₸ наличными");
    row("kk takeCash", kk().takeCash(""), "Қолма-қол қабылдау");
    // The amount goes between two words in Kazakh too. With an empty suffix, as in the row above,
    // just one space must remain between those words.
    row("kk takeCash amount", kk().takeCash(" 900 ₸"), "Қолма-қол 900 ₸ қабылдау");
    row("takeBy", ru().takeBy("Halyk", ""), "Принять: Halyk");
    row("takeBy amount", ru().takeBy("Halyk", " 900 ₸"), "Принять: Halyk 900 ₸");
    row("kk paidBy amount", kk().paidBy("Kaspi", " 900 ₸"), "Төленді: Kaspi 900 ₸");
    row("paidBy", ru().paidBy("Kaspi", ""), "Оплачено: Kaspi");
    row("closeNoRevenue", ru().closeNoRevenue(""), "Закрыть без выручки");
    row("kk closeNoRevenue amount", kk().closeNoRevenue(" 900 ₸"), "Түсімсіз жабу 900 ₸");
    row("onSalaryAmount amount", ru().onSalaryAmount(" 900 ₸"), "В счёт зарплаты 900 ₸");
    row("kk onSalaryAmount", kk().onSalaryAmount(""), "Жалақы есебінен");

    // Plain joins, where Kazakh moves or swaps the values.
    row("canRefund", ru().canRefund("500 ₸"), "можно вернуть 500 ₸");
    row("kk canRefund", kk().canRefund("500 ₸"), "500 ₸ қайтаруға болады");
    row("kk notMoreThan", kk().notMoreThan(3), "3 артық емес");
    row("kk spLeft", kk().spLeft("500 ₸"), "500 ₸ қалды");
    row("kk bonusMax", kk().bonusMax("500 ₸"), "Бұл тапсырысқа 500 ₸ дейін");
    row("kk acceptToTillAmount", kk().acceptToTillAmount("500 ₸"), "Кассаға 500 ₸ қабылдау");
    // The number sign is followed by a plain space in this member, so the row writes it inside the
    // literal instead of using the no-break name.
    row("kk orderNoOpen", kk().orderNoOpen(15), "\u2116 15 тапсырысты ашу");
    row("kk sentTicketAtShort", kk().sentTicketAtShort("18:10"),
        "Асханаға жіберілді. Тікет 18:10 кезінде өзі басылады");
    row("kk keepFloatHint", kk().keepFloatHint("45 000 ₸", "5 000 ₸"),
        "Филиал сейфіне 45 000 ₸ кетеді, кассада 5 000 ₸ ұсақ ақша қалады");
    // Both arguments are names of people in similar roles, and a swap would still give a correct
    // sentence. The row pins which one is the cashier and which the courier.
    row("kk markedForCourier", kk().markedForCourier("Айгүл", "Нұрлан"), "кассир Айгүл курьер Нұрлан үшін белгіледі");
    row("markedForCourier no cashier", ru().markedForCourier("", "Нурлан"), "отмечено кассиром  за курьера Нурлан");
    row("kk parkedEmptyLine", kk().parkedEmptyLine(4, "09:30"), "\u21164" + dot + "бос" + dot + "09:30 басталды");
    row("parkedDraftLine", ru().parkedDraftLine(4, 3, "1 500 ₸", "09:30"),
        "\u21164" + dot + "позиций: 3" + dot + "1 500 ₸" + dot + "09:30");
    row("ownPriceLine", ru().ownPriceLine("700 ₸", "далеко"), "Доставка" + dot + "своя цена 700 ₸ (далеко)");
    row("zoneByHandLine", ru().zoneByHandLine("Центр", "рядом"), "Зона: Центр (вручную" + dot + "рядом)");
    row("zoneByHandLine no reason", ru().zoneByHandLine("Центр", ""), "Зона: Центр (вручную" + dot + ")");
    row("kk zoneByHandLine no reason", kk().zoneByHandLine("Орталық", ""), "Аймақ: Орталық (қолмен" + dot + ")");
    row("reprintSent", ru().reprintSent(2, "Бар"), "Повтор \u21162 отправлен на «Бар»");
    row("kk reprintSent", kk().reprintSent(2, "Бар"), "\u21162 қайталау «Бар» принтеріне жіберілді");
    row("cantCancelNow", ru().cantCancelNow("Заказ 5", "выдан"), "Заказ 5 отменить уже нельзя: выдан");
    row("kk cantCancelNow", kk().cantCancelNow("№ 5 тапсырыс", "берілді"),
        "№ 5 тапсырыс: енді бас тартуға болмайды (қазір: берілді)");
    row("timeRange", ru().timeRange("09:00", "18:00"), "с 09:00 до 18:00");
    row("kk timeRange", kk().timeRange("09:00", "18:00"), "09:00 бастап 18:00 дейін");
    row("rejectTransfer", ru().rejectTransfer("5 000 ₸", "Нурлан"), "Отклонить перевод 5 000 ₸ от «Нурлан»");
    row("kk rejectTransfer", kk().rejectTransfer("5 000 ₸", "Нұрлан"),
        "«Нұрлан» жіберген 5 000 ₸ аударымын қабылдамау");
    row("transferConfirmed", ru().transferConfirmed("5 000 ₸", "Нурлан"), "Перевод 5 000 ₸ от «Нурлан» подтверждён");
    row("kk transferConfirmed", kk().transferConfirmed("5 000 ₸", "Нұрлан"),
        "«Нұрлан» жіберген 5 000 ₸ аударымы расталды");
    row("partlyStopped", ru().partlyStopped(2, 9), "В стопе 2 из 9");
    // Kazakh names the total first and the part second, while the call keeps the order part,
    // total. The values therefore change places in the text: 2 and 9 read as "of 9, 2".
    row("kk partlyStopped", kk().partlyStopped(2, 9), "Стопта: 9 ішінен 2");
    row("printAttempt", ru().printAttempt(3, 5), "попытка 3 из 5");
    // The attempt number comes first and carries the ordinal hyphen, followed by the total. The
    // hyphen is a plain one without a joiner, as it is not a case ending.
    row("kk printAttempt", kk().printAttempt(3, 5), "3-әрекет, барлығы 5");
    // Old and new number are both integers, so nothing but this row and its Kazakh pair keeps them
    // from being swapped.
    row("renumberedTitle", ru().renumberedTitle(9001, 12), "Номер изменён: был \u2116 9001, теперь \u2116 12");
    row("kk renumberedTitle", kk().renumberedTitle(9001, 12), "Нөмір өзгерді: \u2116 9001 болды, енді \u2116 12");
    row("handoverWaitingText", ru().handoverWaitingText("Айгуль", "5 000 ₸"),
        "Вы передали кассу, пересчёт 5 000 ₸. Пока Айгуль не примет её, касса за вами: продолжайте работать.");
    row("kk handoverWaitingText", kk().handoverWaitingText("Айгүл", "5 000 ₸"),
        "Сіз кассаны бердіңіз, санақ 5 000 ₸. Айгүл қабылдағанша касса сізде: жұмысты жалғастырыңыз.");
    row("preorderMovedRenumbered", ru().preorderMovedRenumbered("завтра", "19:00", 3),
        "Предзаказ перенесён на завтра 19:00, новый номер \u2116 3. Напечатайте чек заново");
    row("kk preorderMovedRenumbered", kk().preorderMovedRenumbered("ертең", "19:00", 3),
        "Алдын ала тапсырыс ертең 19:00 уақытына ауыстырылды, жаңа нөмір \u2116 3. Чекті қайта басып шығарыңыз");
    row("mixupText", ru().mixupText("2 000 ₸", "Kaspi", "2 000 ₸", 17, "14:20"),
        "Излишек 2 000 ₸ почти равен оплате «Kaspi» 2 000 ₸ по заказу \u2116 17 в 14:20. Возможно, гость платил "
        "наличными, а "
        "оплату провели как «Kaspi». Проверьте заказ.");
    // The Kazakh sentence puts the order number and the time before the payment, although the
    // arguments come in the same sequence as in Russian. The payment name is used twice, in
    // quotation marks both times.
    row("kk mixupText", kk().mixupText("2 000 ₸", "Kaspi", "2 000 ₸", 17, "14:20"),
        "2 000 ₸ артық ақша \u2116 17 тапсырыс бойынша 14:20 кезіндегі «Kaspi» 2 000 ₸ төлеміне тең дерлік. Мүмкін, "
        "қонақ "
        "қолма-қол төлеген, ал төлем «Kaspi» ретінде өткізілген. Тапсырысты тексеріңіз.");
    row("cashOperationNo", ru().cashOperationNo(31), "Операция \u2116 31");
    row("kk cashOperationNo", kk().cashOperationNo(31), "\u2116 31 операция");
    row("draftDeleted", ru().draftDeleted(4), "Черновик \u21164 удалён");
    row("kk deleteDraftTitle", kk().deleteDraftTitle(4), "\u21164 жобаны жою керек пе?");
    row("deleteDraftTitle", ru().deleteDraftTitle(4), "Удалить черновик \u21164?");
    row("trainingPreorderScheduled", ru().trainingPreorderScheduled(8),
        "Учебный предзаказ \u2116" + nb + "8 запланирован: на кухню не идёт");
    row("kk preorderScheduled no time", kk().preorderScheduled(8, ""),
        "\u2116" + nb + "8 алдын ала тапсырыс жоспарланды: ");
    row("historyReprintNo", ru().historyReprintNo(2), "Повтор \u2116" + nb + "2");
    // The sign is U+2212, the true minus, set directly before the amount. The caller passes the
    // amount without a sign, or the text would show two.
    row("refundsAmount", ru().refundsAmount("500 ₸"), "возвраты \u2212500 ₸");
    row("kk discountsSum", kk().discountsSum("500 ₸"), "жеңілдіктер \u2212500 ₸");
    row("kaspiRefunds", ru().kaspiRefunds("500 ₸"), "Возвраты переводом Kaspi: \u2212500 ₸");
    row("kk takeTillFrom", kk().takeTillFrom("Айгүл"), "Айгүл қызметкерінен кассаны қабылдау");
    row("signedInAs", ru().signedInAs("Айгуль"), "Вы вошли как Айгуль");
    row("kk signedInAs", kk().signedInAs("Айгүл"), "Сіз Айгүл ретінде кірдіңіз");
    row("signedInAs no name", ru().signedInAs(""), "Вы вошли как ");
    // One table is enough for this member and for limitIs below: their wording is shared by both
    // languages, which everyMemberHasItsKazakhText() confirms.
    row("paperMm", kk().paperMm(80, 48), "80 мм (48)");
    row("limitIs", kk().limitIs("50 000 ₸"), "лимит 50 000 ₸");
    row("kk stopListCount", kk().stopListCount(3), "Стоп\u2011тізімде: 3");
    row("stopListCount", ru().stopListCount(3), "В стоп-листе: 3");
    row("kk manualStopNotSold", kk().manualStopNotSold("Палау"),
        "«Палау» филиалдың стоп\u2011тізімінде. Стоп\u2011тізімді әкімші Duvadoze қосымшасында алады");
    // This text is meant to be appended to another and so brings its separator along at the front.
    // It is one of the four members allowed to begin with a space.
    row("withChange", ru().withChange("100 ₸"), dot + "сдача 100 ₸");
    row("agentSeenAt", kk().agentSeenAt("10:00"), dot + "соңғы байланыс 10:00");
}

void TestComposedTexts::composedTexts() {
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    // Both sides were computed in the data function, so only the comparison is left. It is exact,
    // down to the kind of space and hyphen.
    QCOMPARE(actual, expected);
}

void TestComposedTexts::notDeliveredNotes_data() {
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("russian");
    QTest::addColumn<QString>("kazakh");
    // A note is stored as a code, a colon and optional words. With nothing after the colon the
    // text of the code stands alone, without a trailing separator.
    QTest::newRow("known code, no words") << "NO_ANSWER:"
                                          << "не открывает и не отвечает"
                                          << "есікті ашпайды, жауап бермейді";
    // Words made up of spaces and a line break count as none, so trimming has to come before the
    // check for emptiness.
    QTest::newRow("known code, blank words") << "REFUSED:  \n "
                                             << "гость отказался"
                                             << "қонақ бас тартты";
    // The code is translated and the courier's own words are kept in the language they were
    // written in, joined by the middle dot.
    QTest::newRow("known code and words") << "REFUSED: передумал" << QStringLiteral("гость отказался \u00B7 передумал")
                                          << QStringLiteral("қонақ бас тартты \u00B7 передумал");
    // No space is needed after the colon. The space at the end is trimmed, but the line break
    // inside the words is kept, so the pattern that splits the note has to read across lines.
    QTest::newRow("words over lines") << "NO_ANSWER:звонили\nдважды "
                                      << QStringLiteral("не открывает и не отвечает \u00B7 звонили\nдважды")
                                      << QStringLiteral("есікті ашпайды, жауап бермейді \u00B7 звонили\nдважды");
    // With OTHER the words already give the reason, and putting "another reason" in front would
    // add nothing. Only without words does the text of the code appear, as the next row shows.
    QTest::newRow("other, words alone") << "OTHER: шлагбаум закрыт"
                                        << "шлагбаум закрыт"
                                        << "шлагбаум закрыт";
    QTest::newRow("other, no words") << "OTHER:"
                                     << "другая причина"
                                     << "басқа себеп";
    // An unrecognised prefix leaves the note untouched, colon included. Notes typed freely may
    // contain a colon, and cutting the part before it would lose what the courier wrote.
    QTest::newRow("lower-case code") << "refused: нет"
                                     << "refused: нет"
                                     << "refused: нет";
    QTest::newRow("unknown code") << "LATE: пробки"
                                  << "LATE: пробки"
                                  << "LATE: пробки";
    // The colon is what marks a code. Even a known code without it is treated as free text.
    QTest::newRow("no colon") << "REFUSED"
                              << "REFUSED"
                              << "REFUSED";
    // The code counts only at the very start of the note, so the same word and colon later in a
    // sentence change nothing.
    QTest::newRow("text before the code") << "ок REFUSED: нет"
                                          << "ок REFUSED: нет"
                                          << "ок REFUSED: нет";
    QTest::newRow("free text") << "Гость не открыл"
                               << "Гость не открыл"
                               << "Гость не открыл";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void TestComposedTexts::notDeliveredNotes() {
    QFETCH(QString, note);
    QFETCH(QString, russian);
    QFETCH(QString, kazakh);
    // The one stored note is read through both tables, which shows that it is turned into words on
    // display and is not tied to the language it was entered in.
    QCOMPARE(tolvu::notDeliveredText(ru(), note), russian);
    QCOMPARE(tolvu::notDeliveredText(kk(), note), kazakh);
}

void TestComposedTexts::paymentMethodAsAFunction() {
    QStringList labels;
    // Gets the lookup as a callable value, for code that needs a function from code to label
    // instead of the table. It must give the same answers as paymentMethod in the Kazakh table.
    const auto text = kk().paymentMethodText();
    // The last code is not in the list, so the fallback is exercised through the function as well.
    for (const char *code : {"CASH", "KASPI", "CARD", "BONUS"}) labels.append(text(QString::fromLatin1(code)));
    QCOMPARE(labels.join(u'|'), QStringLiteral("Қолма-қол|Kaspi|Карта|Басқа тәсіл"));
}

// The Kazakh table answers for every member with a text of its own, but for the four that
// read the same in both languages.
void TestComposedTexts::everyMemberHasItsKazakhText() {
    // Maps a member to whether at least one combination gave different texts in the two languages.
    // One difference is enough, since a single branch may well read the same.
    QHash<QString, bool> differs;
    QSet<QString> shared;
    for (const Built &b : everyComposedText()) {
        if (b.sameInKazakh) shared.insert(b.member);
        // Enters the member with false if it is new and otherwise keeps its value. This way a
        // member that never differs is still in the map and can be found below.
        differs.insert(b.member, differs.value(b.member));
    }
    const std::vector<Built> &all = everyComposedText();
    // Steps through the list two entries at a time, relying on build() having stored the Russian
    // and the Kazakh result side by side.
    for (std::size_t i = 0; i + 1 < all.size(); i += 2) {
        const Built &r = all[i];
        const Built &k = all[i + 1];
        // Checks that reliance before comparing: the right languages, the same member and the same
        // arguments. If the order of building ever changed, the test would stop here instead of
        // comparing unrelated texts.
        QVERIFY(!r.kazakh && k.kazakh && r.member == k.member && r.arguments == k.arguments);
        // Compares the optionals as a whole, so two absent answers are equal and an absent one
        // differs from an empty text.
        if (r.texts != k.texts) differs[r.member] = true;
    }
    // The number of different composed members. It has to be changed when one is added or removed,
    // which draws attention to the sets below and keeps a shortened list from passing unnoticed.
    QCOMPARE(differs.size(), 299);
    COMPARE_SETS(shared, QSet<QString>({"aggregatorOrderLabel", "historyPayment", "limitIs", "paperMm"}));
    QSet<QString> same;
    for (auto it = differs.cbegin(); it != differs.cend(); ++it) {
        // What remains are the members that read the same for every sample. Apart from the shared
        // ones these must be lookups, because the sample word is no code and both languages then
        // give the same fallback.
        if (!it.value()) same.insert(it.key());
    }
    // Lists whose fallback is no text or the code itself give the same for an unknown code.
    COMPARE_SETS(
        same, shared | QSet<QString>({"orderKind", "courierState", "productionStatus", "cancelOutcome", "returnOutcome",
                                      "deliveryStatus", "notDeliveredKind", "addressSource"}));
}

// Nothing the caller hands in is lost: every text, number and name stands in the result.
void TestComposedTexts::argumentsStandInTheText() {
    for (const Built &b : everyComposedText()) {
        // A member without a text has nowhere to show its arguments, as addressSource does for an
        // unknown code, so it is left out instead of counted as a failure.
        if (!b.texts) continue;
        const QString text = b.texts->join(u' ');
        // Letter case is ignored, so a member may change the case of a value without failing here.
        // The value must otherwise stand in one piece: the test searches for the whole string.
        for (const QString &argument : b.shownArguments)
            QVERIFY2(text.contains(argument, Qt::CaseInsensitive),
                     qPrintable(where(b, text) + QStringLiteral(" lacks ") + argument));
    }
}

void TestComposedTexts::typographyOfEveryComposedText() {
    // Finds a middle dot that lacks a plain space on either side, stands at the very start or end,
    // or has two spaces next to it. A no-break space beside the dot is also rejected, since only
    // the plain one is accepted.
    static const QRegularExpression looseDot(QStringLiteral("[^ ]\u00B7|\u00B7[^ ]|^\u00B7|\u00B7$|  \u00B7|\u00B7  "));
    // The Cyrillic letters that Kazakh has and Russian does not, in both cases. One of them in a
    // Russian result means that a Kazakh text was entered in the wrong table.
    static const QRegularExpression kazakhLetters(QStringLiteral("[әғқңөұүһіӘҒҚҢӨҰҮҺІ]"));
    // Captures the character between the two halves of the compound and the second half itself, so
    // the check below can judge the hyphen and the language separately.
    static const QRegularExpression stopList(QStringLiteral("(?i)стоп(.)(лист|тізім)"));
    // Fragments that are appended to another text begin with " · ".
    const QSet<QString> fragments{"withChange", "unpaidAmount", "agentSeenAt", "zoneByTolerance"};
    QSet<QString> startsWithSpace;
    int checked = 0;
    for (const Built &b : everyComposedText()) {
        if (!b.texts) continue;
        for (const QString &text : *b.texts) {
            const QString at = where(b, text);
            // Counts texts, not calls: a list adds one per element and an absent answer adds
            // nothing.
            ++checked;
            if (text.startsWith(u' ')) {
                // Collects the members that begin with a space and requires the separator right
                // after it. The set is compared at the end, so a fragment that loses its leading
                // separator is noticed just as one that gains it.
                startsWithSpace.insert(b.member);
                QVERIFY2(text.startsWith(QStringLiteral(" \u00B7 ")), qPrintable(at));
            }
            // Catches the usual leftovers of an empty or absent piece. It works because the sample
            // arguments themselves have no spaces at their ends.
            QVERIFY2(!text.endsWith(u' ') && !text.contains(QStringLiteral("  ")), qPrintable(at));
            QVERIFY2(!looseDot.match(text).hasMatch(), qPrintable(at));
            // The counts are compared, not the nesting. A quotation mark lost along with an
            // optional piece shows up as an uneven count.
            QVERIFY2(text.count(u'«') == text.count(u'»'), qPrintable(at));
            // Only the angle quotation marks are allowed in these texts, so straight, low and
            // raised quotes as well as the apostrophe are refused.
            for (const QChar c : {QChar(u'"'), QChar(u'\''), QChar(u'„'), QChar(u'“'), QChar(u'”'), QChar(u'’')})
                QVERIFY2(!text.contains(c), qPrintable(at));
            // The check runs one way only: Kazakh texts share most letters with Russian, so the
            // absence of the special letters proves nothing about them.
            if (!b.kazakh) QVERIFY2(!kazakhLetters.match(text).hasMatch(), qPrintable(at));
            for (const auto &m : stopList.globalMatch(text)) {
                // The noun tells the language of the compound: "тізім" belongs to Kazakh, "лист"
                // to Russian. It must agree with the table, and it then decides which hyphen is
                // required in the next check.
                const bool kazakhWord = m.captured(2).compare(QStringLiteral("тізім"), Qt::CaseInsensitive) == 0;
                QVERIFY2(b.kazakh == kazakhWord, qPrintable(at));
                QCOMPARE(m.captured(1), kazakhWord ? QStringLiteral("\u2011") : QStringLiteral("-"));
            }
        }
    }
    // Guards the loops above, which would pass without a single check if the list came out empty
    // or most members gave no text.
    QVERIFY(checked > 600);
    COMPARE_SETS(startsWithSpace, fragments);
}

void TestComposedTexts::numberSignSpacing() {
    QHash<QString, QSet<QChar>> following;  // member → the characters that follow its "№"
    for (const Built &b : everyComposedText()) {
        if (!b.texts) continue;
        for (const QString &text : *b.texts) {
            for (qsizetype i = text.indexOf(u'№'); i >= 0; i = text.indexOf(u'№', i + 1)) {
                // At the end of the text there is no following character, and a null one is used
                // instead. It is not a digit, so the check below reports the lone sign.
                const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
                // Digits are folded to a single 0. Otherwise samples such as 42 and 53 would count
                // as two different ways of spacing in the member's set.
                following[b.member].insert(next.isDigit() ? QChar(u'0') : next);
                // The number itself follows the space.
                if (!next.isDigit())
                    QVERIFY2(i + 2 < text.size() && text.at(i + 2).isLetterOrNumber(), qPrintable(where(b, text)));
            }
        }
    }
    QSet<QString> noBreak, space, touching;
    for (auto it = following.cbegin(); it != following.cend(); ++it) {
        // One spacing per member, in both languages.
        QVERIFY2(it.value().size() == 1, qPrintable(it.key()));
        // The set has exactly one element at this point, which the check above ensures, so taking
        // its first element is well defined.
        const QChar c = *it.value().cbegin();
        if (c == QChar(0x00A0)) {
            noBreak.insert(it.key());
        } else if (c == u' ') {
            space.insert(it.key());
        } else {
            // What is neither kind of space must be the folded digit. A tab, a letter or the
            // missing character at the end of a text is refused here.
            QVERIFY2(c == u'0', qPrintable(it.key()));
            touching.insert(it.key());
        }
    }
    // The three comparisons work in both directions: a member with the wrong spacing turns up in
    // one set and is missing from another, and a listed member that lost its sign is noticed as
    // well.
    COMPARE_SETS(noBreak, kNumberSignNoBreak);
    COMPARE_SETS(space, kNumberSignSpace);
    COMPARE_SETS(touching, kNumberSignTouching);
}

void TestComposedTexts::specialCharacters() {
    // Three rare characters are recorded by member, because besides standing in the right place
    // they are wanted only in particular texts.
    QSet<QString> minus, nonBreakingHyphen, noBreakSpace;
    for (const Built &b : everyComposedText()) {
        if (!b.texts) continue;
        for (const QString &text : *b.texts) {
            const QString at = where(b, text);
            for (qsizetype i = 0; i < text.size(); ++i) {
                const QChar c = text.at(i);
                // The neighbours are null characters at the two ends. They match none of the
                // conditions below, so a special character at the edge of a text fails where it
                // needs a neighbour.
                const QChar before = i > 0 ? text.at(i - 1) : QChar();
                const QChar after = i + 1 < text.size() ? text.at(i + 1) : QChar();
                if (c == QChar(0x2212)) {
                    // Directly before the amount, after a space.
                    minus.insert(b.member);
                    // The sample amounts are words, so a letter has to be accepted after the minus
                    // as well as a digit.
                    QVERIFY2(before == u' ' && after.isLetterOrNumber(), qPrintable(at));
                } else if (c == QChar(0x2011)) {
                    nonBreakingHyphen.insert(b.member);
                    // The non-breaking hyphen may appear in Kazakh texts only; Russian writes the
                    // same compound with the ordinary one.
                    QVERIFY2(b.kazakh, qPrintable(at));
                } else if (c == QChar(0x2060)) {
                    // Only in the Kazakh case endings.
                    QVERIFY2(b.kazakh && before == u'-', qPrintable(at));
                } else if (c == QChar(0x00A0)) {
                    // After the number sign and after a number of a duration; elsewhere only
                    // where a word keeps its value or the number sign on its line.
                    const bool allowed = before == u'№' || before.isDigit() ||
                                         (b.member == u"orderNamed" && after == u'№') ||
                                         b.member == u"discountToConfirm";
                    QVERIFY2(allowed, qPrintable(at));
                    // Records only the exceptions, where the space follows a word. The usual
                    // places, after the number sign or a digit, need no list of members.
                    if (before != u'№' && !before.isDigit()) noBreakSpace.insert(b.member);
                } else {
                    // Refuses control and format characters, such as line breaks and zero-width
                    // marks. The word joiner is a format character itself, so its branch has to
                    // come before this one.
                    QVERIFY2(c.category() != QChar::Other_Control && c.category() != QChar::Other_Format,
                             qPrintable(at));
                    // The ellipsis character and both long dashes are not used in these texts; a
                    // hyphen-minus is allowed and the true minus was dealt with above.
                    QVERIFY2(c != u'…' && c != QChar(0x2014) && c != QChar(0x2013), qPrintable(at));
                }
            }
        }
    }
    // Exact sets again: a discount or refund text that went back to a hyphen would be missing
    // here, even though the hyphen by itself breaks no rule in the loop.
    COMPARE_SETS(minus, QSet<QString>({"kaspiRefunds", "discountsSum", "refundsAmount"}));
    COMPARE_SETS(nonBreakingHyphen, QSet<QString>({"stopListCount", "manualStopNotSold", "stopListedSell"}));
    COMPARE_SETS(noBreakSpace, QSet<QString>({"orderNamed", "discountToConfirm"}));
}

// Runs the tests with a core application and no window system, which is enough for comparing
// strings. The generated moc file is included after it because the class with Q_OBJECT is defined
// in this source and not in a header.
QTEST_GUILESS_MAIN(TestComposedTexts)
#include "test_composed_texts.moc"
