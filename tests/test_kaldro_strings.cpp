// The shared text tables: every key in both languages, the lookup by language code, and the
// composed texts and code lists.

#include "ui_kit/i18n/kaldro_strings.h"

#include <QSet>
#include <QTest>

using kaldro::KaldroStrings;
using kaldro::kaldroStringsFor;

namespace {
// The helpers go through the public lookup, so the tests below read the very tables that callers
// get.
const KaldroStrings &ru() { return kaldroStringsFor(u"ru"); }
const KaldroStrings &kk() { return kaldroStringsFor(u"kk"); }
}  // namespace

// The tables are read only and nothing here changes them, so the tests do not depend on their
// order. A function ending in _data is paired by name with its test and fills the rows that the
// test then runs over.
class TestKaldroStrings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyKeyHasBothTexts();
    void lookupTakesKazakhOnlyForKk_data();
    void lookupTakesKazakhOnlyForKk();
    void composedTexts_data();
    void composedTexts();
    void systemRoleNames();
};

void TestKaldroStrings::everyKeyHasBothTexts() {
    // These read the same in both languages; every other key has a Kazakh text of its own.
    const QSet<QString> same{"branch", "codeLabel", "phoneHint", "pinLabel", "languageRussian", "languageKazakh"};
    QSet<QString> names;
    // An entry holds a name and a pointer to a member function. Called on the two tables, the same
    // pointer reaches each language's own text, so one loop covers both.
    for (const auto &key : KaldroStrings::keys()) {
        const QString name = QString::fromLatin1(key.name);
        // The name is passed on as the message, so that a failure tells which key is at fault.
        QVERIFY2(!names.contains(name), key.name);
        names.insert(name);
        const QString r = (ru().*key.text)();
        const QString k = (kk().*key.text)();
        // Trimmed first, so a text made of spaces alone counts as missing.
        QVERIFY2(!r.trimmed().isEmpty() && !k.trimmed().isEmpty(), key.name);
        QVERIFY2((r == k) == same.contains(name), key.name);
    }
    // The number is fixed on purpose: a key added to the list or dropped from it fails here until
    // the count is changed with it.
    QCOMPARE(names.size(), 140);  // 138 fixed texts and the two password rules
    // A few names and texts are spelt out, since the loop above would not notice two tables that
    // were swapped or keys tied to the wrong text.
    QVERIFY(names.contains("language") && names.contains("done") && names.contains("serverError"));
    QCOMPARE(ru().language(), QStringLiteral("Язык"));
    QCOMPARE(kk().language(), QStringLiteral("Тіл"));
    QCOMPARE(ru().done(), QStringLiteral("Готово"));
    QCOMPARE(kk().done(), QStringLiteral("Дайын"));
    QCOMPARE(ru().langCode(), QStringLiteral("ru"));
    QCOMPARE(kk().langCode(), QStringLiteral("kk"));
}

// Only the exact code "kk" gives Kazakh. Other spellings, a region, an empty or a null code fall
// back to Russian and raise no error.
void TestKaldroStrings::lookupTakesKazakhOnlyForKk_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("langCode");
    QTest::newRow("kk") << "kk" << "kk";
    QTest::newRow("ru") << "ru" << "ru";
    QTest::newRow("upper case") << "KK" << "ru";
    QTest::newRow("with a region") << "kk-KZ" << "ru";
    QTest::newRow("with a region, underscore") << "kk_KZ" << "ru";
    QTest::newRow("empty") << "" << "ru";
    QTest::newRow("null") << QString() << "ru";
    QTest::newRow("other language") << "en" << "ru";
}

void TestKaldroStrings::lookupTakesKazakhOnlyForKk() {
    QFETCH(QString, code);
    QFETCH(QString, langCode);
    const KaldroStrings &table = kaldroStringsFor(code);
    QCOMPARE(table.langCode(), langCode);
    // Addresses are compared, not texts: the lookup has to hand out the same table on every call
    // and not build a new one.
    QCOMPARE(&table, &kaldroStringsFor(langCode));
    // The type must agree with the code as well, so that a Russian table reporting "kk" would not
    // pass.
    QCOMPARE(dynamic_cast<const kaldro::KaldroStringsKk *>(&table) != nullptr, langCode == "kk");
}

// The texts are composed while the rows are being filled; the test itself only compares them.
void TestKaldroStrings::composedTexts_data() {
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    // A hyphen and a word joiner, U+2060. The joiner allows no line break after the hyphen, so a
    // Kazakh ending stays on the line of the number it belongs to.
    const QString j = QStringLiteral("-\u2060");

    // U+00A0 keeps the number and its unit together. Zero is still shown in minutes, not as an
    // empty text.
    QTest::newRow("duration 0") << ru().duration(0) << QStringLiteral("0\u00A0мин");
    QTest::newRow("duration 59") << ru().duration(59) << QStringLiteral("59\u00A0мин");
    // A full hour drops the zero minutes.
    QTest::newRow("duration 60") << ru().duration(60) << QStringLiteral("1\u00A0ч");
    QTest::newRow("duration 61") << ru().duration(61) << QStringLiteral("1\u00A0ч 1\u00A0мин");
    // 135 = 2 x 60 + 15. The space between the two parts is a plain one, so a line may break
    // there.
    QTest::newRow("duration 135") << ru().duration(135) << QStringLiteral("2\u00A0ч 15\u00A0мин");
    // The sign is the minus U+2212, not a hyphen, and it stands once before the whole duration:
    // -90 gives one hour and thirty minutes under a single minus.
    QTest::newRow("duration -5") << ru().duration(-5) << QStringLiteral("\u22125\u00A0мин");
    QTest::newRow("duration -90") << ru().duration(-90) << QStringLiteral("\u22121\u00A0ч 30\u00A0мин");
    // The lowest int has no positive counterpart in int, so simply negating it would overflow. Its
    // size is 2147483648 = 35791394 x 60 + 8.
    QTest::newRow("duration lowest int") << ru().duration(std::numeric_limits<int>::min())
                                         << QStringLiteral("\u221235791394\u00A0ч 8\u00A0мин");
    QTest::newRow("kk duration 60") << kk().duration(60) << QStringLiteral("1\u00A0сағ");
    QTest::newRow("kk duration 135") << kk().duration(135) << QStringLiteral("2\u00A0сағ 15\u00A0мин");
    QTest::newRow("kk duration 5") << kk().duration(5) << QStringLiteral("5\u00A0мин");
    QTest::newRow("kk duration -90") << kk().duration(-90) << QStringLiteral("\u22121\u00A0сағ 30\u00A0мин");
    // Unlike duration, the short forms use plain spaces.
    QTest::newRow("minutesShort keeps plain spaces") << kk().minutesShort(7) << QStringLiteral("7 мин");
    QTest::newRow("hoursMinutesShort 1 0") << ru().hoursMinutesShort(1, 0) << QStringLiteral("1 ч");
    QTest::newRow("hoursMinutesShort 2 5") << ru().hoursMinutesShort(2, 5) << QStringLiteral("2 ч 5 мин");
    QTest::newRow("kk hoursMinutesShort 2 5") << kk().hoursMinutesShort(2, 5) << QStringLiteral("2 сағ 5 мин");
    QTest::newRow("inMinutes 90") << ru().inMinutes(90) << QStringLiteral("через 1\u00A0ч 30\u00A0мин");
    // The ending goes on the last unit only: on the minutes for 30 and 90, on the hours for 120.
    // With minutes following, the hours keep their short form.
    QTest::newRow("kk inMinutes 30") << kk().inMinutes(30) << QStringLiteral("30\u00A0минуттан кейін");
    QTest::newRow("kk inMinutes 120") << kk().inMinutes(120) << QStringLiteral("2\u00A0сағаттан кейін");
    QTest::newRow("kk inMinutes 90") << kk().inMinutes(90) << QStringLiteral("1\u00A0сағ 30\u00A0минуттан кейін");
    // Months count from 1 and the day is not padded: 5 and 3 give the fifth of March.
    QTest::newRow("dayMonth 5 3") << ru().dayMonth(5, 3) << "5 марта";
    QTest::newRow("dayMonth 31 12") << ru().dayMonth(31, 12) << "31 декабря";
    QTest::newRow("dayMonth 1 1") << ru().dayMonth(1, 1) << "1 января";
    QTest::newRow("kk dayMonth 5 3") << kk().dayMonth(5, 3) << "5 наурыз";
    QTest::newRow("kk dayMonth 31 12") << kk().dayMonth(31, 12) << "31 желтоқсан";
    QTest::newRow("kk dayMonth 14 4") << kk().dayMonth(14, 4) << "14 сәуір";
    // A month that does not exist leaves the day alone and does not read past the month names.
    QTest::newRow("dayMonth month out of range") << ru().dayMonth(5, 13) << "5";
    QTest::newRow("orderSource POS") << ru().orderSource("POS") << "Касса";
    QTest::newRow("orderSource OPERATOR") << ru().orderSource("OPERATOR") << "Звонок";
    QTest::newRow("kk orderSource APP") << kk().orderSource("APP") << "Қосымша";
    // Codes are matched by exact case. An absent, empty or unknown code gets the general text, so
    // the caller always has something to show.
    QTest::newRow("orderSource absent") << ru().orderSource(QString()) << "Другой канал";
    QTest::newRow("orderSource lower case") << ru().orderSource("pos") << "Другой канал";
    QTest::newRow("kk orderSource absent") << kk().orderSource(QString()) << "Басқа арна";
    QTest::newRow("kk orderSource empty") << kk().orderSource("") << "Басқа арна";
    // The plural starts at two; zero takes the singular.
    QTest::newRow("aboutRole 0") << ru().aboutRole(0) << "Роль";
    QTest::newRow("aboutRole 1") << ru().aboutRole(1) << "Роль";
    QTest::newRow("aboutRole 2") << ru().aboutRole(2) << "Роли";
    QTest::newRow("kk aboutRole 1") << kk().aboutRole(1) << "Рөл";
    QTest::newRow("kk aboutRole 5") << kk().aboutRole(5) << "Рөлдер";
    // Three states: true means the courier, while false and an absent value both read as paid at
    // the till.
    QTest::newRow("cashTo absent") << ru().cashTo(std::nullopt) << "Наличные на кассе";
    QTest::newRow("cashTo courier") << ru().cashTo(true) << "Наличные курьеру";
    QTest::newRow("cardTo absent") << ru().cardTo(std::nullopt) << "Картой на кассе";
    QTest::newRow("kaspiTo absent") << ru().kaspiTo(std::nullopt) << "Kaspi QR на кассе";
    QTest::newRow("kk cashTo courier") << kk().cashTo(true) << "Курьерге қолма-қол";
    QTest::newRow("kk cardTo false") << kk().cardTo(false) << "Кассада картамен";
    QTest::newRow("kk kaspiTo absent") << kk().kaspiTo(std::nullopt) << "Кассада Kaspi QR";
    QTest::newRow("changeFrom") << ru().changeFrom(QStringLiteral("500\u00A0₸"))
                                << QStringLiteral("Сдача с 500\u00A0₸");
    // The amount comes in ready made and is kept as it is, with its own no-break spaces. The
    // ending is joined after the currency sign, so it is the same for 500 and for 1 000.
    QTest::newRow("kk changeFrom tenge") << kk().changeFrom(QStringLiteral("500\u00A0₸"))
                                         << QStringLiteral("500\u00A0₸") + j + QStringLiteral("ден қайтарым");
    QTest::newRow("kk changeFrom grouped tenge") << kk().changeFrom(QStringLiteral("1\u00A0000\u00A0₸"))
                                                 << QStringLiteral("1\u00A0000\u00A0₸") + j +
                                                        QStringLiteral("ден қайтарым");
    QTest::newRow("changeToTake") << ru().changeToTake("700 ₸") << "Взять сдачи: 700 ₸";
    QTest::newRow("kk changeToTake") << kk().changeToTake("700 ₸") << "Қайтарымға алып барыңыз: 700 ₸";
    QTest::newRow("versionAndBuild") << ru().versionAndBuild("0.1.0", 17) << "0.1.0, сборка 17";
    QTest::newRow("kk versionAndBuild") << kk().versionAndBuild("0.1.0", 17) << "0.1.0, 17 құрастыру";
    QTest::newRow("network") << ru().network("Ромашка") << "Сеть «Ромашка»";
    QTest::newRow("kk network") << kk().network("Ромашка") << "«Ромашка» желісі";
    QTest::newRow("networkUnavailable") << ru().networkUnavailable("Ромашка")
                                        << "Сеть «Ромашка» сейчас не отвечает. Попробуйте ещё раз через минуту";
    // The expected text is taken from the Russian table, so the row demands equality whatever the
    // wording. Giving this message a Kazakh text means changing this row.
    QTest::newRow("kk networkUnavailable is Russian") << kk().networkUnavailable("Ромашка")
                                                      << ru().networkUnavailable("Ромашка");
    QTest::newRow("switchNetworkNamed") << ru().switchNetworkNamed("А")
                                        << "Приложение отключится от сети «А» и удалит её данные с устройства. "
                                           "Потом введите код новой сети.";
    QTest::newRow("kk switchNetworkNamed") << kk().switchNetworkNamed("А")
                                           << "Қосымша «А» желісінен ажырап, оның деректерін құрылғыдан өшіреді. "
                                              "Содан кейін жаңа желінің кодын енгізіңіз.";
    // The time is passed in as text and set into the sentence; the countdown's format is the
    // caller's business.
    QTest::newRow("pinPaused") << ru().pinPaused("4:05") << "Слишком много неверных PIN. Подождите 4:05";
    QTest::newRow("kk pinPaused") << kk().pinPaused("4:05") << "Қате PIN тым көп. 4:05 күтіңіз";
    QTest::newRow("newPasswordLength") << ru().newPasswordLength() << "Новый пароль: от 10 до 128 символов";
    // Both numbers carry an ending, and each ending is joined with the unbreakable hyphen.
    QTest::newRow("kk newPasswordLength") << kk().newPasswordLength()
                                          << QStringLiteral("Жаңа құпиясөз: 10") + j + QStringLiteral("нан 128") + j +
                                                 QStringLiteral("ге дейін таңба");
    QTest::newRow("newPasswordRules") << ru().newPasswordRules()
                                      << "От 10 до 128 символов, не совпадает с временным паролем и логином";
    QTest::newRow("kk newPasswordRules") << kk().newPasswordRules()
                                         << QStringLiteral("10") + j + QStringLiteral("нан 128") + j +
                                                QStringLiteral("ге дейін таңба, уақытша құпиясөзбен және пайдаланушы "
                                                               "атымен бірдей болмауы керек");
    QTest::newRow("bindSignedInAs") << ru().bindSignedInAs("Айгуль") << "Вы вошли как Айгуль";
    QTest::newRow("kk bindSignedInAs") << kk().bindSignedInAs("Айгуль") << "Сіз Айгуль ретінде кірдіңіз";
    QTest::newRow("totpAccount") << ru().totpAccount("Tolvu: +7") << "Запись в приложении: Tolvu: +7";
    QTest::newRow("kk totpAccount") << kk().totpAccount("Tolvu: +7") << "Қосымшадағы жазба: Tolvu: +7";
    QTest::newRow("backupLeft") << ru().backupLeft(3) << "Осталось резервных кодов: 3";
    QTest::newRow("kk backupLeft") << kk().backupLeft(3) << "Қалған резервтік кодтар: 3";
    QTest::newRow("updateOpenFailed") << ru().updateOpenFailed("App Store")
                                      << "Не получилось открыть App Store. Откройте его сами и обновите приложение там";
    // The name of the store moves to the front in Kazakh, so the two languages cannot share one
    // pattern with the name at a fixed place.
    QTest::newRow("kk updateOpenFailed") << kk().updateOpenFailed("App Store")
                                         << "App Store ашылмады. Оны өзіңіз ашып, қосымшаны сол жерде жаңартыңыз";
    // The two versions differ on purpose: passing them in the wrong order would change the text.
    QTest::newRow("updateVersions") << ru().updateVersions("0.1.0", "0.2.0")
                                    << "Сейчас версия 0.1.0, нужна 0.2.0 или новее";
    QTest::newRow("kk updateVersions") << kk().updateVersions("0.1.0", "0.2.0")
                                       << "Қазір 0.1.0 нұсқасы, 0.2.0 немесе жаңарағы керек";
}

void TestKaldroStrings::composedTexts() {
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    // The comparison is exact to the character, so a plain space where a no-break space is
    // expected fails although both look alike.
    QCOMPARE(actual, expected);
}

// Unlike the order source, an unknown role gives no value instead of a general text, so the caller
// can tell it apart and choose what to show.
void TestKaldroStrings::systemRoleNames() {
    QCOMPARE(ru().systemRoleName("OWNER"), std::optional<QString>("Собственник"));
    QCOMPARE(kk().systemRoleName("COST_ACCOUNTANT_FINANCE"), std::optional<QString>("Бухгалтер және қаржы"));
    QCOMPARE(kk().systemRoleName("COOK"), std::optional<QString>("Аспаз"));
    // Role codes are matched by exact case too.
    QCOMPARE(ru().systemRoleName("owner"), std::nullopt);
    QCOMPARE(ru().systemRoleName("WAITER"), std::nullopt);
    QCOMPARE(kk().systemRoleName(QString()), std::nullopt);
}

// Only text is tested, so no GUI application is started and the test needs no display.
QTEST_GUILESS_MAIN(TestKaldroStrings)
#include "test_kaldro_strings.moc"
