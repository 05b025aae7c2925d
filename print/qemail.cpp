#include "print/qemail.h"

#include <QFileInfo>
#include <QUrl>

#include "app/settings/globalsettings.h"
#include "platform/mail/desktopmail.h"

QEmail::QEmail(QObject* parent) : QObject(parent) {}

bool QEmail::UsesDesktopMail() {
    return GlobalSettings::Instance()->Value(QStringLiteral("use_default_email_program"), false).toBool();
}

void QEmail::ParseMailtoUrl(const QString& url) {
    QString text = url.trimmed();
    if (text.startsWith(QLatin1String("mailto:")))
        text = text.mid(7);
    const int question = text.indexOf(QLatin1Char('?'));
    const QString recipients = question < 0 ? text : text.left(question);
    const QString query = question < 0 ? QString() : text.mid(question + 1);
    auto decode = [](const QString& s) {
        return QUrl::fromPercentEncoding(QString(s).replace(QLatin1Char('+'), QLatin1String("%2B")).toUtf8());
    };
    to.clear();
    for (const QString& r : recipients.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString address = decode(r).trimmed();
        if (!address.isEmpty())
            to.append(address);
    }
    subject.clear();
    cc.clear();
    bcc.clear();
    body.clear();
    bool seen[4] = {false, false, false, false};
    for (const QString& item : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const int eq = item.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? item : item.left(eq)).toLower();
        const QString value = eq < 0 ? QString() : decode(item.mid(eq + 1));
        QString* fields[] = {&subject, &cc, &bcc, &body};
        const char* names[] = {"subject", "cc", "bcc", "body"};
        for (int i = 0; i < 4; ++i) {
            if (key == QLatin1String(names[i]) && !seen[i]) {
                *fields[i] = value;
                seen[i] = true;
            }
        }
        if (key == QLatin1String("to") && !value.isEmpty())
            to.append(value.split(QLatin1Char(','), Qt::SkipEmptyParts));
    }
}

bool QEmail::SendViaDesktopMail() {
    MailFields fields;
    fields.to = to;
    if (!cc.isEmpty())
        fields.cc = cc.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!bcc.isEmpty())
        fields.bcc = bcc.split(QLatin1Char(','), Qt::SkipEmptyParts);
    fields.subject = subject;
    fields.body = body;
    if (!attachmentPath.isEmpty())
        fields.attachments = QStringList{attachmentPath};
    errorText.clear();
    return DesktopMail::Send(fields, &errorText) == DesktopMail::Result::Sent;
}

bool QEmail::SendDocument(const QString& path) {
    attachmentPath = path;
    if (subject.isEmpty())
        subject = QFileInfo(path).completeBaseName();
    if (UsesDesktopMail())
        return SendViaDesktopMail();
    errorText = tr("Sending through your own mail account (SMTP) is not available yet; choose the desktop's "
                   "mail program in the e-mail settings.");
    return false;
}
