#include "ui_kit/i18n/kaldro_language.h"

#include <QPointer>

namespace kaldro {

namespace {

bool isKnown(const QString &code) { return code == u"ru" || code == u"kk"; }

// A failed write is ignored: the value in memory stands for the rest of the process.
QCoro::Task<void> writeQuietly(std::shared_ptr<KeyValueStore> store, QString key, std::optional<QString> value) {
    try {
        co_await store->write(std::move(key), std::move(value));
    } catch (...) {
    }
}

}  // namespace

KaldroLanguage::KaldroLanguage(std::shared_ptr<KeyValueStore> store, QString value, bool pending)
    : store_(std::move(store)), value_(std::move(value)), pending_(pending) {}

QCoro::Task<std::unique_ptr<KaldroLanguage>> KaldroLanguage::restore(std::shared_ptr<KeyValueStore> store,
                                                                     QString systemLanguage) {
    std::optional<QString> code;
    bool pending = false;
    try {
        code = co_await store->read(langKey());
        pending = (co_await store->read(pendingKey())).has_value();
    } catch (...) {
        pending = false;
    }
    QString value;
    if (code && isKnown(*code)) {
        value = *code;
    } else {
        value = defaultFor(systemLanguage);
        pending = false;
    }
    co_return std::unique_ptr<KaldroLanguage>(new KaldroLanguage(std::move(store), std::move(value), pending));
}

QString KaldroLanguage::acceptLanguage() const {
    return value_ == u"kk" ? QStringLiteral("kk, ru;q=0.5") : QStringLiteral("ru");
}

QLocale KaldroLanguage::locale() const { return QLocale(value_ == u"kk" ? QLocale::Kazakh : QLocale::Russian); }

QString KaldroLanguage::defaultFor(const QString &code) {
    return code == u"kk" ? QStringLiteral("kk") : QStringLiteral("ru");
}

QString KaldroLanguage::deviceLanguageCode() { return QLocale::languageToCode(QLocale::system().language()); }

void KaldroLanguage::setValue(const QString &code) {
    if (value_ == code) return;
    value_ = code;
    Q_EMIT changed();
}

QCoro::Task<void> KaldroLanguage::setPending(bool pending) {
    pending_ = pending;
    // Named before the co_await: GCC 12 destroys a ?: result built inside one twice.
    const std::optional<QString> mark = pending ? std::optional<QString>(QStringLiteral("1")) : std::nullopt;
    co_await writeQuietly(store_, pendingKey(), mark);
}

QCoro::Task<void> KaldroLanguage::choose(QString code) {
    if (!isKnown(code)) co_return;
    setValue(code);
    QPointer<KaldroLanguage> self(this);
    co_await writeQuietly(store_, langKey(), code);
    if (!self) co_return;
    const SendToServer noSignInSend;
    co_await pushValue(noSignInSend);
}

QCoro::Task<void> KaldroLanguage::applyUser(QString code) {
    if (!isKnown(code)) co_return;
    setValue(code);
    QPointer<KaldroLanguage> self(this);
    co_await writeQuietly(store_, langKey(), code);
    if (!self) co_return;
    co_await setPending(false);
}

QCoro::Task<void> KaldroLanguage::signedIn(QString profileLanguage, SendToServer send) {
    if (!pending_) {
        co_await applyUser(std::move(profileLanguage));
        co_return;
    }
    co_await pushValue(std::move(send));
}

// Sends the current value and settles `pending` by the answer. Two sends never overlap, so
// answers cannot arrive out of order; when the value changed while a send was on its way,
// the current value follows it, so the server ends with what the till shows. The installed
// operation wins over the one a sign-in hands in.
QCoro::Task<void> KaldroLanguage::pushValue(SendToServer signInSend) {
    if (pushing_) {
        // The running send compares the value once answered; a sign-in asks for a round of
        // its own, because the send on its way may belong to the session before it.
        if (signInSend) {
            signInSend_ = std::move(signInSend);
            pushAgain_ = true;
        }
        co_return;
    }
    signInSend_ = std::move(signInSend);
    pushing_ = true;
    QPointer<KaldroLanguage> self(this);
    for (;;) {
        pushAgain_ = false;
        const QString sent = value_;
        // Kept in this frame: the operation must outlive the send it started.
        const SendToServer send = sendToServer_ ? sendToServer_ : signInSend_;
        bool taken = false;
        if (send) {
            try {
                co_await send(sent);
                taken = true;
            } catch (...) {
            }
            if (!self) co_return;
        }
        if (pushAgain_ || value_ != sent) continue;
        co_await setPending(!taken);
        if (!self) co_return;
        if (!pushAgain_ && value_ == sent) break;
    }
    signInSend_ = {};
    pushing_ = false;
}

}  // namespace kaldro
