#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QDialogButtonBox;

// Asks for the open password of an encrypted document. It only collects the text; the caller
// opens the document again with it.
class PasswordOpenDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasswordOpenDialog(QWidget* parent);
    ~PasswordOpenDialog() override;

    void SetFileName(const QString& text);
    // Runs the dialog for the named file; true with the password when it was accepted.
    static bool Ask(QWidget* parent, const QString& name, QString& password);
    // The password typed, valid after the dialog was accepted.
    QString Password() const { return password_; }

    QLineEdit* LineEdit() const { return lineEdit_; }
    QDialogButtonBox* ButtonBox() const { return buttonBox_; }

public slots:
    void pushButton_OK();
    void pushButton_Cancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString password_;
    QLabel* fileLabel_ = nullptr;
    QLineEdit* lineEdit_ = nullptr;
    QDialogButtonBox* buttonBox_ = nullptr;
};
