/*
 * Supplies the till's texts in Russian and Kazakh from one list, included twice under different
 * macros: first to define the text methods, then to build a table of their names and pointers.
 * stringsFor picks between two shared objects, and ruCount joins a number with its Russian plural
 * form.
 */
#include "till/i18n/strings.h"

#include "ui_kit/i18n/text_scope.h"

namespace tolvu {

const Strings &stringsFor(QStringView languageCode) {
    static const Strings ru;
    static const KkStrings kk;
    // Only the exact code "kk" selects Kazakh; other codes, an empty one included, fall back to
    // Russian.
    return languageCode == u"kk" ? static_cast<const Strings &>(kk) : ru;
}

const Strings &Strings::of() { return stringsFor(kaldro::TextScope::instance().languageCode()); }

const kaldro::KaldroStrings &Strings::common() const { return kaldro::kaldroStringsFor(u"ru"); }

const kaldro::KaldroStrings &KkStrings::common() const { return kaldro::kaldroStringsFor(u"kk"); }

#define TOLVU_TEXT(key, ru, kk)                                     \
    QString Strings::key() const { return QStringLiteral(ru); }     \
    QString KkStrings::key() const { return QStringLiteral(kk); }
// No KkStrings body is made here, so Kazakh inherits the Russian text.
#define TOLVU_TEXT_RU(key, ru) \
    QString Strings::key() const { return QStringLiteral(ru); }
#include "till/i18n/texts/fixed_texts.inc"
#undef TOLVU_TEXT
#undef TOLVU_TEXT_RU

std::span<const Strings::Key> Strings::keys() {
    static const Key table[] = {
#define TOLVU_TEXT(key, ru, kk) {#key, &Strings::key},
#define TOLVU_TEXT_RU(key, ru) {#key, &Strings::key},
#include "till/i18n/texts/fixed_texts.inc"
#undef TOLVU_TEXT
#undef TOLVU_TEXT_RU
    };
    return table;
}

QString ruCount(qint64 count, QStringView one, QStringView few, QStringView many) {
    // Remainders taken as non-negative, so -1 counts like 9 and 99.
    const qint64 r10 = ((count % 10) + 10) % 10;
    const qint64 r100 = ((count % 100) + 100) % 100;
    QStringView form = many;
    // The teens are the exception: 21 takes one and 22 few, but 11 and 12 take many.
    if (r10 == 1 && r100 != 11) {
        form = one;
    } else if (r10 >= 2 && r10 <= 4 && (r100 < 12 || r100 > 14)) {
        form = few;
    }
    QString text = QString::number(count);
    text.append(u' ').append(form);
    return text;
}

}  // namespace tolvu
