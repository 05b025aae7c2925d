/*
 * Runs fontconfig's initialisation on its own thread and makes the toolkit's first font query wait
 * for it through a shared future.
 */
#include "app/startup/fontwarmup.h"

#include <QCoreApplication>
#include <QFontDatabase>

#include <fontconfig/fontconfig.h>

FontWarmUp::FontWarmUp() : configuration_(std::async(std::launch::async, [] { FcInit(); }).share()) {}

FontWarmUp::~FontWarmUp() {
    WaitForConfiguration();
}

std::future<void> FontWarmUp::FillToolkitDatabase() {
    // The empty future returned here has no state, so check valid() before waiting on it.
    if (!QCoreApplication::instance())
        return {};
    // The task holds its own copy of the shared future, so it does not touch this object.
    return std::async(std::launch::async, [configuration = configuration_] {
        configuration.wait();
        // Any query fills the database first.
        QFontDatabase().families();
    });
}

void FontWarmUp::WaitForConfiguration() {
    if (configuration_.valid())
        configuration_.wait();
}
