#include "till/models/menu.h"

#include "till/core/exceptions.h"
#include "till/core/json_read.h"
#include "till/core/slices.h"

#include <QSet>

#include <cstring>

#include <algorithm>
#include <limits>
#include <utility>

namespace tolvu {

namespace {

using json::detail::asAmount;
using json::detail::asBoolean;
using json::detail::asInteger;
using json::detail::asText;
using json::detail::optionalValue;
using json::detail::requiredValue;

// A whole number that has to fit an int (choice limits).
std::optional<int> optSmallInteger(const json::Value &v, json::Key key) {
    const std::optional<qint64> n = optionalValue<qint64, asInteger>(v, key);
    if (!n) return std::nullopt;
    if (*n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        throw JsonReadError(key.toString(), QStringLiteral("number out of range: %1").arg(*n));
    return int(*n);
}

// The objects of the optional array `v` under `key`, each given to read(object, place): every
// element is checked to be an object before the first is read, as json::objects does, and a
// failure inside one names its place ("variants[2].price").
template <typename Read>
void eachObject(const json::Value &v, json::Key key, Read read) {
    const std::optional<json::Array> items = optionalValue<json::Array, json::detail::asArray>(v, key);
    if (!items) return;
    qsizetype i = 0;
    for (const json::Value &item : *items) {
        if (!item.isObject()) json::detail::notAnObject(key, i, item);
        ++i;
    }
    i = 0;
    for (const json::Value &item : *items) {
        try {
            read(item.toObject());
        } catch (const JsonReadError &e) {
            throw e.under(json::detail::elementKey(key, i));
        }
        ++i;
    }
}

// Codes from the known sets (kinds, availabilities): the set's own texts, made once for the program.
const json::KnownCodes kModifierKinds{QStringLiteral("ADD"), QStringLiteral("EXCLUDE")};
const json::KnownCodes kVariantKinds{QStringLiteral("SIMPLE")};
const json::KnownCodes kAvailabilities{QStringLiteral("ACTIVE"), QStringLiteral("STOP_LIST"), QStringLiteral("INACTIVE")};

// The last few texts read for one member, given again when a record repeats one of them (sizes,
// modifier names and group ids come round again and again): a few length checks and a compare,
// where the document's cache of made texts hashes every text. A text met afresh is made as
// `make` does (the cache for names, at once for ids).
template <int N>
class RecentTexts {
public:
    using Make = QString (*)(const json::Value &);

    QString text(const json::Value &v, json::Key key, Make make = shared) {
        if (!v.isString()) return requiredValue<QString, asText>(v, key);  // fails
        return take(v, make);
    }
    std::optional<QString> optText(const json::Value &v, json::Key key, Make make = shared) {
        if (!v.isString()) return optionalValue<QString, asText>(v, key);
        return take(v, make);
    }
    static QString shared(const json::Value &v) { return v.toString(); }
    static QString own(const json::Value &v) { return json::detail::asOwnText(v, "id"); }

private:
    QString take(const json::Value &v, Make make) {
        const std::string_view bytes = v.utf8();
        if (bytes.empty()) return QLatin1StringView("");  // an empty text, not a null one
        for (const Seen &s : seen_) {
            if (s.bytes.size() == bytes.size() && std::memcmp(s.bytes.data(), bytes.data(), bytes.size()) == 0)
                return s.text;
        }
        Seen &slot = seen_[next_];
        next_ = (next_ + 1) % N;
        slot.bytes = bytes;  // in the document, which outlives the read
        slot.text = make(v);
        return slot.text;
    }
    struct Seen {
        std::string_view bytes;
        QString text;
    };
    Seen seen_[N];
    int next_ = 0;
};

using ModifierMembers = json::Members<"id", "groupId", "name", "kind", "priceDelta", "isDefault", "availability">;
using VariantMembers = json::Members<"id", "name", "sizeLabel", "kind", "price", "availability", "sellable",
                                     "stopReason", "stopKind", "modifiers", "slots">;
using ProductMembers = json::Members<"id", "name", "nameKk", "description", "availableFromText", "variants">;

// Lists read already in one menu, by how they are written: the sizes of a dish, and dishes of one
// kind, mostly carry the same modifiers and slots, which are then read once and shared (a list
// read from the same text is the same list). Lists that only hash alike are read each. The sizes
// of a dish follow each other: the list read last is compared first, without a hash.
template <typename T>
class ReadLists {
public:
    template <typename Read>
    QList<T> read(const json::Value &value, json::Key key, Read readOne) {
        if (!value.isArray()) return json::detail::listOf(value, key, readOne);  // absent, null or a failure
        if (!last_.text.isUndefined() && json::sameContent(last_.text, value)) return last_.list;
        const std::size_t hash = json::contentHash(value);
        const auto at = read_.constFind(hash);
        if (at != read_.cend() && json::sameContent(at->text, value)) {
            last_ = *at;
            return at->list;
        }
        QList<T> list = json::detail::listOf(value, key, readOne);
        last_ = Read_{value, list};
        if (at == read_.cend()) read_.insert(hash, last_);
        return list;
    }

private:
    struct Read_ {
        json::Value text;
        QList<T> list;
    };
    QHash<std::size_t, Read_> read_;
    Read_ last_;
};

// What one menu read shares between its records.
struct MenuReading {
    ReadLists<MenuModifier> modifiers;
    ReadLists<MenuSlot> slots;
    RecentTexts<2> modifierGroup;
    RecentTexts<8> modifierName;
    RecentTexts<4> sizeLabel, stopReason, stopKind;
    RecentTexts<2> productName, nameKk, description, availableFrom;
};

MenuModifier readModifier(const json::Object &object, MenuReading &reading) {
    const ModifierMembers o(object);
    MenuModifier m;
    m.id = json::ownText<"id">(o);
    // group ids are mostly a dish's own, and come round only while its modifiers do
    m.groupId = reading.modifierGroup.optText(o.get<"groupId">(), "groupId", RecentTexts<2>::own);
    m.name = reading.modifierName.text(o.get<"name">(), "name");
    if (auto kind = json::optCode<"kind">(o, kModifierKinds)) m.kind = std::move(*kind);
    m.priceDelta = optionalValue<Money, asAmount>(o.get<"priceDelta">(), "priceDelta").value_or(Money::zero);
    m.isDefault = optionalValue<bool, asBoolean>(o.get<"isDefault">(), "isDefault").value_or(false);
    m.stopListed = o.get<"availability">().isCode(QLatin1StringView("STOP_LIST"));
    return m;
}

// A variant is sold here unless it is inactive or has no price; "" is a price (of zero).
bool soldHere(const VariantMembers &variant) {
    if (variant.get<"availability">().isCode(QLatin1StringView("INACTIVE"))) return false;
    const json::Value price = variant.get<"price">();
    return !price.isUndefined() && !price.isNull();
}

struct ReadCategory {
    MenuCategory category;
    bool sentProducts = false;  // the reply's "products" was not empty
};

MenuProductRef readProduct(const json::Object &object, MenuReading &reading);

ReadCategory readCategory(const json::Object &object, MenuReading &reading) {
    const json::Members<"id", "name", "products"> o(object);
    ReadCategory read;
    read.category.id = json::text<"id">(o);
    read.category.name = json::text<"name">(o);
    const json::Value products = o.get<"products">();
    read.sentProducts = products.isArray() && !products.toArray().isEmpty();
    if (read.sentProducts) read.category.products.reserve(products.toArray().size());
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

// The names of a menu's groups repeat (sauces, extras): the last few are kept.
using GroupNames = RecentTexts<4>;

ModifierGroup readGroup(const json::Object &object, GroupNames &names) {
    const json::Members<"id", "name", "minSelect", "maxSelect"> o(object);
    ModifierGroup g;
    g.id = json::ownText<"id">(o);
    g.name = names.text(o.get<"name">(), "name");
    g.minSelect = optSmallInteger(o.get<"minSelect">(), "minSelect").value_or(0);
    g.maxSelect = optSmallInteger(o.get<"maxSelect">(), "maxSelect");
    return g;
}

}  // namespace

ModifierGroup ModifierGroup::fromJson(const json::Object &object) {
    GroupNames names;
    return readGroup(object, names);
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
    MenuReading reading;
    return readModifier(object, reading);
}

SlotOption SlotOption::fromJson(const json::Object &object) {
    const json::Members<"productVariantId", "name", "priceDelta", "isDefault", "sellable"> o(object);
    SlotOption s;
    s.productVariantId = json::text<"productVariantId">(o);
    s.name = json::text<"name">(o);
    s.priceDelta = json::optAmount<"priceDelta">(o).value_or(Money::zero);
    s.isDefault = json::optBoolean<"isDefault">(o).value_or(false);
    s.sellable = json::optBoolean<"sellable">(o).value_or(false);
    return s;
}

MenuSlot MenuSlot::fromJson(const json::Object &object) {
    const json::Members<"id", "name", "quantity", "options"> o(object);
    MenuSlot s;
    s.id = json::text<"id">(o);
    s.name = json::text<"name">(o);
    s.quantity = optionalValue<qint64, json::detail::asWholeNumber>(o.get<"quantity">(), "quantity").value_or(1);
    s.options = json::list<"options">(o, SlotOption::fromJson);
    return s;
}

namespace {
// `product`: the name of the variant's product, which a variant mostly repeats.
MenuVariant readVariant(const VariantMembers &o, const QString &productName, std::string_view productNameBytes,
                        MenuReading &reading) {
    MenuVariant v;
    v.id = json::ownText<"id">(o);
    const json::Value name = o.get<"name">();
    v.name = name.isString() && !productNameBytes.empty() && name.utf8() == productNameBytes
                 ? productName
                 : requiredValue<QString, asText>(name, "name");
    v.sizeLabel = reading.sizeLabel.optText(o.get<"sizeLabel">(), "sizeLabel");
    if (auto kind = json::optCode<"kind">(o, kVariantKinds)) v.kind = std::move(*kind);
    v.price = json::optAmount<"price">(o);
    if (auto availability = json::optCode<"availability">(o, kAvailabilities))
        v.availability = std::move(*availability);
    v.sellable = json::optBoolean<"sellable">(o).value_or(false);
    v.stopReason = reading.stopReason.optText(o.get<"stopReason">(), "stopReason");
    v.stopKind = reading.stopKind.optText(o.get<"stopKind">(), "stopKind");
    v.modifiers = reading.modifiers.read(o.get<"modifiers">(), "modifiers",
                                         [&reading](const json::Object &m) { return readModifier(m, reading); });
    v.slots = reading.slots.read(o.get<"slots">(), "slots", MenuSlot::fromJson);
    return v;
}
}  // namespace

MenuVariant MenuVariant::fromJson(const json::Object &object) {
    MenuReading reading;
    return readVariant(VariantMembers(object), QString(), {}, reading);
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
    const ProductMembers o(object);
    auto p = std::make_shared<MenuProduct>();
    p->id = json::ownText<"id">(o);
    const json::Value name = o.get<"name">();
    p->name = reading.productName.text(name, "name");
    p->nameKk = reading.nameKk.optText(o.get<"nameKk">(), "nameKk");
    p->description = reading.description.optText(o.get<"description">(), "description");
    p->availableFromText = reading.availableFrom.optText(o.get<"availableFromText">(), "availableFromText");
    const json::Value variants = o.get<"variants">();
    if (variants.isArray()) p->variants.reserve(size_t(variants.toArray().size()));
    // A variant not sold here is read no further: its other keys may be anything.
    eachObject(variants, "variants", [&](const json::Object &object) {
        const VariantMembers v(object);
        if (soldHere(v)) p->variants.push_back(readVariant(v, p->name, name.utf8(), reading));
    });
    return MenuProduct::make(std::move(p));
}
}  // namespace

MenuProductRef MenuProduct::fromJson(const json::Object &object) {
    MenuReading reading;
    return readProduct(object, reading);
}

Menu Menu::fromJson(const json::Object &o) {
    const bool showOutOfSchedule = o.value(QLatin1StringView("outOfSchedule")).isCode(QLatin1StringView("SHOW"));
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
    QList<ModifierGroup> groups =
        json::readInSlices<GroupNames>(json::objects(o, "modifierGroups"), "modifierGroups", readGroup);
    menu.modifierGroups_.reserve(groups.size());
    for (ModifierGroup &group : groups) menu.modifierGroups_.insert(std::move(group));
    menu.search_ = std::make_shared<SearchSlot>();
    return menu;
}

Menu::~Menu() {
    // what a menu holds is about a kilobyte of text a product, as slices count it
    constexpr std::size_t kBytesPerProduct = 1024;
    if (categories_.size() < 2 || !categories_.isDetached()) return;
    std::size_t products = 0;
    for (const MenuCategory &category : std::as_const(categories_)) products += std::size_t(category.products.size());
    const std::size_t bytes = products * kBytesPerProduct;
    if (sliceCount(bytes, categories_.size()) <= 1) return;
    runLater([bytes, categories = std::move(categories_), groups = std::move(modifierGroups_)]() mutable {
        // (here when it could not be handed over: on several threads at once)
        const int slices = sliceCount(bytes, categories.size());
        MenuCategory *const each = categories.data();  // detached: no copy, and none made below
        const qsizetype count = categories.size();
        runSlices(slices, [&](int s) {
            for (qsizetype i = sliceStart(count, s, slices); i < sliceStart(count, s + 1, slices); ++i)
                std::exchange(each[i].products, {});
            if (s == slices - 1) std::exchange(groups, {});
        });
    });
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
    v.modifiers = json::list(*entry, "modifiers", MenuModifier::fromJson);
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
