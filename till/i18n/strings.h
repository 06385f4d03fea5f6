#pragma once
// The till's text tables: Strings (Russian, the default and the fallback) and KkStrings
// (Kazakh). Fixed texts are rows of texts/*.inc; composed texts, which take the values they
// show, and the code lists of the server's codes are rows of texts/composed.inc.
// The tables are stateless constants: take them by reference from stringsFor() or s().

#include "ui_kit/i18n/kaldro_strings.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>
#include <span>

namespace tolvu {

class Strings {
public:
    constexpr Strings() = default;
    Strings(const Strings &) = delete;
    Strings &operator=(const Strings &) = delete;
    virtual ~Strings() = default;

    // The table of the language that the text scope holds now.
    static const Strings &of();

    // The shared table of the same language.
    virtual const kaldro::KaldroStrings &common() const;

    // Fixed texts.
#define TOLVU_TEXT(key, ru, kk) virtual QString key() const;
#define TOLVU_TEXT_RU(key, ru) virtual QString key() const;
#include "till/i18n/texts/fixed_texts.inc"
#undef TOLVU_TEXT
#undef TOLVU_TEXT_RU

    // Composed texts and code lists.
#define TOLVU_COMPOSED(result, name, params) virtual result name params const;
#define TOLVU_COMPOSED_RU(result, name, params) virtual result name params const;
#include "till/i18n/texts/composed.inc"
#undef TOLVU_COMPOSED
#undef TOLVU_COMPOSED_RU

    // paymentMethod() of this table as a function, for builders that label a set of
    // methods at once. The tables live as long as the process, so it can be kept.
    std::function<QString(const QString &)> paymentMethodText() const;

    // Every fixed text by its key, so that the whole table can be read.
    struct Key {
        const char *name;
        QString (Strings::*text)() const;
    };
    static std::span<const Key> keys();
};

// Overrides every member that has a Kazakh text of its own; the rows marked _RU read the
// same in Kazakh and are left to the Russian table.
class KkStrings final : public Strings {
public:
    constexpr KkStrings() = default;

    const kaldro::KaldroStrings &common() const override;

#define TOLVU_TEXT(key, ru, kk) QString key() const override;
#define TOLVU_TEXT_RU(key, ru)
#include "till/i18n/texts/fixed_texts.inc"
#undef TOLVU_TEXT
#undef TOLVU_TEXT_RU

#define TOLVU_COMPOSED(result, name, params) result name params const override;
#define TOLVU_COMPOSED_RU(result, name, params)
#include "till/i18n/texts/composed.inc"
#undef TOLVU_COMPOSED
#undef TOLVU_COMPOSED_RU
};

// KkStrings for exactly "kk", Strings for every other code (an empty one included).
const Strings &stringsFor(QStringView languageCode);

// A courier's note on an undelivered order, "CODE: free words", in the table's words: the
// kind's text and the words, the words alone for "OTHER", the kind alone when no words
// follow; a note of another shape or with an unknown code comes back unchanged.
QString notDeliveredText(const Strings &table, const QString &note);

// What screens read their texts from: s().someKey().
inline const Strings &s() { return Strings::of(); }

// The Russian plural rule: the count in digits, a space and the form the count asks for
// (one: 1, 21, 101; few: 2 to 4, 22; many: 0, 5 to 20, 111).
QString ruCount(qint64 count, QStringView one, QStringView few, QStringView many);

}  // namespace tolvu
