// The file and lock messages of the window, in a box.
#pragma once

#include <QMessageBox>
#include <QString>

// Shows the file and lock messages; created on the stack for one check.
class FileErrorNotifier {
public:
    bool ReportIfNameTooShort(const QString& name);
    bool ReportIfExists(const QString& path);
    void ReportLockFailure(const QString& path);
    void ReportLockedByOtherInstance(const QString& path);

    // The texts, for callers and tests that need them without a box.
    static QString NameTooShortText(const QString& name);
    static QString ExistsText(const QString& path);
    static QString LockFailureText(const QString& path);
    static QString LockedByOtherInstanceText();

private:
    void Show();

    QString text_;
    QMessageBox box_;
};
