#include "till/models/menu.h"

#include "till/core/exceptions.h"
#include "till/core/json_read.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace tolvu {

namespace {

// A whole number that has to fit an int (choice limits).
std::optional<int> optSmallInteger(const json::Object &o, json::Key key) {
    const std::optional<qint64> v = json::optInteger(o, key);
    if (!v) return std::nullopt;
    if (*v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        throw JsonReadError(key.toString(), QStringLiteral("number out of range: %1").arg(*v));
    return int(*v);
}

// Runs `read` on each element; a failure inside one names its place ("variants[2].price").
template <typename Read>
void eachObject(const QList<json::Object> &items, json::Key key, Read read) {
    for (qsizetype i = 0; i < items.size(); ++i) {
        try {
            read(items[i]);
        } catch (const JsonReadError &e) {
            throw e.under(json::detail::elementKey(key, i));
        }
    }
}

QList<MenuModifier> readModifiers(const json::Object &o) { return json::list(o, "modifiers", MenuModifier::fromJson); }

// A member taken out by one walk over a record's members (see ModifierMembers), read by the
// rules of json_read.h: required ones fail when absent or null, optional ones give nothing.
template <typename T, T (*convert)(const json::Value &, json::Key)>
T required(const json::Value &v, json::Key key) {
    if (v.isUndefined() || v.isNull())
        json::detail::fail(key.toString(), v.isNull() ? QStringLiteral("is null") : QStringLiteral("is missing"));
    return convert(v, key);
}
template <typename T, T (*convert)(const json::Value &, json::Key)>
std::optional<T> optional(const json::Value &v, json::Key key) {
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return convert(v, key);
}

// An id: ids seldom repeat, so the text is made at once instead of being looked for among the
// texts made already. The same rules and failures as json::text.
QString ownText(std::string_view bytes) {
    if (bytes.empty()) return QLatin1StringView("");  // empty, not null, as any other text
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}
QString idText(const json::Object &o, json::Key key) { return ownText(json::textBytes(o, key)); }
QString idText(const json::Value &v, json::Key key) {
    return v.isString() ? ownText(v.utf8()) : required<QString, json::detail::asText>(v, key);
}

// A code from a known set (a kind, an availability): the set's own text, which is made once for
// the program and copied for free, instead of a text made for it; any other text is read as ever.
// (known: ASCII texts written as QStringLiteral.)
std::optional<QString> optCode(const json::Value &v, json::Key key, std::initializer_list<QString> known) {
    if (v.isString()) {
        const std::string_view bytes = v.utf8();
        for (const QString &code : known) {
            if (code.size() == qsizetype(bytes.size()) &&
                std::equal(bytes.begin(), bytes.end(), code.cbegin(), [](char b, QChar c) { return c == QChar(b); }))
                return code;
        }
    }
    return optional<QString, json::detail::asText>(v, key);
}

// The members a modifier is read from, in one walk over its object (a repeated name gives its
// last value, as a lookup does): a menu holds tens of thousands of modifiers, and a table of
// each one's names and a lookup per member cost more than the walk.
struct ModifierMembers {
    json::Value id, groupId, name, kind, priceDelta, isDefault, availability;

    explicit ModifierMembers(const json::Object &o) {
        o.forEach([this](std::string_view key, const json::Value &value) {
            if (json::Value *slot = slotOf(key)) *slot = value;
        });
    }

private:
    json::Value *slotOf(std::string_view key) {
        switch (key.size()) {
            case 2:
                return key == "id" ? &id : nullptr;
            case 4:
                return key == "name" ? &name : key == "kind" ? &kind : nullptr;
            case 7:
                return key == "groupId" ? &groupId : nullptr;
            case 9:
                return key == "isDefault" ? &isDefault : nullptr;
            case 10:
                return key == "priceDelta" ? &priceDelta : nullptr;
            case 12:
                return key == "availability" ? &availability : nullptr;
            default:
                return nullptr;
        }
    }
};

// Lists read already in one menu, by how they are written: the sizes of a dish, and dishes of one
// kind, mostly carry the same modifiers and slots, which are then read once and shared (a list
// read from the same text is the same list). Lists that only hash alike are read each.
template <typename T>
class ReadLists {
public:
    template <typename Read>
    QList<T> read(const json::Object &o, json::Key key, Read readOne) {
        const json::Value value = o.value(key.name());
        if (!value.isArray()) return json::list(o, key, readOne);  // absent, null or a failure
        const std::size_t hash = json::contentHash(value);
        const auto at = read_.constFind(hash);
        if (at != read_.cend() && json::sameContent(at->text, value)) return at->list;
        QList<T> list = json::list(o, key, readOne);
        if (at == read_.cend()) read_.insert(hash, Read_{value, list});
        return list;
    }

private:
    struct Read_ {
        json::Value text;
        QList<T> list;
    };
    QHash<std::size_t, Read_> read_;
};

// The text last read for one member, given again when the next record repeats it (the
// modifiers of one group follow each other, each naming the group).
struct LastText {
    std::string_view bytes;  // in the document, which outlives the read
    QString text;

    std::optional<QString> read(const json::Value &v, json::Key key) {
        if (v.isString() && !bytes.empty() && v.utf8() == bytes) return text;
        std::optional<QString> made = optional<QString, json::detail::asText>(v, key);
        if (made) {
            bytes = v.utf8();
            text = *made;
        }
        return made;
    }
};

MenuModifier readModifier(const json::Object &object, LastText &group);

// What one menu read shares between its records.
struct MenuReading {
    ReadLists<MenuModifier> modifiers;
    ReadLists<MenuSlot> slots;
    LastText modifierGroup;
};

// The member is the text `code`, compared without making a text of it.
bool holdsCode(const json::Object &o, QLatin1StringView key, QLatin1StringView code) {
    return o.value(key).isCode(code);
}

// A variant is sold here unless it is inactive or has no price; "" is a price (of zero).
bool soldHere(const json::Object &variant) {
    if (holdsCode(variant, QLatin1StringView("availability"), QLatin1StringView("INACTIVE"))) return false;
    const json::Value price = variant.value(QLatin1StringView("price"));
    return !price.isUndefined() && !price.isNull();
}

struct ReadCategory {
    MenuCategory category;
    bool sentProducts = false;  // the reply's "products" was not empty
};

MenuProductRef readProduct(const json::Object &object, MenuReading &reading);

ReadCategory readCategory(const json::Object &object, MenuReading &reading) {
    const json::Fields o(object);
    ReadCategory read;
    read.category.id = json::text(o, "id");
    read.category.name = json::text(o, "name");
    const QList<json::Object> products = json::objects(o, "products");
    read.sentProducts = !products.isEmpty();
    read.category.products.reserve(products.size());
    eachObject(products, "products", [&](const json::Object &p) {
        MenuProductRef product = readProduct(p, reading);
        if (!product->variants.empty()) read.category.products.append(std::move(product));
    });
    return read;
}

// Hides the products outside their schedule; nothing left of a category drops it.
std::optional<MenuCategory> inSchedule(MenuCategory category) {
    const auto scheduled = [](const MenuProductRef &p) { return p->availableFromText.has_value(); };
    const qsizetype later = std::count_if(category.products.cbegin(), category.products.cend(), scheduled);
    if (later == 0) return category;
    if (later == category.products.size()) return std::nullopt;
    category.products.removeIf(scheduled);
    return category;
}

}  // namespace

ModifierGroup ModifierGroup::fromJson(const json::Object &object) {
    const json::Fields o(object);
    ModifierGroup g;
    g.id = json::text(o, "id");
    g.name = json::text(o, "name");
    g.minSelect = optSmallInteger(o, "minSelect").value_or(0);
    g.maxSelect = optSmallInteger(o, "maxSelect");
    return g;
}

void ModifierGroups::insert(ModifierGroup group) {
    const auto at = index_.constFind(group.id);
    if (at != index_.cend()) {
        groups_[*at] = std::move(group);
        return;
    }
    index_.insert(group.id, groups_.size());
    groups_.append(std::move(group));
}

const ModifierGroup *ModifierGroups::find(const QString &id) const {
    const auto at = index_.constFind(id);
    return at == index_.cend() ? nullptr : &groups_[*at];
}

MenuModifier MenuModifier::fromJson(const json::Object &object) {
    LastText group;
    return readModifier(object, group);
}

namespace {
MenuModifier readModifier(const json::Object &object, LastText &group) {
    using namespace json::detail;
    const ModifierMembers o(object);
    MenuModifier m;
    m.id = idText(o.id, "id");
    m.groupId = group.read(o.groupId, "groupId");
    m.name = required<QString, asText>(o.name, "name");
    if (auto kind = optCode(o.kind, "kind", {QStringLiteral("ADD"), QStringLiteral("EXCLUDE")}))
        m.kind = std::move(*kind);
    m.priceDelta = optional<Money, asAmount>(o.priceDelta, "priceDelta").value_or(Money::zero);
    m.isDefault = optional<bool, asBoolean>(o.isDefault, "isDefault").value_or(false);
    m.stopListed = o.availability.isCode(QLatin1StringView("STOP_LIST"));
    return m;
}
}  // namespace

SlotOption SlotOption::fromJson(const json::Object &object) {
    const json::Fields o(object);
    SlotOption s;
    s.productVariantId = json::text(o, "productVariantId");
    s.name = json::text(o, "name");
    s.priceDelta = json::optAmount(o, "priceDelta").value_or(Money::zero);
    s.isDefault = json::optBoolean(o, "isDefault").value_or(false);
    s.sellable = json::optBoolean(o, "sellable").value_or(false);
    return s;
}

MenuSlot MenuSlot::fromJson(const json::Object &object) {
    const json::Fields o(object);
    MenuSlot s;
    s.id = json::text(o, "id");
    s.name = json::text(o, "name");
    s.quantity = json::optWholeNumber(o, "quantity").value_or(1);
    s.options = json::list(o, "options", SlotOption::fromJson);
    return s;
}

namespace {
MenuVariant readVariant(const json::Object &object, MenuReading &reading) {
    const json::Fields o(object);
    MenuVariant v;
    v.id = idText(o, "id");
    v.name = json::text(o, "name");
    v.sizeLabel = json::optText(o, "sizeLabel");
    if (auto kind = optCode(o.value(json::Key("kind").name()), "kind", {QStringLiteral("SIMPLE")})) v.kind = std::move(*kind);
    v.price = json::optAmount(o, "price");
    if (auto availability =
            optCode(o.value(json::Key("availability").name()), "availability",
                    {QStringLiteral("ACTIVE"), QStringLiteral("STOP_LIST"), QStringLiteral("INACTIVE")}))
        v.availability = std::move(*availability);
    v.sellable = json::optBoolean(o, "sellable").value_or(false);
    v.stopReason = json::optText(o, "stopReason");
    v.stopKind = json::optText(o, "stopKind");
    LastText &group = reading.modifierGroup;
    v.modifiers = reading.modifiers.read(o, "modifiers", [&group](const json::Object &m) { return readModifier(m, group); });
    v.slots = reading.slots.read(o, "slots", MenuSlot::fromJson);
    return v;
}
}  // namespace

MenuVariant MenuVariant::fromJson(const json::Object &object) {
    MenuReading reading;
    return readVariant(object, reading);
}

MenuVariantRef MenuVariant::ref() const { return MenuVariantRef(product_->shared_from_this(), this); }

QString MenuVariant::title() const {
    if (!sizeLabel || name.contains(*sizeLabel)) return name;
    return name + u' ' + *sizeLabel;
}

MenuProductRef MenuProduct::make(std::shared_ptr<MenuProduct> product) {
    for (MenuVariant &v : product->variants) v.product_ = product.get();
    return product;
}

namespace {
MenuProductRef readProduct(const json::Object &object, MenuReading &reading) {
    const json::Fields o(object);
    auto p = std::make_shared<MenuProduct>();
    p->id = idText(o, "id");
    p->name = json::text(o, "name");
    p->nameKk = json::optText(o, "nameKk");
    p->description = json::optText(o, "description");
    p->availableFromText = json::optText(o, "availableFromText");
    const QList<json::Object> variants = json::objects(o, "variants");
    p->variants.reserve(size_t(variants.size()));
    // A variant not sold here is read no further: its other keys may be anything.
    eachObject(variants, "variants", [&](const json::Object &object) {
        const json::Fields v(object);
        if (soldHere(v)) p->variants.push_back(readVariant(v, reading));
    });
    return MenuProduct::make(std::move(p));
}
}  // namespace

MenuProductRef MenuProduct::fromJson(const json::Object &object) {
    MenuReading reading;
    return readProduct(object, reading);
}

Menu Menu::fromJson(const json::Object &o) {
    const bool showOutOfSchedule = holdsCode(o, QLatin1StringView("outOfSchedule"), QLatin1StringView("SHOW"));
    Menu menu;
    const QList<json::Object> categories = json::objects(o, "categories");
    // a big menu's categories are read on several threads, each sharing its own lists
    QList<ReadCategory> read = json::readInSlices<MenuReading>(categories, "categories", readCategory);
    menu.categories_.reserve(read.size());
    for (ReadCategory &category : read) {
        // emptied by the rules, as opposed to sent empty
        if (category.category.products.isEmpty() && category.sentProducts) continue;
        if (showOutOfSchedule) {
            menu.categories_.append(std::move(category.category));
        } else if (auto kept = inSchedule(std::move(category.category))) {
            menu.categories_.append(std::move(*kept));
        }
    }
    QList<ModifierGroup> groups = json::readInSlices<json::NoState>(
        json::objects(o, "modifierGroups"), "modifierGroups",
        [](const json::Object &g, json::NoState &) { return ModifierGroup::fromJson(g); });
    menu.modifierGroups_.reserve(groups.size());
    for (ModifierGroup &group : groups) menu.modifierGroups_.insert(std::move(group));
    menu.search_ = std::make_shared<SearchSlot>();
    return menu;
}

namespace {

// Where a variant object stands in the aggregator's reply, to name it when it fails to read.
struct AggregatorEntry {
    json::Object object;
    qsizetype category, product, variant;

    QString path() const {
        return QStringLiteral("categories[%1].products[%2].variants[%3]").arg(category).arg(product).arg(variant);
    }
};

// The object array under `key`, a failure named from the reply's root (`path` is where o stands).
QList<json::Object> objectsAt(const json::Object &o, json::Key key, const QString &path) {
    try {
        return json::objects(o, key);
    } catch (const JsonReadError &e) {
        throw e.under(path);
    }
}

QHash<QString, AggregatorEntry> indexAggregatorVariants(const json::Object &reply) {
    QHash<QString, AggregatorEntry> index;
    const QList<json::Object> categories = json::objects(reply, "categories");
    for (qsizetype c = 0; c < categories.size(); ++c) {
        const QList<json::Object> products =
            objectsAt(categories[c], "products", QStringLiteral("categories[%1]").arg(c));
        for (qsizetype p = 0; p < products.size(); ++p) {
            const QList<json::Object> variants =
                objectsAt(products[p], "variants", QStringLiteral("categories[%1].products[%2]").arg(c).arg(p));
            for (qsizetype v = 0; v < variants.size(); ++v) {
                AggregatorEntry entry{variants[v], c, p, v};
                QString id;
                try {
                    id = json::text(entry.object, "id");
                } catch (const JsonReadError &e) {
                    throw e.under(entry.path());
                }
                // a later object with the same id replaces the earlier one
                index.insert(id, std::move(entry));
            }
        }
    }
    return index;
}

// The till variant as the aggregator sells it; entry: the aggregator's object of the same id.
MenuVariant overlay(const MenuVariant &till, const json::Object *entryObject, const QString &note) {
    std::optional<json::Fields> fields;
    if (entryObject) fields.emplace(*entryObject);
    const json::Object *entry = fields ? &fields->object() : nullptr;
    MenuVariant v;
    v.id = till.id;
    v.name = till.name;
    v.sizeLabel = till.sizeLabel;
    v.kind = till.kind;
    v.slots = till.slots;
    const std::optional<Money> price = entry ? json::optAmount(*entry, "price") : std::nullopt;
    const std::optional<QString> availability = entry ? json::optText(*entry, "availability") : std::nullopt;
    v.price = price ? price : till.price;
    if (!entry || availability == u"INACTIVE") {
        // not listed there: never sold in the view, and marked
        v.availability = till.availability;
        v.stopReason = till.stopReason;
        v.stopKind = till.stopKind;
        v.modifiers = till.modifiers;
        v.notListedAt = note;
        return v;
    }
    v.availability = availability.value_or(till.availability);
    v.sellable = price ? json::optBoolean(*entry, "sellable").value_or(till.sellable) : till.sellable;
    v.stopReason = json::optText(*entry, "stopReason");
    v.stopKind = json::optText(*entry, "stopKind");
    v.modifiers = readModifiers(*entry);
    v.priceMissing = !(price && json::flag(*entry, "aggregatorPrice"));
    return v;
}

MenuVariant atAggregator(const MenuVariant &till, const AggregatorEntry *entry, const QString &note) {
    if (!entry) return overlay(till, nullptr, note);
    try {
        return overlay(till, &entry->object, note);
    } catch (const JsonReadError &e) {
        throw e.under(entry->path());
    }
}

}  // namespace

Menu Menu::forAggregator(const json::Object &reply, const QString &notListedNote) const {
    const QHash<QString, AggregatorEntry> index = indexAggregatorVariants(reply);
    Menu view;
    view.modifierGroups_ = modifierGroups_;
    // the same products under the same names, in the same order
    view.search_ = search_;
    view.categories_.reserve(categories_.size());
    for (const MenuCategory &category : categories_) {
        MenuCategory copy{category.id, category.name, {}};
        copy.products.reserve(category.products.size());
        for (const MenuProductRef &product : category.products) {
            auto p = std::make_shared<MenuProduct>();
            p->id = product->id;
            p->name = product->name;
            p->nameKk = product->nameKk;
            p->description = product->description;
            p->availableFromText = product->availableFromText;
            p->variants.reserve(product->variants.size());
            for (const MenuVariant &v : product->variants) {
                const auto entry = index.constFind(v.id);
                p->variants.push_back(atAggregator(v, entry == index.cend() ? nullptr : &*entry, notListedNote));
            }
            copy.products.append(MenuProduct::make(std::move(p)));
        }
        view.categories_.append(std::move(copy));
    }
    return view;
}

QList<MenuVariantRef> Menu::variants() const {
    QList<MenuVariantRef> out;
    for (const MenuCategory &category : categories_) {
        for (const MenuProductRef &product : category.products) {
            for (const MenuVariant &v : product->variants) out.append(v.ref());
        }
    }
    return out;
}

QList<MenuModifier> Menu::modifiers() const {
    QList<MenuModifier> out;
    QSet<QString> seen;
    for (const MenuCategory &category : categories_) {
        for (const MenuProductRef &product : category.products) {
            for (const MenuVariant &v : product->variants) {
                for (const MenuModifier &m : v.modifiers) {
                    if (seen.contains(m.id)) continue;
                    seen.insert(m.id);
                    out.append(m);
                }
            }
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const MenuModifier &a, const MenuModifier &b) { return a.name < b.name; });
    return out;
}


}  // namespace tolvu
