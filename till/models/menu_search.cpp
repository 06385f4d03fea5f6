#include "till/models/menu_search.h"

#include "till/core/slices.h"
#include "ui_kit/i18n/keyboard_rows.h"

#include <QHash>

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

namespace tolvu {

namespace {

namespace keyboard = kaldro::keyboard;
using keyboard::kCyrillicRow;
using keyboard::kLatinRow;

QString swapRow(QString text, QStringView from, QStringView to) {
    for (QChar &c : text) {
        const qsizetype at = from.indexOf(c);
        if (at >= 0) c = to[at];
    }
    return text;
}

// Lower case (QString::toLower, not case folding), yo as ye, blanks trimmed.
QString norm(const QString &text) {
    QString lower = text.toLower();
    lower.replace(QChar(keyboard::kYo), QChar(keyboard::kYe));
    return std::move(lower).trimmed();
}

bool breaksWord(QChar c) {
    switch (c.unicode()) {
        case u',':
        case u'.':
        case u'(':
        case u')':
        case u'«':
        case u'»':
        case u'"':
        case u'-':
            return true;
        default:
            return c.isSpace();
    }
}

// The pieces of a text between runs of blanks (any Unicode blank).
QList<QStringView> words(QStringView text) {
    QList<QStringView> out;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || text[i].isSpace();
        if (blank && start >= 0) {
            out.append(text.sliced(start, i - start));
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    return out;
}

// Where `needle` (not empty) first stands in `hay` from `from` on, or -1. Finds the first
// character with Qt's vectorised search and compares the rest only there: much faster than a
// general substring search over short names.
qsizetype find(QStringView hay, QStringView needle, qsizetype from = 0) {
    const qsizetype last = hay.size() - needle.size();
    const QChar first = needle.front();
    const QStringView rest = needle.sliced(1);
    while (from <= last) {
        from = hay.indexOf(first, from);
        if (from < 0 || from > last) return -1;
        if (hay.sliced(from + 1, rest.size()) == rest) return from;
        ++from;
    }
    return -1;
}

struct Form {
    QString text;
    QList<QStringView> pieces;  // views into text
    // One piece without a word-breaking character: it can start a word of a name.
    bool wordPrefix = false;
};

constexpr int kNoMatch = 3;

// A form of several words against one name: 0 when the name starts with it, 2 when it holds
// every word somewhere (a form with a blank in it never starts a word).
int scoreOfWords(QStringView name, const Form &form) {
    if (name.startsWith(form.text)) return 0;
    for (QStringView piece : form.pieces) {
        if (find(name, piece) < 0) return kNoMatch;
    }
    return 2;
}

// Scores of a form of one piece: 0 when a name starts with it, 1 when a word of a name does
// (words split at blanks and , . ( ) « » " -), 2 when a name holds it. One walk over its places
// in all the names, telling for each the product and the name it falls in (a piece holds no
// line break, so it never spans two names).
void scoreOnePiece(const MenuSearchIndex &index, const Form &form, QList<quint8> &best) {
    const QStringView text = index.text();
    const qsizetype products = index.productCount();
    qsizetype name = 0;
    qsizetype product = 0;
    for (qsizetype at = find(text, form.text); at >= 0; at = find(text, form.text, at + 1)) {
        while (index.nameEnd(name) < at) ++name;
        while (product + 1 < products && index.firstName(product + 1) <= name) ++product;
        int s = 2;
        if (at == index.nameStart(name)) {
            s = 0;
        } else if (form.wordPrefix && breaksWord(text[at - 1])) {
            s = 1;  // no breaking character in the form: the word that starts here spans all of it
        }
        best[product] = quint8(std::min<int>(best[product], s));
        if (s == 0) {
            at = index.nameStart(index.firstName(product + 1)) - 1;  // nothing better: the next product
        } else if (s == 1) {
            at = index.nameEnd(name);  // only a later name's start can do better
        }
    }
}

// Scores of a form of several words, product by product: first whether its names hold every
// word at all, then name by name.
void scoreWords(const MenuSearchIndex &index, const Form &form, QList<quint8> &best) {
    const QStringView text = index.text();
    for (qsizetype p = 0; p < index.productCount(); ++p) {
        const qsizetype first = index.firstName(p);
        const qsizetype last = index.firstName(p + 1);
        const qsizetype from = index.nameStart(first);
        const QStringView names = text.sliced(from, index.nameStart(last) - from);
        const bool all = std::all_of(form.pieces.cbegin(), form.pieces.cend(),
                                     [&](QStringView piece) { return find(names, piece) >= 0; });
        if (!all) continue;
        for (qsizetype n = first; n < last && best[p] > 0; ++n) {
            const QStringView one = text.sliced(index.nameStart(n), index.nameEnd(n) - index.nameStart(n));
            best[p] = quint8(std::min(int(best[p]), scoreOfWords(one, form)));
        }
    }
}

}  // namespace

namespace {
// The normalised names of some consecutive products, laid end to end: a slice of the index.
struct IndexPiece {
    QString text;
    QList<qsizetype> nameEnd;    // where each name's line break stands in text
    QList<qsizetype> nameCount;  // of each product
};

IndexPiece indexPiece(std::span<const MenuProduct *const> products) {
    IndexPiece piece;
    piece.nameCount.reserve(qsizetype(products.size()));
    // Names repeat across products and sizes; each is normalised once. A read menu mostly
    // shares one text among its repeats, so the text's data is looked up before its content
    // (the menu holds every text while this runs, so the data cannot change under it).
    QHash<QString, QString> normed;
    QHash<std::pair<const QChar *, const QChar *>, QString> normedAt;
    // a name by the data of the texts it is made of
    const auto addName = [&](std::pair<const QChar *, const QChar *> parts, const auto &name) {
        auto known = normedAt.constFind(parts);
        if (known == normedAt.cend()) {
            const QString text = name();
            auto once = normed.constFind(text);
            if (once == normed.cend()) once = normed.insert(text, norm(text));
            known = normedAt.insert(parts, *once);
        }
        piece.text.append(*known).append(u'\n');
        piece.nameEnd.append(piece.text.size() - 1);
    };
    const auto addText = [&](const QString &name) { addName({name.constData(), nullptr}, [&] { return name; }); };
    for (const MenuProduct *product : products) {
        const qsizetype before = piece.nameEnd.size();
        addText(product->name);
        if (product->nameKk) addText(*product->nameKk);
        for (const MenuVariant &v : product->variants)
            addName({v.name.constData(), v.sizeLabel ? v.sizeLabel->constData() : nullptr}, [&] { return v.title(); });
        piece.nameCount.append(piece.nameEnd.size() - before);
    }
    return piece;
}
}  // namespace

std::shared_ptr<const MenuSearchIndex> MenuSearchIndex::build(const QList<MenuCategory> &categories) {
    auto index = std::make_shared<MenuSearchIndex>();
    std::vector<const MenuProduct *> products;
    for (const MenuCategory &category : categories) {
        for (const MenuProductRef &product : category.products) products.push_back(product.get());
    }
    const auto count = qsizetype(products.size());
    // the names are normalised in slices on several threads for a big menu (about a quarter
    // kilobyte of names a product), then laid end to end in menu order
    constexpr std::size_t kBytesPerProduct = 256;
    const int slices = sliceCount(products.size() * kBytesPerProduct, count);
    std::vector<IndexPiece> pieces(static_cast<std::size_t>(slices));
    const std::span<const MenuProduct *const> all(products);
    runSlices(slices, [&](int s) {
        const qsizetype from = sliceStart(count, s, slices);
        pieces[std::size_t(s)] =
            indexPiece(all.subspan(std::size_t(from), std::size_t(sliceStart(count, s + 1, slices) - from)));
    });
    qsizetype length = 0, names = 0;
    for (const IndexPiece &piece : pieces) {
        length += piece.text.size();
        names += piece.nameEnd.size();
    }
    index->text_.reserve(length);
    index->nameEnd_.reserve(names);
    index->firstName_.reserve(count + 1);
    for (const IndexPiece &piece : pieces) {
        const qsizetype at = index->text_.size();
        index->text_.append(piece.text);
        for (const qsizetype end : piece.nameEnd) index->nameEnd_.append(at + end);
        for (const qsizetype n : piece.nameCount) index->firstName_.append(index->firstName_.back() + n);
    }
    QHash<QString, qsizetype> walkOfId;
    walkOfId.reserve(count);
    index->firstOfId_.reserve(count);
    for (qsizetype walk = 0; walk < count; ++walk) {
        const auto known = walkOfId.constFind(products[std::size_t(walk)]->id);
        if (known == walkOfId.cend()) walkOfId.insert(products[std::size_t(walk)]->id, walk);
        index->firstOfId_.append(known != walkOfId.cend() ? *known : walk);
    }
    return index;
}

QStringList searchForms(const QString &text) {
    const QString typed = text.toLower().trimmed();
    if (typed.isEmpty()) return {};
    QStringList forms{norm(typed)};
    for (const QString &form :
         {norm(swapRow(typed, kLatinRow, kCyrillicRow)), norm(swapRow(typed, kCyrillicRow, kLatinRow))}) {
        if (!forms.contains(form)) forms.append(form);
    }
    return forms;
}

QList<MenuProductRef> searchMenu(const Menu &menu, const QString &text) {
    const QStringList texts = searchForms(text);
    if (texts.isEmpty()) return {};
    const MenuSearchIndex &index = menu.searchIndex();

    QList<quint8> best(index.productCount(), quint8(kNoMatch));
    for (const QString &t : texts) {
        Form form;
        form.text = t;
        form.pieces = words(form.text);
        form.wordPrefix = form.pieces.size() == 1 && std::none_of(form.text.cbegin(), form.text.cend(), breaksWord);
        if (form.pieces.size() == 1) {
            scoreOnePiece(index, form, best);
        } else {
            scoreWords(index, form, best);
        }
    }

    // by score, the walk's order among equals
    QList<std::pair<qsizetype, const MenuProductRef *>> byScore[kNoMatch];
    qsizetype walk = 0;
    for (const MenuCategory &category : menu.categories()) {
        for (const MenuProductRef &product : category.products) {
            if (walk < best.size() && best[walk] < kNoMatch) byScore[best[walk]].append({walk, &product});
            ++walk;
        }
    }
    QList<MenuProductRef> out;
    QList<bool> taken(best.size(), false);  // by the first walk position of each id
    for (const auto &matches : byScore) {
        for (const auto &[at, product] : matches) {
            bool &once = taken[index.firstOfId(at)];
            if (once) continue;
            once = true;
            out.append(*product);
        }
    }
    return out;
}

const MenuSearchIndex &Menu::searchIndex() const {
    static const MenuSearchIndex empty;
    if (!search_) return empty;
    std::call_once(search_->made, [this] { search_->index = MenuSearchIndex::build(categories_); });
    return *search_->index;
}

}  // namespace tolvu
