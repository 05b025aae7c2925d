// Handing a message to the desktop's mail program: its compose window opens with the fields and
// the attachments filled in, through xdg-email.
#pragma once

#include <QString>
#include <QStringList>

struct MailFields {
    QStringList to;
    QStringList cc;
    QStringList bcc;
    QString subject;
    QString body;
    QStringList attachments;  // file paths
};

namespace DesktopMail {

enum class Result { Sent, Refused, NotFound, Failed };

// Checks the fields: no line breaks or other control characters in addresses and the subject,
// and no address that the launcher could read as an option. Empty when they may be sent.
QString CheckFields(const MailFields& fields);
// The launcher's argument list for the fields.
QStringList Arguments(const MailFields& fields);
// Starts the launcher with an argument list (never through a shell) and waits for it. error
// receives the reason when the result is not Sent.
Result Send(const MailFields& fields, QString* error);

}  // namespace DesktopMail
