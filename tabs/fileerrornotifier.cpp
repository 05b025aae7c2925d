/*
 * Words the messages for file name, existing file and lock problems and shows them in a message
 * box. Each report stores its text in text_ and calls Show, which returns only when the user has
 * closed the box.
 */
#include "tabs/fileerrornotifier.h"

#include <QFile>

QString FileErrorNotifier::NameTooShortText(const QString& name) {
    return QMessageBox::tr("The file name is too short.\n") + name;
}

QString FileErrorNotifier::ExistsText(const QString& path) {
    return QMessageBox::tr("The file already exists.\n") + path;
}

QString FileErrorNotifier::LockFailureText(const QString& path) {
    return QMessageBox::tr("The file is locked but unexpected error occurred.\n") + path;
}

QString FileErrorNotifier::LockedByOtherInstanceText() {
    return QMessageBox::tr(
        "The document is locked for editing by another instance of application.\nOpen as read-only or quit all "
        "instances and reopen the document for editing. ");
}

void FileErrorNotifier::Show() {
    box_.setText(text_);
    box_.exec();
}

// True means the name is acceptable, while ReportIfExists returns true when it has reported a
// problem. Three characters are enough: "abc" passes, "ab" is reported.
bool FileErrorNotifier::ReportIfNameTooShort(const QString& name) {
    if (name.size() > 2)
        return true;
    text_ = NameTooShortText(name);
    Show();
    return false;
}

// QFile::exists follows symbolic links, so a link whose target is gone counts as absent.
bool FileErrorNotifier::ReportIfExists(const QString& path) {
    if (!QFile::exists(path))
        return false;
    text_ = ExistsText(path);
    Show();
    return true;
}

void FileErrorNotifier::ReportLockFailure(const QString& path) {
    text_ = LockFailureText(path);
    Show();
}

void FileErrorNotifier::ReportLockedByOtherInstance(const QString& /*path*/) {
    text_ = LockedByOtherInstanceText();
    Show();
}
