#pragma once
// The contract between the host program `tolvu_pos` and the application library
// `data/app.so`: the host loads the library, registers its plug-ins and calls the
// application's entry with the command-line arguments and this interface.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace tolvu::host {

inline constexpr const char *kEntrySymbol = "tolvu_app_main";
inline constexpr const char *kSecureStoragePlugin = "secureStorage";
inline constexpr const char *kUrlLauncherPlugin = "urlLauncher";

class HostPlugin {
public:
    virtual ~HostPlugin() = default;
    virtual QString name() const = 0;
};

// Secure credential storage. "Not found" is its own outcome, never a failure.
class SecureStoragePlugin : public HostPlugin {
public:
    enum class Status { Ok, NotFound, Failed };
    struct Result {
        Status status = Status::Ok;
        QString value;  // the secret read, for Ok on read
        QString error;  // what went wrong, for Failed (never holds the secret)
    };
    using Done = std::function<void(Result)>;

    QString name() const override { return QString::fromLatin1(kSecureStoragePlugin); }
    virtual void read(const QString &key, Done done) = 0;
    virtual void write(const QString &key, const QString &value, Done done) = 0;
    virtual void remove(const QString &key, Done done) = 0;
};

class UrlLauncherPlugin : public HostPlugin {
public:
    QString name() const override { return QString::fromLatin1(kUrlLauncherPlugin); }
    virtual bool launch(const QUrl &url) = 0;
};

// Plug-ins in registration order; the application finds them by name.
class PluginRegistry {
public:
    void add(std::unique_ptr<HostPlugin> plugin) { plugins_.push_back(std::move(plugin)); }

    HostPlugin *find(const QString &name) const {
        for (const auto &p : plugins_)
            if (p->name() == name) return p.get();
        return nullptr;
    }
    SecureStoragePlugin *secureStorage() const {
        return static_cast<SecureStoragePlugin *>(find(QString::fromLatin1(kSecureStoragePlugin)));
    }
    UrlLauncherPlugin *urlLauncher() const {
        return static_cast<UrlLauncherPlugin *>(find(QString::fromLatin1(kUrlLauncherPlugin)));
    }
    QList<QString> names() const {
        QList<QString> out;
        for (const auto &p : plugins_) out.append(p->name());
        return out;
    }

private:
    std::vector<std::unique_ptr<HostPlugin>> plugins_;
};

class HostInterface {
public:
    virtual ~HostInterface() = default;
    virtual PluginRegistry &plugins() = 0;
    // The application's root view; the host embeds it as the window's content and
    // shows the window once it is laid out.
    virtual void setRootView(QWidget *root) = 0;
};

// The application's entry: arguments are UTF-8, in order, without the program path.
// Answers 0 when it has set its root view.
using EntryFunction = int (*)(int argc, const char *const *argv, HostInterface *host);

}  // namespace tolvu::host
