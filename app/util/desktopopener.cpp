#include "app/util/desktopopener.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace DesktopOpener {

namespace {

// A target with a scheme of its own (http:, mailto:) is an address; anything else is a path.
bool IsAddress(const QString& target) {
    const QUrl url(target);
    return !QFileInfo(target).isAbsolute() && url.isValid() && !url.scheme().isEmpty() && !url.isLocalFile();
}

// The opener says "no method available" and ends with 3 when no program is set for the type; any
// other end is the application's own (the opener may wait for it to close).
bool NoProgramSet(int exitCode, const QByteArray& errors) {
    return exitCode == 3 || errors.contains("no method available");
}

QString NoProgramMessage(const QString& shown, bool address) {
    return address ? QCoreApplication::translate("DesktopOpener",
                                                 "No program is set to open \"%1\": choose a default application "
                                                 "for this kind of address in the desktop's settings.")
                         .arg(shown)
                   : QCoreApplication::translate("DesktopOpener",
                                                 "No program is set to open \"%1\": choose a default application "
                                                 "for this file type in the desktop's settings.")
                         .arg(shown);
}

}  // namespace

QString FailedMessage(bool address) {
    return address ? QCoreApplication::translate("DesktopOpener", "Failed to open the address in the default application")
                   : QCoreApplication::translate("DesktopOpener", "Failed to open the file in the default application");
}

bool Open(const QString& target, const QString& shown, Teller tell) {
    const bool address = IsAddress(target);
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(address ? QUrl(target, QUrl::StrictMode) : QUrl::fromLocalFile(target));
    // The process belongs to the application, not to the window or tab that asked: it may end
    // after they have gone.
    auto* process = new QProcess(QCoreApplication::instance());
    QObject::connect(process, &QProcess::errorOccurred, process, [process, address, tell](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        if (tell)
            tell(FailedMessage(address));
        process->deleteLater();
    });
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                     [process, shown, address, tell](int exitCode, QProcess::ExitStatus status) {
                         if (status == QProcess::NormalExit && NoProgramSet(exitCode, process->readAllStandardError()) &&
                             tell)
                             tell(NoProgramMessage(shown, address));
                         process->deleteLater();
                     });
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(opener, {target});
    return true;
}

}  // namespace DesktopOpener
