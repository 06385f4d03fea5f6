#include "runner/plugins/keychain_storage.h"

#include <qt6keychain/keychain.h>

namespace tolvu::host {

namespace {
template <typename JobT>
JobT *makeJob(const QString &service, const QString &key) {
    auto *job = new JobT(service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);  // never put a secret into plain settings
    job->setKey(key);
    return job;
}

SecureStoragePlugin::Result failure(const QKeychain::Job *job) {
    return {SecureStoragePlugin::Status::Failed, {}, job->errorString()};
}
}  // namespace

KeychainStorage::KeychainStorage(QString service) : service_(std::move(service)) {}

void KeychainStorage::read(const QString &key, Done done) {
    auto *job = makeJob<QKeychain::ReadPasswordJob>(service_, key);
    QObject::connect(job, &QKeychain::Job::finished, [done = std::move(done)](QKeychain::Job *j) {
        auto *rj = static_cast<QKeychain::ReadPasswordJob *>(j);
        if (j->error() == QKeychain::NoError) done({Status::Ok, rj->textData(), {}});
        else if (j->error() == QKeychain::EntryNotFound) done({Status::NotFound, {}, {}});
        else done(failure(j));
    });
    job->start();
}

void KeychainStorage::write(const QString &key, const QString &value, Done done) {
    auto *job = makeJob<QKeychain::WritePasswordJob>(service_, key);
    job->setTextData(value);
    QObject::connect(job, &QKeychain::Job::finished, [done = std::move(done)](QKeychain::Job *j) {
        if (j->error() == QKeychain::NoError) done({Status::Ok, {}, {}});
        else done(failure(j));
    });
    job->start();
}

void KeychainStorage::remove(const QString &key, Done done) {
    auto *job = makeJob<QKeychain::DeletePasswordJob>(service_, key);
    QObject::connect(job, &QKeychain::Job::finished, [done = std::move(done)](QKeychain::Job *j) {
        // Removing what is not there leaves the store as asked.
        if (j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound) done({Status::Ok, {}, {}});
        else done(failure(j));
    });
    job->start();
}

}  // namespace tolvu::host
