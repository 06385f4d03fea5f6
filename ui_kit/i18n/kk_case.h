#pragma once
// Kazakh case endings for a number, clock time or amount written before a postposition,
// and the Kazakh "after so many minutes" phrase. Both Kazakh tables use them.

#include <QString>

namespace kaldro {

enum class KkCase { dat, abl, loc };

// The text as given, then "-", the word joiner U+2060 and the ending that the last spoken
// word of the value takes; any text that is not a number, a clock time or an amount in
// tenge comes back unchanged.
QString kkCase(const QString &text, KkCase grammaticalCase);

// Whole minutes in the ablative: "5 минуттан", "2 сағаттан", "1 сағ 30 минуттан"
// (a no-break space after every number).
QString kkDuration(int minutes);

// A plain space right after a digit becomes a no-break space, so that a number never
// stands alone at the end of a line.
QString numberSpace(QString text);

}  // namespace kaldro
