// The desktop's secret store through qtkeychain, and the fake.
#include "connection/UnitSecretStore.h"

#include <qt6keychain/keychain.h>
#include <QEventLoop>

namespace {

// Keeps passwords in the desktop's secret store, or in a map when the in-memory store is
// installed. Each keychain call builds a job on the stack, runs it to its end in a local event
// loop, and turns its error into a result and a message for the user. SecretStore hands out the
// one current store, creating the keychain one on demand, and SetSecretStore swaps it.
const QString kNoStore = QStringLiteral("хранилище паролей рабочего стола недоступно");

// Starts the job and waits for its end; the job's error decides.
void RunJob(QKeychain::Job &job) {
  // The jobs are local variables of the callers; a job that deleted itself would destroy a stack
  // object.
  job.setAutoDelete(false);
  job.setInsecureFallback(false);  // never a plain file instead of the store
  QEventLoop loop;
  // Connected before the start, so that the end of the job cannot be missed and leave the loop
  // waiting.
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  // Other events of this thread are handled during the wait, so callers can be re-entered before
  // the result is there.
  loop.exec();
}

// Null until the first SecretStore call, and again after SetSecretStore is given none.
std::unique_ptr<TSecretStore> gStore;

// What the store lacks, in words a user can act on, followed by its own words: the
// Secret Service client speaks of buses, services and collections.
QString Explain(const QKeychain::Job &job) {
  const QString raw = job.errorString();
  QString what;
  // The order of the tests matters: an error text that names both a collection and
  // org.freedesktop.secrets gets the advice about the locked keyring, not the one about a missing
  // service.
  if (raw.contains(QLatin1String("collection"), Qt::CaseInsensitive) ||
      job.error() == QKeychain::AccessDenied || job.error() == QKeychain::AccessDeniedByUser) {
    what = QStringLiteral(
        "в хранилище паролей рабочего стола нет открытой связки ключей «login»: создайте или "
        "разблокируйте её (например, в программе «Пароли и ключи») и войдите снова");
  } else if (raw.contains(QLatin1String("org.freedesktop.secrets")) ||
             raw.contains(QLatin1String("not provided"), Qt::CaseInsensitive)) {
    what = QStringLiteral(
        "на рабочем столе не запущена служба паролей (gnome-keyring, KWallet или другая служба "
        "Secret Service)");
  } else if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
             raw.contains(QLatin1String("D-Bus"), Qt::CaseInsensitive)) {
    what = QStringLiteral(
        "программа запущена вне сеанса рабочего стола: нет шины D-Bus, через которую она "
        "обращается к хранилищу паролей");
  } else {
    what = QStringLiteral("хранилище паролей рабочего стола не приняло пароль");
  }
  return raw.isEmpty() ? what : what + QStringLiteral(" (") + raw + u')';
}

}  // namespace

TKeychainSecretStore::TKeychainSecretStore(const QString &service) : service_(service) {}

bool TKeychainSecretStore::Write(const QString &key, const QByteArray &secret, QString &error) {
  QKeychain::WritePasswordJob job(service_);
  job.setKey(key);
  // Stored as binary, so bytes that are not valid text come back unchanged.
  job.setBinaryData(secret);
  RunJob(job);
  if (job.error() == QKeychain::NoError) return true;
  error = Explain(job);
  return false;
}

bool TKeychainSecretStore::Read(const QString &key, QByteArray &secret, bool &found,
                                QString &error) {
  QKeychain::ReadPasswordJob job(service_);
  job.setKey(key);
  RunJob(job);
  found = false;
  secret.clear();
  // A missing entry is an answer, not a failure: true, with found false and the secret empty.
  if (job.error() == QKeychain::EntryNotFound) return true;
  if (job.error() != QKeychain::NoError) {
    error = Explain(job);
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
  error = Explain(job);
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
  // Cleared before the availability test, so a refused read leaves no earlier value with the
  // caller, as in the keychain store.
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
  // Destroys the previous store, so a reference taken from SecretStore before this call must not
  // be used after it.
  gStore = std::move(store);
}
