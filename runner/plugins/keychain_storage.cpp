#include "runner/plugins/keychain_storage.h"

#include <QCoreApplication>
#include <QThread>

#include <qt6keychain/keychain.h>

namespace tolvu::host {

namespace {
using Result = SecureStoragePlugin::Result;
using Status = SecureStoragePlugin::Status;

// One thread for every storage in the process, for as long as the application runs: the Secret
// Service's library keeps one connection per process, bound to the thread that opened it.
QObject *keychainThread() {
    static QObject *const home = [] {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("keychain"));
        auto *object = new QObject;
        object->moveToThread(thread);
        thread->start();
        // A job still waiting for the keyring then is dropped; its answer is never given.
        qAddPostRoutine([] {
            QThread *running = keychainThread()->thread();
            running->quit();
            running->wait();
        });
        return object;
    }();
    return home;
}

// Runs `start` on the keychain's thread; the answer it gives reaches `done` on the application's
// thread.
void onKeychainThread(std::function<void(SecureStoragePlugin::Done answer)> start, SecureStoragePlugin::Done done) {
    QObject *application = QCoreApplication::instance();
    SecureStoragePlugin::Done answer = [application, done = std::move(done)](Result result) {
        QMetaObject::invokeMethod(application, [done, result = std::move(result)] { done(result); }, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(
        keychainThread(), [start = std::move(start), answer = std::move(answer)] { start(answer); }, Qt::QueuedConnection);
}

template <typename JobT>
JobT *makeJob(const QString &service, const QString &key) {
    auto *job = new JobT(service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);  // never put a secret into plain settings
    job->setKey(key);
    return job;
}

Result failure(const QKeychain::Job *job) { return {Status::Failed, {}, job->errorString()}; }
}  // namespace

KeychainStorage::KeychainStorage(QString service) : service_(std::move(service)) {}

void KeychainStorage::read(const QString &key, Done done) {
    onKeychainThread(
        [service = service_, key](Done answer) {
            auto *job = makeJob<QKeychain::ReadPasswordJob>(service, key);
            QObject::connect(job, &QKeychain::Job::finished, [answer = std::move(answer)](QKeychain::Job *j) {
                auto *rj = static_cast<QKeychain::ReadPasswordJob *>(j);
                if (j->error() == QKeychain::NoError) answer({Status::Ok, rj->textData(), {}});
                else if (j->error() == QKeychain::EntryNotFound) answer({Status::NotFound, {}, {}});
                else answer(failure(j));
            });
            job->start();
        },
        std::move(done));
}

void KeychainStorage::write(const QString &key, const QString &value, Done done) {
    onKeychainThread(
        [service = service_, key, value](Done answer) {
            auto *job = makeJob<QKeychain::WritePasswordJob>(service, key);
            job->setTextData(value);
            QObject::connect(job, &QKeychain::Job::finished, [answer = std::move(answer)](QKeychain::Job *j) {
                if (j->error() == QKeychain::NoError) answer({Status::Ok, {}, {}});
                else answer(failure(j));
            });
            job->start();
        },
        std::move(done));
}

void KeychainStorage::remove(const QString &key, Done done) {
    onKeychainThread(
        [service = service_, key](Done answer) {
            auto *job = makeJob<QKeychain::DeletePasswordJob>(service, key);
            QObject::connect(job, &QKeychain::Job::finished, [answer = std::move(answer)](QKeychain::Job *j) {
                // Removing what is not there leaves the store as asked.
                if (j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound) answer({Status::Ok, {}, {}});
                else answer(failure(j));
            });
            job->start();
        },
        std::move(done));
}

}  // namespace tolvu::host
