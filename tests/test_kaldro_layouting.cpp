// The declared layouts: where rows, columns and grids put their children for their named
// spacing, margins, stretches, spaces, spans, alignments and nesting, laid out on a real widget.

#include "ui_kit/widgets/kaldro_layouting.h"

#include <QLayout>
#include <QMap>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

using namespace kaldro::layouting;

namespace {

// a, b, c: 40 x 20 and fixed; d, e, f: no size of their own, they take what they are given.
struct Blocks {
    // The host is the parent of all six children, so it deletes them when it goes. The map below
    // holds bare pointers and owns nothing.
    QWidget host;
    QMap<QString, QWidget *> parts;
    // A name that is not in the map gives a null pointer, and rows skip null widgets, so a
    // misspelt name shows as a missing child and not as an error here.
    QWidget *operator[](const char *name) const { return parts.value(QString::fromLatin1(name)); }

    Blocks() {
        for (const char *name : {"a", "b", "c", "d", "e", "f"}) {
            auto *w = new QWidget(&host);
            w->setObjectName(QString::fromLatin1(name));
            // Only the first letter is looked at. The others stay plain widgets with no size hint,
            // which is why they fill whatever cell they get.
            if (QByteArray("abc").contains(name[0])) w->setFixedSize(40, 20);
            parts.insert(QString::fromLatin1(name), w);
        }
    }
};

using Builder = std::function<QLayout *(Blocks &)>;

}  // namespace

// The column of functions goes through Qt's metatypes. The macro specialises a Qt template, so it
// has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Builder)

class TestKaldroLayouting : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rectangles are for a host of 300 x 100, and names and rectangles pair up by position. A
    // fixed child with no alignment keeps the left of its cell and is centred vertically, hence y
    // = (100 - 20) / 2 = 40 in most rows.
    void placesTheChildren_data() {
        QTest::addColumn<Builder>("build");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<QRect>>("expected");

        // Across: 10, then 10 + 40 + 8 = 58, then 106. Down: the margins leave 90 px from y = 5,
        // so y = 5 + (90 - 20) / 2 = 40.
        QTest::newRow("row: spacing and margins") << Builder([](Blocks &b) {
            return Row{.spacing = 8,
                       .margins = {.left = 10, .top = 5, .right = 10, .bottom = 5},
                       .items = {b["a"], b["b"], b["c"], Stretch{}}}
                .attachTo(&b.host);
        }) << QStringList{"a", "b", "c"} << QList<QRect>{{10, 40, 40, 20}, {58, 40, 40, 20}, {106, 40, 40, 20}};
        // Down: 12, then 12 + 20 + 6 = 38, then 64. The stretch takes the rest of the height;
        // without it the children would be spread over the column.
        QTest::newRow("column: spacing and margins") << Builder([](Blocks &b) {
            return Column{.spacing = 6, .margins = Margins::all(12), .items = {b["a"], b["b"], b["c"], Stretch{}}}
                .attachTo(&b.host);
        }) << QStringList{"a", "b", "c"} << QList<QRect>{{12, 12, 40, 20}, {12, 38, 40, 20}, {12, 64, 40, 20}};
        // Zeros are expected here, not the spacing and margins a Qt style would supply by default.
        QTest::newRow("nothing named: no spacing, no margins") << Builder([](Blocks &b) {
            return Row{.items = {b["a"], b["b"], Stretch{}}}.attachTo(&b.host);
        }) << QStringList{"a", "b"} << QList<QRect>{{0, 40, 40, 20}, {40, 40, 40, 20}};
        // The stretch takes all the spare width, so the second child ends at the edge: 300 - 40 =
        // 260.
        QTest::newRow("a stretch between pushes to the far edge") << Builder([](Blocks &b) {
            return Row{.spacing = 8, .items = {b["a"], Stretch{}, b["b"]}}.attachTo(&b.host);
        }) << QStringList{"a", "b"} << QList<QRect>{{0, 40, 40, 20}, {260, 40, 40, 20}};
        QTest::newRow("a fixed space adds to no spacing") << Builder([](Blocks &b) {
            return Row{.items = {b["a"], Space{20}, b["b"], Stretch{}}}.attachTo(&b.host);
        }) << QStringList{"a", "b"} << QList<QRect>{{0, 40, 40, 20}, {60, 40, 40, 20}};
        // With one spacing of 4, b starts at 40 + 4 = 44: neither the null widget nor the hidden
        // group leaves a second gap. The child c stays out of the layout and is not compared.
        QTest::newRow("optional parts: a null widget and a hidden group take no place") << Builder([](Blocks &b) {
            QWidget *none = nullptr;
            return Row{.spacing = 4,
                       .items = {b["a"], none, When{.shown = false, .items = {Space{30}, b["c"]}}, b["b"], Stretch{}}}
                .attachTo(&b.host);
        }) << QStringList{"a", "b"} << QList<QRect>{{0, 40, 40, 20}, {44, 40, 40, 20}};
        // 40 + 30 + 4 = 74: the space is added to a single spacing and does not get one on either
        // side.
        QTest::newRow("optional parts: a shown group") << Builder([](Blocks &b) {
            return Row{.spacing = 4, .items = {b["a"], When{.shown = true, .items = {Space{30}, b["b"]}}, Stretch{}}}
                .attachTo(&b.host);
        }) << QStringList{"a", "b"} << QList<QRect>{{0, 40, 40, 20}, {74, 40, 40, 20}};
        QTest::newRow("cells: stretch factors share the room") << Builder([](Blocks &b) {
            return Row{.items = {Cell{.item = b["d"], .stretch = 1}, Cell{.item = b["e"], .stretch = 2}}}.attachTo(
                &b.host);
        }) << QStringList{"d", "e"} << QList<QRect>{{0, 0, 100, 100}, {100, 0, 200, 100}};
        // Top gives y = 0, bottom gives 100 - 20 = 80, and the child without an alignment is
        // centred at 40.
        QTest::newRow("cells: alignment across the row") << Builder([](Blocks &b) {
            return Row{.spacing = 4,
                       .items = {Cell{.item = b["a"], .align = Qt::AlignTop},
                                 Cell{.item = b["b"], .align = Qt::AlignBottom}, b["c"], Stretch{}}}
                .attachTo(&b.host);
        }) << QStringList{"a", "b", "c"} << QList<QRect>{{0, 0, 40, 20}, {44, 80, 40, 20}, {88, 40, 40, 20}};
        // There is no stretch here, so the alignment alone packs the children: b at 100 - 20 = 80,
        // a at 80 - 2 - 20 = 58.
        QTest::newRow("the layout's own alignment packs its items") << Builder([](Blocks &b) {
            return Column{.spacing = 2, .align = Qt::AlignBottom, .items = {b["a"], b["b"]}}.attachTo(&b.host);
        }) << QStringList{"a", "b"} << QList<QRect>{{0, 58, 40, 20}, {0, 80, 40, 20}};
        // 12.4 becomes 12 and 7.6 becomes 8, so y = 8 + (92 - 20) / 2 = 44. Cutting off the
        // fraction would give a top margin of 7 and y = 43.
        QTest::newRow("margins from a theme's inset, to the nearest pixel") << Builder([](Blocks &b) {
            return Row{.margins = Margins::of(QMarginsF(12.4, 7.6, 0, 0)), .items = {b["a"], Stretch{}}}.attachTo(
                &b.host);
        }) << QStringList{"a"} << QList<QRect>{{12, 44, 40, 20}};
        // The inner column takes x 6 to 46 and c starts at 300 - 6 - 40 = 254. Less a spacing of 4
        // on both sides, the stretched cell runs from 50 to 250, and its own side margins of 3
        // leave d 194 px from x = 53.
        QTest::newRow("nested: a column in a row, and a stretched one")
            << Builder([](Blocks &b) {
                   return Row{.spacing = 4,
                              .margins = Margins::all(6),
                              .items = {Column{.spacing = 2, .items = {b["a"], b["b"], Stretch{}}},
                                        Cell{.item = Column{.margins = Margins::symmetric(3, 0), .items = {b["d"]}},
                                             .stretch = 1},
                                        b["c"]}}
                       .attachTo(&b.host);
               })
            << QStringList{"a", "b", "d", "c"}
            << QList<QRect>{{6, 6, 40, 20}, {6, 28, 40, 20}, {53, 6, 194, 88}, {254, 40, 40, 20}};
        // The column keeps its own spacing inside a row that has none: b is at 20 + 10 = 30.
        QTest::newRow("a layout built by hand goes in whole") << Builder([](Blocks &b) {
            QBoxLayout *column = Column{.spacing = 10, .items = {b["a"], b["b"], Stretch{}}}.build();
            return Row{.items = {column, Stretch{}, b["c"]}}.attachTo(&b.host);
        }) << QStringList{"a", "b", "c"} << QList<QRect>{{0, 0, 40, 20}, {0, 30, 40, 20}, {260, 40, 40, 20}};
        // Columns: (300 - 4 - 10) / 2 = 143, the second from 2 + 143 + 10 = 155. Rows: (100 - 4 -
        // 4) / 2 = 46, the second from 52. The span covers both columns and the gap: 143 + 10 +
        // 143 = 296.
        QTest::newRow("grid: spacing, margins, a span") << Builder([](Blocks &b) {
            return Grid{.columnSpacing = 10,
                        .rowSpacing = 4,
                        .margins = Margins::all(2),
                        .columnStretch = {1, 1},
                        .rows = {{b["d"], b["e"]}, {Cell{.item = b["f"], .columnSpan = 2}}}}
                .attachTo(&b.host);
        }) << QStringList{"d", "e", "f"} << QList<QRect>{{2, 2, 143, 46}, {155, 2, 143, 46}, {2, 52, 296, 46}};
        QTest::newRow("grid: an empty cell keeps its column, stretch per column") << Builder([](Blocks &b) {
            return Grid{.columnSpacing = 0,
                        .rowSpacing = 0,
                        .columnStretch = {1, 2},
                        .rows = {{b["d"], Empty{}}, {Empty{}, b["e"]}}}
                .attachTo(&b.host);
        }) << QStringList{"d", "e"} << QList<QRect>{{0, 0, 100, 50}, {100, 50, 200, 50}};
        // Columns are (300 - 8) / 2 = 146 wide. Aligned right, a starts at 146 - 40 = 106; in the
        // nested row the stretch pushes c to 260 and b to 260 - 4 - 40 = 216.
        QTest::newRow("grid: aligned cells, a nested row") << Builder([](Blocks &b) {
            return Grid{.columnSpacing = 8,
                        .columnStretch = {1, 1},
                        .rows = {{Cell{.item = b["a"], .align = Qt::AlignRight},
                                  Row{.spacing = 4, .items = {Stretch{}, b["b"], b["c"]}}}}}
                .attachTo(&b.host);
        }) << QStringList{"a", "b", "c"} << QList<QRect>{{106, 40, 40, 20}, {216, 40, 40, 20}, {260, 40, 40, 20}};
    }
    void placesTheChildren() {
        QFETCH(Builder, build);
        QFETCH(QStringList, names);
        QFETCH(QList<QRect>, expected);
        Blocks blocks;
        QLayout *made = build(blocks);
        QCOMPARE(blocks.host.layout(), made);
        blocks.host.resize(300, 100);
        blocks.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&blocks.host));
        // Lays out now instead of waiting for a posted layout request.
        made->activate();
        QList<QRect> placed;
        // Children of nested layouts still have the host as parent, so their geometry is in host
        // coordinates too.
        for (const QString &name : names) placed << blocks.parts.value(name)->geometry();
        QCOMPARE(placed, expected);
    }

    void aKeptExpressionOutlivesItsParts() {
        // The nested column is a temporary of the statement that declares the row; the row is
        // attached later and still has it.
        Blocks blocks;
        // Only the widgets are pointers here; the column's description has to be held by the row
        // itself. b then lands at 20 + 5 = 25.
        const Row row{.items = {Column{.spacing = 5, .items = {blocks["a"], blocks["b"], Stretch{}}}, Stretch{}}};
        row.attachTo(&blocks.host);
        blocks.host.resize(100, 100);
        // The host is never shown in this test, so this call is what places the children.
        blocks.host.layout()->activate();
        QCOMPARE(blocks["b"]->geometry(), QRect(0, 25, 40, 20));
    }
};

QTEST_MAIN(TestKaldroLayouting)
#include "test_kaldro_layouting.moc"
