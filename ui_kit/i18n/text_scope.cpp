/*
 * Tells screens which language code applies and relays the followed language's change signal to
 * them.
 */
#include "ui_kit/i18n/text_scope.h"

#include "ui_kit/i18n/kaldro_language.h"

namespace kaldro {

TextScope &TextScope::instance() {
    static TextScope scope;
    return scope;
}

void TextScope::follow(const KaldroLanguage *language) {
    if (language_ == language) return;
    // Read before the switch: moving from no language to one whose value is "ru" emits nothing.
    const QString before = languageCode();
    QObject::disconnect(connection_);
    language_ = language;
    if (language) connection_ = connect(language, &KaldroLanguage::changed, this, &TextScope::changed);
    if (languageCode() != before) Q_EMIT changed();
}

QString TextScope::languageCode() const { return language_ ? language_->value() : QStringLiteral("ru"); }

}  // namespace kaldro
