// The status and content blocks: status colours from each theme, the notice's optional
// parts, the count's width, the form width limit, the load-failed block and its retry,
// the link labels, and outside text kept plain.

#include "tests/support/await.h"
#include "tests/support/memory_store.h"
#include "tests/support/test_theme.h"
#include "ui_kit/i18n/kaldro_language.h"
#include "ui_kit/i18n/text_scope.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/themed.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QMap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cmath>

using namespace kaldro;
using tolvu::test::await;
using tolvu::test::MemoryStore;

namespace {

// Builds the blocks under a themed root widget and reads back their colours, sizes, child widgets
// and texts. The widget tests call testTheme on the root before creating its children, and most
// expected colours and fonts come from that same theme rather than from fixed values. Tests that
// depend on visibility or layout call showAndWait first, because isVisible() stays false under a
// hidden window. The language test changes the shared TextScope and resets it, since the later
// label checks expect the Russian texts.
void showAndWait(QWidget &root) {
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
}

}  // namespace

class TestKaldroBlocks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Five statuses in two brightnesses give ten rows. The names are listed in the order of the
    // KaldroStatus values, because the row number is cast straight to the enum; a reordered enum
    // would put wrong names on the rows.
    void statusColoursFollowTheTheme_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("dark");
        const char *names[] = {"attention", "info", "problem", "neutral", "success"};
        for (bool dark : {false, true})
            for (int s = 0; s < 5; ++s) QTest::addRow("%s, %s", names[s], dark ? "dark" : "light") << s << dark;
    }
    void statusColoursFollowTheTheme() {
        QFETCH(int, status);
        QFETCH(bool, dark);
        QWidget root;
        ThemeService *service = tolvu::test::testTheme(&root);
        // Another network's brand: success takes its soft colours.
        service->setPalette(BrandPalette::compute(QColor(0x1D, 0x4E, 0xD8)));
        service->setBrightness(dark ? Brightness::dark : Brightness::light);
        // Read after the palette and brightness are set. This is a local copy, so taking it
        // earlier would compare the badge with the colours of the previous theme.
        const KaldroTheme theme = KaldroTheme::of(&root);
        // Indexed by the status number, so the order must match KaldroStatus. The last entry,
        // success, is taken from the brand palette and therefore changes with the brand.
        const StatusColors expected[] = {theme.attention, theme.info, theme.problem, theme.neutral,
                                         {theme.palette.onSoft, theme.palette.soft}};
        QCOMPARE(statusColors(theme, KaldroStatus(status)), expected[status]);

        auto *badge = new StatusBadge(KaldroStatus(status), QStringLiteral("Готовится"), KaldroIcon::refresh(), &root);
        // The badge is in no layout and is never shown, so it gets its size by hand. grab() can
        // paint it all the same.
        badge->resize(badge->sizeHint());
        const QImage shot = badge->grab().toImage();
        // x = 3 lies inside the left padding of 10, before the icon begins, and half the height
        // keeps clear of the top and bottom edges, so the pixel is plain background.
        QCOMPARE(shot.pixelColor(3, badge->height() / 2), expected[status].background);
        QCOMPARE(badge->label()->palette().color(QPalette::WindowText), expected[status].foreground);
        // Padding 10 + icon 16 + gap 6 before the text.
        QCOMPARE(badge->label()->x(), 32);
    }

    // A QLabel left at its default AutoText would take this string for rich text and render the
    // tags. Each label inside the blocks must be set to PlainText and hold the string unchanged,
    // tags included.
    void outsideTextStaysPlain() {
        QWidget root;
        tolvu::test::testTheme(&root);
        const QString text = QStringLiteral("<img src=x><b>Айгерим</b>");
        auto *badge = new StatusBadge(KaldroStatus::info, text, {}, &root);
        auto *tag = new KaldroTag(text, &root);
        auto *note = new KaldroNote(text, &root);
        for (QWidget *block : QList<QWidget *>{badge, tag, note}) {
            for (QLabel *label : block->findChildren<QLabel *>()) {
                QCOMPARE(label->textFormat(), Qt::PlainText);
                QCOMPARE(label->text(), text);
            }
        }
    }

    void noticeParts() {
        QWidget root;
        tolvu::test::testTheme(&root);
        // The three empty arguments leave out the detail text, the icon and the button.
        auto *bare = new KaldroNotice(KaldroStatus::attention, QStringLiteral("Смена не открыта"), std::nullopt, {},
                                      nullptr, &root);
        // The button is created without a parent. Finding it among the notice's children below
        // shows that the notice has adopted it.
        auto *full = new KaldroNotice(KaldroStatus::problem, QStringLiteral("Принтер молчит"),
                                      QStringLiteral("Проверьте кабель"), KaldroIcon::cloudOff(),
                                      new KaldroButton(QStringLiteral("Повторить"), KaldroButtonKind::secondary), &root);
        showAndWait(root);
        // Title only: a coloured box with its title.
        const QList<KaldroText *> bareTexts = bare->findChildren<KaldroText *>();
        // Both texts exist even in the bare notice, title first and detail second; a missing
        // detail is hidden, not left out. Code that looks texts up by position relies on this.
        QCOMPARE(bareTexts.size(), 2);
        QVERIFY(bareTexts[0]->isVisible());
        QVERIFY(!bareTexts[1]->isVisible());
        QVERIFY(bare->findChildren<KaldroIconView *>().isEmpty());
        QVERIFY(bare->findChildren<KaldroButton *>().isEmpty());
        QCOMPARE(bare->look().fill, KaldroTheme::of(&root).attention.background);
        QCOMPARE(bare->look().radius, 14.0);
        QCOMPARE(full->findChildren<KaldroIconView *>().size(), 1);
        QVERIFY(full->findChildren<KaldroText *>().at(1)->isVisible());
        QCOMPARE(full->findChildren<KaldroButton *>().size(), 1);
    }

    void countWidth_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("5") << 5;
        QTest::newRow("12345") << 12345;
    }
    // A short number gets a fixed width of 28, so 5 does not shrink the pill to its digit. A
    // longer one gets the width of its digits plus 16.
    void countWidth() {
        QFETCH(int, count);
        QWidget root;
        tolvu::test::testTheme(&root);
        auto *pill = new KaldroCount(count, &root);
        // Has to be the font the pill draws with, labelMedium at size 13, or the measured digits
        // would not match its size hint.
        const QFontMetricsF fm(ThemeData::of(&root)->type.labelMedium.withSize(13).font());
        const int digits = int(std::ceil(fm.horizontalAdvance(QString::number(count))));
        const int width = pill->sizeHint().width();
        if (count == 5)
            QCOMPARE(width, 28);
        else
            QVERIFY(std::abs(width - (digits + 16)) <= 1);
    }

    // The form is as wide as the screen up to the limit of 720: 1600 is cut to 720, while 600
    // stays 600.
    void formWidth_data() {
        QTest::addColumn<int>("screen");
        QTest::addColumn<int>("form");
        QTest::newRow("1600 wide") << 1600 << 720;
        QTest::newRow("600 wide") << 600 << 600;
    }
    void formWidth() {
        QFETCH(int, screen);
        QFETCH(int, form);
        QWidget root;
        tolvu::test::testTheme(&root);
        auto *child = new QWidget;
        child->setMinimumHeight(300);
        auto *limit = new KaldroFormWidth(child, 720, &root);
        limit->setGeometry(0, 0, screen, 900);
        showAndWait(root);
        // Lets pending layout events run, so that the child has its final geometry before it is
        // read.
        QApplication::processEvents();
        // The child sits at the left edge and fills the full height of 900; its minimum of 300
        // does not hold it back. Only the width is limited.
        QCOMPARE(child->geometry(), QRect(0, 0, form, 900));
    }

    // Covers one block from first showing to language change. The retry button and the texts are
    // looked up once and used again after the switch, which shows that the existing widgets are
    // updated in place.
    void loadErrorRetries() {
        QWidget root;
        tolvu::test::testTheme(&root);
        int retries = 0;
        auto *block = new KaldroLoadError(QStringLiteral("Карта зон"), [&retries] { ++retries; }, QStringLiteral("mapRetry"), &root);
        block->setGeometry(0, 0, 360, 120);
        showAndWait(root);
        QApplication::processEvents();
        // Too short for the block: it scrolls instead of squeezing.
        QVERIFY(block->scrollArea()->verticalScrollBar()->maximum() > 0);
        auto *retry = qobject_cast<KaldroButton *>(findByKeyIn(&root, QStringLiteral("mapRetry")));
        QVERIFY(retry);
        QCOMPARE(retry->kind(), KaldroButtonKind::secondary);
        QCOMPARE(retry->label(), QStringLiteral("Повторить"));
        // The button may lie below the visible part of the 120 high block, where a click at its
        // centre would miss it.
        block->scrollArea()->ensureWidgetVisible(retry);
        QTest::mouseClick(retry, Qt::LeftButton);
        // A second click must count too: the block calls the callback for each press and does not
        // disable its button after the first.
        QTest::mouseClick(retry, Qt::LeftButton);
        QCOMPARE(retries, 2);
        // Position 0 is the fixed title, which is translated. Position 1 is the caller's own text.
        const QList<KaldroText *> texts = block->findChildren<KaldroText *>();
        QCOMPARE(texts.at(0)->text(), QStringLiteral("Не загрузилось"));
        QCOMPARE(texts.at(1)->text(), QStringLiteral("Карта зон"));

        // The fixed texts follow the language.
        auto store = std::make_shared<MemoryStore>();
        std::unique_ptr<KaldroLanguage> language = await(KaldroLanguage::restore(store, QStringLiteral("ru")));
        // Hands over a plain pointer while the unique_ptr keeps ownership, so following has to
        // stop before language goes out of scope.
        TextScope::instance().follow(language.get());
        await(language->choose(QStringLiteral("kk")));
        QCOMPARE(texts.at(0)->text(), QStringLiteral("Жүктелмеді"));
        QCOMPARE(retry->label(), QStringLiteral("Қайталау"));
        // A free function with no widget behind it, so it must look up the current language at the
        // time of the call.
        QCOMPARE(kaldroLinkLabel(KaldroLink::lost), QStringLiteral("Байланыс жоқ"));
        // TextScope is one shared instance, so this also protects the tests that run later:
        // linkLabels expects Russian. With no language followed, the texts return to Russian at
        // once.
        TextScope::instance().follow(nullptr);
        QCOMPARE(texts.at(0)->text(), QStringLiteral("Не загрузилось"));
    }

    void sampleBlocksShots_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // Lays out the blocks together and saves one picture per theme. The automatic checks cover
    // just the saving and the page colour; how the blocks look has to be judged from the picture.
    void sampleBlocksShots() {
        QFETCH(bool, dark);
        QWidget root;
        root.setAutoFillBackground(true);
        ThemeService *service = tolvu::test::testTheme(&root);
        service->setBrightness(dark ? Brightness::dark : Brightness::light);
        root.resize(720, 700);
        auto *column = new QVBoxLayout(&root);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(10);
        auto *badges = new QHBoxLayout;
        badges->setSpacing(8);
        const QStringList names{QStringLiteral("Внимание"), QStringLiteral("Готовится"), QStringLiteral("Отменён"),
                                QStringLiteral("Черновик"), QStringLiteral("Оплачен")};
        // The index doubles as the status, so the names follow the enum order. The second badge
        // alone gets an icon, which puts both forms side by side.
        for (int s = 0; s < 5; ++s)
            badges->addWidget(new StatusBadge(KaldroStatus(s), names[s], s == 1 ? KaldroIcon::refresh() : KaldroIcon()));
        badges->addStretch();
        column->addLayout(badges);
        auto *pills = new QHBoxLayout;
        pills->addWidget(new KaldroPill(QStringLiteral("Касса открыта"), KaldroStatus::success));
        pills->addWidget(new KaldroPill(QStringLiteral("Нет связи"), KaldroStatus::problem));
        pills->addWidget(new KaldroCount(5));
        pills->addWidget(new KaldroCount(12345));
        pills->addWidget(new KaldroTag(QStringLiteral("Без лука")));
        pills->addStretch();
        column->addLayout(pills);
        column->addWidget(new KaldroSectionLabel(QStringLiteral("Заказ")));
        column->addWidget(new KaldroNotice(KaldroStatus::attention, QStringLiteral("Смена не открыта"),
                                           QStringLiteral("Откройте смену, чтобы принимать оплату"), KaldroIcon::cloudOff(),
                                           new KaldroButton(QStringLiteral("Открыть"), KaldroButtonKind::secondary)));
        column->addWidget(new KaldroCallout(QStringLiteral("Гость просил позвонить за 10 минут")));
        column->addWidget(new KaldroNote(QStringLiteral("Курьер заберёт заказ в 12:40")));
        auto *cardText = new KaldroText(QStringLiteral("Карточка с содержимым"),
                                        [](const ThemeData &d) { return d.type.bodyMedium; });
        column->addWidget(new KaldroCard(cardText, QMargins(16, 14, 16, 14)));
        // Stretch 1 gives this block the height left over by the others.
        column->addWidget(new KaldroLoadError(QStringLiteral("Не удалось получить карту зон"), [] {}, QStringLiteral("mapRetry")), 1);
        showAndWait(root);
        QApplication::processEvents();
        const QImage shot = root.grab().toImage();
        // Needs a writable /tmp, since a failed save fails the test. The theme is part of the
        // name, so the second row does not overwrite the first.
        QVERIFY(shot.save(QStringLiteral("/tmp/kaldro_blocks_%1.png").arg(dark ? "dark" : "light")));
        // The column has margins of 20, so (4, 4) is covered by no block and shows the root's own
        // background.
        QCOMPARE(shot.pixelColor(4, 4), KaldroTheme::of(&root).neutrals.page);
    }

    // The expected labels are the ones used when no language is followed. QTest turns the plain
    // literals into QString as UTF-8, so the source must keep that encoding.
    void linkLabels_data() {
        QTest::addColumn<int>("link");
        QTest::addColumn<QString>("label");
        QTest::newRow("online") << int(KaldroLink::online) << "В сети";
        QTest::newRow("syncing") << int(KaldroLink::syncing) << "Синхронизация";
        QTest::newRow("lost") << int(KaldroLink::lost) << "Нет связи";
    }
    void linkLabels() {
        QFETCH(int, link);
        QFETCH(QString, label);
        QCOMPARE(kaldroLinkLabel(KaldroLink(link)), label);
    }
};

QTEST_MAIN(TestKaldroBlocks)
#include "test_kaldro_blocks.moc"
