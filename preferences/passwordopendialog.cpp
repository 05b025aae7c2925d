/*
 * Builds a modal prompt that names a protected document and collects one line of masked text. Ask
 * is the whole round trip: it creates the dialog, sets the file name, runs it and hands the text
 * back only on acceptance. The text moves from the line edit to password_ at the moment of OK,
 * just before accept, and Cancel empties password_ again.
 */
#include "preferences/passwordopendialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QSpacerItem>

PasswordOpenDialog::PasswordOpenDialog(QWidget* parent) : QDialog(parent) {
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PasswordOpenDialog"));
    resize(512, 169);
    setWindowTitle(tr("Enter Password"));
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("label_4"));
    icon->setPixmap(QPixmap(QStringLiteral(":/icons/png/Keys-icon.png")));
    grid->addWidget(icon, 0, 0, 2, 1);

    fileLabel_ = new QLabel(this);
    fileLabel_->setObjectName(QStringLiteral("label_2"));
    fileLabel_->setWordWrap(true);
    // The name is shown as given, never as markup.
    fileLabel_->setTextFormat(Qt::PlainText);
    grid->addWidget(fileLabel_, 0, 1, 1, 3);
    grid->addItem(new QSpacerItem(12, 138), 0, 4, 4, 1);

    auto* prompt = new QLabel(this);
    prompt->setObjectName(QStringLiteral("label_3"));
    prompt->setWordWrap(true);
    prompt->setText(tr("The file is protected. Please enter a Document Open Password"));
    grid->addWidget(prompt, 1, 1, 1, 3);

    auto* label = new QLabel(tr("Password:"), this);
    label->setObjectName(QStringLiteral("label"));
    grid->addWidget(label, 2, 2, 1, 1);

    lineEdit_ = new QLineEdit(this);
    lineEdit_->setObjectName(QStringLiteral("lineEdit"));
    lineEdit_->setInputMethodHints(Qt::ImhNone);
    lineEdit_->setEchoMode(QLineEdit::Password);
    grid->addWidget(lineEdit_, 2, 3, 1, 1);
    grid->addItem(new QSpacerItem(255, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 0, 1, 2);

    buttonBox_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox_->setObjectName(QStringLiteral("buttonBox"));
    grid->addWidget(buttonBox_, 3, 0, 1, 4);

    connect(buttonBox_, &QDialogButtonBox::accepted, this, &PasswordOpenDialog::pushButton_OK);
    connect(buttonBox_, &QDialogButtonBox::rejected, this, &PasswordOpenDialog::pushButton_Cancel);

    const int dpi = logicalDpiX();
    if (dpi > 110) {
        // Widens in proportion to the dpi, with 110 as the base and integer division: at 144 dpi
        // the width of 512 becomes 144 * 512 / 110 = 670. The height stays, and the minimum width
        // keeps the user from shrinking the dialog below the scaled size.
        const int scaled = dpi * width() / 110;
        resize(scaled, height());
        setMinimumWidth(scaled);
    }
}

PasswordOpenDialog::~PasswordOpenDialog() {
    // Drop the typed secret as early as the dialog goes.
    password_.fill(QLatin1Char('\0'));
}

void PasswordOpenDialog::SetFileName(const QString& text) {
    fileLabel_->setText(text);
}

void PasswordOpenDialog::pushButton_OK() {
    // An empty field leaves the dialog open, so OK never accepts an empty password.
    if (lineEdit_->text().isEmpty())
        return;
    password_ = lineEdit_->text();
    accept();
}

void PasswordOpenDialog::pushButton_Cancel() {
    // Without this, a dialog accepted once, shown again and cancelled would still return the
    // earlier text.
    password_.clear();
    reject();
}

void PasswordOpenDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Asked for on every show, so typing can start without a click the second time too.
    lineEdit_->setFocus(Qt::ActiveWindowFocusReason);
}

// On refusal the caller's password is left as it was passed in.
bool PasswordOpenDialog::Ask(QWidget* parent, const QString& name, QString& password) {
    PasswordOpenDialog dialog(parent);
    dialog.SetFileName(name);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    password = dialog.Password();
    return true;
}
