#pragma once
// The one place that decides which text tables the screens read: the language it follows,
// Russian while it follows none. Widgets have no localization scope of their own, so every
// screen of the process shares this one.

#include <QObject>
#include <QPointer>
#include <QString>

namespace kaldro {

class KaldroLanguage;

class TextScope : public QObject {
    Q_OBJECT
public:
    static TextScope &instance();

    // From now on the tables are those of this language (nullptr: Russian again). The scope
    // reads the language's value at every lookup, so a listener of the language that reads
    // its texts gets the new ones, whichever was told first.
    void follow(const KaldroLanguage *language);

    QString languageCode() const;

Q_SIGNALS:
    // The tables changed: screens read their texts again.
    void changed();

private:
    TextScope() = default;

    QPointer<const KaldroLanguage> language_;
    QMetaObject::Connection connection_;
};

}  // namespace kaldro
