// Menu search: the forms of what was typed (both keyboard layouts), normalising, the score and
// the order of the results.

#include "till/models/menu.h"
#include "till/models/menu_search.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QTest>

using namespace tolvu;

namespace {

// Products written as "id=Name" or "id=Name|Kazakh name"; a "/size" after the name adds a
// variant with that size label.
QJsonArray products(const QStringList &shapes) {
    // Each shape is cut at its first "=", then at "/" and "|", so none of these signs can stand in
    // a name here. "kz=Бешбармак|Ет" gives id "kz", name "Бешбармак" and Kazakh name "Ет".
    QJsonArray out;
    for (const QString &shape : shapes) {
        const QString id = shape.section(u'=', 0, 0);
        QString rest = shape.section(u'=', 1);
        // The size has to be read before the next statement cuts the slash and what follows it off
        // the name.
        const QString size = rest.section(u'/', 1);
        rest = rest.section(u'/', 0, 0);
        QJsonObject variant{{"id", id + QStringLiteral("-v")}, {"name", rest.section(u'|', 0, 0)}, {"price", "1"}};
        if (!size.isEmpty()) variant.insert("sizeLabel", size);
        QJsonObject p{{"id", id}, {"name", rest.section(u'|', 0, 0)}, {"variants", QJsonArray{variant}}};
        if (rest.contains(u'|')) p.insert("nameKk", rest.section(u'|', 1));
        out.append(p);
    }
    return out;
}

// Category ids are positions in the list, and one name serves every category. The plain rules
// never read that name, so a search that matched on it would part from them for the text "к".
Menu menuOf(const QList<QStringList> &categories) {
    QJsonArray cats;
    for (qsizetype i = 0; i < categories.size(); ++i)
        cats.append(QJsonObject{{"id", QString::number(i)}, {"name", "к"}, {"products", products(categories[i])}});
    return Menu::fromJson(QJsonObject{{"categories", cats}});
}

// One string holds both which products were found and their order, so a single comparison checks
// the two. No results give "".
QString found(const QList<MenuProductRef> &products) {
    QStringList ids;
    for (const MenuProductRef &p : products) ids.append(p->id);
    return ids.join(u',');
}

// The rules read plainly, name by name, to hold the search's index walk against.
int plainScore(const QString &rawName, const QString &form) {
    // Scores run from best to worst: 0 the name starts with the form, 1 a word of it does, 2 each
    // piece is somewhere in it, 3 no match. Lower-casing comes before the ё replacement, so that
    // "Ё" is caught too: "Ёлочка" is compared as "елочка".
    QString name = rawName.toLower();
    name.replace(u'ё', u'е');
    name = name.trimmed();
    if (name.startsWith(form)) return 0;
    // Several breaks in a row give no empty words, and the last word is added after the loop
    // because no break follows it.
    const auto split = [](const QString &text, auto isBreak) {
        QStringList out;
        QString word;
        for (QChar c : text) {
            if (isBreak(c)) {
                if (!word.isEmpty()) out.append(word);
                word.clear();
            } else {
                word.append(c);
            }
        }
        if (!word.isEmpty()) out.append(word);
        return out;
    };
    const QStringList pieces = split(form, [](QChar c) { return c.isSpace(); });
    // Only a form without blanks can match by a word. "с грибами" has two pieces, so against
    // "Салат с грибами" it goes on to the containment test and scores 2.
    if (pieces.size() == 1) {
        // Names break at punctuation as well as blanks, while forms break at blanks alone. The
        // form "кока-кола" thus stays whole, the name gives "кока" and "кола", and neither starts
        // with it.
        const QStringList words =
            split(name, [](QChar c) { return c.isSpace() || QStringView(u",.()«»\"-").contains(c); });
        for (const QString &w : words) {
            if (w.startsWith(form)) return 1;
        }
    }
    // The pieces may stand in any order, but one that is missing rules the name out: "жареные
    // грибы" scores 2 for "грибы жареные".
    for (const QString &p : pieces) {
        if (!name.contains(p)) return 3;
    }
    return 2;
}

QString plainSearch(const Menu &menu, const QString &text) {
    struct Hit {
        int score;
        QString id;
    };
    // One hit is kept per listing, not per product, so a dish listed in two categories can be here
    // twice with different scores.
    QList<Hit> hits;
    const QStringList forms = searchForms(text);
    for (const MenuCategory &c : menu.categories()) {
        for (const MenuProductRef &p : c.products) {
            QStringList names{p->name};
            if (p->nameKk) names.append(*p->nameKk);
            for (const MenuVariant &v : p->variants) names.append(v.title());
            // Starting at 3, the score for no match, lets the smallest result over all pairs of
            // name and form decide.
            int best = 3;
            for (const QString &n : names) {
                for (const QString &f : forms) best = std::min(best, plainScore(n, f));
            }
            if (best < 3) hits.append({best, p->id});
        }
    }
    // The sort must be stable: hits of equal score keep the order of the menu.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) { return a.score < b.score; });
    QStringList ids;
    // After the sort the first hit of an id is its best one, and the earliest among equals, so
    // later ones can be dropped.
    for (const Hit &h : hits) {
        if (!ids.contains(h.id)) ids.append(h.id);
    }
    return ids.join(u',');
}

}  // namespace

// Qt Test runs the private slots as tests and fills a test's rows from the slot of the same name
// with _data added, so the two names of a pair must stay in step.
class TestMenuSearch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void makesFormsInBothLayouts_data();
    void makesFormsInBothLayouts();
    void findsAndRanksProducts_data();
    void findsAndRanksProducts();
    void productInTwoCategoriesComesOnceAtItsBetterPlace();
    void agreesWithThePlainRules();
};

void TestMenuSearch::makesFormsInBothLayouts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("forms");

    // By key position g, h, j, l are п, р, о, д. The lower-cased text as typed comes first in the
    // list, the other layout after it.
    QTest::newRow("latin meant as russian") << "Ghjl" << QStringList{"ghjl", "прод"};
    QTest::newRow("russian meant as latin") << "  Дфееу " << QStringList{"дфееу", "latte"};
    QTest::newRow("punctuation keys") << "[kt," << QStringList{"[kt,", "хлеб"};
    // The layout is changed before ё is folded to е: ё gives the backquote, where a folded е would
    // give "t". Read as Russian, the typed backquote becomes ё and then е, hence "еже".
    QTest::newRow("ё typed and the backquote key") << "Ёж`" << QStringList{"еж`", "еже", "`;`"};
    // The digit and the hyphen stay as they are, and the reading that would equal the typed text
    // is not listed a second time.
    QTest::newRow("neither row passes unchanged") << "7-up" << QStringList{"7-up", "7-гз"};
    QTest::newRow("unicode blanks trimmed") << QStringLiteral("\u00A0\u2003чай\u3000") << QStringList{"чай", "xfq"};
    QTest::newRow("blanks only") << QStringLiteral(" \t\u00A0") << QStringList{};
    QTest::newRow("empty") << QString() << QStringList{};
}

void TestMenuSearch::makesFormsInBothLayouts() {
    QFETCH(QString, text);
    QFETCH(QStringList, forms);
    QCOMPARE(searchForms(text), forms);
}

void TestMenuSearch::findsAndRanksProducts_data() {
    QTest::addColumn<QStringList>("menu");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("found");

    const QStringList dishes{"soup=Суп грибной",     "mush=Грибы жареные", "salad=Салат с грибами",
                             "tree=Ёлочка пирожное", "cola=Кока-кола",     "pizza=Пицца «Маргарита»/30 см",
                             "kz=Бешбармак|Ет",      "prod=Продукт дня"};
    // "Грибы жареные" starts with the text and scores 0; the soup and the salad each have a word
    // that does, score 1, and follow in menu order.
    QTest::newRow("start, then words, in menu order") << dishes << "гриб"
                                                      << "mush,soup,salad";
    QTest::newRow("wrong layout") << dishes << "ghjl"
                                  << "prod";
    QTest::newRow("ё in the name, е typed") << dishes << "елоч"
                                            << "tree";
    QTest::newRow("ё typed, е in the name") << QStringList{"e=Елка"} << "ёлк"
                                            << "e";
    QTest::newRow("two words in any order") << dishes << "жареные грибы"
                                            << "mush";
    // "x" stands first in the menu but only contains both words, score 2, so the soup with score 0
    // passes it.
    QTest::newRow("two words the name starts with")
        << QStringList{"x=Острый суп грибной", "soup=Суп грибной"} << "суп грибной"
        << "soup,x";
    QTest::newRow("two words, score 2 after a start") << dishes << "с грибами"
                                                      << "salad";
    QTest::newRow("word after a hyphen") << dishes << "кола"
                                         << "cola";
    QTest::newRow("hyphen joins no word for a word match")
        << QStringList{"a=Напиток кока-кола", "b=Кока-кола лайт"} << "кока-кола"
        << "b,a";
    QTest::newRow("word inside guillemets") << dishes << "марг"
                                            << "pizza";
    QTest::newRow("size label of a variant") << dishes << "30 см"
                                             << "pizza";
    QTest::newRow("kazakh name only") << dishes << "ет"
                                      << "kz";
    QTest::newRow("no-break space splits words") << dishes << QStringLiteral("грибы\u00A0жареные") << "mush";
    QTest::newRow("inside a word is the weakest match") << dishes << "рибн"
                                                        << "soup";
    QTest::newRow("no match") << dishes << "борщ"
                              << "";
    QTest::newRow("blanks only") << dishes << "   "
                                 << "";
    QTest::newRow("punctuation only") << dishes << "«»,."
                                      << "";
    QTest::newRow("capitals and wrong layout together") << dishes << "CFKFN"
                                                        << "salad";
}

void TestMenuSearch::findsAndRanksProducts() {
    QFETCH(QStringList, menu);
    QFETCH(QString, text);
    QFETCH(QString, found);
    // The fetched column "found" hides the helper of that name, so the helper is called with its
    // scope. The row's products go into a single category.
    QCOMPARE(::found(searchMenu(menuOf({menu}), text)), found);
}

void TestMenuSearch::productInTwoCategoriesComesOnceAtItsBetterPlace() {
    // "b" stands in both categories; it ranks by its first place, after "a" (same score, earlier)
    const Menu menu = menuOf({{"a=Чай зелёный", "x=Кофе"}, {"b=Чай чёрный", "c=Чайник"}, {"b=Чай чёрный"}});
    QCOMPARE(found(searchMenu(menu, "чай")), "a,b,c");
    // the same id under other names: "d" matches by a word first and by its start later, after "f"
    const Menu twice = menuOf({{"d=Напиток лимонный"}, {"f=Лимонный пирог", "d=Лимонад"}});
    QCOMPARE(found(searchMenu(twice, "лимон")), "f,d");
}

void TestMenuSearch::agreesWithThePlainRules() {
    // names from a few pieces that start, end and break words in every way, so that the index
    // walk meets names starting with the text, words after each breaking character, repeats
    // inside one name and across names, and the same id under other names in another category
    const QStringList bits{"ка", "ак", "кака", "а", "к",      "-", "«", "»",  ".",  "(", ")",
                           ",",  "\"", " ",    " ", "\u00A0", "ё", "е", "Ка", "qa", "fr"};
    // The fixed seed gives the same menu and texts on each run, so a failure can be repeated.
    QRandomGenerator rng(20240611);
    const auto name = [&] {
        QString n;
        const int parts = 1 + rng.bounded(6);
        for (int i = 0; i < parts; ++i) n += bits[rng.bounded(int(bits.size()))];
        return n;
    };
    QList<QStringList> categories(4);
    for (int i = 0; i < 160; ++i) {
        // 160 listings draw from 120 ids, so at least 40 of them repeat an id. The name pieces
        // hold none of the signs products() splits at.
        QString shape = QStringLiteral("p%1=").arg(rng.bounded(120)) + name();
        if (rng.bounded(3) == 0) shape += u'|' + name();
        if (rng.bounded(3) == 0) shape += u'/' + name();
        categories[rng.bounded(4)].append(shape);
    }
    const Menu menu = menuOf(categories);
    // "rf" is "ка" typed in the other layout, so it also takes the comparison through the second
    // form.
    QStringList texts{"к", "ка", "ак", "кака", "а к", "к а", "ка ак", "е", "ё", "-", "к-", "«к", "rf", "f", "q", "ka"};
    // Random names serve as texts too; one made of blanks alone must find nothing on both sides.
    for (int i = 0; i < 60; ++i) texts.append(name());
    for (const QString &text : texts) QCOMPARE(found(searchMenu(menu, text)), plainSearch(menu, text));
}

QTEST_GUILESS_MAIN(TestMenuSearch)
#include "test_menu_search.moc"
