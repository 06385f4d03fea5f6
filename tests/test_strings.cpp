// The till's text tables: every fixed text in both languages and the typography they keep,
// the lookup and the text scope, and the composed texts and code lists the controller and
// the models use.

#include "till/i18n/strings.h"
#include "ui_kit/i18n/kaldro_language.h"
#include "ui_kit/i18n/text_scope.h"

#include "tests/support/await.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

using tolvu::Strings;
using tolvu::stringsFor;

namespace {

// Both helpers return references and look the table up again on every call, so the address
// comparisons in textScopeFollowsTheLanguage hold only while stringsFor hands out the same object
// for a language each time.
const Strings &ru() { return stringsFor(u"ru"); }
const Strings &kk() { return stringsFor(u"kk"); }

// The Russian and Kazakh text of one key, kept side by side so a check can compare the languages
// without going back to the tables.
struct Texts {
    QString ru;
    QString kk;
};

// Every fixed text by key, read through the tables' own members.
const QHash<QString, Texts> &fixedTexts() {
    // The lambda runs once, on the first call, and later calls return the same hash. The hash
    // keeps one entry per name, so a name listed twice in Strings::keys() would be merged here;
    // everyKeyHasBothTexts therefore walks the key list itself.
    static const QHash<QString, Texts> texts = [] {
        QHash<QString, Texts> all;
        // key.text is a pointer to a member function, and the same pointer is applied to both
        // tables, so the table object decides which language comes back. The parentheses around
        // the .* expression are required because a call binds tighter than .*.
        for (const auto &key : Strings::keys()) all.insert(QString::fromLatin1(key.name), {(ru().*key.text)(), (kk().*key.text)()});
        return all;
    }();
    return texts;
}

// Collects the names of the keys whose text in one language passes the test. Use this form when a
// rule has to hold for each language by itself.
QSet<QString> keysWhere(const std::function<bool(const QString &)> &test, bool kazakh) {
    QSet<QString> keys;
    for (auto it = fixedTexts().cbegin(); it != fixedTexts().cend(); ++it) {
        if (test(kazakh ? it->kk : it->ru)) keys.insert(it.key());
    }
    return keys;
}

// Joins the matches of both languages. An empty result therefore clears both tables, but a key in
// a non-empty result may match in one language only.
QSet<QString> keysWhere(const std::function<bool(const QString &)> &test) { return keysWhere(test, false) | keysWhere(test, true); }

// Turns a set into one sorted line. QSet has no fixed iteration order, so sorting makes equal sets
// compare equal as text, and a failed comparison prints the key names. A space is a usable
// separator because key names contain only letters and digits.
QString listed(const QSet<QString> &keys) {
    QStringList sorted(keys.cbegin(), keys.cend());
    sorted.sort();
    return sorted.join(u' ');
}

// A macro rather than a function, so that a failing QCOMPARE returns from the test itself and
// reports the test's own line. With no names after the first argument the expected set is empty,
// which is how invisibleAndSpecialCharacters demands no matches.
#define COMPARE_KEYS(actual, ...) QCOMPARE(listed(actual), listed(QSet<QString>{__VA_ARGS__}))

// A store that holds nothing: a read reports no value and a write is dropped. The language test
// thus starts without a saved choice and leaves none behind.
class MemoryStore : public kaldro::KeyValueStore {
public:
    QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
    QCoro::Task<void> write(QString, std::optional<QString>) override { co_return; }
};

// One row of the list of permitted shared texts. Rows with the same group number may share a text:
// in group 1 "add" and "pointPair" have the same Kazakh text but different Russian ones. Numbers
// start at 1, which leaves -1 free to mean "no group" in the check.
struct SharedGroup {
    int group;
    const char *key;
    const char *ru;
    const char *kk;
};

// Keys that share a text with another key, in one language or both.
const SharedGroup kSharedTexts[] = {
    {1, "add", "Добавить", "Қосу"},
    {1, "pointPair", "Подключить", "Қосу"},
    {1, "connectAgent", "Подключить", "Қосу"},
    {2, "allNotes", "Все", "Барлығы"},
    {2, "filterAll", "Все", "Барлығы"},
    {3, "backOnSale", "Вернуть", "Қайтару"},
    {3, "undoRemoveLine", "Вернуть", "Қайтару"},
    {4, "cancelAction", "Отменить", "Бас тарту"},
    {4, "declineHandover", "Отказаться", "Бас тарту"},
    {5, "cashInAndOut", "Внесение и изъятие", "Кассаға салу және кассадан алу"},
    {5, "cashInsAndOuts", "Внесения и изъятия", "Кассаға салу және кассадан алу"},
    {6, "cashKindLabel", "Вид изъятия", "Алу түрі"},
    {6, "spType", "Тип изъятия", "Алу түрі"},
    {7, "checkNumberIfAny", "Номер чека, если есть", "Чек нөмірі, міндетті емес"},
    {7, "checkNumberOptional", "Номер чека, необязательно", "Чек нөмірі, міндетті емес"},
    {8, "doneAction", "Готово", "Дайын"},
    {8, "ready", "Готов", "Дайын"},
    {9, "extras", "Дополнительно", "Қоспалар"},
    {9, "modifiersStop", "Добавки", "Қоспалар"},
    {9, "tileModifiers", "Добавки", "Қоспалар"},
    {10, "filterOrderType", "Тип заказа", "Тапсырыс түрі"},
    {10, "orderTypeLabel", "Тип заказа", "Тапсырыс түрі"},
    {11, "filterTime", "Время", "Уақыт"},
    {11, "time", "Время", "Уақыты"},
    {12, "linkLost", "Нет связи", "Байланыс жоқ"},
    {12, "offline", "Нет связи", "Байланыс жоқ"},
    {13, "modifierStops", "Стоп-лист", "Стоп\u2011тізім"},
    {13, "stopListShort", "Стоп-лист", "Стоп-тізім"},
    {14, "orderFromTill", "Касса", "Касса"},
    {14, "till", "Касса", "Касса"},
    {15, "ownReasonHint", "Причина своими словами", "Себебін өз сөзіңізбен"},
    {15, "reasonOwnWords", "Причина своими словами", "Себебі өз сөзіңізбен"},
    {16, "pairCode", "Код подключения", "Қосылу коды"},
    {16, "pointPairingCode", "Код подключения", "Қосу коды"},
    {17, "print", "Печать", "Принтер"},
    {17, "printer", "Принтер", "Принтер"},
    {18, "refundMoney", "Возврат денег", "Ақшаны қайтару"},
    {18, "returnMoney", "Вернуть деньги", "Ақшаны қайтару"},
    {19, "reloadMenu", "Обновить меню и стоп-лист", "Мәзірді жаңарту"},
    {19, "reloadMenuShort", "Обновить меню", "Мәзірді жаңарту"},
    {20, "spend", "Списать", "Жұмсау"},
    {20, "writeOff", "Списать", "Есептен шығару"},
    {21, "spNewName", "Название поставщика", "Жеткізуші атауы"},
    {21, "supplierName", "Название поставщика", "Жеткізушінің атауы"},
    {22, "tabOrders", "Заказы смены", "Ауысым тапсырыстары"},
    {22, "tabShiftOrders", "Заказы смены", "Ауысым тапсырыстары"},
};

}  // namespace

// Qt Test runs the private slots in the order they are declared here. A slot whose name ends in
// _data is not a test of its own: it runs first and fills the rows for the slot with the same
// name, so the two names must stay in step.
class TestStrings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyKeyHasBothTexts();
    void keysWithOneTextForBothLanguages();
    void keysThatShareATextStayInTheirGroups();
    void textsGivenInFull_data();
    void textsGivenInFull();
    void lettersAndScripts();
    void quotationMarks();
    void middleDots();
    void fragmentsAndSentenceCase();
    void invisibleAndSpecialCharacters();
    void tengeAndPercentLabels();
    void lookupTakesKazakhOnlyForKk_data();
    void lookupTakesKazakhOnlyForKk();
    void textScopeFollowsTheLanguage();
    void composedTexts_data();
    void composedTexts();
};

void TestStrings::everyKeyHasBothTexts() {
    // Filled while walking the key list, so a repeated name is caught at its second appearance
    // instead of being silently merged.
    QSet<QString> names;
    // The anchors make the whole name match: a small Latin letter first, then letters and digits
    // only. This is also what makes reading the names with fromLatin1 and joining them with spaces
    // in listed() lossless.
    static const QRegularExpression lowerCamel(QStringLiteral("^[a-z][a-zA-Z0-9]*$"));
    for (const auto &key : Strings::keys()) {
        const QString name = QString::fromLatin1(key.name);
        QVERIFY2(!names.contains(name), key.name);
        QVERIFY2(lowerCamel.match(name).hasMatch(), key.name);
        names.insert(name);
        // Trimming makes a text of nothing but spaces count as missing, while a fragment with a
        // leading space, such as " (вручную)", still passes.
        QVERIFY2(!(ru().*key.text)().trimmed().isEmpty(), key.name);
        QVERIFY2(!(kk().*key.text)().trimmed().isEmpty(), key.name);
    }
    // The exact number of keys. Adding or removing a key has to change this number too, so a key
    // cannot appear or vanish unnoticed.
    QCOMPARE(names.size(), 709);
}

void TestStrings::keysWithOneTextForBothLanguages() {
    // Equal texts are usually a sign that the Kazakh one was left in Russian, so they are gathered
    // here and held against a fixed list of words that really are the same in both languages.
    QSet<QString> equal;
    for (auto it = fixedTexts().cbegin(); it != fixedTexts().cend(); ++it) {
        if (it->ru == it->kk) equal.insert(it.key());
    }
    COMPARE_KEYS(equal, "agent", "appTitle", "intercom", "orderFromTill", "phone", "printer", "promoCode", "receipt",
                 "reversal", "screenComputer", "screenTablet", "tengeSign", "till");
    QCOMPARE(ru().appTitle(), QStringLiteral("Tolvu \u00B7 Касса"));
    // Reading one language is enough for these keys: the comparison above has already shown that
    // the other language has the same text.
    QCOMPARE(kk().reversal(), QStringLiteral("сторно"));
    QCOMPARE(kk().printer(), QStringLiteral("Принтер"));
}

void TestStrings::keysThatShareATextStayInTheirGroups() {
    // Built from the rows while their texts are checked, then used below to decide whether a
    // shared text is permitted.
    QHash<QString, int> groupOf;
    for (const SharedGroup &row : kSharedTexts) {
        const QString key = QString::fromLatin1(row.key);
        QVERIFY2(fixedTexts().contains(key), row.key);
        // The rows repeat the texts in full, so changing the wording of a listed key means
        // changing its row as well.
        QCOMPARE(fixedTexts().value(key).ru, QString::fromUtf8(row.ru));
        QCOMPARE(fixedTexts().value(key).kk, QString::fromUtf8(row.kk));
        groupOf.insert(key, row.group);
    }
    // Two keys with one text, in either language, stand in one group; no other key shares.
    for (const bool kazakh : {false, true}) {
        // A fresh map for each language, so a Russian text is compared with Russian texts only and
        // a Kazakh one with Kazakh ones.
        QHash<QString, QString> keyOfText;
        for (auto it = fixedTexts().cbegin(); it != fixedTexts().cend(); ++it) {
            const QString &text = kazakh ? it->kk : it->ru;
            // An unseen text yields an empty string, and since key names are never empty, that
            // reliably means "first key with this text".
            const QString other = keyOfText.value(text);
            if (!other.isEmpty()) {
                // The contains() test is needed because value() would give an unlisted key the
                // number 0. The -1 for an unlisted partner matches no real group, so a pair passes
                // only when both keys are listed under the same number. Hash order does not
                // matter, as the comparison is symmetric.
                QVERIFY2(groupOf.contains(it.key()) && groupOf.value(it.key()) == groupOf.value(other, -1),
                         qPrintable(it.key() + QStringLiteral(" and ") + other + QStringLiteral(" share «") + text + u'»'));
            }
            // Replaces the earlier key with the current one. With three keys on one text, as for
            // "Қосу" in group 1, the second is compared with the first and the third with the
            // second, which is enough to tie all three to one group.
            keyOfText.insert(text, it.key());
        }
    }
    // These two look alike on screen and differ only in the hyphen: modifierStops has the
    // non-breaking U+2011, stopListShort the ordinary one. Their rows in group 13 rest on the
    // shared Russian text.
    QVERIFY(kk().modifierStops() != kk().stopListShort());
}

// Pins the complete wording of selected keys in both languages, among them long instructions,
// fragments and texts with unusual characters. The pattern checks further down look only at form
// and would not notice a changed word.
void TestStrings::textsGivenInFull_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("russian");
    QTest::addColumn<QString>("kazakh");
    // The key serves both as the row's name in the test output and as the value looked up in the
    // table.
    const auto row = [](const char *key, const QString &r, const QString &k) { QTest::newRow(key) << QString::fromLatin1(key) << r << k; };

    row("addressLabel", "Адрес", "Мекенжай");
    row("more", "Ещё", "Тағы");
    row("nothingPrinted", "Ничего не печаталось", "Ештеңе басылмаған");
    row("pickerCancel", "Отмена", "Болдырмау");
    row("printerActive", "Включён", "Қосулы");
    row("printStatusUnavailable", "Статус печати недоступен", "Басып шығару мәртебесі қолжетімсіз");
    row("refreshAction", "Обновить", "Жаңарту");
    row("refreshStatus", "Обновить статус", "Мәртебесін жаңарту");
    row("pointOffline", "Нет связи с Tolvu. Код появится, как только связь вернётся",
        "Tolvu-мен байланыс жоқ. Байланыс қалпына келген бойда код шығады");
    row("adminConfirmsPinText",
        "PIN подтверждения на этой кассе или запрос в Tolvu Duvadoze. Возврат запишется от его имени.",
        "Осы кассадағы растау PIN-коды немесе Tolvu Duvadoze-тегі сұрау. Қайтару оның атынан жазылады.");
    row("viewOnlyText", "Настройки меняет администратор в Duvadoze, раздел «Филиал»",
        "Баптауларды әкімші Tolvu Duvadoze-те, «Филиал» бөлімінде өзгертеді");
    row("noDeliveryZones", "В филиале нет зон доставки. Их создаёт администратор в Tolvu Duvadoze, раздел «Зоны»",
        "Филиалда жеткізу аймақтары жоқ. Оларды әкімші Tolvu Duvadoze-те «Аймақтар» бөлімінде жасайды");
    row("noBranchMap", "У филиала нет точки и зон на карте. Их задаёт администратор в Tolvu Duvadoze, раздел «Зоны»",
        "Филиалдың картада нүктесі мен аймақтары жоқ. Оларды әкімші Tolvu Duvadoze-те «Аймақтар» бөлімінде қояды");
    row("pointPairIntro",
        QStringLiteral("Код выдаёт администратор в Duvadoze: «Филиал и устройства» \u00B7 «QR для смены» \u00B7 "
                       "«Подключить точку отметки». Код одноразовый и действует 15 минут. Вход кассира не меняется."),
        QStringLiteral("Кодты әкімші Duvadoze қосымшасында береді: «Филиал және құрылғылар» \u00B7 «Ауысым QR коды» "
                       "\u00B7 «Белгілеу нүктесін қосу». Код бір реттік, 15 минут жарамды. Кассирдің кіруі өзгермейді."));
    // The placeholder <КОД> is the same in both languages; only the description of the address is
    // translated. The command words themselves are on the list of permitted Latin words in
    // lettersAndScripts.
    row("pairCommand", "kaldro-print-agent pair <КОД> --core <адрес подключения>",
        "kaldro-print-agent pair <КОД> --core <қосылу мекенжайы>");
    // The backslashes are doubled for C++: the text itself reads \\KASSA\XP-H200N, a Windows
    // network path, followed by a Linux device path.
    row("usbHint", "\\\\KASSA\\XP-H200N или /dev/usb/lp0", "\\\\KASSA\\XP-H200N немесе /dev/usb/lp0");
    // The leading space belongs to the text. It is a fragment to be appended to a name, and
    // fragmentsAndSentenceCase checks the joined result.
    row("printerOff", QStringLiteral(" \u00B7 выключен"), QStringLiteral(" \u00B7 өшірілген"));
    row("zoneOverlap", QStringLiteral(" \u00B7 на стыке зон: взята более дешёвая"),
        QStringLiteral(" \u00B7 аймақтар түйіскен жерде: арзанырағы алынды"));
    row("byHand", " (вручную)", " (қолмен)");
    row("deliveryOwnPrice", QStringLiteral("Доставка \u00B7 своя цена"), QStringLiteral("Жеткізу \u00B7 өз бағасы"));
    row("zoneOrOwnPrice", QStringLiteral("1 \u00B7 Зона или своя цена"), QStringLiteral("1 \u00B7 Аймақ немесе өз бағасы"));
    row("zoneAndFee", QStringLiteral("1 \u00B7 Зона и цена доставки"), QStringLiteral("1 \u00B7 Аймақ және жеткізу бағасы"));
    row("reasonSaves", QStringLiteral("2 \u00B7 Причина: нажмите, и доставка сохранится"),
        QStringLiteral("2 \u00B7 Себеп: басыңыз, жеткізу сақталады"));
    // The Kazakh text uses the non-breaking hyphen, written as an escape because it cannot be told
    // from an ordinary one in an editor. The Russian text keeps the plain hyphen.
    row("inStopList", "В стоп-листе", QStringLiteral("Стоп\u2011тізімде"));
    row("stopListSellReason", "Причина продажи из стоп-листа", QStringLiteral("Стоп\u2011тізімнен сату себебі"));
    row("amountWholeTenge", "Сумма, ₸, целые тенге", "Сома, ₸, бүтін теңге");
    row("discountPercent", "Скидка, %", "Жеңілдік, %");
    row("operationNumberHint", "Например, 482 140", "Мысалы, 482 140");
    row("timeMaskHint", "ЧЧ:ММ, например 19:00", "СС:ММ, мысалы 19:00");
    row("approvalPinText",
        "Этим PIN вы подтверждаете скидки, отмены и возвраты кассиров. Он отдельный от PIN для кассы. Не повторяйте "
        "одну цифру и не берите цифры подряд.",
        "Осы PIN арқылы кассирлердің жеңілдіктерін, бас тартуларын және қайтаруларын растайсыз. Ол кассаға арналған "
        "PIN-нан бөлек. Бір цифрды қайталамаңыз және қатар келетін цифрларды алмаңыз.");
    row("deleteDraftText",
        "Заказ не оформлен: на кухню и в деньги он не попал. После удаления его не будет в «Отложенных», вернуть его "
        "нельзя. В истории заказов он останется с отметкой «Черновик удалён на кассе».",
        "Тапсырыс рәсімделмеген: асүйге де, ақшаға да түскен жоқ. Жойылғаннан кейін ол «Кейінге қалдырылғандарда» "
        "болмайды, оны қайтару мүмкін емес. Тапсырыстар тарихында «Жоба кассада жойылды» белгісімен қалады.");
    // The \n puts the two choices on separate lines. This is the only key allowed to contain a
    // line break.
    row("consumedText", "Списать: расход остаётся потерями с причиной отмены.\nБез списания: продукты возвращаются на склад.",
        "Есептен шығару: өнімдер бас тарту себебімен шығынға жазылады.\nЕсептен шығармай: өнімдер қоймаға қайтарылады.");
}

void TestStrings::textsGivenInFull() {
    QFETCH(QString, key);
    QFETCH(QString, russian);
    QFETCH(QString, kazakh);
    // Checked first because value() returns a pair of empty texts for an unknown key, which would
    // look like a wrong translation rather than a misspelt key.
    QVERIFY(fixedTexts().contains(key));
    QCOMPARE(fixedTexts().value(key).ru, russian);
    QCOMPARE(fixedTexts().value(key).kk, kazakh);
}

void TestStrings::lettersAndScripts() {
    // Russian is often typed with "е" in place of "ё", and a spelling without the dots still reads
    // correctly. Counting the letters, and the texts that have them, makes such a slip visible. A
    // changed Russian text may need both numbers updated.
    int yo = 0;
    int textsWithYo = 0;
    for (const Texts &t : fixedTexts()) {
        // Counts both cases, so "Ещё" adds one letter and one text.
        const int n = t.ru.count(u'ё') + t.ru.count(u'Ё');
        yo += n;
        if (n > 0) ++textsWithYo;
    }
    QCOMPARE(yo, 102);
    QCOMPARE(textsWithYo, 89);

    // Letters of the Kazakh alphabet that Russian does not have. Finding one in the Russian table
    // means a Kazakh text or a wrong key press got into it, so only the Russian side is searched.
    static const QRegularExpression kazakhLetters(QStringLiteral("[әғқңөұүһіӘҒҚҢӨҰҮҺІ]"));
    QVERIFY(keysWhere([](const QString &t) { return kazakhLetters.match(t).hasMatch(); }, false).isEmpty());

    // A word is written in one script; Latin only for the brand and interface words, and for
    // the command and the path the printing screens show as they are.
    const QSet<QString> latinWords{"Tolvu", "Duvadoze", "Kaspi", "Gold", "Halyk", "PIN", "QR", "Esc", "Enter", "X", "Z"};
    // The words are listed the way the scan below cuts them: "XP-H200N" becomes "XP" and "H200N",
    // and "/dev/usb/lp0" becomes "dev", "usb" and "lp0".
    const QSet<QString> technicalWords{"KASSA", "XP", "H200N", "dev", "usb", "lp0", "kaldro", "print", "agent", "pair", "core"};
    for (auto it = fixedTexts().cbegin(); it != fixedTexts().cend(); ++it) {
        for (const QString &text : {it->ru, it->kk}) {
            qsizetype i = 0;
            while (i < text.size()) {
                // Anything that is not a letter or digit separates words, hyphens included. That
                // lets a Kazakh ending follow a Latin name: "Duvadoze-те" is read as "Duvadoze"
                // and "те", each in one script.
                if (!text[i].isLetterOrNumber()) {
                    ++i;
                    continue;
                }
                qsizetype end = i;
                bool cyrillic = false;
                bool latin = false;
                while (end < text.size() && text[end].isLetterOrNumber()) {
                    // Digits belong to neither script and set neither flag, so "482" passes as a
                    // word without letters, while "H200N" counts as Latin.
                    cyrillic |= text[end].script() == QChar::Script_Cyrillic;
                    latin |= text[end].script() == QChar::Script_Latin;
                    ++end;
                }
                const QString word = text.mid(i, end - i);
                const QString where = it.key() + QStringLiteral(": ") + word;
                // Catches look-alike letters, for instance a Latin "c" typed inside a Cyrillic
                // word, which no reader would see on screen.
                QVERIFY2(!(cyrillic && latin), qPrintable(where));
                if (latin) {
                    // The technical words are permitted in these two keys only; "print" in another
                    // text would fail.
                    const bool technical = it.key() == u"usbHint" || it.key() == u"pairCommand";
                    QVERIFY2(latinWords.contains(word) || (technical && technicalWords.contains(word)), qPrintable(where));
                }
                // The character at i has already passed the letter-or-digit test, so end is at
                // least i + 1 and the scan moves forward.
                i = end;
            }
        }
    }
}

void TestStrings::quotationMarks() {
    // Straight, German and English quotation marks and apostrophes are ruled out in both
    // languages, which leaves «» as the only quotation marks for the checks below.
    QVERIFY(keysWhere([](const QString &t) { return t.contains(u'"') || t.contains(u'\'') || t.contains(u'„') || t.contains(u'“') || t.contains(u'’'); }).isEmpty());
    for (const Texts &t : fixedTexts()) {
        // A text that lost one of its marks, for example by being cut inside a quotation, has
        // unequal counts.
        QCOMPARE(t.ru.count(u'«'), t.ru.count(u'»'));
        QCOMPARE(t.kk.count(u'«'), t.kk.count(u'»'));
    }
    // The keys that quote something, such as a section or button name. A text that gains or loses
    // its quotation marks has to be entered or removed here.
    const QSet<QString> quoting{"aggregatorPricesHint", "balanceNotLoadedText", "changeTimeInOrders", "complaintSaved",
                                "deleteDraftText", "endShiftOnTablet", "markDeliveredTitle", "markOnTheWayTitle",
                                "noBranchMap", "noCashTypes", "noDeliveryZones", "phoneDeadText", "pointHint",
                                "pointPairIntro", "preorderNotAchievable", "refundRecorded", "reprintHint",
                                "screenMode", "shiftStep1", "shiftStep2", "thenEndShiftOnTablet", "viewOnlyText"};
    const auto quotes = [](const QString &t) { return t.contains(u'«'); };
    QCOMPARE(listed(keysWhere(quotes, false)), listed(quoting));
    // The Kazakh reprintHint is worded without a quotation, so it is taken out of the otherwise
    // identical set.
    QCOMPARE(listed(keysWhere(quotes, true)), listed(quoting - QSet<QString>{"reprintHint"}));
}

void TestStrings::middleDots() {
    static const QRegularExpression looseDot(QStringLiteral("[^ ]\u00B7|\u00B7[^ ]|^\u00B7|\u00B7$|  \u00B7|\u00B7  "));
    QVERIFY(keysWhere([](const QString &t) { return looseDot.match(t).hasMatch(); }).isEmpty());
    for (const bool kazakh : {false, true}) {
        // Checked for each language separately, so a dot dropped in translation is found even when
        // the other language still has it.
        COMPARE_KEYS(keysWhere([](const QString &t) { return t.contains(u'\u00B7'); }, kazakh), "appTitle",
                     "deliveryOwnPrice", "pointPairIntro", "printerOff", "reasonSaves", "zoneAndFee", "zoneOrOwnPrice",
                     "zoneOverlap");
    }
    // Two dots separate the three steps of the path to the pairing code. The set above only proves
    // that at least one dot is there.
    QCOMPARE(ru().pointPairIntro().count(u'\u00B7'), 2);
    QCOMPARE(kk().pointPairIntro().count(u'\u00B7'), 2);
}

void TestStrings::fragmentsAndSentenceCase() {
    // These are the fragments made to be appended to another text. A leading space on another key
    // would fail here.
    COMPARE_KEYS(keysWhere([](const QString &t) { return t.startsWith(u' '); }), "byHand", "printerOff", "zoneOverlap");
    // One leading space is the limit, and a trailing space is not allowed, since joining would
    // then give two spaces.
    QVERIFY(keysWhere([](const QString &t) { return t.startsWith(QStringLiteral("  ")) || t.endsWith(u' '); }).isEmpty());
    // Appended to a text that ends without a space, they give exactly one space.
    QCOMPARE(QStringLiteral("Кухня") + ru().printerOff(), QStringLiteral("Кухня \u00B7 выключен"));
    QCOMPARE(QStringLiteral("Жеткізу") + kk().byHand(), QStringLiteral("Жеткізу (қолмен)"));

    for (const bool kazakh : {false, true}) {
        COMPARE_KEYS(keysWhere([](const QString &t) { return t.endsWith(u':'); }, kazakh), "fromWhere", "guestAddresses",
                     "howReceived", "pairCodeHint", "paymentFilter");
    }

    // The keys whose text begins with a small letter in both languages. A new text that starts
    // small must be added here; otherwise it counts as a forgotten capital.
    const QSet<QString> small{"addressInSeveralPlaces", "aggregatorCourierDelivers", "alreadyRefunded",
                              "approvalNeededHint", "assemblyNo", "assemblyYes", "awaitsCheck", "byAddressZone",
                              "counting", "deliveryByZone", "handedAll", "historyNotChosen", "noAggregatorPrice",
                              "noAggregatorPriceLong", "noCourier", "none", "notPaid", "oneOfChoice", "onMap",
                              "orderFromTillPrices", "outOfStock", "outsideZones", "ownPriceSub", "pairCommand",
                              "payThenKitchen", "requiredOne", "reversal", "sendSubPaid", "sendSubPayFirst",
                              "sendSubPayOnReceipt", "sendSubPreorder", "sendSubTrainingPreorder", "severalChoice",
                              "shiftStart", "todayLower", "tomorrowLower", "untilNow", "withWriteOff", "writeOffBadge"};
    // A set drops repeats, so a name entered twice above would leave the count one short.
    QCOMPARE(small.size(), 39);
    // Looks at the first character only. A fragment such as " (вручную)" starts with a space and
    // does not count as small, which is why byHand is not in the list. The emptiness test comes
    // first because t[0] is out of range on an empty string.
    const auto startsSmall = [](const QString &t) { return !t.isEmpty() && t[0].isLower(); };
    QCOMPARE(listed(keysWhere(startsSmall, false)), listed(small));
    QCOMPARE(listed(keysWhere(startsSmall, true)), listed(small));

    const auto fullStop = [](const QString &t) { return t.endsWith(u'.'); };
    // Requires the final full stop in both languages or in neither. The count on the next line
    // then needs only the Russian table to cover both.
    QCOMPARE(listed(keysWhere(fullStop, true)), listed(keysWhere(fullStop, false)));
    QCOMPARE(keysWhere(fullStop, false).size(), 53);
}

void TestStrings::invisibleAndSpecialCharacters() {
    // Only composed texts carry these: the number sign with its no-break space, the minus
    // sign and the word joiner of the Kazakh endings.
    for (const QChar c : {QChar(0x00A0), QChar(0x2116), QChar(0x2212), QChar(0x2060), QChar(0x202F), QChar(0x2026),
                          QChar(0x2014), QChar(0x2013), QChar(u'!'), QChar(u'\t'), QChar(u'\r')}) {
        // The message gives the character's code in hexadecimal, "a0" for the no-break space,
        // because several of these characters cannot be seen when printed.
        QVERIFY2(keysWhere([c](const QString &t) { return t.contains(c); }).isEmpty(),
                 qPrintable(QString::number(c.unicode(), 16)));
    }
    // Together with U+2026 in the loop above, this rules out both ways of writing an ellipsis.
    QVERIFY(keysWhere([](const QString &t) { return t.contains(QStringLiteral("...")); }).isEmpty());
    // Goes by Unicode category, so it also finds control and formatting characters that the loop
    // above does not name, such as a soft hyphen. The line break is exempt because consumedText
    // needs it. U+2011 is punctuation, not a formatting character, and is not affected.
    COMPARE_KEYS(keysWhere([](const QString &t) {
                     for (QChar c : t) {
                         if (c != u'\n' && (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format))
                             return true;
                     }
                     return false;
                 }));
    COMPARE_KEYS(keysWhere([](const QString &t) { return t.contains(u'\n'); }), "consumedText");
    QCOMPARE(ru().consumedText().count(u'\n'), 1);
    QCOMPARE(kk().consumedText().count(u'\n'), 1);

    // The non-breaking hyphen stands only in the Kazakh word for the stop list; the Russian
    // "стоп-лист" and the short Kazakh label keep the hyphen-minus.
    COMPARE_KEYS(keysWhere([](const QString &t) { return t.contains(QChar(0x2011)); }, true), "inStopList",
                 "modifierStops", "stopListSellReason");
    QVERIFY(keysWhere([](const QString &t) { return t.contains(QChar(0x2011)); }, false).isEmpty());
    // The dot in the pattern accepts any character between the two halves, so a wrong separator is
    // still found and can then be judged. An ordinary hyphen in the pattern would skip exactly the
    // cases the loop looks for.
    static const QRegularExpression stopList(QStringLiteral("(?i)стоп.лист"));
    for (const Texts &t : fixedTexts()) {
        // Index 4 is the character right after the four letters of "стоп".
        for (const auto &m : stopList.globalMatch(t.ru)) QCOMPARE(m.captured().at(4), QChar(u'-'));
    }
    QVERIFY(kk().stopListShort().contains(u'-'));

    QVERIFY(ru().usbHint().startsWith(QStringLiteral("\\\\KASSA\\XP-H200N")));
    QVERIFY(ru().pairCommand().contains(QStringLiteral("<КОД>")));
}

void TestStrings::tengeAndPercentLabels() {
    for (const bool kazakh : {false, true}) {
        // Amount fields end in a comma and the unit. The language is passed separately, so a unit
        // lost in one translation is not hidden by the other.
        COMPARE_KEYS(keysWhere([](const QString &t) { return t.endsWith(QStringLiteral(", ₸")); }, kazakh),
                     "amountTenge", "countedInTill", "discountTenge", "receivedFromGuest", "spPart", "spTotal",
                     "thisPaymentAmount");
        // Here the unit is followed by a further remark, "целые тенге", so the text does not end
        // in the sign and needs its own check.
        COMPARE_KEYS(keysWhere([](const QString &t) { return t.contains(QStringLiteral(", ₸, ")); }, kazakh),
                     "amountWholeTenge");
        COMPARE_KEYS(keysWhere([](const QString &t) { return t.endsWith(QStringLiteral(", %")); }, kazakh),
                     "discountPercent");
    }
}

// Only the exact code "kk" selects Kazakh. "KK" and "kk-KZ" count as unknown and give Russian,
// like an empty or null code, so callers must pass the bare lower-case code.
void TestStrings::lookupTakesKazakhOnlyForKk_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("kazakh");
    QTest::newRow("kk") << "kk" << true;
    QTest::newRow("ru") << "ru" << false;
    QTest::newRow("upper case") << "KK" << false;
    QTest::newRow("with a region") << "kk-KZ" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("null") << QString() << false;
    QTest::newRow("other language") << "en" << false;
}

void TestStrings::lookupTakesKazakhOnlyForKk() {
    QFETCH(QString, code);
    QFETCH(bool, kazakh);
    const Strings &table = stringsFor(code);
    // The pointer form of dynamic_cast gives null for a different type, which turns the table's
    // class into a yes or no to compare with the expected column.
    QCOMPARE(dynamic_cast<const tolvu::KkStrings *>(&table) != nullptr, kazakh);
    // The till's table carries the shared kit's table with it. Both have to switch together, or a
    // screen would mix the two languages.
    QCOMPARE(dynamic_cast<const kaldro::KaldroStringsKk *>(&table.common()) != nullptr, kazakh);
    QCOMPARE(table.common().langCode(), kazakh ? QStringLiteral("kk") : QStringLiteral("ru"));
    QCOMPARE(table.addItems(), kazakh ? QStringLiteral("Тапсырысқа позиция қосыңыз") : QStringLiteral("Добавьте позиции в заказ"));
}

void TestStrings::textScopeFollowsTheLanguage() {
    // The scope is one object for the whole process, so what this test leaves in it is seen by
    // whatever runs next. The test therefore ends with the scope back on Russian.
    auto &scope = kaldro::TextScope::instance();
    // Compares addresses, not contents: before any language is followed, the scope must point at
    // the Russian table itself.
    QCOMPARE(&Strings::of(), &ru());
    QCOMPARE(&kaldro::KaldroStrings::of(), &kaldro::kaldroStringsFor(u"ru"));

    // restore is asynchronous, so await runs it to its end before the test goes on. The store has
    // no saved choice, which leaves the "ru" given here.
    auto language = tolvu::test::await(kaldro::KaldroLanguage::restore(std::make_shared<MemoryStore>(), "ru"));
    // The spy is attached before follow(), so a signal sent by follow() itself would be counted.
    QSignalSpy changed(&scope, &kaldro::TextScope::changed);
    // The scope receives a plain pointer; the test keeps ownership and destroys the object further
    // down.
    scope.follow(language.get());
    QCOMPARE(changed.count(), 0);  // still Russian

    // A listener of the language that reads its texts already gets the new table.
    QString seen;
    // Reads the text inside the handler, not after it. If the scope switched its table only after
    // the language had told its listeners, seen would hold the Russian "Ещё" and a screen redrawn
    // from this signal would show old texts.
    QObject::connect(language.get(), &kaldro::KaldroLanguage::changed, this, [&seen] { seen = tolvu::s().more(); });
    tolvu::test::await(language->choose(QStringLiteral("kk")));
    // One choice of language must give exactly one change, so listeners do not redraw twice.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(seen, QStringLiteral("Тағы"));
    QCOMPARE(&Strings::of(), &kk());
    QCOMPARE(&kaldro::KaldroStrings::of(), &kaldro::kaldroStringsFor(u"kk"));

    // Destroys the language while the scope is still following it and Kazakh is in force. The
    // scope has to return to Russian by itself instead of holding on to the destroyed object.
    language.reset();
    QCOMPARE(&Strings::of(), &ru());
    // Passing null is the regular way to stop following and must leave Russian in place.
    scope.follow(nullptr);
    QCOMPARE(&Strings::of(), &ru());
}

// The texts are composed here, while the rows are being built; composedTexts only compares two
// finished strings. A row name without a prefix is Russian in most cases, "kk" marks Kazakh, and
// the word after the name tells which branch is meant.
void TestStrings::composedTexts_data() {
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    // A hyphen followed by the invisible word joiner U+2060, which forbids a line break after the
    // hyphen and so keeps a Kazakh ending with its number. It is named here because it would be
    // lost from sight in the expected texts.
    const QString j = QStringLiteral("-\u2060");
    const auto row = [](const char *name, const QString &actual, const QString &expected) {
        QTest::newRow(name) << actual << expected;
    };

    // The no-break space keeps the number on the same line as its sign.
    row("orderTitle", ru().orderTitle(42, false), QStringLiteral("Заказ \u2116\u00A042"));
    row("orderTitle training", ru().orderTitle(7, true), QStringLiteral("Учебный \u2116\u00A07"));
    row("kk orderTitle", kk().orderTitle(42, false), QStringLiteral("\u2116\u00A042 тапсырыс"));
    // The form for the middle of a sentence: small first letter, and a second no-break space
    // between the word and the number sign, so the whole name stays on one line.
    row("orderNamed", ru().orderNamed(42, false), QStringLiteral("заказ\u00A0\u2116\u00A042"));
    row("orderNamed training", ru().orderNamed(7, true), QStringLiteral("учебный\u00A0\u2116\u00A07"));
    row("kk orderNamed", kk().orderNamed(42, false), QStringLiteral("\u2116\u00A042 тапсырыс"));
    row("kk orderNamed training", kk().orderNamed(7, true), QStringLiteral("\u2116\u00A07 оқу тапсырысы"));
    // Here the number follows its sign directly, with no space of any kind, unlike in orderTitle.
    // Both spellings are fixed by these rows.
    row("draftResumed", ru().draftResumed(12), QStringLiteral("Продолжаем заказ \u211612"));
    row("kk draftResumed", kk().draftResumed(12), QStringLiteral("\u211612 тапсырысты жалғастырамыз"));
    row("emptyDraftDeleted", ru().emptyDraftDeleted(3), QStringLiteral("Пустой черновик \u21163 удалён"));
    row("kk emptyDraftDeleted", kk().emptyDraftDeleted(3), QStringLiteral("\u21163 бос жоба жойылды"));
    row("historyReprintNo", ru().historyReprintNo(2), QStringLiteral("Повтор \u2116\u00A02"));
    row("kk historyReprintNo", kk().historyReprintNo(2), QStringLiteral("Қайталау \u2116\u00A02"));
    row("aggregatorOrderLabel", kk().aggregatorOrderLabel("Glovo", "A-17"), QStringLiteral("Glovo \u00B7 \u2116 A-17"));

    row("orderStatus", ru().orderStatus("READY_FOR_PICKUP"), "Готов к выдаче");
    row("kk orderStatus", kk().orderStatus("SCHEDULED"), "Алдын ала тапсырыс");
    // A null code must give a readable text, not an empty one. The next row shows that codes are
    // matched by exact case: "draft" is treated as unknown.
    row("orderStatus absent", ru().orderStatus(QString()), "Статус уточняется");
    row("orderStatus lower case", ru().orderStatus("draft"), "Статус уточняется");
    row("kk orderStatus absent", kk().orderStatus(QString()), "Мәртебесі нақтылануда");
    row("orderType", ru().orderType("PICKUP"), "Самовывоз");
    row("kk orderType other", kk().orderType("KIOSK"), "Тапсырыс");
    row("paymentMethod cash", ru().paymentMethod("CASH"), "Наличные");
    row("kk paymentMethod cash", kk().paymentMethod("CASH"), "Қолма-қол");
    row("kk paymentMethod card", kk().paymentMethod("CARD"), "Карта");
    row("paymentMethod absent", ru().paymentMethod(QString()), "Другой способ");
    row("kk paymentMethod other", kk().paymentMethod("BONUS"), "Басқа тәсіл");
    row("refundChannel", ru().refundChannel("KASPI_TRANSFER"), "переводом Kaspi");
    row("kk refundChannel other", kk().refundChannel("X"), "басқа тәсілмен");
    row("historyRisk", ru().historyRisk("FOREIGN_PIN"), "Подтверждение чужим PIN");
    row("kk historyRisk absent", kk().historyRisk(QString()), "Ерекше операция");
    row("printJobStatus", ru().printJobStatus("CLAIMED"), "Печатается");
    row("kk printJobStatus other", kk().printJobStatus("LOST"), "Мәртебесі нақтылануда");

    row("chooseFromTo", ru().chooseFromTo("Соус", 1, 3), "«Соус»: выберите от 1 до 3");
    // The Kazakh ending follows the way the number is spoken, so it changes with the value: 1
    // takes "ден" and 3 takes "ке". A fixed ending would be wrong for most numbers.
    row("kk chooseFromTo", kk().chooseFromTo("Соус", 1, 3),
        QStringLiteral("«Соус»: 1") + j + QStringLiteral("ден 3") + j + QStringLiteral("ке дейін таңдаңыз"));
    row("chooseAtLeast", ru().chooseAtLeast("Соус", 2), "«Соус»: выберите не меньше 2");
    row("kk chooseAtLeast", kk().chooseAtLeast("Соус", 2), "«Соус»: кемінде 2 таңдаңыз");
    row("chooseOneOf", ru().chooseOneOf("Размер"), "Выберите «Размер»: без этого в заказ не добавить");
    row("kk groupStopped", kk().groupStopped("Соус"), "«Соус» қазір сатылымда жоқ: тағамды сату мүмкін емес");
    // 75 minutes are split into 1 hour and 15 minutes, with a no-break space between each number
    // and its unit. The 5 minutes in the next row stay below an hour, and no "0 ч" appears.
    row("ertLate", ru().ertLate(75, "18:40"), QStringLiteral("Опаздывает на 1\u00A0ч 15\u00A0мин \u00B7 готов к 18:40"));
    row("kk ertLate", kk().ertLate(5, "18:40"),
        QStringLiteral("5\u00A0мин кешігуде \u00B7 18:40") + j + QStringLiteral("қа дайын"));
    // Without a guest time the whole second part goes, including its middle dot.
    row("ertReady", ru().ertReady("18:40", std::nullopt), "Готов к 18:40");
    row("ertReady with guest", ru().ertReady("18:40", QStringLiteral("19:05")),
        QStringLiteral("Готов к 18:40 \u00B7 у гостя к 19:05"));
    // Two times in one text take different endings: 18:40 ends in forty and takes "қа", 19:05 ends
    // in five and takes "ке".
    row("kk ertReady with guest", kk().ertReady("18:40", QStringLiteral("19:05")),
        QStringLiteral("18:40") + j + QStringLiteral("қа дайын \u00B7 қонаққа 19:05") + j + QStringLiteral("ке дейін"));
    row("kk ertRelease", kk().ertRelease("18:10", "18:40"),
        QStringLiteral("Басталуы 18:10 \u00B7 18:40") + j + QStringLiteral("қа дайын"));
    // Returns a fragment with its leading space and dot, ready to be appended. Without a distance,
    // the comma and the metres are left out as well.
    row("zoneByTolerance", ru().zoneByTolerance(std::nullopt), QStringLiteral(" \u00B7 по допуску"));
    row("zoneByTolerance metres", ru().zoneByTolerance(40), QStringLiteral(" \u00B7 по допуску, 40 м до зоны"));
    row("kk zoneByTolerance metres", kk().zoneByTolerance(40),
        QStringLiteral(" \u00B7 рұқсат шегі бойынша, аймаққа дейін 40 м"));
    // Russian needs the genitive, "Яндекс Еды", which is chosen by the aggregator's code. A name
    // with another code is inserted as given, and the Kazakh wording leaves the name unchanged.
    row("hiddenAtAggregator Yandex", ru().hiddenAtAggregator("YANDEX_EDA", "Яндекс Еда"), "Скрыто у Яндекс Еды");
    row("hiddenAtAggregator other", ru().hiddenAtAggregator("GLOVO", "Glovo"), "Скрыто у Glovo");
    row("kk hiddenAtAggregator", kk().hiddenAtAggregator("YANDEX_EDA", "Яндекс Еда"), "Яндекс Еда үшін жасырылған");
    row("stageWaitingAssembly", ru().stageWaitingAssembly("Гриль 2/2"),
        QStringLiteral("Готовится \u00B7 Гриль 2/2 готово \u00B7 ждёт сборки"));
    row("orderLeft", ru().orderLeft("Заказ 5", "на кухне", false),
        "Заказ 5 уже ушёл на кухню (сейчас: на кухне). Он в «Заказах смены», на экране новый заказ");
    row("kk orderLeft training", kk().orderLeft("Заказ 5", "асханада", true),
        "Заказ 5 енді өзгертілмейді (қазір: асханада). Ол «Ауысым тапсырыстары» бөлімінде, экранда жаңа тапсырыс");

    // The flag selects between "waiting for approval" (true) and "not applied" (false), and the
    // number of names selects the grammar. An empty list must give a sentence without empty
    // quotation marks.
    row("promotionHeldLine none", ru().promotionHeldLine({}, true), "Акция ждёт подтверждения скидки");
    row("promotionHeldLine one", ru().promotionHeldLine({"Обед"}, false),
        "Акция «Обед» не применена: не вместе с ручной скидкой");
    // With two names the noun and verb become plural, and each name is quoted on its own with a
    // comma between.
    row("promotionHeldLine two", ru().promotionHeldLine({"Обед", "Ужин"}, true),
        "Акции «Обед», «Ужин» ждут подтверждения скидки");
    row("promotionHeldText two", ru().promotionHeldText({"Обед", "Ужин"}, false),
        "Акции «Обед», «Ужин» не применены: правило сети не разрешает их вместе с ручной скидкой");
    // The pronoun follows the count too: "её" for one promotion, "их" for two in the row above.
    row("promotionHeldText one", ru().promotionHeldText({"Обед"}, false),
        "Акция «Обед» не применена: правило сети не разрешает её вместе с ручной скидкой");
    row("kk promotionHeldLine one", kk().promotionHeldLine({"Обед"}, true), "«Обед» акциясы жеңілдіктің расталуын күтуде");
    row("kk promotionHeldText two", kk().promotionHeldText({"Обед", "Ужин"}, false),
        "«Обед», «Ужин» акциялары қолданылмады: желі ережесі оларды қолмен берілген жеңілдікпен бірге қолдануға рұқсат "
        "бермейді");
    row("kk promotionHeldText none", kk().promotionHeldText({}, true),
        "Акция растауды күтуде: тапсырыста қолмен берілген жеңілдік бар");

    // A single item shows its price once. From the next row on, the price per item and the total
    // are both shown; the amounts arrive as finished texts.
    row("historyItemState one", ru().historyItemState(1, "500 ₸", "500 ₸"), "1 шт, 500 ₸");
    row("historyItemState two", ru().historyItemState(2, "500 ₸", "1000 ₸"), "2 шт по 500 ₸, всего 1000 ₸");
    row("kk historyItemState two", kk().historyItemState(2, "500 ₸", "1000 ₸"), "2 дана, бағасы 500 ₸, барлығы 1000 ₸");
    row("historyPaidOf", ru().historyPaidOf("500 ₸", "900 ₸"), "Оплачено 500 ₸ из 900 ₸");
    row("kk historyPaidOf", kk().historyPaidOf("500 ₸", "900 ₸"), "900 ₸ ішінен 500 ₸ төленді");
    row("historyRefund failed", ru().historyRefund("500 ₸", true), "Возврат 500 ₸ не прошёл");
    row("kk historyRefund", kk().historyRefund("500 ₸", false), "500 ₸ қайтарылды");
    // The status comes in with a capital and is lowered because it follows a colon. The Kazakh row
    // below also shows that an empty printer name leaves the quotation marks in place.
    row("historyPrinter", ru().historyPrinter("Кухня", "Напечатан"), "Принтер «Кухня»: напечатан");
    row("kk historyPrinter", kk().historyPrinter("", "Қате"), "«» принтері: қате");
    // The optional parts are added one by one, so each row leaves out a different set. A missing
    // part must take its comma with it.
    row("historyDiscountChange manual", ru().historyDiscountChange(true, QStringLiteral("500 ₸"), std::nullopt,
                                                                    QStringLiteral("MANUAL"), std::nullopt),
        "Добавили: скидка вручную, 500 ₸");
    // The promo code follows the kind of discount, and the bare "10" receives its percent sign
    // here.
    row("historyDiscountChange promo code", ru().historyDiscountChange(false, std::nullopt, QStringLiteral("SPRING"),
                                                                        QStringLiteral("PROMO_CODE"), QStringLiteral("10")),
        "Сняли: скидка по промокоду SPRING, 10%");
    // With nothing known about the discount only the noun remains, with no comma after it.
    row("historyDiscountChange bare", ru().historyDiscountChange(false, std::nullopt, std::nullopt, std::nullopt,
                                                                  std::nullopt),
        "Сняли: скидка");
    // When both are given, the percentage comes before the amount.
    row("kk historyDiscountChange", kk().historyDiscountChange(true, QStringLiteral("500 ₸"), std::nullopt,
                                                                QStringLiteral("LOYALTY"), QStringLiteral("5")),
        "Қосылды: бонустар, 5%, 500 ₸");
    row("historyDiscountState", kk().historyDiscountState("100 ₸", "900 ₸"), "жеңілдік 100 ₸, жиыны 900 ₸");

    row("cashCategory", ru().cashCategory("Хозтовары"), "Статья «Хозтовары»");
    row("kk toAccount", kk().toAccount("Kaspi Gold"), "«Kaspi Gold» шотына");
    row("fromAccount", ru().fromAccount("Kaspi Gold"), "Со счёта «Kaspi Gold»");
    row("kk refundMax", kk().refundMax("500 ₸"), "Бұл төлемнен ең көбі 500 ₸ қайтаруға болады");
    row("itemNotCovered", ru().itemNotCovered("Плов"), "По позиции «Плов» оплат не хватает: вернуть можно меньше");
    row("slipSent", ru().slipSent("Касса 1, Бар"), "Квиток отправлен на печать: Касса 1, Бар");
    row("kk reportSent", kk().reportSent("Касса 1"), "Есеп басып шығаруға жіберілді: Касса 1");

    // Russian has three forms: 1 and 21 take "минуту", 2 and 24 "минуты", 5 "минут". The rows
    // stand on both sides of each switch.
    row("tooManyTriesMinutes 1", ru().tooManyTriesMinutes(1), "Слишком много попыток, попробуйте через 1 минуту");
    row("tooManyTriesMinutes 2", ru().tooManyTriesMinutes(2), "Слишком много попыток, попробуйте через 2 минуты");
    row("tooManyTriesMinutes 5", ru().tooManyTriesMinutes(5), "Слишком много попыток, попробуйте через 5 минут");
    // 11 and 12 end in 1 and 2 but still take "минут", so the last digit alone cannot decide.
    row("tooManyTriesMinutes 11", ru().tooManyTriesMinutes(11), "Слишком много попыток, попробуйте через 11 минут");
    row("tooManyTriesMinutes 12", ru().tooManyTriesMinutes(12), "Слишком много попыток, попробуйте через 12 минут");
    row("tooManyTriesMinutes 21", ru().tooManyTriesMinutes(21), "Слишком много попыток, попробуйте через 21 минуту");
    row("tooManyTriesMinutes 24", ru().tooManyTriesMinutes(24), "Слишком много попыток, попробуйте через 24 минуты");
    row("kk tooManyTriesMinutes", kk().tooManyTriesMinutes(21), "Әрекет тым көп, 21 минуттан кейін қайталап көріңіз");
    row("tooManyTriesFor", ru().tooManyTriesFor(90),
        QStringLiteral("Слишком много попыток, попробуйте через 1\u00A0ч 30\u00A0мин"));
    // 120 minutes are exactly 2 hours, so the minutes are dropped and the Kazakh ending moves to
    // the word for hours.
    row("kk tooManyTriesFor", kk().tooManyTriesFor(120),
        QStringLiteral("Әрекет тым көп, 2\u00A0сағаттан кейін қайталап көріңіз"));
    // A negative number takes the third form, even though it ends in 1.
    row("ruCount negative", tolvu::ruCount(-1, u"минута", u"минуты", u"минут"), "-1 минут");
    row("ruCount 101", tolvu::ruCount(101, u"минута", u"минуты", u"минут"), "101 минута");
    // Above a hundred the last two digits decide: 112 goes with 12 and takes "минут", while 101
    // and 104 go with 1 and 4.
    row("ruCount 112", tolvu::ruCount(112, u"минута", u"минуты", u"минут"), "112 минут");
    row("ruCount 104", tolvu::ruCount(104, u"минута", u"минуты", u"минут"), "104 минуты");

    // The reason is passed without a full stop; the method adds it before its question.
    row("acceptOutsideHours", ru().acceptOutsideHours("Филиал закрыт"), "Филиал закрыт. Принять заказ?");
    row("kk acceptOutsideHours", kk().acceptOutsideHours("Филиал жабық"), "Филиал жабық. Тапсырысты қабылдайсыз ба?");
    row("kk sentTicketAt", kk().sentTicketAt("Заказ 5", "18:40"),
        "Заказ 5 асханаға жіберілді. Асхана тікеті дайындайтын уақыт келгенде, 18:40 кезінде өзі басылады");
    row("pricesChanged", ru().pricesChanged("900 ₸"),
        "Цены изменились, корзина пересчитана: проверьте итог 900 ₸ и подтвердите снова");
}

// Every row ends in this one comparison, so a failure is identified by the row's name.
void TestStrings::composedTexts() {
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

// Supplies a main() with a core application but no GUI, so the test runs without a display. The
// include below it is needed because a class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestStrings)
#include "test_strings.moc"
