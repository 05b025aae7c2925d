#include "platform/credentials/credentialstore.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

#include <dlfcn.h>

#include <type_traits>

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

// The keyring functions, resolved from the library on first use: the library is not linked, so
// that it and the libraries it brings are loaded only by a run that keeps a password. Each
// pointer has the exact type of the header's declaration, variadic argument list included.
struct SecretFunctions {
    decltype(&secret_password_store_sync) store = nullptr;
    decltype(&secret_password_lookup_sync) lookup = nullptr;
    decltype(&secret_password_clear_sync) clear = nullptr;
    decltype(&secret_password_free) free = nullptr;
};

struct State {
    QMutex mutex;
    bool libraryLoaded = false;
    SecretFunctions secret;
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

void WarnKeyringFailure(const char* what, const char* reason) {
    // Only the failure is logged, never the secret or its name's value.
    qWarning(
        "Credential store: the keyring did not answer (%s: %s); passwords are kept in memory "
        "until the program exits",
        what, reason);
}

void ReportKeyringFailure(State& state, GError* error, const char* what) {
    WarnKeyringFailure(what, error ? error->message : "unknown error");
    if (error)
        g_error_free(error);
    state.keyringFailed = true;
}

// Loads the keyring library and resolves its functions; called with the mutex held. A library
// that is missing or lacks a function counts as a keyring that does not answer. Tests may name
// another library file in PARDEEL_SECRET_LIBRARY; it is read when the library is loaded, which
// happens once a run unless a test resets the store.
bool LoadSecretLibrary(State& state) {
    if (state.libraryLoaded)
        return true;
    QByteArray file = qgetenv("PARDEEL_SECRET_LIBRARY");
    if (file.isEmpty())
        file = QByteArrayLiteral("libsecret-1.so.0");
    void* library = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        WarnKeyringFailure("load", reason ? reason : "the keyring library could not be loaded");
        state.keyringFailed = true;
        return false;
    }
    SecretFunctions secret;
    const char* missing = nullptr;
    auto resolve = [&](const char* symbol, auto* function) {
        using Function = std::remove_pointer_t<decltype(function)>;
        *function = reinterpret_cast<Function>(dlsym(library, symbol));
        if (!*function && !missing)
            missing = symbol;
    };
    resolve("secret_password_store_sync", &secret.store);
    resolve("secret_password_lookup_sync", &secret.lookup);
    resolve("secret_password_clear_sync", &secret.clear);
    resolve("secret_password_free", &secret.free);
    if (missing) {
        const QByteArray reason = QByteArrayLiteral("the keyring library lacks ") + missing;
        WarnKeyringFailure("load", reason.constData());
        dlclose(library);
        state.keyringFailed = true;
        return false;
    }
    // Kept loaded for the rest of the run: the library registers types with GObject.
    state.secret = secret;
    state.libraryLoaded = true;
    return true;
}

// Whether the next operation goes to the keyring, loading the keyring library when it does.
bool UseKeyring(State& state) {
    if (state.keyringFailed || MemoryChosenByEnvironment())
        return false;
    return LoadSecretLibrary(state);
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
        gboolean ok = state.secret.store(PasswordSchema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                         utf8Secret.constData(), nullptr, &error, "name",
                                         utf8Name.constData(), nullptr);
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
        state.secret.lookup(PasswordSchema(), nullptr, &error, "name", utf8Name.constData(), nullptr);
    if (error) {
        if (secret)
            state.secret.free(secret);
        ReportKeyringFailure(state, error, "lookup");
        return QString();
    }
    if (!secret) {
        state.keyringCache.insert(name, QString());
        return QString();
    }
    const QString result = QString::fromUtf8(secret);
    state.secret.free(secret);  // wipes the memory before freeing it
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
    state.secret.clear(PasswordSchema(), nullptr, &error, "name", utf8Name.constData(), nullptr);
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
    // The library stays loaded; the next use resolves it again, from the file the environment
    // names then.
    state.libraryLoaded = false;
}
