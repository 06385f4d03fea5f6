/*
 * Turns the server's theme JSON into a NetworkTheme, holds the current theme with its logo bytes,
 * and mirrors both in a key-value store. A sign-in makes checkSignIn start refresh; the answer
 * passes through fromJson and applyIn into the held state and the store, and the changed signal
 * then leads to rebuild and the show callback. restore fills the same state from the store instead
 * of the server. An awaited call may outlast the controller or a reset, so the coroutines that
 * touch this state keep a QPointer to it and their own reference to the store, and applied themes
 * carry the generation they started in.
 */
#include "ui_kit/theme/network_theme.h"

#include "ui_kit/connect/connect_http.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonDocument>

namespace kaldro {

namespace {

constexpr std::chrono::milliseconds kLogoTimeout{15000};
// Enough for any logo a directory takes, far below what a hostile image could ask for.
constexpr int kLogoImageMegabytes = 32;

std::optional<QString> nonEmptyText(const QJsonValue &value) {
    if (!value.isString() || value.toString().isEmpty()) return std::nullopt;
    return value.toString();
}

// A default QJsonValue is null, which fromJson reads back as nothing, so absent values survive the
// trip through the store.
QJsonValue textOrNull(const std::optional<QString> &text) { return text ? QJsonValue(*text) : QJsonValue(); }

}  // namespace

const NetworkTheme &NetworkTheme::kaldro() {
    static const NetworkTheme theme;
    return theme;
}

std::optional<NetworkTheme> NetworkTheme::fromJson(const QJsonValue &value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    const std::optional<BrandPalette> palette = BrandPalette::fromJson(o.value(QLatin1StringView("palette")));
    const QJsonValue version = o.value(QLatin1StringView("version"));
    if (!palette || !version.isString()) return std::nullopt;
    NetworkTheme theme;
    theme.companyId = nonEmptyText(o.value(QLatin1StringView("companyId")));
    const QJsonValue brand = o.value(QLatin1StringView("brandColor"));
    // Unlike companyId and logoUrl, an empty text is kept here as an empty string.
    if (brand.isString()) theme.brandColor = brand.toString();
    theme.palette = *palette;
    theme.logoUrl = nonEmptyText(o.value(QLatin1StringView("logoUrl")));
    theme.version = version.toString();
    return theme;
}

QJsonObject NetworkTheme::toJson() const {
    return QJsonObject{{QLatin1StringView("companyId"), textOrNull(companyId)},
                       {QLatin1StringView("brandColor"), textOrNull(brandColor)},
                       {QLatin1StringView("palette"), palette.toJson()},
                       {QLatin1StringView("logoUrl"), textOrNull(logoUrl)},
                       {QLatin1StringView("version"), version}};
}

NetworkThemeController::NetworkThemeController(std::shared_ptr<NetworkThemeStore> store, Download download,
                                               QObject *parent)
    : QObject(parent), store_(std::move(store)), download_(download ? std::move(download) : Download(&NetworkThemeController::download)) {}

QImage NetworkThemeController::logoImage() const {
    if (!logo_) return {};
    // QBuffer wants a non-const array, so it gets a copy and this method can stay const.
    QByteArray bytes = *logo_;
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    // An image that would need more makes read() return a null image. Qt keeps this limit for the
    // whole process, so it also holds for image readers used later.
    reader.setAllocationLimit(kLogoImageMegabytes);
    return reader.read();
}

QCoro::Task<std::optional<QByteArray>> NetworkThemeController::download(QString url) {
    // A client of its own: none of the REST client's headers or tokens go to the logo's host.
    const std::shared_ptr<QNetworkAccessManager> manager = connect::makeManager();
    co_return co_await connect::downloadLogo(manager.get(), std::move(url), kLogoTimeout);
}

QCoro::Task<void> NetworkThemeController::restore() {
    QPointer<NetworkThemeController> self(this);
    const std::shared_ptr<NetworkThemeStore> store = store_;
    std::optional<QString> text;
    try {
        text = co_await store->read(themeKey());
    } catch (...) {
        co_return;
    }
    if (!self || !text) co_return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) co_return;
    std::optional<NetworkTheme> theme = NetworkTheme::fromJson(document.object());
    // A stored theme without a company is not taken: the theme held so far stays and no signal
    // goes out.
    if (!document.isObject() || !theme || !theme->companyId) co_return;
    // The theme is in place before the logo is read, so a failing logo read still leaves the
    // restored colours and reaches the signal below.
    theme_ = *theme;
    logo_.reset();
    if (theme_.logoUrl) {
        try {
            const std::optional<QString> logo = co_await store->read(logoKey());
            if (!self) co_return;
            if (logo) logo_ = connect::logoFromBase64(*logo);
        } catch (...) {
        }
    }
    if (self) Q_EMIT changed();
}

QCoro::Task<void> NetworkThemeController::refresh(Fetch fetch, std::optional<QString> companyId) {
    QPointer<NetworkThemeController> self(this);
    // A theme held for another company goes before the fetch starts, so its colours do not stay up
    // while the new ones load. A held theme of the same company remains until the answer is in.
    if (companyId && theme_.companyId && *theme_.companyId != *companyId) {
        co_await reset();
        if (!self) co_return;
    }
    // Read after the reset above, which raises the counter itself; a value taken earlier would no
    // longer match and the answer would be dropped.
    const quint64 generation = generation_;
    std::optional<NetworkTheme> theme;
    try {
        theme = NetworkTheme::fromJson(co_await fetch());
    } catch (...) {
        co_return;
    }
    // Signed out meanwhile: this answer belongs to a session that is gone.
    if (!self || generation != generation_ || !theme) co_return;
    // Compares two optionals: when a company is asked for, a theme that names none is refused too.
    if (companyId && theme->companyId != companyId) co_return;
    co_await applyIn(std::move(*theme), generation);
}

QCoro::Task<void> NetworkThemeController::apply(NetworkTheme theme) { return applyIn(std::move(theme), generation_); }

// Downloads first, then swaps theme and logo with no co_await between them, so nobody sees the new
// theme with the old logo. Storing and telling come last, and a failed write does not hold back
// the signal.
QCoro::Task<void> NetworkThemeController::applyIn(NetworkTheme theme, quint64 generation) {
    QPointer<NetworkThemeController> self(this);
    const std::shared_ptr<NetworkThemeStore> store = store_;
    const bool sameUrl = theme.logoUrl == theme_.logoUrl;
    // A new address needs a download, and so does the same address without held bytes, which
    // retries an earlier failure. The same address with held bytes reuses them. A theme without an
    // address skips the block below and ends with no logo.
    const bool needsDownload = !sameUrl || (theme.logoUrl && !logo_);
    std::optional<QByteArray> bytes;
    bool freshBytes = false;
    if (theme.logoUrl) {
        if (needsDownload) {
            // The copy keeps the callable alive while its coroutine runs, even if the controller
            // is destroyed meanwhile.
            const Download download = download_;
            bytes = co_await download(*theme.logoUrl);
            if (!self || generation != generation_) co_return;
            freshBytes = bytes.has_value();
            // With an unchanged address the download ran because no logo was held, so logo_ has
            // bytes here only if another call set them in the meantime.
            if (!bytes && sameUrl) bytes = logo_;
        } else {
            bytes = logo_;
        }
    }
    // Held bytes handed back count as the same; new ones always change the theme.
    const bool sameBytes = !freshBytes && bytes.has_value() == logo_.has_value();
    // A difference in companyId or brandColor alone is held and stored but sends no signal.
    const bool changedTheme = !(theme.version == theme_.version && theme.palette == theme_.palette && sameBytes);
    theme_ = std::move(theme);
    logo_ = std::move(bytes);

    // Both texts are made before the first write, so they describe the same moment even if theme_
    // changes while a write is awaited.
    const QString json = QString::fromUtf8(QJsonDocument(theme_.toJson()).toJson(QJsonDocument::Compact));
    const std::optional<QString> logoText =
        logo_ ? std::optional<QString>(QString::fromLatin1(logo_->toBase64())) : std::nullopt;
    try {
        co_await store->write(themeKey(), json);
        // A reset during the first write removes the logo key; writing the logo after it could
        // bring the old one back.
        if (self && generation == generation_) co_await store->write(logoKey(), logoText);
    } catch (...) {
    }
    if (self && generation == generation_ && changedTheme) Q_EMIT changed();
}

QCoro::Task<void> NetworkThemeController::reset() {
    QPointer<NetworkThemeController> self(this);
    const std::shared_ptr<NetworkThemeStore> store = store_;
    // Raised before the first co_await, so a fetch or download under way finds itself outdated
    // when it resumes, even while the keys are still being removed.
    ++generation_;
    theme_ = NetworkTheme::kaldro();
    logo_.reset();
    try {
        co_await store->write(themeKey(), std::nullopt);
        co_await store->write(logoKey(), std::nullopt);
    } catch (...) {
    }
    if (self) Q_EMIT changed();
}

NetworkThemeBuilder::NetworkThemeBuilder(NetworkThemeController *controller, QObject *signInSource, Inputs inputs,
                                         QObject *parent)
    : QObject(parent), inputs_(std::move(inputs)) {
    // setController rebuilds for a non-null controller, so show gets the held theme before
    // checkSignIn can start a refresh. signedIn_ begins as false, so a user already signed in
    // counts as a fresh sign-in.
    setSignInSource(signInSource);
    setController(controller);
    checkSignIn();
}

void NetworkThemeBuilder::setController(NetworkThemeController *controller) {
    if (controller == controller_) return;
    if (controller_) disconnect(controller_, nullptr, this, nullptr);
    controller_ = controller;
    if (controller) connect(controller, &NetworkThemeController::changed, this, &NetworkThemeBuilder::rebuild);
    rebuild();
}

void NetworkThemeBuilder::setSignInSource(QObject *signInSource) {
    if (signInSource == signInSource_) return;
    if (signInSource_) disconnect(signInSource_, nullptr, this, nullptr);
    signInSource_ = signInSource;
    // The source is known only as a QObject, so signal and slot are matched by name at run time;
    // renaming checkSignIn would still compile but break the connection.
    if (signInSource) connect(signInSource, SIGNAL(changed()), this, SLOT(checkSignIn()));
}

// Acts on changes only: false to true refreshes, true to false resets, and a repeated state does
// nothing. The returned tasks are dropped, since a QCoro coroutine starts when called and runs on
// without an awaiter.
void NetworkThemeBuilder::checkSignIn() {
    const bool now = inputs_.signedIn && inputs_.signedIn();
    if (controller_ && now && !signedIn_)
        controller_->refresh(inputs_.fetch, inputs_.companyId ? inputs_.companyId() : std::nullopt);
    else if (controller_ && !now && signedIn_)
        controller_->reset();
    signedIn_ = now;
}

void NetworkThemeBuilder::rebuild() {
    if (inputs_.show) inputs_.show(controller_ ? controller_->theme() : NetworkTheme::kaldro());
}

}  // namespace kaldro
