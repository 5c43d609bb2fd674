// The desktop's secret store through qtkeychain, and the fake.
#include "connection/UnitSecretStore.h"

#include <qt6keychain/keychain.h>
#include <QEventLoop>

namespace {

const QString kNoStore = QStringLiteral("Хранилище паролей недоступно");

// Starts the job and waits for its end; the job's error decides.
void RunJob(QKeychain::Job &job) {
  job.setAutoDelete(false);
  job.setInsecureFallback(false);  // never a plain file instead of the store
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  loop.exec();
}

std::unique_ptr<TSecretStore> gStore;

}  // namespace

TKeychainSecretStore::TKeychainSecretStore(const QString &service) : service_(service) {}

bool TKeychainSecretStore::Write(const QString &key, const QByteArray &secret, QString &error) {
  QKeychain::WritePasswordJob job(service_);
  job.setKey(key);
  job.setBinaryData(secret);
  RunJob(job);
  if (job.error() == QKeychain::NoError) return true;
  error = job.errorString();
  return false;
}

bool TKeychainSecretStore::Read(const QString &key, QByteArray &secret, bool &found,
                                QString &error) {
  QKeychain::ReadPasswordJob job(service_);
  job.setKey(key);
  RunJob(job);
  found = false;
  secret.clear();
  if (job.error() == QKeychain::EntryNotFound) return true;
  if (job.error() != QKeychain::NoError) {
    error = job.errorString();
    return false;
  }
  found = true;
  secret = job.binaryData();
  return true;
}

bool TKeychainSecretStore::Remove(const QString &key, QString &error) {
  QKeychain::DeletePasswordJob job(service_);
  job.setKey(key);
  RunJob(job);
  if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound) return true;
  error = job.errorString();
  return false;
}

bool TMemorySecretStore::Write(const QString &key, const QByteArray &secret, QString &error) {
  if (!Available) {
    error = kNoStore;
    return false;
  }
  Secrets[key] = secret;
  return true;
}

bool TMemorySecretStore::Read(const QString &key, QByteArray &secret, bool &found, QString &error) {
  found = false;
  secret.clear();
  if (!Available) {
    error = kNoStore;
    return false;
  }
  const auto it = Secrets.find(key);
  if (it == Secrets.end()) return true;
  found = true;
  secret = it->second;
  return true;
}

bool TMemorySecretStore::Remove(const QString &key, QString &error) {
  if (!Available) {
    error = kNoStore;
    return false;
  }
  Secrets.erase(key);
  return true;
}

TSecretStore &SecretStore() {
  if (!gStore) gStore = std::make_unique<TKeychainSecretStore>();
  return *gStore;
}

void SetSecretStore(std::unique_ptr<TSecretStore> store) {
  gStore = std::move(store);
}
