#pragma once

#include <QString>

// Per-user storage of the passwords the program keeps (the proxy and SMTP passwords).
//
// Secrets go to the desktop keyring through the Secret Service. When the environment variable
// PARDEEL_CREDENTIALS is "memory", or when no keyring answers, a secret is kept in memory
// until the process exits; it is never written to disk in clear. The keyring library is loaded
// when the keyring is first used, never under PARDEEL_CREDENTIALS=memory; a missing library
// counts as a keyring that does not answer.
class CredentialStore {
public:
    enum class Backend { Keyring, Memory };

    // Keeps the secret under the name, replacing an earlier one; an empty secret removes it.
    // Returns false only when the secret could not be kept at all.
    static bool Store(const QString& name, const QString& secret);
    // The secret kept under the name, empty when there is none. found (when given) says
    // whether one was kept.
    static QString Lookup(const QString& name, bool* found = nullptr);
    static void Remove(const QString& name);

    // The backend used for the next operation: Memory when chosen by the environment or
    // after the keyring failed to answer. Loads the keyring library when it is to be used.
    static Backend CurrentBackend();

    // TEST ONLY: forgets every secret kept in memory and retries the keyring next time,
    // loading the keyring library again.
    static void ResetForTesting();
};
