#include "platform/credentials/credentialstore.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

// The glib headers use "signals" as a member name, which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace {

const SecretSchema* PasswordSchema() {
    static const SecretSchema schema = {"com.tolvane.Pardeel5.Password",
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

struct State {
    QMutex mutex;
    QHash<QString, QString> memory;  // secrets kept for this run only
    // Answers of the keyring already seen this run, so that every network request does not
    // cost a round trip to the keyring (an empty string: the keyring holds nothing).
    QHash<QString, QString> keyringCache;
    bool keyringFailed = false;
};

State& GlobalState() {
    static State state;
    return state;
}

bool MemoryChosenByEnvironment() {
    return qEnvironmentVariable("PARDEEL_CREDENTIALS")
               .compare(QLatin1String("memory"), Qt::CaseInsensitive) == 0;
}

bool UseKeyring(const State& state) {
    return !state.keyringFailed && !MemoryChosenByEnvironment();
}

void ReportKeyringFailure(State& state, GError* error, const char* what) {
    // Only the failure is logged, never the secret or its name's value.
    qWarning(
        "Credential store: the keyring did not answer (%s: %s); passwords are kept in memory "
        "until the program exits",
        what, error ? error->message : "unknown error");
    if (error)
        g_error_free(error);
    state.keyringFailed = true;
}

}  // namespace

bool CredentialStore::Store(const QString& name, const QString& secret) {
    if (name.isEmpty())
        return false;
    if (secret.isEmpty()) {
        Remove(name);
        return true;
    }
    State& state = GlobalState();
    QMutexLocker locker(&state.mutex);
    if (UseKeyring(state)) {
        GError* error = nullptr;
        const QByteArray utf8Name = name.toUtf8();
        const QByteArray utf8Secret = secret.toUtf8();
        const QByteArray label = QByteArrayLiteral("Pardeel 5: ") + utf8Name;
        gboolean ok = secret_password_store_sync(PasswordSchema(), SECRET_COLLECTION_DEFAULT,
                                                 label.constData(), utf8Secret.constData(), nullptr, &error,
                                                 "name", utf8Name.constData(), nullptr);
        if (ok && !error) {
            state.memory.remove(name);
            state.keyringCache.insert(name, secret);
            return true;
        }
        ReportKeyringFailure(state, error, "store");
    }
    state.memory.insert(name, secret);
    return true;
}

QString CredentialStore::Lookup(const QString& name, bool* found) {
    if (found)
        *found = false;
    if (name.isEmpty())
        return QString();
    State& state = GlobalState();
    QMutexLocker locker(&state.mutex);
    auto it = state.memory.constFind(name);
    if (it != state.memory.constEnd()) {
        if (found)
            *found = true;
        return it.value();
    }
    if (!UseKeyring(state))
        return QString();
    auto cached = state.keyringCache.constFind(name);
    if (cached != state.keyringCache.constEnd()) {
        if (found)
            *found = !cached.value().isEmpty();
        return cached.value();
    }
    GError* error = nullptr;
    const QByteArray utf8Name = name.toUtf8();
    gchar* secret =
        secret_password_lookup_sync(PasswordSchema(), nullptr, &error, "name", utf8Name.constData(), nullptr);
    if (error) {
        if (secret)
            secret_password_free(secret);
        ReportKeyringFailure(state, error, "lookup");
        return QString();
    }
    if (!secret) {
        state.keyringCache.insert(name, QString());
        return QString();
    }
    const QString result = QString::fromUtf8(secret);
    secret_password_free(secret);  // wipes the memory before freeing it
    state.keyringCache.insert(name, result);
    if (found)
        *found = true;
    return result;
}

void CredentialStore::Remove(const QString& name) {
    if (name.isEmpty())
        return;
    State& state = GlobalState();
    QMutexLocker locker(&state.mutex);
    state.memory.remove(name);
    state.keyringCache.remove(name);
    if (!UseKeyring(state))
        return;
    GError* error = nullptr;
    const QByteArray utf8Name = name.toUtf8();
    secret_password_clear_sync(PasswordSchema(), nullptr, &error, "name", utf8Name.constData(), nullptr);
    if (error)
        ReportKeyringFailure(state, error, "clear");
}

CredentialStore::Backend CredentialStore::CurrentBackend() {
    State& state = GlobalState();
    QMutexLocker locker(&state.mutex);
    return UseKeyring(state) ? Backend::Keyring : Backend::Memory;
}

void CredentialStore::ResetForTesting() {
    State& state = GlobalState();
    QMutexLocker locker(&state.mutex);
    state.memory.clear();
    state.keyringCache.clear();
    state.keyringFailed = false;
}
