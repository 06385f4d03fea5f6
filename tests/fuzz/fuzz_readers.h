#pragma once
// Every reader of the server's answers, as the fuzzing sees it: a name, the answers it starts
// from, and one call that reads a whole answer text. A reader ends in its record or in its own
// read failure; anything else (another exception) comes back as a misread.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tolvu::fuzz {

struct Reader {
    const char *name;
    // The seed answers it starts from (files under tests/fuzz/seeds without ".json"); a reader
    // of texts starts from their text members instead (of every answer when none is named).
    QStringList seeds;
    bool readsTexts;
    // Reads `text`; a refusal in the reader's own terms returns false, a record true.
    bool (*read)(const QByteArray &text);
};

const QList<Reader> &readers();
const Reader *reader(const QString &name);

struct Outcome {
    bool read = false;  // a record came out
    QString misread;    // empty unless the reader failed otherwise than by its own failure
};
Outcome readOnce(const Reader &reader, const QByteArray &text);

// The seed answers: file name (no ".json") to text, read from `folder`.
QList<std::pair<QString, QByteArray>> seedFiles(const QString &folder);
// Every text member of the answers, decoded, as UTF-8: the seeds of the text readers.
QList<QByteArray> textMembers(const QList<QByteArray> &answers);

}  // namespace tolvu::fuzz
