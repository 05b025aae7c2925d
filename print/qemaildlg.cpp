/*
 * Builds the message form and decides when Send can be pressed. The constructor fills the fields
 * from the stored settings, Prefill replaces them with a given message, and GetFields reads back
 * what the user left there. Changes to the recipient or the server state lead to line_textEdited,
 * which sets the Send button from both. Send stores the fields before the dialog closes as
 * accepted; Cancel stores nothing.
 */
#include "print/qemaildlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/settings/globalsettings.h"

QEmailDlg::QEmailDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("QEmailDlg"));
    setWindowTitle(tr("Email delivery"));
    resize(561, 309);
    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("gb_email_additional"));
    auto* grid = new QGridLayout(group);
    auto label = [group](const char* name, const QString& text) {
        auto* l = new QLabel(text, group);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    to_ = new QLineEdit(group);
    to_->setObjectName(QStringLiteral("le_to"));
    subject_ = new QLineEdit(group);
    subject_->setObjectName(QStringLiteral("le_subject"));
    body_ = new QPlainTextEdit(group);
    body_->setObjectName(QStringLiteral("te_body"));
    attachment_ = label("lb_attachment", QString());
    attachment_->hide();
    notice_ = label("lb_notice", QString());
    notice_->setWordWrap(true);
    notice_->hide();
    grid->addWidget(label("lb_to", tr("To")), 0, 0);
    grid->addWidget(to_, 0, 1);
    grid->addWidget(label("lb_subject", tr("Subject")), 1, 0);
    grid->addWidget(subject_, 1, 1);
    grid->addWidget(label("lb_subject_2", tr("Text")), 2, 0, Qt::AlignTop);
    grid->addWidget(body_, 2, 1);
    grid->addWidget(attachment_, 3, 1);
    grid->addWidget(notice_, 4, 0, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    send_ = buttons->addButton(tr("Send"), QDialogButtonBox::AcceptRole);
    send_->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();
    layout->addWidget(buttons);
    // The AcceptRole button makes the box emit accepted, which must reach sent and not accept
    // directly, or the fields would not be stored.
    connect(buttons, &QDialogButtonBox::accepted, this, &QEmailDlg::sent);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    GlobalSettings* s = GlobalSettings::Instance();
    to_->setText(s->Value(QStringLiteral("email_sent_to")).toString());
    subject_->setText(s->Value(QStringLiteral("email_sent_subject")).toString());
    body_->appendPlainText(s->Value(QStringLiteral("email_sent_body")).toString());
    // setText does not emit textEdited, so the remembered recipient has to be checked by hand to
    // give Send its first state.
    line_textEdited(to_->text());
    connect(to_, &QLineEdit::textEdited, this, &QEmailDlg::line_textEdited);
}

void QEmailDlg::Prefill(const QString& to, const QString& subject, const QString& body,
                        const QString& attachmentName) {
    to_->setText(to);
    subject_->setText(subject);
    body_->setPlainText(body);
    attachment_->setText(attachmentName.isEmpty() ? QString() : tr("Attachment: %1").arg(attachmentName));
    attachment_->setVisible(!attachmentName.isEmpty());
    // Replacing the text from code emits no textEdited either; without this call Send would keep
    // the state of the earlier recipient.
    line_textEdited(to);
}

bool QEmailDlg::IsSendable(const QString& to) {
    // The search starts at index 1, so "a@b" passes with a match at 1, while "@ab" fails with -1
    // and "a@" is too short.
    return to.size() >= 3 && to.indexOf(QLatin1Char('@'), 1) > 0;
}

void QEmailDlg::SetServerMissing(bool missing) {
    serverMissing_ = missing;
    notice_->setText(missing ? tr("No mail server is set in the e-mail settings.") : QString());
    notice_->setVisible(missing);
    // The flag must be set before this check, which reads it; clearing it enables Send again only
    // if the recipient passes.
    line_textEdited(to_->text());
}

void QEmailDlg::line_textEdited(const QString& s) {
    send_->setEnabled(IsSendable(s) && !serverMissing_);
}

void QEmailDlg::GetFields(QString& to, QString& subject, QString& body) const {
    to = to_->text();
    subject = subject_->text();
    body = body_->toPlainText();
}

void QEmailDlg::sent() {
    GlobalSettings* s = GlobalSettings::Instance();
    // A prefilled message is stored too, replacing the earlier remembered one.
    s->SetValue(QStringLiteral("email_sent_to"), to_->text());
    s->SetValue(QStringLiteral("email_sent_subject"), subject_->text());
    s->SetValue(QStringLiteral("email_sent_body"), body_->toPlainText());
    accept();
}
