#include "SecretStore.h"

#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <qt6keychain/keychain.h>

namespace {

const QString ServiceName = QStringLiteral("Fotello");
// A store that does not answer (a wallet waiting for a password nobody
// types) must not freeze the window for ever.
constexpr int AnswerTimeoutMs = 30000;

struct TJobResult {
    bool Finished = false;
    QKeychain::Error Error = QKeychain::NoError;
    QString ErrorText;
    QByteArray Data;
};

// Runs a keychain job to its end in a local event loop. The job deletes
// itself when it finishes, even after a timeout.
std::shared_ptr<TJobResult> RunJob(QKeychain::Job* job) {
    auto result = std::make_shared<TJobResult>();
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, job, [result, &loop](QKeychain::Job* done) {
        result->Finished = true;
        result->Error = done->error();
        result->ErrorText = done->errorString();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done)) result->Data = read->binaryData();
        if (loop.isRunning()) loop.quit();
    });
    job->setAutoDelete(true);
    // Never let qtkeychain fall back to a plain file.
    job->setInsecureFallback(false);
    job->start();
    if (!result->Finished) {
        QTimer::singleShot(AnswerTimeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The lambda may still run after this function returns: it only
    // touches `result` and a loop that is no longer running.
    QObject::disconnect(job, &QKeychain::Job::finished, job, nullptr);
    if (!result->Finished) {
        result->Error = QKeychain::OtherError;
        result->ErrorText = QStringLiteral("the secret store did not answer");
    }
    return result;
}

class TKeychainSecretStore final : public ISecretStore {
public:
    bool Available() override {
        if (!Probed) {
            std::string error;
            Read("probe", &error);
            IsAvailable = LastErrorKind != QKeychain::NoBackendAvailable &&
                          LastErrorKind != QKeychain::NotImplemented &&
                          LastErrorKind != QKeychain::OtherError;
            Probed = true;
        }
        return IsAvailable;
    }

    std::optional<std::string> Read(const std::string& key, std::string* error) override {
        auto* job = new QKeychain::ReadPasswordJob(ServiceName);
        job->setKey(QString::fromStdString(key));
        auto result = RunJob(job);
        LastErrorKind = result->Error;
        if (result->Error == QKeychain::NoError) {
            if (error) error->clear();
            return result->Data.toStdString();
        }
        if (error) *error = result->Error == QKeychain::EntryNotFound ? std::string() : result->ErrorText.toStdString();
        return std::nullopt;
    }

    bool Write(const std::string& key, const std::string& secret, std::string* error) override {
        auto* job = new QKeychain::WritePasswordJob(ServiceName);
        job->setKey(QString::fromStdString(key));
        job->setBinaryData(QByteArray::fromStdString(secret));
        return Succeeded(*RunJob(job), error);
    }

    bool Remove(const std::string& key, std::string* error) override {
        auto* job = new QKeychain::DeletePasswordJob(ServiceName);
        job->setKey(QString::fromStdString(key));
        auto result = RunJob(job);
        if (result->Error == QKeychain::EntryNotFound) result->Error = QKeychain::NoError;
        return Succeeded(*result, error);
    }

private:
    bool Succeeded(const TJobResult& result, std::string* error) {
        LastErrorKind = result.Error;
        if (result.Error == QKeychain::NoError) {
            if (error) error->clear();
            return true;
        }
        if (error) *error = result.ErrorText.toStdString();
        return false;
    }

    bool Probed = false;
    bool IsAvailable = false;
    QKeychain::Error LastErrorKind = QKeychain::NoError;
};

ISecretStore* StoreForTesting = nullptr;

}  // namespace

ISecretStore& SecretStore() {
    if (StoreForTesting) return *StoreForTesting;
    static TKeychainSecretStore desktopStore;
    return desktopStore;
}

void SetSecretStoreForTesting(ISecretStore* store) { StoreForTesting = store; }

namespace {
ISecretStore& StoreOrThisRun(bool* lasting) {
    static TMemorySecretStore forThisRun;
    ISecretStore& store = SecretStore();
    *lasting = store.Available();
    return *lasting ? store : forThisRun;
}
}  // namespace

std::string ReadKeptSecret(const std::string& key, std::string* error) {
    bool lasting = false;
    return StoreOrThisRun(&lasting).Read(key, error).value_or("");
}

bool KeepSecret(const std::string& key, const std::string& secret, bool* lasting, std::string* error) {
    ISecretStore& store = StoreOrThisRun(lasting);
    return secret.empty() ? store.Remove(key, error) : store.Write(key, secret, error);
}

std::optional<std::string> TMemorySecretStore::Read(const std::string& key, std::string* error) {
    if (error) error->clear();
    auto found = Secrets.find(key);
    if (found == Secrets.end()) return std::nullopt;
    return found->second;
}

bool TMemorySecretStore::Write(const std::string& key, const std::string& secret, std::string* error) {
    if (error) error->clear();
    Secrets[key] = secret;
    return true;
}

bool TMemorySecretStore::Remove(const std::string& key, std::string* error) {
    if (error) error->clear();
    Secrets.erase(key);
    return true;
}
