#include <dlfcn.h>

#include <QtGlobal>

#include <type_traits>

// The table's own declarations need the library's names, not the entries they stand for here.
#define PLATFORM_CRYPTO_NO_ENTRIES
#include "platform/crypto/cryptolibrary.h"

#include "platform/crypto/certificate.h"

namespace {

// The soname of the library the headers come from.
static_assert(OPENSSL_SHLIB_VERSION == 3, "the headers are of another crypto library than the one opened");
const char kCryptoLibrary[] = "libcrypto.so.3";

// The stand-in for a function of a library that did not load: it ignores its arguments and
// returns zero or null.
template <class Function>
struct StandIn;
template <class Result, class... Args>
struct StandIn<Result (*)(Args...)> {
    static Result Call(Args...) {
        if constexpr (!std::is_void_v<Result>)
            return Result{};
    }
};

PlatformCryptoApi StandIns() {
    PlatformCryptoApi api;
#define PLATFORM_CRYPTO_STAND_IN(name) api.name = &StandIn<decltype(&::name)>::Call;
    PLATFORM_CRYPTO_FUNCTIONS(PLATFORM_CRYPTO_STAND_IN)
#undef PLATFORM_CRYPTO_STAND_IN
    // Where zero means "equal" or "matches", the stand-ins answer "differs" instead, and secrets
    // are still wiped: a missing library never makes two things the same or leaves a passphrase.
    api.X509_cmp = [](const X509*, const X509*) { return -1; };
    api.X509_NAME_cmp = [](const X509_NAME*, const X509_NAME*) { return -1; };
    api.CMS_RecipientInfo_ktri_cert_cmp = [](CMS_RecipientInfo*, X509*) { return -1; };
    api.OPENSSL_cleanse = [](void* data, size_t size) {
        volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = 0;
    };
    return api;
}

struct LoadedCrypto {
    PlatformCryptoApi api;
    bool loaded = false;
};

LoadedCrypto Load() {
    LoadedCrypto result;
    void* library = dlopen(kCryptoLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        qWarning(
            "The crypto library %s could not be loaded (%s): certificates, signatures and envelopes are "
            "not available.",
            kCryptoLibrary, dlerror());
        result.api = StandIns();
        return result;
    }
    bool complete = true;
#define PLATFORM_CRYPTO_RESOLVE(name)                                                 \
    result.api.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));     \
    if (!result.api.name) {                                                           \
        qWarning("The crypto library %s has no function %s.", kCryptoLibrary, #name); \
        complete = false;                                                             \
    }
    PLATFORM_CRYPTO_FUNCTIONS(PLATFORM_CRYPTO_RESOLVE)
#undef PLATFORM_CRYPTO_RESOLVE
    if (!complete) {
        qWarning("Certificates, signatures and envelopes are not available.");
        result.api = StandIns();
        return result;
    }
    // The library stays open for the life of the process.
    result.loaded = true;
    return result;
}

const LoadedCrypto& Crypto() {
    static const LoadedCrypto crypto = Load();
    return crypto;
}

}  // namespace

const PlatformCryptoApi& PlatformCrypto() {
    return Crypto().api;
}

bool PlatformCryptoLoaded() {
    return Crypto().loaded;
}

QString PlatformCryptoLibraryName() {
    return QString::fromLatin1(kCryptoLibrary);
}

QString CryptoLibraryVersion() {
    if (!PlatformCryptoLoaded())
        return QString();
    const char* text = PlatformCrypto().OpenSSL_version(OPENSSL_VERSION);
    return text ? QString::fromLatin1(text) : QString();
}
