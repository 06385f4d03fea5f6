// The entry frame and its blocks: the five-tap service gesture on an injected clock, the
// network mark's letter and logo, the leave-network sheet, the problem box and the column
// that scrolls when the window is short.

#include "tests/support/await.h"
#include "tests/support/memory_store.h"
#include "tests/support/test_theme.h"
#include "ui_kit/connect/kaldro_entry.h"
#include "ui_kit/connect/kaldro_network_mark.h"
#include "ui_kit/i18n/kaldro_language.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_sheet.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace kaldro;
using tolvu::test::await;

namespace {

// The store starts empty, so the system code "ru" passed here decides the language. The caller
// owns the result and must keep it alive as long as a layout holds the raw pointer from get().
std::unique_ptr<KaldroLanguage> russian() {
    auto store = std::make_shared<tolvu::test::MemoryStore>();
    return await(KaldroLanguage::restore(store, QStringLiteral("ru")));
}

// Stack-allocated parent window for the widgets under test. Widgets created with it as parent are
// deleted with it, which is why the tests never delete most of what they allocate with new.
struct Frame : QWidget {
    explicit Frame(QSize size) {
        tolvu::test::testTheme(this);
        resize(size);
    }
    void open() {
        show();
        // QVERIFY returns from open() alone, so after a failed exposure the calling test continues
        // with the failure already recorded.
        QVERIFY(QTest::qWaitForWindowExposed(this));
    }
};

// Encodes a small picture in memory, so no image file is needed. The format is named in save()
// because a buffer has no file suffix to derive it from.
QByteArray png() {
    QImage image(80, 40, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

// QTest runs every private slot here as a test, except that a slot ending in _data supplies the
// rows for the slot of the same name.
class TestKaldroEntry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fiveTaps_data() {
        QTest::addColumn<QList<qint64>>("at");  // µs of each tap
        QTest::addColumn<int>("runs");
        QTest::addColumn<int>("left");  // taps still counted afterwards
        QTest::newRow("five within 3 s") << QList<qint64>{0, 500'000, 1'000'000, 2'000'000, 2'900'000} << 1 << 0;
        // At the last tap the earlier four are 3.4, 3.3, 3.2 and 3.1 s old, so all of them expire
        // and the new tap alone stays counted.
        QTest::newRow("four, a pause, one more")
            << QList<qint64>{0, 100'000, 200'000, 300'000, 3'400'000} << 0 << 1;
        // The first tap is exactly 3,000,000 µs old when the fifth arrives, so the limit is
        // inclusive.
        QTest::newRow("exactly 3 s old still counts") << QList<qint64>{0, 1, 2, 3, 3'000'000} << 1 << 0;
        // Just the tap at 0 expires, being 3,000,001 µs old. The tap at 1 is exactly 3 s old and
        // stays, so taps 1, 2 and 3 plus the new one leave four.
        QTest::newRow("just over 3 s does not") << QList<qint64>{0, 1, 2, 3, 3'000'001} << 0 << 4;
        // The fifth tap runs the action and clears the count, which leaves the sixth as the first
        // of a new series.
        QTest::newRow("a sixth tap starts anew") << QList<qint64>{0, 1, 2, 3, 4, 5} << 1 << 1;
        QTest::newRow("ten quick taps, twice") << QList<qint64>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << 2 << 0;
    }
    void fiveTaps() {
        QFETCH(QList<qint64>, at);
        QFETCH(int, runs);
        QFETCH(int, left);
        int ran = 0;
        qint64 now = 0;
        FiveTaps taps([&] { ++ran; }, new QWidget);
        taps.setClock([&] { return now; });
        // The injected clock reads now by reference, so it has to be set before tap() is called.
        // Seconds pass this way without any waiting.
        for (qint64 t : at) {
            now = t;
            taps.tap();
        }
        QCOMPARE(ran, runs);
        QCOMPARE(taps.pending(), left);
    }

    // Builds the layout first with and then without a service action. Without one there must be
    // neither the keyed wrapper around the logo nor a tap counter, and ran is shared so the second
    // half can prove it stays at 1.
    void serviceGestureOnlyWhereOffered() {
        auto language = russian();
        int ran = 0;
        Frame frame(QSize(800, 700));
        auto *with = new KaldroEntryLayout({.title = QStringLiteral("Tolvu · Касса"),
                                            .language = language.get(),
                                            .onService = [&] { ++ran; }},
                                           &frame);
        with->resize(frame.size());
        frame.open();
        QWidget *logo = findByKeyIn(with, QStringLiteral("serviceLogo"));
        QVERIFY(logo);
        QCOMPARE(logo->findChild<TolvuLogo *>(), with->logo());
        // A slow machine could otherwise spread the clicks over more than three seconds and lose
        // the first ones.
        with->fiveTaps()->setClock([] { return qint64(0); });  // every click at the same instant
        for (int i = 0; i < 5; ++i) QTest::mouseClick(logo, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(ran, 1);
        delete with;

        auto *without = new KaldroEntryLayout({.title = QStringLiteral("Tolvu · Касса"), .language = language.get()},
                                              &frame);
        without->resize(frame.size());
        // A child added to a window that is already visible stays hidden until it is shown itself;
        // the first layout was shown together with the frame.
        without->show();
        QVERIFY(!findByKeyIn(without, QStringLiteral("serviceLogo")));
        QVERIFY(!without->fiveTaps());
        // Ten clicks would run the action twice if the gesture were still attached.
        for (int i = 0; i < 10; ++i) QTest::mouseClick(without->logo(), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(ran, 1);
    }

    void shortWindowScrolls() {
        auto language = russian();
        Frame frame(QSize(800, 900));
        auto *tall = new QWidget;
        // This height fits into the 900 px window but can never fit into the 400 px one used
        // below, whatever the title and logo take.
        tall->setMinimumHeight(500);
        auto *layout = new KaldroEntryLayout(
            {.title = QStringLiteral("Tolvu · Касса"), .children = {tall}, .language = language.get(), .maxWidth = 360},
            &frame);
        layout->resize(frame.size());
        frame.open();
        // Room enough: the content stands in the middle, no wider than its column.
        QTRY_COMPARE(layout->column()->width(), 360);
        // The column is centred: (800 - 360) / 2 gives 220 px on its left.
        QCOMPARE(layout->column()->mapTo(layout, QPoint(0, 0)).x(), (800 - 360) / 2);
        QVERIFY(layout->logo()->mapTo(layout, QPoint(0, 0)).y() > 100);
        QCOMPARE(layout->scrollArea()->verticalScrollBar()->maximum(), 0);

        layout->resize(800, 400);
        // The new size reaches the scroll bar through later layout events, so the check is retried
        // while the event loop runs.
        QTRY_VERIFY(layout->scrollArea()->verticalScrollBar()->maximum() > 0);
        // The flexible gaps are gone: the logo sits 24 px below the column's top.
        QCOMPARE(layout->logo()->mapTo(layout->column(), QPoint(0, 0)).y(), 24);
    }

    void networkLetter_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::newRow("empty") << "" << "K";
        QTest::newRow("blanks") << "   " << "K";
        QTest::newRow("lower-case Cyrillic") << QStringLiteral("  алма") << QStringLiteral("А");
        // One visible letter made of two code points: the accent has to stay with its base when
        // the letter is upper-cased.
        QTest::newRow("letter and combining mark") << QStringLiteral("e\u0301cole") << QStringLiteral("E\u0301");
        // The flag is two code points and four UTF-16 units, so taking the first QChar would cut
        // it apart.
        QTest::newRow("flag") << QStringLiteral("🇰🇿 Сеть") << QStringLiteral("🇰🇿");
    }
    void networkLetter() {
        QFETCH(QString, name);
        QFETCH(QString, letter);
        QCOMPARE(KaldroNetworkMark::letterOf(name), letter);
    }

    void networkMarkShowsLogoOrName() {
        Frame frame(QSize(200, 100));
        NetworkLink link;
        link.code = QStringLiteral("ABC234");
        link.name = QStringLiteral("Кофейня");
        link.serverUrl = QStringLiteral("https://core.example");
        auto *mark = new KaldroNetworkMark(link, 40, &frame);
        // With no logo bytes in the link there is no logo widget, and the mark falls back to the
        // first letter of the name.
        QVERIFY(!mark->logo());
        QCOMPARE(mark->letter(), QStringLiteral("К"));
        QCOMPARE(mark->size(), QSize(40, 40));

        link.logo = png();
        mark->setLink(link);
        QVERIFY(mark->logo() && mark->logo()->hasImage());
        // The frame is never shown, so isVisible() would be false for everything. isVisibleTo()
        // asks whether the text would appear if its parent did.
        QVERIFY(!mark->logo()->nameText()->isVisibleTo(mark->logo()));

        link.logo = QByteArray("not an image");
        mark->setLink(link);
        // Bytes that do not decode still give a logo widget, unlike a link without a logo; it
        // shows the network's name in place of the picture.
        QVERIFY(!mark->logo()->hasImage());
        QVERIFY(mark->logo()->nameText()->isVisibleTo(mark->logo()));
        QCOMPARE(mark->logo()->accessibleName(), QStringLiteral("Кофейня"));
    }

    void leaveNetworkSheet_data() {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<bool>("press");
        QTest::newRow("named, disconnect") << std::optional<QString>(QStringLiteral("Кофейня")) << true;
        QTest::newRow("unnamed, closed") << std::optional<QString>() << false;
    }
    // The press column serves twice: it selects the button to click and is also the answer the
    // sheet's task must return.
    void leaveNetworkSheet() {
        QFETCH(std::optional<QString>, name);
        QFETCH(bool, press);
        Frame frame(QSize(1280, 800));
        frame.open();
        // The task is kept, not awaited, because it finishes only after a click. The sheet is
        // already there when the call returns, so the note can be looked up at once.
        auto task = confirmLeaveNetwork(&frame, name);
        QWidget *note = findByKey(&frame, QStringLiteral("switchNetworkNote"));
        QVERIFY(note);
        const KaldroStrings &t = KaldroStrings::of();
        QCOMPARE(note->findChild<QLabel *>()->text(), name ? t.switchNetworkNamed(*name) : t.switchNetworkText());
        if (press) {
            QTest::mouseClick(findByKey(&frame, QStringLiteral("confirmLeaveNetwork")), Qt::LeftButton);
        } else {
            QTest::mouseClick(frame.findChild<KaldroSheet *>()->closeButton(), Qt::LeftButton);
        }
        QCOMPARE(await(std::move(task)), press);
    }

    void problemBoxAndRetry() {
        Frame frame(QSize(400, 300));
        int retried = 0;
        // The message carries markup on purpose: as plain text its tags are displayed literally
        // and not interpreted. The empty callback means no retry button is made.
        auto *plain = new KaldroEntryProblem(QStringLiteral("<b>Нет связи</b>"), {}, &frame);
        QVERIFY(!plain->retryButton());
        QCOMPARE(plain->messageText()->textFormat(), Qt::PlainText);
        QCOMPARE(plain->objectName(), QStringLiteral("signInProblem"));
        auto *withRetry = new KaldroEntryProblem(QStringLiteral("Нет связи"), [&] { ++retried; }, &frame);
        // The frame has no layout, so both boxes would otherwise start at its top left corner, one
        // over the other.
        withRetry->move(0, 120);
        frame.open();
        QCOMPARE(withRetry->retryButton()->objectName(), QStringLiteral("retry"));
        QTest::mouseClick(withRetry->retryButton(), Qt::LeftButton);
        QCOMPARE(retried, 1);
    }

    // The same link is clicked before and after it gets an action. A final count of 1 shows that
    // the early click was neither run nor kept for later.
    void quietLinkWithoutActionIsDisabled() {
        Frame frame(QSize(400, 200));
        int pressed = 0;
        auto *link = new KaldroQuietLink(QStringLiteral("Войти другим администратором"), {}, false, &frame);
        // Without a layout the link needs a size set by hand for the click to land on it.
        link->setGeometry(0, 0, 300, 44);
        frame.open();
        QTest::mouseClick(link, Qt::LeftButton);
        QVERIFY(!link->isActive());
        link->setOnPressed([&] { ++pressed; });
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(pressed, 1);
        QVERIFY(link->heightForWidth(300) >= 44);
    }
};

// Widgets need a QApplication, which this macro creates. The moc file is included below because
// the test class is declared in a .cpp file.
QTEST_MAIN(TestKaldroEntry)
#include "test_kaldro_entry.moc"
