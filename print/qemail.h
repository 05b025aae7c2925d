// Sending a document or data by e-mail: through the desktop's mail program, or (still to come)
// the user's own SMTP account.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QEmail : public QObject {
    Q_OBJECT
public:
    explicit QEmail(QObject* parent = nullptr);

    // Fills the fields from a mailto address: recipients before "?", separated by commas, and the
    // fields after it, each percent-decoded.
    void ParseMailtoUrl(const QString& url);
    // Sends a file; the subject defaults to the file's name without its last suffix.
    bool SendDocument(const QString& path);
    bool SendViaDesktopMail();
    // True when the user chose the desktop's mail program for e-mail.
    static bool UsesDesktopMail();

    QStringList to;
    QString subject;
    QString cc;
    QString bcc;
    QString body;
    QString attachmentPath;
    QString errorText;
};
