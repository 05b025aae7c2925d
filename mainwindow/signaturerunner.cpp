/*
 * Keeps one process-wide pointer to the signature runner, null until set and never deleted here.
 */
#include "mainwindow/signaturerunner.h"

namespace {
SignatureRunner*& Runner() {
    static SignatureRunner* runner = nullptr;
    return runner;
}
}  // namespace

void SetSignatureRunner(SignatureRunner* runner) {
    Runner() = runner;
}

SignatureRunner* InstalledSignatureRunner() {
    return Runner();
}
