#pragma once
// A restaurant network's own colours and logo: fetched after a cashier signs in, kept in the
// preferences so the next start shows them at once, dropped on sign-out. NetworkThemeBuilder
// ties them to the signed-in state and hands every change to the application shell.

#include "ui_kit/brand/brand_palette.h"
#include "ui_kit/core/key_value_store.h"
#include "ui_kit/theme/theme_data.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kaldro {

struct NetworkTheme {
    std::optional<QString> companyId;
    std::optional<QString> brandColor;  // as the server gave it; kept, never drawn with
    BrandPalette palette = BrandPalette::kaldro();
    std::optional<QString> logoUrl;
    QString version = QStringLiteral("kaldro|no-logo");

    // No company, the default palette, no logo.
    static const NetworkTheme &kaldro();

    // Needs an object with a readable "palette" and a text "version"; otherwise nothing.
    static std::optional<NetworkTheme> fromJson(const QJsonValue &value);
    // All five keys, absent values as null.
    QJsonObject toJson() const;

    ThemeData light() const { return kaldroTheme(palette, Brightness::light); }
    ThemeData dark() const { return kaldroTheme(palette, Brightness::dark); }

    bool operator==(const NetworkTheme &other) const = default;
};

// Texts under keys; writing nothing removes the key. The till gives its preferences.
using NetworkThemeStore = KeyValueStore;

class NetworkThemeController : public QObject {
    Q_OBJECT
public:
    static QString themeKey() { return QStringLiteral("kaldro.networkTheme.v2"); }
    static QString logoKey() { return QStringLiteral("kaldro.networkTheme.logo.v2"); }

    // Yields the decoded JSON of the server's network theme.
    using Fetch = std::function<QCoro::Task<QJsonValue>()>;
    using Download = std::function<QCoro::Task<std::optional<QByteArray>>(QString url)>;

    // download: how logos are fetched; the default is download().
    explicit NetworkThemeController(std::shared_ptr<NetworkThemeStore> store, Download download = {},
                                    QObject *parent = nullptr);

    const NetworkTheme &theme() const { return theme_; }
    const std::optional<QByteArray> &logo() const { return logo_; }
    // The held logo as an image, decoded within a bounded allocation; null when none or unreadable.
    QImage logoImage() const;

    // Once at start-up, before the first screen. Never fails.
    QCoro::Task<void> restore();
    // companyId: of the signed-in user, or nothing to take any theme. Never fails.
    QCoro::Task<void> refresh(Fetch fetch, std::optional<QString> companyId);
    QCoro::Task<void> apply(NetworkTheme theme);
    // Back to the default theme without logo, both stored keys removed; always tells.
    QCoro::Task<void> reset();

    // The logo at an HTTPS address, over a client of its own, in at most 15 s.
    static QCoro::Task<std::optional<QByteArray>> download(QString url);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> applyIn(NetworkTheme theme, quint64 generation);

    std::shared_ptr<NetworkThemeStore> store_;
    Download download_;
    NetworkTheme theme_ = NetworkTheme::kaldro();
    std::optional<QByteArray> logo_;
    // Moves on at every reset: work started before it must not bring back what it dropped.
    quint64 generation_ = 0;
};

// Follows the signed-in state: a sign-in fetches and applies the network's theme, a sign-out
// resets it; every change of the controller goes to `show` (and once at start).
class NetworkThemeBuilder : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        std::function<bool()> signedIn = {};
        NetworkThemeController::Fetch fetch = {};
        std::function<std::optional<QString>()> companyId = {};
        // Builds the application shell for the theme (its light() and dark() data).
        std::function<void(const NetworkTheme &)> show = {};
    };

    // signInSource: any object with a changed() signal, told of every sign-in and sign-out.
    NetworkThemeBuilder(NetworkThemeController *controller, QObject *signInSource, Inputs inputs,
                        QObject *parent = nullptr);

    void setController(NetworkThemeController *controller);
    void setSignInSource(QObject *signInSource);

private Q_SLOTS:
    void checkSignIn();
    void rebuild();

private:
    QPointer<NetworkThemeController> controller_;
    QPointer<QObject> signInSource_;
    Inputs inputs_;
    bool signedIn_ = false;
};

}  // namespace kaldro
