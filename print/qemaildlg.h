// The small dialog that asks for the recipient, subject and text of a message sent through the
// user's own mail account, remembering them for the next time.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class QEmailDlg : public QDialog {
    Q_OBJECT
public:
    explicit QEmailDlg(QWidget* parent = nullptr);

    // Puts a message the document asks to send into the fields, in place of the remembered ones,
    // and names the file that goes with it.
    void Prefill(const QString& to, const QString& subject, const QString& body, const QString& attachmentName);
    void GetFields(QString& to, QString& subject, QString& body) const;
    // Without a mail server in the e-mail settings the dialog says so and offers no Send, so
    // nothing typed is lost to a message that cannot go.
    void SetServerMissing(bool missing);
    // Send is offered for a recipient of at least three characters with "@" after the first.
    static bool IsSendable(const QString& to);

public slots:
    void sent();
    void line_textEdited(const QString& s);

private:
    QLineEdit* to_;
    QLineEdit* subject_;
    QPlainTextEdit* body_;
    QLabel* attachment_;
    QLabel* notice_;
    QPushButton* send_;
    bool serverMissing_ = false;
};
