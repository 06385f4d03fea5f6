// The brand palette and the colour arithmetic under it: hex texts, HSL, contrast, the
// readable text colour, the five derived colours, the action colour and Inter's tracking.

#include "ui_kit/brand/brand_palette.h"
#include "ui_kit/brand/color_math.h"
#include "ui_kit/theme/kaldro_theme.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace kaldro;

namespace {
// Pins the brand colours down to exact values, from parsing a hex text up to the finished themes.
// Parsed colours feed the HSL and contrast arithmetic, BrandPalette::compute derives its colours
// from one brand colour, and KaldroTheme arranges them for the light and dark forms. The slots
// follow roughly that order, so when several fail together the earliest is the best place to
// start. Most expectations are literals, which means that a deliberate change to the arithmetic
// has to change the rows too. hex() dereferences the parse result unchecked, so give it valid
// literals.
QColor hex(const char *text) { return *parseHexColor(QString::fromLatin1(text)); }
}  // namespace

class TestPalette : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The accepted form is six hexadecimal digits with at most one # before them and blanks at the
    // ends. hexOf writes it back with # and in upper case.
    void parseHex_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");  // empty: nothing
        QTest::newRow("upper with #") << "#15803D" << "#15803D";
        QTest::newRow("lower, no #, blanks") << "  15803d \t" << "#15803D";
        QTest::newRow("written back upper") << "#0e582a" << "#0E582A";
        QTest::newRow("black") << "000000" << "#000000";
        QTest::newRow("five digits") << "#15803" << "";
        // Eight digits are refused outright, whereas zoneColor in the out-of-zone tests drops the
        // alpha pair and reads the rest.
        QTest::newRow("eight digits (alpha)") << "#15803DFF" << "";
        QTest::newRow("three digits") << "#FFF" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("only #") << "#" << "";
        // Trimming reaches the ends alone; a blank between the digits makes the whole text
        // invalid.
        QTest::newRow("blank inside") << "1580 3D" << "";
        QTest::newRow("0x prefix") << "0x15803D" << "";
        QTest::newRow("not hex") << "#GG803D" << "";
        QTest::newRow("two #") << "##15803D" << "";
    }
    void parseHex() {
        QFETCH(QString, text);
        QFETCH(QString, written);
        const auto colour = parseHexColor(text);
        // The written column doubles as the flag for success, so a row with nothing written must
        // parse to nothing.
        QCOMPARE(colour.has_value(), !written.isEmpty());
        if (colour) {
            QCOMPARE(hexOf(*colour), written);
            QCOMPARE(colour->alpha(), 255);
        }
        // The overload for JSON values has to accept and refuse the same texts as the one for
        // strings.
        QCOMPARE(parseHexColor(QJsonValue(text)).has_value(), !written.isEmpty());
    }

    void parseHexNeedsText() {
        // The number has the value of a good colour and is still refused: a colour in JSON must be
        // text.
        QVERIFY(!parseHexColor(QJsonValue(0x15803D)).has_value());
        QVERIFY(!parseHexColor(QJsonValue()).has_value());
        QVERIFY(!parseHexColor(QJsonValue(QJsonObject{{"color", "#15803D"}})).has_value());
        QVERIFY(!parseHexColor(QJsonValue(QJsonArray{"#15803D"})).has_value());
        // Small channels keep their leading zero, so 1, 2, 3 is written as 01, 02, 03.
        QCOMPARE(hexOf(QColor(1, 2, 3)), QStringLiteral("#010203"));
    }

    void contrast_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<double>("ratio");  // to two decimals
        QTest::newRow("brand on white") << "#15803D" << "#FFFFFF" << 5.02;
        QTest::newRow("brand on dark surface") << "#15803D" << "#1C1F25" << 3.29;
        QTest::newRow("brand against ink") << "#15803D" << "#15171C" << 3.57;  // 3.5749
        QTest::newRow("blue on white") << "#1E88E5" << "#FFFFFF" << 3.68;
        QTest::newRow("blue against ink") << "#1E88E5" << "#15171C" << 4.87;
        // The upper end of the scale: (1 + 0.05) / (0 + 0.05) = 21. Two equal colours give the
        // lower end, 1.
        QTest::newRow("black on white") << "#000000" << "#FFFFFF" << 21.0;
        QTest::newRow("same colour") << "#5E6472" << "#5E6472" << 1.0;
    }
    void contrast() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(double, ratio);
        const QColor x = *parseHexColor(a), y = *parseHexColor(b);
        // Rounds to hundredths before comparing: 3.5749 becomes 357.49, then 357, then 3.57.
        QCOMPARE(std::round(contrastRatio(x, y) * 100) / 100, ratio);
        // The order of the arguments must not matter, so callers need not know which colour is the
        // lighter.
        QCOMPARE(contrastRatio(x, y), contrastRatio(y, x));
    }

    void readable_data() {
        QTest::addColumn<QString>("fill");
        QTest::addColumn<QString>("text");
        // The contrast rows give blue 3.68 with white and 4.87 with ink, so ink reads better.
        QTest::newRow("blue takes ink") << "#1E88E5" << "#15171C";
        // Here it is the other way round: 5.02 with white against 3.57 with ink.
        QTest::newRow("brand takes white") << "#15803D" << "#FFFFFF";
        QTest::newRow("white takes ink") << "#FFFFFF" << "#15171C";
        QTest::newRow("black takes white") << "#000000" << "#FFFFFF";
        QTest::newRow("yellow takes ink") << "#FFD600" << "#15171C";
    }
    void readable() {
        QFETCH(QString, fill);
        QFETCH(QString, text);
        QCOMPARE(hexOf(readableOn(*parseHexColor(fill))), text);
    }

    void hsl() {
        // Halves go away from zero: 0.5 × 255 = 127.5 is 128.
        QCOMPARE(toRgb({0, 0, 0.5}), (Rgb{128, 128, 128}));
        QCOMPARE(toRgb({0, 1, 0.5}), (Rgb{255, 0, 0}));
        QCOMPARE(toRgb({1, 1, 0.5}), (Rgb{255, 0, 0}));  // 1 is red again
        // Saturation 1.7 is cut to 1 and lightness -0.2 to 0, and lightness 0 is black whatever
        // the hue.
        QCOMPARE(toRgb({0.5, 1.7, -0.2}), (Rgb{0, 0, 0}));  // clamped
        // With channels 21, 128, 61 the lightness is (128 + 21) / 510 = 0.29216 and the saturation
        // 107 / 149 = 0.71812. Green is the largest, so the hue is (2 + 40 / 107) / 6 = 0.39564, a
        // fraction of a full turn.
        const Hsl brand = toHsl({0x15, 0x80, 0x3D});
        QVERIFY(qAbs(brand.hue - 0.39564) < 1e-4);
        QVERIFY(qAbs(brand.saturation - 0.71812) < 1e-4);
        QVERIFY(qAbs(brand.lightness - 0.29216) < 1e-4);
        // Every 8-bit colour of this sample survives the round trip.
        for (int r = 0; r < 256; r += 15)
            for (int g = 3; g < 256; g += 28)
                for (int b = 7; b < 256; b += 41) {
                    // The steps give 18 reds, 10 greens and 7 blues, so 1260 colours are tried.
                    // Equality is exact: a rounding slip of one in a channel fails.
                    const Rgb c{r, g, b};
                    QCOMPARE(toRgb(toHsl(c)), c);
                }
    }

    void compute_data() {
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QStringList>("colours");  // soft, onSoft, darkAccent, darkSoft
        // onSoft has lightness 0.2 here: (0x0E + 0x58) / 2 = 51, and 51 / 255 = 0.2. darkAccent
        // has (0x66 + 0xE6) / 2 = 166, about 0.65.
        QTest::newRow("default green") << "#15803D" << QStringList{"#E5F3EA", "#0E582A", "#66E696", "#1A3725"};
        // onSoft needs two steps down, to lightness 0.18.
        QTest::newRow("light yellow") << "#FFD600" << QStringList{"#F5F2E2", "#5C4D00", "#FFE24D", "#3D3714"};
        // The onSoft search ends at lightness 0; no saturation, so greys.
        QTest::newRow("black") << "#000000" << QStringList{"#ECECEC", "#000000", "#A6A6A6", "#292929"};
        // The darkAccent search starts at lightness 1.
        QTest::newRow("white") << "#FFFFFF" << QStringList{"#ECECEC", "#333333", "#FFFFFF", "#292929"};
    }
    void compute() {
        QFETCH(QString, brand);
        QFETCH(QStringList, colours);
        const BrandPalette p = BrandPalette::compute(*parseHexColor(brand));
        QCOMPARE(hexOf(p.color), brand);
        // The list must keep the order of the colours column. The extra parentheses stop the macro
        // from splitting the braces at their commas.
        QCOMPARE((QStringList{hexOf(p.soft), hexOf(p.onSoft), hexOf(p.darkAccent), hexOf(p.darkSoft)}), colours);
        for (const QColor &c : {p.color, p.soft, p.onSoft, p.darkAccent, p.darkSoft}) QCOMPARE(c.alpha(), 255);
    }

    void defaultPalette() {
        const BrandPalette &p = BrandPalette::kaldro();
        // Equal addresses show that both calls return one shared palette rather than a fresh copy.
        QCOMPARE(&p, &BrandPalette::kaldro());
        QVERIFY(p == BrandPalette::compute(hex("#15803D")));
        // These are lower limits, not exact values: 7 for text on the soft fill, and 4.5 for the
        // accent on both dark backgrounds.
        QVERIFY(contrastRatio(p.onSoft, p.soft) >= 7);
        QVERIFY(contrastRatio(p.darkAccent, hex("#1C1F25")) >= 4.5);
        QVERIFY(contrastRatio(p.darkAccent, p.darkSoft) >= 4.5);
    }

    void json() {
        const BrandPalette &p = BrandPalette::kaldro();
        const QJsonObject written = p.toJson();
        QCOMPARE(written, (QJsonObject{{"color", "#15803D"},
                                       {"soft", "#E5F3EA"},
                                       {"onSoft", "#0E582A"},
                                       {"darkAccent", "#66E696"},
                                       {"darkSoft", "#1A3725"}}));
        QVERIFY(BrandPalette::fromJson(written) == p);

        QJsonObject loose = written;
        // Reading is more lenient than writing: blanks, lower case and a missing # are accepted,
        // and the unknown key added below is ignored.
        loose["color"] = " 15803d ";
        loose["extra"] = 5;
        QVERIFY(BrandPalette::fromJson(loose) == p);

        // For each key, one good object is spoilt in three ways: the key removed, a five-digit
        // text, a number. A single bad colour must reject the whole palette, and the key serves as
        // the failure message.
        for (const char *key : {"color", "soft", "onSoft", "darkAccent", "darkSoft"}) {
            QJsonObject missing = written;
            missing.remove(QLatin1String(key));
            QVERIFY2(!BrandPalette::fromJson(missing), key);
            QJsonObject bad = written;
            bad[QLatin1String(key)] = "#E5F3E";
            QVERIFY2(!BrandPalette::fromJson(bad), key);
            QJsonObject number = written;
            number[QLatin1String(key)] = 0xE5F3EA;
            QVERIFY2(!BrandPalette::fromJson(number), key);
        }
        // A brand colour alone is not enough: fromJson does not compute the derived colours from
        // it.
        QVERIFY(!BrandPalette::fromJson(QJsonValue(QStringLiteral("#15803D"))));
        QVERIFY(!BrandPalette::fromJson(QJsonValue()));
    }

    void equalityAndHash() {
        const BrandPalette a = BrandPalette::compute(hex("#FFD600"));
        const BrandPalette b = *BrandPalette::fromJson(a.toJson());
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
        BrandPalette c = a;
        // The computed value for this brand is #3D3714, so the copy differs by one step of blue.
        c.darkSoft = hex("#3D3715");
        QVERIFY(a != c);
        // Unequal palettes may in general share a hash, but for this fixed pair a difference shows
        // that darkSoft takes part in it.
        QVERIFY(qHash(a) != qHash(c));
    }

    void themeForms() {
        const BrandPalette p = BrandPalette::compute(hex("#FFD600"));
        const KaldroTheme light = KaldroTheme::light(p);
        QVERIFY(light.palette == p);
        QCOMPARE(light.success, (StatusColors{p.onSoft, p.soft}));
        QCOMPARE(light.problem, (StatusColors{hex("#B42318"), hex("#FDECEA")}));

        const KaldroTheme dark = KaldroTheme::dark(p);
        // The dark form puts darkSoft and darkAccent into the soft and onSoft slots, so code that
        // reads those two gets fitting colours in either form. The other three stay as they were.
        QCOMPARE(dark.palette.soft, p.darkSoft);
        QCOMPARE(dark.palette.onSoft, p.darkAccent);
        QCOMPARE(dark.palette.color, p.color);
        QCOMPARE(dark.palette.darkAccent, p.darkAccent);
        QCOMPARE(dark.palette.darkSoft, p.darkSoft);
        QCOMPARE(dark.success, (StatusColors{p.darkAccent, p.darkSoft}));
        QCOMPARE(dark.problem, (StatusColors{hex("#FF8A80"), hex("#3D1A18")}));
        QCOMPARE(dark.neutrals.surface, hex("#1C1F25"));
    }

    void action_data() {
        QTest::addColumn<QString>("brand");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("onAction");
        QTest::newRow("green, light") << "#15803D" << false << "#15803D" << "#FFFFFF";
        // Green reaches 3.29 against the dark surface in the contrast rows and still acts as
        // itself, so it counts as strong enough there.
        QTest::newRow("green, dark") << "#15803D" << true << "#15803D" << "#FFFFFF";
        // Yellow is too weak on white: the light form acts in onSoft.
        QTest::newRow("yellow, light") << "#FFD600" << false << "#5C4D00" << "#FFFFFF";
        QTest::newRow("yellow, dark") << "#FFD600" << true << "#FFD600" << "#15171C";
        // Black is too weak on the dark surface: the dark form acts in darkAccent.
        QTest::newRow("black, dark") << "#000000" << true << "#A6A6A6" << "#15171C";
    }
    void action() {
        QFETCH(QString, brand);
        QFETCH(bool, dark);
        QFETCH(QString, action);
        QFETCH(QString, onAction);
        const BrandPalette p = BrandPalette::compute(*parseHexColor(brand));
        const KaldroTheme t = dark ? KaldroTheme::dark(p) : KaldroTheme::light(p);
        QCOMPARE(hexOf(t.action()), action);
        QCOMPARE(hexOf(t.onAction()), onAction);
    }

    void tracking_data() {
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("spacing");
        const QList<std::pair<double, double>> rows{{11, 0.05},   {12, 0.01},   {13, -0.04},  {14, -0.09}, {15, -0.13},
                                                    {16, -0.18},  {20, -0.33},  {22, -0.40},  {24, -0.47}, {28, -0.59},
                                                    {32, -0.69},  {36, -0.79},  {45, -1.00},  {57, -1.27}};
        // The row name is built from the size, so 11 is listed as "11 px", and %g prints no
        // trailing zeros.
        for (const auto &[size, spacing] : rows) QTest::addRow("%g px", size) << size << spacing;
    }
    void tracking() {
        QFETCH(double, size);
        QFETCH(double, spacing);
        QCOMPARE(interTracking(size), spacing);  // rounded, not -0.0871 for 14
    }

    void fallbackTheme() {
        // No theme service in this program: the light theme of the default palette.
        const KaldroTheme t = KaldroTheme::of(nullptr);
        QCOMPARE(t.brightness, Brightness::light);
        QVERIFY(t.palette == BrandPalette::kaldro());
        QCOMPARE(t.neutrals.page, hex("#F4F5F7"));
        // 40 is raised to 48 while 56 stays, so 48 is a minimum here and not a fixed size.
        QCOMPARE(KaldroSizes::touchTarget(nullptr, 40), 48.0);
        QCOMPARE(KaldroSizes::touchTarget(nullptr, 56), 56.0);
    }
};

// Starts a QCoreApplication without a GUI, which is enough for colours and arithmetic. A slot that
// creates a widget would need QTEST_MAIN.
QTEST_GUILESS_MAIN(TestPalette)
#include "test_palette.moc"
