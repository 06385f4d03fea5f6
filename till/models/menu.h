#pragma once
// The branch's menu as the till sells from it, and its view at a delivery aggregator.
//
// Ownership: a product is always held by a shared pointer and owns its variants; a variant
// points back to its product. Products never move or get copied once read, so that pointer
// stays valid for as long as the product lives, and MenuVariant::ref() gives a handle that
// keeps the product (and so the variant) alive — a dish being built holds one, so a menu
// reload never pulls the variant from under it. Lists of modifiers and slots are Qt's
// implicitly shared lists: the aggregator view shares them with the till menu by copying.

#include "till/core/json_value.h"
#include "till/core/money.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tolvu {

class MenuProduct;
class MenuVariant;
using MenuProductRef = std::shared_ptr<const MenuProduct>;
using MenuVariantRef = std::shared_ptr<const MenuVariant>;

struct ModifierGroup {
    QString id;
    QString name;
    int minSelect = 0;
    std::optional<int> maxSelect;  // nothing: no upper limit

    static ModifierGroup fromJson(const json::Object &o);
};

// Modifier groups by id, iterated in the order in which their ids first appeared.
class ModifierGroups {
public:
    // A group whose id is already here replaces it and keeps its place.
    void insert(ModifierGroup group);
    void reserve(qsizetype size) {
        groups_.reserve(size);
        index_.reserve(size);
    }
    const ModifierGroup *find(const QString &id) const;
    bool contains(const QString &id) const { return index_.contains(id); }
    qsizetype size() const { return groups_.size(); }
    bool isEmpty() const { return groups_.isEmpty(); }
    QList<ModifierGroup>::const_iterator begin() const { return groups_.cbegin(); }
    QList<ModifierGroup>::const_iterator end() const { return groups_.cend(); }

private:
    QList<ModifierGroup> groups_;
    QHash<QString, qsizetype> index_;
};

struct MenuModifier {
    QString id;
    std::optional<QString> groupId;
    QString name;
    QString kind = QStringLiteral("ADD");  // "ADD" or "EXCLUDE"
    Money priceDelta;
    bool isDefault = false;
    bool stopListed = false;

    static MenuModifier fromJson(const json::Object &o);
};

struct SlotOption {
    QString productVariantId;
    QString name;
    Money priceDelta;
    bool isDefault = false;
    bool sellable = false;

    static SlotOption fromJson(const json::Object &o);
};

struct MenuSlot {
    QString id;
    QString name;
    qint64 quantity = 1;
    QList<SlotOption> options;

    static MenuSlot fromJson(const json::Object &o);
};

class MenuVariant {
public:
    QString id;
    QString name;
    std::optional<QString> sizeLabel;
    QString kind = QStringLiteral("SIMPLE");
    std::optional<Money> price;
    QString availability = QStringLiteral("ACTIVE");  // "ACTIVE", "STOP_LIST" or "INACTIVE"
    bool sellable = false;
    std::optional<QString> stopReason;
    std::optional<QString> stopKind;
    QList<MenuModifier> modifiers;
    QList<MenuSlot> slots;
    // Aggregator view only: listed there without a price of its own.
    bool priceMissing = false;
    // Aggregator view only: the note of a variant the aggregator does not list.
    std::optional<QString> notListedAt;

    MenuVariant() = default;
    MenuVariant(MenuVariant &&) = default;
    MenuVariant &operator=(MenuVariant &&) = default;
    // A copy would point to a product that does not hold it: take ref() instead.
    MenuVariant(const MenuVariant &) = delete;
    MenuVariant &operator=(const MenuVariant &) = delete;

    const MenuProduct &product() const { return *product_; }
    // A handle to this variant that keeps its product alive.
    MenuVariantRef ref() const;

    // The name, then the size label after a blank unless the name already holds it.
    QString title() const;
    bool stopListed() const { return availability == u"STOP_LIST"; }
    bool manuallyStopped() const { return stopKind == u"MANUAL"; }

    // Reads a variant object that passed the sold-here rule; product() is set by its product.
    static MenuVariant fromJson(const json::Object &o);

private:
    friend class MenuProduct;
    const MenuProduct *product_ = nullptr;
};

class MenuProduct : public std::enable_shared_from_this<MenuProduct> {
public:
    QString id;
    QString name;
    std::optional<QString> nameKk;
    std::optional<QString> description;
    // Set while the product is outside its schedule: when it can be sold.
    std::optional<QString> availableFromText;
    std::vector<MenuVariant> variants;

    MenuProduct() = default;
    MenuProduct(const MenuProduct &) = delete;
    MenuProduct &operator=(const MenuProduct &) = delete;

    // Reads the product and its variants that are sold here.
    static MenuProductRef fromJson(const json::Object &o);
    // Points the variants back to the product and freezes it: how a product put together by a
    // reader is handed out.
    static MenuProductRef make(std::shared_ptr<MenuProduct> product);
};

struct MenuCategory {
    QString id;
    QString name;
    QList<MenuProductRef> products;
};

class MenuSearchIndex;

// Immutable once read: the menu search keeps an index of its names beside it, made when first
// asked for and shared by the menu's copies and its aggregator view.
class Menu {
public:
    Menu() = default;
    Menu(const Menu &) = default;
    Menu(Menu &&) noexcept = default;
    Menu &operator=(const Menu &) = default;
    Menu &operator=(Menu &&) noexcept = default;
    // The last copy of a big menu leaves its many small parts to be freed on a thread of their
    // own (see runLater), so that neither the UI thread nor a reader waits for them.
    ~Menu();

    // The till menu: only variants sold here, categories emptied by that dropped, and, unless
    // the reply's "outOfSchedule" is "SHOW", products outside their schedule hidden.
    static Menu fromJson(const json::Object &o);

    // The till's dishes at the aggregator's prices, availability and modifiers; a dish the
    // aggregator does not list stays, unsellable, with `notListedNote`. This menu is not touched.
    Menu forAggregator(const json::Object &reply, const QString &notListedNote) const;

    const QList<MenuCategory> &categories() const { return categories_; }
    const ModifierGroups &modifierGroups() const { return modifierGroups_; }

    // Every variant of every product of every category, in that order.
    QList<MenuVariantRef> variants() const;
    // Every modifier of variants(), one per id (the first met), sorted by name in code-unit order.
    QList<MenuModifier> modifiers() const;

    // The normalised names of the products, in menu order, as the menu search reads them. Made
    // on the first call (once, on whichever thread asks first; a caller on another thread
    // meanwhile waits for it): ask for it where the menu is read, off the UI thread.
    const MenuSearchIndex &searchIndex() const;

private:
    // Built beside the search (menu_search.cpp), so the menu reads no search header.
    struct SearchSlot {
        std::once_flag made;
        std::shared_ptr<const MenuSearchIndex> index;
    };

    QList<MenuCategory> categories_;
    ModifierGroups modifierGroups_;
    std::shared_ptr<SearchSlot> search_;
};

}  // namespace tolvu
