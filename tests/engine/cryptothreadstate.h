// Frees the crypto library's state of the calling pool thread when a corpus task ends. The
// pool's threads may still be ending when the process exits; the state of such a thread is then
// reported as leaked by the sanitizer build.
#pragma once

#include <openssl/crypto.h>

struct CryptoThreadStateRelease {
    ~CryptoThreadStateRelease() { OPENSSL_thread_stop(); }
};
