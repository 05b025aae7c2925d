// The "Password Security" dialog: open and permissions passwords, the eight permissions and the
// encryption method of a document's security record. It encrypts nothing: the controller
// applies the record at the next save.
#pragma once

#include <QDialog>

#include "model/docsecurityinfo.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;

class SecurityDialog : public QDialog {
    Q_OBJECT
public:
    explicit SecurityDialog(QWidget* parent = nullptr);
    ~SecurityDialog() override;

    void SetSecurityInfo(const DocSecurityInfo& record);
    DocSecurityInfo GetSecurityInfo() const { return record_; }

    // Method index of the combo for a key length and cipher: 0 RC4 40, 1 RC4 128, 2 AES 128,
    // 3 AES 256.
    static int MethodIndex(int keyLength, bool aes);

public slots:
    void pb_ok();
    void comboBox_enc(int index);
    void ch_pdf_print(bool on);
    void ch_pdf_highprint(bool on);
    void ch_pdf_accessible(bool on);
    void ch_pdf_copy(bool on);
    void ch_pdf_fillandsign(bool on);
    void ch_pdf_editnotes(bool on);
    void ch_pdf_assemble(bool on);
    void ch_pdf_edit(bool on);

private:
    QCheckBox* addBox(const char* name, const QString& text);

    bool loading_ = false;
    DocSecurityInfo record_;
    QGroupBox* groupOpen_ = nullptr;
    QGroupBox* groupPermissions_ = nullptr;
    QLineEdit* openPw_ = nullptr;
    QLineEdit* openPw1_ = nullptr;
    QLineEdit* permPw_ = nullptr;
    QLineEdit* permPw1_ = nullptr;
    QComboBox* method_ = nullptr;
    QCheckBox* print_ = nullptr;
    QCheckBox* highPrint_ = nullptr;
    QCheckBox* accessible_ = nullptr;
    QCheckBox* copy_ = nullptr;
    QCheckBox* assemble_ = nullptr;
    QCheckBox* fillAndSign_ = nullptr;
    QCheckBox* editNotes_ = nullptr;
    QCheckBox* edit_ = nullptr;
    QWidget* permissionsBoxes_ = nullptr;
};
