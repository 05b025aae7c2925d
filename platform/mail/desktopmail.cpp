/*
 * Passes a message to the desktop's mail program by running xdg-email. Send first lets CheckFields
 * refuse unfit fields, then finds the launcher, builds its command line with Arguments and blocks
 * until it ends or a time limit passes. Arguments checks nothing itself, so a caller who uses it
 * alone must call CheckFields first.
 */
#include "platform/mail/desktopmail.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

namespace DesktopMail {

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("DesktopMail", text);
}

// Covers the codes below 0x20, such as tab (0x09) and line feed (0x0a), and delete (0x7f).
bool HasControl(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

}  // namespace

// Reports the first problem found: addresses, then subject, then attachments. The body is not
// checked, since line breaks are normal there.
QString CheckFields(const MailFields& fields) {
    for (const QStringList* list : {&fields.to, &fields.cc, &fields.bcc}) {
        for (const QString& address : *list) {
            if (HasControl(address))
                return Tr("The address contains a line break or another control character.");
            // Trimmed before the test because Arguments trims the recipients: " -x" would
            // otherwise pass here and reach the launcher as "-x".
            if (address.trimmed().startsWith(QLatin1Char('-')))
                return Tr("An address may not start with \"-\": %1").arg(address);
        }
    }
    if (HasControl(fields.subject))
        return Tr("The subject contains a line break or another control character.");
    for (const QString& path : fields.attachments)
        if (HasControl(path))
            return Tr("The attachment's name contains a control character.");
    return QString();
}

QStringList Arguments(const MailFields& fields) {
    QStringList args;
    if (!fields.subject.isEmpty())
        args << QStringLiteral("--subject") << fields.subject;
    if (!fields.body.isEmpty())
        args << QStringLiteral("--body") << fields.body;
    for (const QString& cc : fields.cc)
        if (!cc.isEmpty())
            args << QStringLiteral("--cc") << cc;
    for (const QString& bcc : fields.bcc)
        if (!bcc.isEmpty())
            args << QStringLiteral("--bcc") << bcc;
    for (const QString& path : fields.attachments)
        args << QStringLiteral("--attach") << path;
    // Recipients follow without an option name in front of them, which is why a leading "-"
    // matters in CheckFields.
    for (const QString& to : fields.to)
        if (!to.isEmpty())
            args << to.trimmed();
    return args;
}

Result Send(const MailFields& fields, QString* error) {
    const QString problem = CheckFields(fields);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return Result::Refused;
    }
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (launcher.isEmpty()) {
        if (error)
            *error = Tr("The desktop's mail program cannot be started: xdg-email was not found (package xdg-utils).");
        return Result::NotFound;
    }
    QProcess process;
    process.setProgram(launcher);
    process.setArguments(Arguments(fields));
    process.start();
    // Blocks the calling thread for up to 120000 ms, two minutes, once the launcher has started;
    // one that is still running then is killed and counts as Failed.
    if (!process.waitForStarted() || !process.waitForFinished(120000)) {
        process.kill();
        if (error)
            *error = Tr("The desktop's mail program did not answer.");
        return Result::Failed;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error) {
            // Indexed by exit code, with an unused entry at 0. The texts are only marked for
            // translation here and translated by Tr when picked: code 2 gives "an attachment does
            // not exist", code 9 gives "exit code 9".
            static const char* const reasons[] = {
                "",
                QT_TRANSLATE_NOOP("DesktopMail", "the command line was not accepted"),
                QT_TRANSLATE_NOOP("DesktopMail", "an attachment does not exist"),
                QT_TRANSLATE_NOOP("DesktopMail", "a required tool was not found"),
                QT_TRANSLATE_NOOP("DesktopMail", "the mail program failed"),
                QT_TRANSLATE_NOOP("DesktopMail", "no permission to read an attachment")};
            const int code = process.exitCode();
            const QString reason = code >= 1 && code <= 5 ? Tr(reasons[code]) : Tr("exit code %1").arg(code);
            *error = Tr("The desktop's mail program could not take the message: %1.").arg(reason);
        }
        return Result::Failed;
    }
    // Sent means that the launcher ended with code 0, not that a message has left the computer.
    return Result::Sent;
}

}  // namespace DesktopMail
