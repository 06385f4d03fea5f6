// The theme data of both forms, the bundled Inter faces, the theme service with its
// display facts, and a sample panel drawn offscreen in light and dark.

#include "tests/support/test_theme.h"
#include "ui_kit/brand/color_math.h"
#include "ui_kit/theme/fonts.h"
#include "ui_kit/theme/theme_data.h"
#include "ui_kit/theme/theme_service.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace kaldro;
using tolvu::test::testDisplay;

namespace {
// Colours are compared as text, so a failed check prints two readable codes. The expected strings
// must be spelled the way hexOf() writes them: a leading # and upper-case digits.
QString hex(const QColor &c) { return hexOf(c); }
// Dereferences the parse result as it is, so the text must be a colour that parseHexColor()
// accepts. Meant for literals in this file.
QColor colour(const char *text) { return *parseHexColor(QString::fromLatin1(text)); }

// A page with one card: a title, a line of figures, a stock line edit and a main button,
// every colour and size taken from the theme of its tree.
class SamplePanel : public QWidget {
public:
    // Shared by paintEvent() and the pixel checks in samplePanel(), so moving a shape moves its
    // probes too. The card leaves 16 px on each side of the 480 × 300 panel. QRect's edges are
    // inclusive: right() is 463 and bottom() is 283.
    static constexpr QRect kCard{16, 16, 448, 268};
    // Covers x 40 to 239 and y 200 to 251. The height is the 52 px that themeData() expects as the
    // filled button's minimum.
    static constexpr QRect kButton{40, 200, 200, 52};

    SamplePanel() {
        setFixedSize(480, 300);
        setAutoFillBackground(true);  // the page colour, from the stock palette
        // The children are placed by hand, without a layout, and belong to the panel. Qt paints
        // them after their parent, so the labels and the field lie on top of the card drawn in
        // paintEvent().
        title_ = new QLabel(QStringLiteral("Заказ №\u00A0128"), this);
        title_->setGeometry(40, 32, 400, 32);
        figures_ = new QLabel(QStringLiteral("Итого 1\u00A0234,50\u00A0₸ · 1111 · 0000"), this);
        figures_->setGeometry(40, 68, 400, 24);
        field_ = new QLineEdit(QStringLiteral("12:45"), this);
        field_->setGeometry(40, 120, 400, 56);
        // At this point no service can be attached to the panel yet, so these fonts come from
        // whatever theme the lookup falls back to. samplePanel() calls restyle() again once the
        // panel has its own service.
        restyle();
    }

    // Copies the fonts of the current theme into the children. They are set explicitly and do not
    // change with the theme by themselves, so this has to run again after a change of service or
    // text scale. paintEvent() needs no such call, since it reads the theme anew at each paint.
    void restyle() {
        const auto data = ThemeData::of(this);
        const double scale = uiScale(this);
        title_->setFont(data->type.titleLarge.font(scale));
        figures_->setFont(data->type.bodyMedium.font(scale));
        field_->setFont(data->type.bodyLarge.font(scale));
    }
    QLabel *figures() const { return figures_; }

protected:
    void paintEvent(QPaintEvent *) override {
        const auto data = ThemeData::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const CardStyle &card = data->card;
        p.setPen(QPen(card.border.color, card.border.width));
        p.setBrush(card.background);
        // A pen is centred on its path. Moving the outline in by half a pixel puts a 1 px line on
        // whole pixels: the top edge at 16.5 covers 16 to 17, which is row 16, kCard.top(). On
        // whole coordinates antialiasing would spread it over two rows, and the hairline check in
        // samplePanel() would read a blend.
        p.drawRoundedRect(QRectF(kCard).adjusted(0.5, 0.5, -0.5, -0.5), card.radius, card.radius);

        const ButtonStyle &button = data->filledButton;
        // Without this the card's border pen would still be active and outline the button.
        p.setPen(Qt::NoPen);
        p.setBrush(button.background);
        p.drawRoundedRect(kButton, button.radius, button.radius);
        // The pen was switched off for the fill. Text is drawn with the pen, so it has to be set
        // again before drawText().
        p.setPen(button.foreground);
        p.setFont(button.label.font(uiScale(this)));
        p.drawText(kButton, Qt::AlignCenter, QStringLiteral("Оплатить 1\u00A0234\u00A0₸"));
    }

private:
    QLabel *title_;
    QLabel *figures_;
    QLineEdit *field_;
};
}  // namespace

// Qt Test runs the private slots in order of declaration, and a slot ending in _data fills the
// table for its namesake. No slot ahead of fallbackWithoutService() creates a ThemeService, which
// that test depends on.
class TestTheme : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void themeData_data() {
        QTest::addColumn<bool>("dark");
        // The lists are compared by position, so the thirteen entries must keep the order of
        // `actual` in themeData().
        QTest::addColumn<QStringList>("colours");
        // primary, on primary, primary container, surface, page, disabled fill, disabled text,
        // error, on error, inverse primary, tab indicator, snack bar, tool tip
        QTest::newRow("light") << false
                               << QStringList{"#15803D", "#FFFFFF", "#E5F3EA", "#FFFFFF", "#F4F5F7", "#EEF0F3", "#3A3E47",
                                              "#B42318", "#FFFFFF", "#66E696", "#15803D", "#15171C", "#15171C"};
        // Primary stays #15803D in both forms. The inverse primary and the tab indicator trade
        // places: #66E696 and #15803D in light, #15803D and #66E696 in dark.
        QTest::newRow("dark") << true
                              << QStringList{"#15803D", "#FFFFFF", "#1A3725", "#1C1F25", "#121418", "#2C3038", "#CDD0D7",
                                             "#FF8A80", "#3D1A18", "#15803D", "#66E696", "#1C1F25", "#2C3038"};
    }
    void themeData() {
        QFETCH(bool, dark);
        QFETCH(QStringList, colours);
        // Built straight from the palette, with no widget or service involved, so a failure here
        // points at the theme data alone.
        const ThemeData d = kaldroTheme(BrandPalette::kaldro(), dark ? Brightness::dark : Brightness::light);
        QCOMPARE(d.brightness, dark ? Brightness::dark : Brightness::light);
        // The brightness is held twice, in the theme and in its kaldro part. Widgets may read
        // either one, so the two must agree.
        QCOMPARE(d.kaldro.brightness, d.brightness);
        const QStringList actual{hex(d.colors.primary),          hex(d.colors.onPrimary),
                                 hex(d.colors.primaryContainer), hex(d.colors.surface),
                                 hex(d.scaffoldBackground),      hex(d.filledButton.disabledBackground),
                                 hex(d.filledButton.disabledForeground), hex(d.colors.error),
                                 hex(d.colors.onError),          hex(d.colors.inversePrimary),
                                 hex(d.tabBar.indicator),        hex(d.snackBar.background),
                                 hex(d.tooltip.background)};
        QCOMPARE(actual, colours);
        // Only the alpha counts: a fully transparent tint leaves surfaces unchanged whatever its
        // other channels hold.
        QCOMPARE(d.colors.surfaceTint.alpha(), 0);
        QCOMPARE(d.colors.primaryContainer, d.colors.secondaryContainer);
        // In dark the snack bar has the colour of a surface, #1C1F25 in the table, so the 1 px
        // border is what separates them. QCOMPARE is fuzzy for doubles, but against 0.0 it passes
        // only for an exact zero.
        QCOMPARE(d.snackBar.border.width, dark ? 1.0 : 0.0);
        QVERIFY(d.paddedTapTargets);

        // Component metrics shared by both forms.
        QCOMPARE(d.filledButton.minimumSize, QSizeF(64, 52));
        QCOMPARE(d.filledButton.radius, 14.0);
        QCOMPARE(d.filledButton.pressedOverlayOpacity, 0.12);
        QCOMPARE(d.filledButton.hoverOverlayOpacity, 0.06);
        QCOMPARE(d.outlinedButton.border.color, d.kaldro.neutrals.strongLine);
        QCOMPARE(d.textButton.minimumSize, QSizeF(48, 44));
        QCOMPARE(d.input.radius, 12.0);
        QCOMPARE(d.input.focusedBorder.width, 1.5);
        QCOMPARE(d.input.focusedBorder.color, d.kaldro.neutrals.ink);
        QCOMPARE(d.input.disabledBorder.color, d.kaldro.neutrals.fill);
        QCOMPARE(d.card.radius, 20.0);
        QCOMPARE(d.card.margin, QMarginsF(0, 6, 0, 6));
        QCOMPARE(d.dialog.radius, 28.0);
        QCOMPARE(d.segmentedButton.selectedBorder.width, 1.5);
        QCOMPARE(d.segmentedButton.minimumSize, QSizeF(48, 40));
        QCOMPARE(d.chip.radius, 10.0);
        QCOMPARE(d.checkbox.radius, 5.0);
        QCOMPARE(d.popupMenu.elevation, 2.0);
        QCOMPARE(d.divider.thickness, 1.0);
    }

    void typeScale() {
        const ThemeData d = kaldroTheme(BrandPalette::kaldro());
        const QList<TextStyle> styles = d.type.all();
        QCOMPARE(styles.size(), 15);
        for (const TextStyle &s : styles) {
            QVERIFY(s.tabularFigures);
            // Ties the spacing to the size: changing a style's size without recomputing its
            // tracking fails here. Styles outside this list, such as the button label or the app
            // bar title, have their spacing checked by number below.
            QCOMPARE(s.tracking, interTracking(s.size));
        }
        QCOMPARE(d.type.labelLarge.weight, 600);
        QCOMPARE(d.type.titleLarge.weight, 600);
        QCOMPARE(d.type.titleSmall.weight, 600);
        QCOMPARE(d.type.titleMedium.weight, 500);
        QCOMPARE(d.type.bodyLarge.color, d.kaldro.neutrals.ink);
        QCOMPARE(d.type.bodySmall.color, d.kaldro.neutrals.muted);  // unless a screen says otherwise

        QCOMPARE(d.buttonLabel.size, 15.0);
        QCOMPARE(d.buttonLabel.weight, 600);
        QCOMPARE(d.buttonLabel.tracking, -0.13);
        QCOMPARE(d.input.label.size, 14.0);
        QCOMPARE(d.input.label.tracking, -0.09);
        QCOMPARE(d.input.floatingLabel.color, d.kaldro.neutrals.secondary);
        // 20 px, with the spacing of its own 22 px.
        QCOMPARE(d.appBar.title.size, 20.0);
        QCOMPARE(d.appBar.title.tracking, -0.40);
        QCOMPARE(d.navigationBar.selectedLabel.tracking, 0.05);
        QCOMPARE(d.navigationBar.selectedLabel.weight, 700);
        QCOMPARE(d.datePicker.modeToggle.tracking, -0.04);
    }

    void stockPaletteRoles() {
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            const ThemeData d = kaldroTheme(BrandPalette::kaldro(), b);
            // The palette is what stock Qt widgets draw with, so each role checked here must
            // repeat a theme colour. Both forms are tried because the neutrals differ between
            // them.
            const QPalette p = stockPalette(d);
            const KaldroNeutrals &n = d.kaldro.neutrals;
            QCOMPARE(p.color(QPalette::Window), n.page);
            QCOMPARE(p.color(QPalette::Base), n.surface);
            QCOMPARE(p.color(QPalette::Text), n.ink);
            QCOMPARE(p.color(QPalette::PlaceholderText), n.muted);
            QCOMPARE(p.color(QPalette::Highlight), d.colors.primary);
            QCOMPARE(p.color(QPalette::HighlightedText), d.colors.onPrimary);
            // The group has to be named: color() with a role alone reads the palette's current
            // group, not the disabled one.
            QCOMPARE(p.color(QPalette::Disabled, QPalette::Text), n.muted);
            QCOMPARE(p.color(QPalette::ToolTipBase), d.tooltip.background);
        }
    }

    void fonts() {
        // Has to come first: the family list below is read from the font database, and the bundled
        // faces are in it only once they are loaded.
        QVERIFY(loadKaldroFonts());
        const QStringList families = QFontDatabase::families();
        QVERIFY(families.contains(interFamily()));
        QVERIFY(families.contains(interTabularFamily()));

        TextStyle style{14, 400, 1.43, -0.09, {}, true};
        for (int weight : {400, 500, 600, 700, 800}) {
            const QFont f = style.withWeight(weight).font();
            // QFontInfo tells which font was matched, where QFont only repeats what was asked for.
            // A missing face would show up as another family or weight.
            const QFontInfo info(f);
            QCOMPARE(info.family(), interTabularFamily());
            QCOMPARE(info.weight(), weight);  // a face of its own, not a synthesised one
        }
        // 14 × 1.5 gives 21 px. The spacing keeps its -0.09, and the tolerance of 1/128 below is
        // half of one 1/64 px step.
        const QFont tabular = style.font(1.5);
        QCOMPARE(tabular.pixelSize(), 21);
        // Qt's 1/64 px steps; it does not grow with the text scale.
        QVERIFY(qAbs(tabular.letterSpacing() - -0.09) <= 1.0 / 128);
        // Absolute spacing is a length in pixels. The percentage type would make the gap depend on
        // the glyph widths.
        QCOMPARE(tabular.letterSpacingType(), QFont::AbsoluteSpacing);

        const QFontMetricsF tab(tabular);
        QCOMPARE(tab.horizontalAdvance(QStringLiteral("1")), tab.horizontalAdvance(QStringLiteral("0")));
        QCOMPARE(tab.horizontalAdvance(QStringLiteral("1111")), tab.horizontalAdvance(QStringLiteral("8888")));
        // The flag chooses between two families: with it font() asks for the tabular one, without
        // it for plain Inter.
        style.tabularFigures = false;
        const QFont plain = style.font(1.5);
        QCOMPARE(QFontInfo(plain).family(), interFamily());
        const QFontMetricsF proportional(plain);
        // The counter-check: in the plain family "1" is narrower than "0", so the equal widths
        // above come from the tabular faces and not from the typeface as such.
        QVERIFY(proportional.horizontalAdvance(QStringLiteral("1")) < proportional.horizontalAdvance(QStringLiteral("0")));
    }

    void fallbackWithoutService() {
        // A precondition for the rest: were any service alive, a widget outside its tree would get
        // that one instead of the built-in light theme.
        QCOMPARE(ThemeService::current(), nullptr);
        QWidget orphan;
        QCOMPARE(KaldroTheme::of(&orphan).brightness, Brightness::light);
        QVERIFY(KaldroTheme::of(&orphan).palette == BrandPalette::kaldro());
        QCOMPARE(ThemeData::of(&orphan)->scaffoldBackground, colour("#F4F5F7"));
        QCOMPARE(uiScale(&orphan), 1.0);
    }

    void serviceFollowsItsTree() {
        // The roots are declared before the services, so the services are destroyed first, while
        // their root widgets still exist.
        QWidget lightRoot, darkRoot, outside;
        // Two levels below the root, so the lookup has to climb past a parent that has no service
        // of its own.
        auto *lightChild = new QWidget(new QWidget(&lightRoot));
        auto *darkChild = new QWidget(&darkRoot);
        ThemeService light(&lightRoot, testDisplay());
        // The order counts: this service is created after `light`, which makes it the answer for
        // the widgets outside both trees further down.
        ThemeService dark(&darkRoot, testDisplay(1.25));
        dark.setBrightness(Brightness::dark);

        QCOMPARE(ThemeService::of(lightChild), &light);
        QCOMPARE(ThemeService::of(darkChild), &dark);
        QCOMPARE(KaldroTheme::of(lightChild).brightness, Brightness::light);
        QCOMPARE(KaldroTheme::of(darkChild).brightness, Brightness::dark);
        QCOMPARE(ThemeData::of(darkChild)->scaffoldBackground, colour("#121418"));
        QCOMPARE(uiScale(lightChild), 1.0);
        QCOMPARE(uiScale(darkChild), 1.25);
        // Outside every themed tree: the service alive last.
        QCOMPARE(ThemeService::of(&outside), &dark);
        QCOMPARE(ThemeService::of(nullptr), &dark);

        // A child widget that was re-parented finds its new tree.
        lightChild->setParent(&darkRoot);
        // The answer follows the parents at the time of the call; nothing remembered from the
        // earlier lookups may win.
        QCOMPARE(ThemeService::of(lightChild), &dark);
    }

    void fieldLabelsGrowAtMostByAThird_data() {
        QTest::addColumn<double>("textScale");
        QTest::addColumn<double>("drawn");  // the label's pixel size on screen
        QTest::newRow("1.0") << 1.0 << 14.0;
        QTest::newRow("1.3: still as the scale says") << 1.3 << 18.2;
        // 14 × 1.5 would be 21 px. The theme therefore carries 18.2 / 1.5, about 12.13, which the
        // scale brings back to 18.2.
        QTest::newRow("1.5: held at 1.3") << 1.5 << 18.2;
        QTest::newRow("2.0: 9.1 drawn at 18.2") << 2.0 << 18.2;
    }

    // Only the field labels are held back; the rest of the text follows the scale.
    void fieldLabelsGrowAtMostByAThird() {
        QFETCH(double, textScale);
        QFETCH(double, drawn);
        QWidget root;
        ThemeService service(&root, testDisplay(textScale));
        const ThemeData &data = *service.data();
        // Sizes in the theme are unscaled and are multiplied when a font is made. The limit
        // therefore works by shrinking the stored size, and the test multiplies it back.
        for (const TextStyle &label : {data.input.label, data.input.floatingLabel})
            QVERIFY2(qAbs(label.size * textScale - drawn) < 1e-9, qPrintable(QString::number(label.size)));
        // A theme made without a service has no text scale to react to, so equal sizes show that
        // the service left the hint alone.
        QCOMPARE(data.input.hint.size, kaldroTheme(service.palette()).input.hint.size);
        QCOMPARE(data.type.bodyLarge.size, kaldroTheme(service.palette()).type.bodyLarge.size);
    }

    void serviceChanges() {
        QWidget root;
        auto *child = new QWidget(&root);
        auto display = testDisplay(1.0, false, Brightness::dark);
        // Taken before the display moves into the service. The test edits the facts through this
        // pointer, which is good for as long as the service keeps the object.
        FixedDisplaySettings *platform = display.get();
        ThemeService service(&root, std::move(display));
        // Connected after construction, so the counts below cover later changes only.
        QSignalSpy changed(&service, &ThemeService::changed);

        // Nothing chosen: the system's dark form.
        QCOMPARE(service.brightness(), Brightness::dark);
        QCOMPARE(root.palette().color(QPalette::Window), colour("#121418"));
        // The child was created before the service and gets its palette by inheritance from the
        // root.
        QCOMPARE(child->palette().color(QPalette::Base), colour("#1C1F25"));

        service.setBrightness(Brightness::dark);  // the same form: nothing to do
        QCOMPARE(changed.count(), 0);
        service.setBrightness(Brightness::light);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(child->palette().color(QPalette::Window), colour("#F4F5F7"));
        QCOMPARE(KaldroTheme::of(child).brightness, Brightness::light);

        const BrandPalette yellow = BrandPalette::compute(colour("#FFD600"));
        service.setPalette(yellow);
        QCOMPARE(changed.count(), 2);
        // In the light form the action colour is a darkened #5C4D00. The last check of this test
        // sees the same palette give the plain #FFD600 in dark.
        QCOMPARE(hex(KaldroTheme::of(child).action()), QStringLiteral("#5C4D00"));
        QCOMPARE(child->palette().color(QPalette::Highlight), colour("#5C4D00"));
        // A trip through JSON yields a separate object with the same content. Were palettes
        // compared by identity, this would announce a change.
        service.setPalette(*BrandPalette::fromJson(yellow.toJson()));  // equal by value
        QCOMPARE(changed.count(), 2);

        // The platform's facts, read again.
        service.reloadDisplaySettings();
        QCOMPARE(changed.count(), 2);
        // Editing the facts does nothing yet; the service learns of it in reloadDisplaySettings().
        platform->facts.textScale = 1.5;
        service.reloadDisplaySettings();
        QCOMPARE(changed.count(), 3);
        QCOMPARE(uiScale(child), 1.5);
        QCOMPARE(child->font().pixelSize(), 21);  // body text, 14 × 1.5

        platform->facts.reducedMotion = true;
        service.reloadDisplaySettings();
        QCOMPARE(changed.count(), 4);
        QVERIFY(service.reducedMotion());

        // Back to following the system, which has turned light meanwhile.
        platform->facts.systemBrightness = Brightness::light;
        service.reloadDisplaySettings();
        QCOMPARE(changed.count(), 4);  // light was chosen anyway
        service.setBrightness(std::nullopt);
        // Following the system again gives light, the form already in use, so there is nothing to
        // announce. The next change of the system does get through, because no choice stands in
        // its way.
        QCOMPARE(changed.count(), 4);
        platform->facts.systemBrightness = Brightness::dark;
        service.reloadDisplaySettings();
        QCOMPARE(changed.count(), 5);
        QCOMPARE(service.brightness(), Brightness::dark);
        QCOMPARE(hex(KaldroTheme::of(child).action()), QStringLiteral("#FFD600"));
    }

    void samplePanel_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("surface");
        QTest::addColumn<QString>("action");
        QTest::newRow("light") << false << "#F4F5F7" << "#FFFFFF" << "#15803D";
        QTest::newRow("dark") << true << "#121418" << "#1C1F25" << "#15803D";
    }
    void samplePanel() {
        QFETCH(bool, dark);
        QFETCH(QString, page);
        QFETCH(QString, surface);
        QFETCH(QString, action);
        SamplePanel panel;
        ThemeService *service = tolvu::test::testTheme(&panel);
        service->setBrightness(dark ? Brightness::dark : Brightness::light);
        // The constructor took its fonts before this service existed, so they are fetched again.
        panel.restyle();
        QCOMPARE(QFontInfo(panel.figures()->font()).family(), interTabularFamily());

        // grab() renders the panel and its children without showing a window. The probes below use
        // widget coordinates, which match the image's pixels at a device pixel ratio of 1.
        const QImage shot = panel.grab().toImage();
        const QString file = QStringLiteral("/tmp/kaldro_theme_%1.png").arg(dark ? "dark" : "light");
        QVERIFY(shot.save(file));
        // The card begins at 16, so (4, 4) lies on the page.
        QCOMPARE(hex(shot.pixelColor(4, 4)), page);
        // Point (40, 271): inside the card and below the button, whose last row is 251.
        QCOMPARE(hex(shot.pixelColor(SamplePanel::kCard.left() + 24, SamplePanel::kCard.bottom() - 12)), surface);
        // Point (46, 225): half-way down the button, clear of the rounded corners and left of the
        // centred text.
        QCOMPARE(hex(shot.pixelColor(SamplePanel::kButton.left() + 6, SamplePanel::kButton.center().y())), action);
        // The card's hairline in the line colour.
        QCOMPARE(hex(shot.pixelColor(SamplePanel::kCard.center().x(), SamplePanel::kCard.top())),
                 hex(KaldroTheme::of(&panel).neutrals.line));
    }
};

// Makes a QApplication, which widgets need. The test class is declared in this source file, so its
// generated moc code has to be included after it.
QTEST_MAIN(TestTheme)
#include "test_theme.moc"
