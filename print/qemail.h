// Sending a document or data by e-mail: through the desktop's mail program, or through the user's
// own mail account (SMTP). Nothing is sent without the user: the desktop's composer or the e-mail
// dialog shows every message first.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "document/documentservices.h"

class QEmail : public QObject, public MailSender {
    Q_OBJECT
public:
    explicit QEmail(QObject* parent = nullptr);
    ~QEmail() override;

    // Fills the fields from a mailto address: recipients before "?", separated by commas, and the
    // fields after it, each percent-decoded.
    void ParseMailtoUrl(const QString& url) override;
    // Sends a file; the subject defaults to the file's name without its last suffix. Over SMTP
    // the e-mail dialog asks for recipient, subject and text; its Cancel gives false with no
    // error text.
    bool SendDocument(const QString& path);
    // A document's mail request: the form data as an FDF file, or else the document's file.
    bool SendMail(const QByteArray& data, bool userInterface, const QString& to, const QString& subject,
                  const QString& cc, const QString& bcc, const QString& body, const QString& documentPath) override;
    // Form data submitted to a mailto address, as a file with the extension.
    bool SendData(const QByteArray& data, const QString& extension, bool& sentDirectly) override;
    // Writes the data to a new file of the user's private temporary folder, named after the
    // document with the extension; false (no attachment) when it cannot be written.
    bool WriteTempAttachment(const QByteArray& data, const QString& extension, const QString& documentPath = QString());
    bool SendViaDesktopMail();
    // Sends through the account of the e-mail settings; false with errorText set.
    bool SendViaSmtp();
    // True when the user chose the desktop's mail program for e-mail.
    static bool UsesDesktopMail();

    QStringList to;
    QString subject;
    QString cc;
    QString bcc;
    QString body;
    QString attachmentPath;
    QString errorText;

private:
    // Over SMTP: the e-mail dialog with the message filled in; false when the user cancels.
    bool ConfirmInDialog(bool prefill);
    void RemoveTempAttachment();

    QString tempAttachment_;
};
