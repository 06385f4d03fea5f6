// The brand logo: its size and label in the till, its colours in both forms, the outline
// grammar with its failures, and the one cache of parsed outlines.

#include "tests/support/await.h"
#include "tests/support/memory_store.h"
#include "tests/support/test_theme.h"
#include "ui_kit/brand/tolvu_logo.h"
#include "ui_kit/i18n/kaldro_language.h"
#include "ui_kit/i18n/text_scope.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace kaldro;
using tolvu::test::await;

namespace {

// A point well inside the outline (its 5 × 5 neighbourhood in units of step is filled).
QPointF inside(const QPainterPath &path, double step) {
    // Scans the bounding rectangle row by row and returns the first grid point whose 25 neighbours
    // all lie in the path. With a step of 6 they span 24 by 24 units, which leaves a margin for
    // rounding to a whole pixel. When no point qualifies the result is a null QPointF, so callers
    // check isNull().
    const QRectF b = path.boundingRect();
    for (double y = b.top(); y < b.bottom(); y += step)
        for (double x = b.left(); x < b.right(); x += step) {
            bool all = true;
            for (int dy = -2; dy <= 2 && all; ++dy)
                for (int dx = -2; dx <= 2 && all; ++dx) all = path.contains(QPointF(x + dx * step, y + dy * step));
            if (all) return {x, y};
        }
    return {};
}

// Builds the path that a parsed text is compared with. Winding has to be set by hand, because a
// new QPainterPath starts with the odd-even rule.
QPainterPath expectedPath(const std::function<void(QPainterPath &)> &draw) {
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    draw(p);
    return p;
}

}  // namespace

// Qt Test runs the private slots in order of declaration, and a slot named with _data feeds its
// rows to the slot of the same name, one run per row.
class TestTolvuLogo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tillLogoSizeAndLabel_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("label");
        QTest::newRow("ru") << "ru" << QStringLiteral("Tolvu · Касса, В сети");
        QTest::newRow("kk") << "kk" << QStringLiteral("Tolvu · Касса, Желіде");
    }
    void tillLogoSizeAndLabel() {
        QFETCH(QString, lang);
        QFETCH(QString, label);
        auto store = std::make_shared<tolvu::test::MemoryStore>();
        // The restored language is a local object, while TextScope is a shared instance that
        // receives only a raw pointer to it. That is why the scope is told to follow nullptr at
        // the end.
        auto language = await(KaldroLanguage::restore(store, QStringLiteral("ru")));
        TextScope::instance().follow(language.get());
        QWidget root;
        tolvu::test::testTheme(&root);
        auto *logo = new TolvuLogo(TolvuApp::pos, TolvuLayout::vertical, 32, KaldroLink::online,
                                   QStringLiteral("Tolvu · Касса"), &root);
        // The language is chosen after the logo exists, so the kk row passes only if a living logo
        // updates its accessible name.
        await(language->choose(lang));
        QCOMPARE(logo->accessibleName(), label);
        QVERIFY(qAbs(logo->boxSize().width() - 106.1) < 0.05);
        QVERIFY(qAbs(logo->boxSize().height() - 54.4) < 0.05);
        // The hint rounds the box up: 106.1 by 54.4 becomes 107 by 55. Rounding to the nearest
        // pixel would give 106 by 54 and cut the drawing's edge.
        QCOMPARE(logo->sizeHint(), QSize(107, 55));
        QCOMPARE(logo->dotOpacity(), 1.0);  // nothing starts the blink
        TextScope::instance().follow(nullptr);
    }

    void darkFormRepaintsInItsColours() {
        QWidget root;
        ThemeService *theme = tolvu::test::testTheme(&root);
        // Large enough that a sampled pixel lies wholly inside a stroke.
        auto *logo = new TolvuLogo(TolvuApp::pos, TolvuLayout::vertical, 400, KaldroLink::online,
                                   QStringLiteral("Tolvu · Касса"), &root);
        logo->resize(logo->sizeHint());
        // This reference is still read after the theme switch below, so the light drawing has to
        // outlive it.
        const TolvuDrawing &light = logo->drawing();
        const double k = 400 / TolvuLogo::kRowUnits;
        // Maps a point in drawing units to a widget pixel: first the offset from the top left of
        // the bounds, then the scale k. Every call grabs the widget anew, so it sees the current
        // theme. The mask drops alpha, which lets the result compare with a plain six-digit
        // colour.
        const auto pixelAt = [&](QPointF units) {
            const QImage shot = logo->grab().toImage();
            const QPointF p = (units - light.bounds.topLeft()) * k;
            return shot.pixelColor(p.toPoint()).rgb() & 0xFFFFFF;
        };
        // The first shape is the wordmark and the last is the app name. std::get throws if either
        // is not held as outline text.
        const QPointF wordmark = inside(tolvuPath(QString::fromUtf8(std::get<const char *>(light.shapes.front().form))), 6);
        const QPointF name = inside(tolvuPath(QString::fromUtf8(std::get<const char *>(light.shapes.back().form))), 6);
        QVERIFY(!wordmark.isNull() && !name.isNull());
        const QSize before = logo->sizeHint();

        QCOMPARE(pixelAt(wordmark), 0x15171Cu);
        QCOMPARE(pixelAt(name), 0x5B5F68u);
        QCOMPARE(pixelAt(light.dotCentre), 0x15803Du);

        theme->setBrightness(Brightness::dark);
        QVERIFY(&logo->drawing() != &light);
        // Equal bounds are what allow the points found in the light form to be sampled again in
        // the dark one.
        QCOMPARE(logo->drawing().bounds, light.bounds);
        QCOMPARE(pixelAt(wordmark), 0xFFFFFFu);
        QCOMPARE(pixelAt(name), 0xC9CCD2u);
        QCOMPARE(pixelAt(light.dotCentre), 0x22C55Eu);
        QCOMPARE(logo->sizeHint(), before);
    }

    void drawingsFollowTheirTable() {
        for (TolvuApp app : {TolvuApp::business, TolvuApp::pos, TolvuApp::kitchen}) {
            for (bool dark : {false, true}) {
                const TolvuDrawing &h = tolvuDrawing(app, TolvuLayout::horizontal, dark);
                const TolvuDrawing &v = tolvuDrawing(app, TolvuLayout::vertical, dark);
                // Only the horizontal layout has the bar, hence four shapes against three. It sits
                // at index 2, just before the name, and is 14 units wide and 544 high.
                QCOMPARE(h.shapes.size(), size_t(4));  // wordmark, its dot, the bar, the name
                QCOMPARE(v.shapes.size(), size_t(3));
                QCOMPARE(std::get<QRectF>(h.shapes[2].form), QRectF(QPointF(2768, 256), QPointF(2782, 800)));
                QCOMPARE(h.shapes[2].opacity, 0.45);
                // Our outlines stay inside the bounds they are scaled by.
                for (const TolvuDrawing *d : {&h, &v})
                    for (const TolvuShape &shape : d->shapes)
                        if (auto *text = std::get_if<const char *>(&shape.form))
                            QVERIFY(d->bounds.contains(tolvuPath(QString::fromUtf8(*text)).boundingRect()));
            }
        }
    }

    void oneOutlineIsParsedOnce() {
        QWidget root;
        tolvu::test::testTheme(&root);
        const auto wordmarkOf = [](const TolvuDrawing &d) {
            return &tolvuPath(QString::fromUtf8(std::get<const char *>(d.shapes.front().form)));
        };
        QImage canvas(200, 100, QImage::Format_ARGB32_Premultiplied);
        // Paints all twelve drawings, three apps by two layouts by two brightnesses. The canvas
        // only gives the painter a target; its pixels are not compared.
        const auto paintAll = [&] {
            QPainter p(&canvas);
            for (TolvuApp app : {TolvuApp::business, TolvuApp::pos, TolvuApp::kitchen})
                for (TolvuLayout layout : {TolvuLayout::horizontal, TolvuLayout::vertical})
                    for (bool dark : {false, true})
                        TolvuPainter(tolvuDrawing(app, layout, dark), TolvuLogo::dotColor(dark), 1)
                            .paint(p, canvas.size());
        };
        // Light and dark share their outlines, so the names count 3 × 2 = 6 and the wordmark adds
        // one. The cache outlasts a single test, so an earlier slot that passed some other text to
        // tolvuPath would break this count.
        paintAll();
        // One wordmark and six app names, whatever was painted before.
        QCOMPARE(tolvuPathCacheSize(), 7);
        paintAll();
        QCOMPARE(tolvuPathCacheSize(), 7);
        // Compares addresses, not shapes. Each lookup builds its own QString, so the same address
        // shows that entries are matched by the text's contents, across app, layout and
        // brightness.
        QCOMPARE(wordmarkOf(tolvuDrawing(TolvuApp::pos, TolvuLayout::vertical, false)),
                 wordmarkOf(tolvuDrawing(TolvuApp::kitchen, TolvuLayout::horizontal, true)));
    }

    void grammar_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QPainterPath>("expected");
        QTest::newRow("M with four numbers draws a line") << "M1 2 3 4" << expectedPath([](QPainterPath &p) {
            p.moveTo(1, 2);
            p.lineTo(3, 4);
        });
        QTest::newRow("H and V keep the other coordinate") << "M5 5 H20 V30 H2" << expectedPath([](QPainterPath &p) {
            p.moveTo(5, 5);
            p.lineTo(20, 5);
            p.lineTo(20, 30);
            p.lineTo(2, 30);
        });
        // The second pair is absolute: the line ends at (20, 20), where a relative reading would
        // give (30, 30).
        QTest::newRow("lower-case l is only a separator") << "M0 0 L10 10 l 20 20" << expectedPath([](QPainterPath &p) {
            p.moveTo(0, 0);
            p.lineTo(10, 10);
            p.lineTo(20, 20);
        });
        // A minus sign ends the number before it, a comma separates like a space, and a point may
        // lead or trail. The pair "5. 6" has no letter of its own and repeats L.
        QTest::newRow("number forms") << "M.5-.5L12.5,1 5. 6" << expectedPath([](QPainterPath &p) {
            p.moveTo(0.5, -0.5);
            p.lineTo(12.5, 1);
            p.lineTo(5, 6);
        });
        QTest::newRow("a second point starts the next number") << "M1.5.5 L2 2" << expectedPath([](QPainterPath &p) {
            p.moveTo(1.5, 0.5);
            p.lineTo(2, 2);
        });
        // Eight numbers after Q make two curves. Z moves the current point back to (0, 0), so H4
        // ends at (4, 0) and not at (4, 3), the height where the cubic stopped.
        QTest::newRow("curves repeat; Z returns to the start")
            << "M0 0 Q5 0 5 5 10 10 10 0 C1 1 2 2 3 3 Z H4" << expectedPath([](QPainterPath &p) {
                   p.moveTo(0, 0);
                   p.quadTo(5, 0, 5, 5);
                   p.quadTo(10, 10, 10, 0);
                   p.cubicTo(1, 1, 2, 2, 3, 3);
                   p.closeSubpath();
                   p.lineTo(4, 0);
               });
    }
    void grammar() {
        QFETCH(QString, text);
        QFETCH(QPainterPath, expected);
        const QPainterPath path = parseTolvuPath(text);
        // The count is compared first so that the loop never reads past the end of the expected
        // path. Qt stores a quadratic curve as a cubic one, so Q is compared through its converted
        // control points.
        QCOMPARE(path.elementCount(), expected.elementCount());
        for (int i = 0; i < path.elementCount(); ++i) {
            QCOMPARE(path.elementAt(i).type, expected.elementAt(i).type);
            QCOMPARE(QPointF(path.elementAt(i)), QPointF(expected.elementAt(i)));
        }
        // The fill rule is not part of the elements and needs its own check.
        QCOMPARE(path.fillRule(), Qt::WindingFill);
    }

    void brokenOutlines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // No command has been read when the first number arrives, so the quotes in the message
        // stay empty. The S row gives the same message, because an unknown letter does not become
        // the current command.
        QTest::newRow("numbers first") << "10 10 L5 5" << QStringLiteral("TolvuLogo: the command «» is not drawn");
        QTest::newRow("S is no command") << "S1 2 3 4" << QStringLiteral("TolvuLogo: the command «» is not drawn");
        // C takes six numbers and only five follow, so the message names C.
        QTest::newRow("ends inside a command") << "M0 0 C1 1 2 2 3"
                                               << QStringLiteral("TolvuLogo: the command «C» is not drawn");
        QTest::newRow("numbers after Z") << "M0 0 L1 1 Z 5 5" << QStringLiteral("TolvuLogo: the command «Z» is not drawn");
    }
    void brokenOutlines() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        try {
            parseTolvuPath(text);
            QFAIL("parsed");
        } catch (const TolvuPathError &e) {
            // The message contains «», which is not ASCII, so what() is decoded as UTF-8 before
            // comparing. The error also carries the whole outline text, not just the part that
            // failed.
            QCOMPARE(QString::fromUtf8(e.what()), message);
            QCOMPARE(e.source(), text);
        }
    }
};

// The tests create widgets, which need a QApplication, and this main provides it. The moc file is
// included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestTolvuLogo)
#include "test_tolvu_logo.moc"
