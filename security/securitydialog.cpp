/*
 * Builds a form for passwords, permissions and encryption method around record_, its own copy of a
 * security record. SetSecurityInfo copies a record in and sets the controls from it; the user's
 * clicks then run small slots that keep the permission boxes consistent with one another. Picking
 * a method writes to record_ at once, while passwords and permission flags are read from the
 * controls only in pb_ok. pb_ok closes the dialog only after the passwords of each ticked group
 * are filled in and match.
 */
#include "security/securitydialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "security/securityprompts.h"

namespace {

// One row of the method list; text stays untranslated here and goes through tr() when the combo
// box is filled.
struct Method {
    const char* text;
    int keyLength;
    bool aes;
};

// The row number is the combo box index: MethodIndex returns these positions as literals and
// comboBox_enc looks rows up by index with a fixed limit of 3. Adding or reordering rows means
// changing both.
const Method kMethods[] = {
    {QT_TRANSLATE_NOOP("SecurityDialog", "40 bit RC4"), 40, false},
    {QT_TRANSLATE_NOOP("SecurityDialog", "128 bit RC4"), 128, false},
    {QT_TRANSLATE_NOOP("SecurityDialog", "128 bit AES"), 128, true},
    {QT_TRANSLATE_NOOP("SecurityDialog", "256 bit AES"), 256, true},
};

QLineEdit* passwordField(const char* name, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setEchoMode(QLineEdit::Password);
    return field;
}

}  // namespace

// Widgets are created before the connections at the end, so setting them up triggers no slot. Qt
// parents own the widgets.
SecurityDialog::SecurityDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Password Security"));
    resize(553, 631);
    auto* layout = new QVBoxLayout(this);

    groupOpen_ = new QGroupBox(tr("Re&quired a password to open the document"), this);
    groupOpen_->setObjectName(QStringLiteral("groupBox_Open"));
    // A checkable group starts ticked and disables its children while unticked; the tick is what
    // pb_ok reads to decide whether this password applies.
    groupOpen_->setCheckable(true);
    auto* openForm = new QFormLayout(groupOpen_);
    openPw_ = passwordField("le_open_pw", groupOpen_);
    openPw1_ = passwordField("le_open_pw_1", groupOpen_);
    openForm->addRow(tr("Document &Open Password"), openPw_);
    openForm->addRow(tr("Password &Confirm"), openPw1_);
    layout->addWidget(groupOpen_);

    groupPermissions_ = new QGroupBox(tr("Permissions"), this);
    groupPermissions_->setObjectName(QStringLiteral("groupBox_Permissions"));
    groupPermissions_->setCheckable(true);
    auto* permLayout = new QVBoxLayout(groupPermissions_);
    auto* permForm = new QFormLayout;
    permPw_ = passwordField("le_perm_pw", groupPermissions_);
    permPw1_ = passwordField("le_perm_pw_1", groupPermissions_);
    permForm->addRow(tr("Permissions Password"), permPw_);
    permForm->addRow(tr("Password Confirm"), permPw1_);
    permLayout->addLayout(permForm);
    // Must be set before the addBox calls below, which use it as the parent of each box.
    permissionsBoxes_ = groupPermissions_;
    print_ = addBox("ch_pdf_print", tr("Printing the document"));
    highPrint_ = addBox("ch_pdf_highprint", tr("Print a high resolution version of the document"));
    accessible_ = addBox("ch_pdf_accessible", tr("Content copying for accessibility"));
    copy_ = addBox("ch_pdf_copy", tr("Extract the content of the document"));
    assemble_ = addBox("ch_pdf_assemble", tr("Manage Pages and bookmarks"));
    fillAndSign_ = addBox("ch_pdf_fillandsign", tr("Fill in existing form or signature fields"));
    editNotes_ = addBox("ch_pdf_editnotes", tr("Commenting"));
    edit_ = addBox("ch_pdf_edit", tr("Modifying document"));
    for (QCheckBox* box : {print_, highPrint_, accessible_, copy_, assemble_, fillAndSign_, editNotes_, edit_})
        permLayout->addWidget(box);
    layout->addWidget(groupPermissions_);

    auto* groupEnc = new QGroupBox(tr("&Encryption"), this);
    groupEnc->setObjectName(QStringLiteral("groupBox_enc"));
    auto* encLayout = new QVBoxLayout(groupEnc);
    method_ = new QComboBox(groupEnc);
    method_->setObjectName(QStringLiteral("comboBox_enc"));
    for (const Method& m : kMethods)
        method_->addItem(tr(m.text));
    encLayout->addWidget(method_);
    layout->addWidget(groupEnc);
    layout->addStretch();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &SecurityDialog::pb_ok);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // activated fires only on a user's choice, not on setCurrentIndex, and also when the current
    // entry is picked again.
    connect(method_, QOverload<int>::of(&QComboBox::activated), this, &SecurityDialog::comboBox_enc);
    // toggled fires only when a state really changes, so the slots below can set one another's
    // boxes without looping.
    connect(print_, &QCheckBox::toggled, this, &SecurityDialog::ch_pdf_print);
    connect(highPrint_, &QCheckBox::toggled, this, &SecurityDialog::ch_pdf_highprint);
    connect(accessible_, &QCheckBox::toggled, this, &SecurityDialog::ch_pdf_accessible);
    connect(copy_, &QCheckBox::toggled, this, &SecurityDialog::ch_pdf_copy);
    connect(fillAndSign_, &QCheckBox::toggled, this, &SecurityDialog::ch_pdf_fillandsign);
    connect(editNotes_, &QCheckBox::toggled, this, &SecurityDialog::ch_pdf_editnotes);
    connect(assemble_, &QCheckBox::toggled, this, &SecurityDialog::ch_pdf_assemble);
    connect(edit_, &QCheckBox::toggled, this, &SecurityDialog::ch_pdf_edit);
}

SecurityDialog::~SecurityDialog() = default;

QCheckBox* SecurityDialog::addBox(const char* name, const QString& text) {
    auto* box = new QCheckBox(text, permissionsBoxes_);
    box->setObjectName(QLatin1String(name));
    return box;
}

// Maps a record to a row of kMethods: 128 with aes gives 2, 128 without gives 1, and 40 gives 0
// whatever aes says. Any other length, 256 included, gives 3.
int SecurityDialog::MethodIndex(int keyLength, bool aes) {
    if (keyLength == 40)
        return 0;
    if (keyLength == 128)
        return aes ? 2 : 1;
    return 3;
}

void SecurityDialog::SetSecurityInfo(const DocSecurityInfo& record) {
    // Only comboBox_enc checks this flag; the permission slots still run while the boxes are being
    // set.
    loading_ = true;
    record_ = record;
    const DocSecurityInfo& r = record_;
    edit_->setChecked(r.modify);
    copy_->setChecked(r.copy);
    editNotes_->setChecked(r.annotate);
    fillAndSign_->setChecked(r.fillForms);
    accessible_->setChecked(r.accessibility);
    assemble_->setChecked(r.assemble);
    highPrint_->setChecked(r.printHighQuality);
    print_->setChecked(r.print);
    // A box shows its flag only when every box it depends on is set as well. Checking a box
    // only checks boxes it depends on and unchecking one only unchecks its dependants, so the
    // cascades agree with this state whatever the order.
    const bool fill = r.fillForms && r.assemble;
    // For example, annotate and fillForms set but assemble clear gives fill false and notes false,
    // so both boxes end up unticked, and so does edit_ even when modify is set.
    const bool notes = r.annotate && fill;
    highPrint_->setChecked(r.printHighQuality && r.print);
    copy_->setChecked(r.copy && r.accessibility);
    assemble_->setChecked(r.assemble);
    fillAndSign_->setChecked(fill);
    editNotes_->setChecked(notes);
    edit_->setChecked(r.modify && notes);
    print_->setChecked(r.print);
    accessible_->setChecked(r.accessibility);
    // This only shows the method. pb_ok does not read the combo box, so keyLength and aes stay as
    // they came until the user picks an entry.
    method_->setCurrentIndex(MethodIndex(r.keyLength, r.aes));
    const bool hasUser = !r.userPassword.isEmpty();
    // Both fields receive the stored password, so pressing OK without touching them passes the
    // match check.
    groupOpen_->setChecked(hasUser);
    openPw_->setText(hasUser ? r.userPassword : QString());
    openPw1_->setText(hasUser ? r.userPassword : QString());
    const bool hasOwner = !r.ownerPassword.isEmpty();
    groupPermissions_->setChecked(hasOwner);
    permPw_->setText(hasOwner ? r.ownerPassword : QString());
    permPw1_->setText(hasOwner ? r.ownerPassword : QString());
    loading_ = false;
}

// Takes over the chosen method and drops both passwords from the record and the fields. The group
// ticks stay, so a ticked group needs its password typed again before OK succeeds.
void SecurityDialog::comboBox_enc(int index) {
    if (loading_ || index < 0 || index > 3)
        return;
    record_.keyLength = kMethods[index].keyLength;
    record_.aes = kMethods[index].aes;
    record_.userPassword.clear();
    record_.ownerPassword.clear();
    for (QLineEdit* field : {openPw_, openPw1_, permPw_, permPw1_})
        field->clear();
}

// Checks the passwords first, then copies the boxes; a failed check leaves the dialog open with
// the permission flags and changed not yet written.
void SecurityDialog::pb_ok() {
    bool openFailed = false;
    if (groupOpen_->isChecked()) {
        if (openPw_->text().isEmpty() || openPw_->text() != openPw1_->text()) {
            SecurityPrompts::Message(tr("Document Open password does not match."));
            // Does not return yet, so a mismatch in the permissions password is reported in the
            // same attempt.
            openFailed = true;
        } else {
            // Stored before the permissions check; if that fails, the next OK overwrites or clears
            // it.
            record_.userPassword = openPw_->text();
        }
    }
    if (groupPermissions_->isChecked()) {
        if (permPw_->text().isEmpty() || permPw_->text() != permPw1_->text()) {
            SecurityPrompts::Message(tr("Document Permission password does not match."));
            return;
        }
        record_.ownerPassword = permPw_->text();
    }
    if (openFailed)
        return;
    record_.print = print_->isChecked();
    record_.printHighQuality = highPrint_->isChecked();
    record_.accessibility = accessible_->isChecked();
    record_.copy = copy_->isChecked();
    record_.assemble = assemble_->isChecked();
    record_.fillForms = fillAndSign_->isChecked();
    record_.annotate = editNotes_->isChecked();
    record_.modify = edit_->isChecked();
    if (!groupOpen_->isChecked())
        record_.userPassword.clear();
    // Without a permissions password, permissions restarts from -1, which has every bit set. This
    // follows the copying of the boxes so that FromFlags receives the flags of this OK.
    if (!groupPermissions_->isChecked()) {
        record_.ownerPassword.clear();
        record_.permissions = -1;
        DocumentPermissions::FromFlags(record_);
    }
    record_.changed = true;
    // The record now describes password protection, so recipient lists from an earlier setting are
    // emptied.
    record_.recipientNames.clear();
    record_.recipientTexts.clear();
    record_.recipientSerials.clear();
    accept();
}

// High-resolution printing depends on printing: this slot clears the dependant, and
// ch_pdf_highprint sets the prerequisite.
void SecurityDialog::ch_pdf_print(bool on) {
    if (!on)
        highPrint_->setChecked(false);
}

void SecurityDialog::ch_pdf_highprint(bool on) {
    if (on)
        print_->setChecked(true);
}

// Copying depends on accessibility in the same way, paired with ch_pdf_copy.
void SecurityDialog::ch_pdf_accessible(bool on) {
    if (!on)
        copy_->setChecked(false);
}

void SecurityDialog::ch_pdf_copy(bool on) {
    if (on)
        accessible_->setChecked(true);
}

// Root of the chain edit_, editNotes_, fillAndSign_, assemble_, where each box needs those after
// it. Clearing this one clears the other three; ticking it changes nothing else.
void SecurityDialog::ch_pdf_assemble(bool on) {
    if (!on) {
        edit_->setChecked(false);
        editNotes_->setChecked(false);
        fillAndSign_->setChecked(false);
    }
}

// Middle of the chain: ticking reaches down to assemble_, unticking reaches up to the two boxes
// that need form filling.
void SecurityDialog::ch_pdf_fillandsign(bool on) {
    if (on) {
        assemble_->setChecked(true);
    } else {
        edit_->setChecked(false);
        editNotes_->setChecked(false);
    }
}

void SecurityDialog::ch_pdf_editnotes(bool on) {
    if (on) {
        assemble_->setChecked(true);
        fillAndSign_->setChecked(true);
    } else {
        edit_->setChecked(false);
    }
}

// Top of the chain, so nothing depends on it and unticking needs no action. Ticking it with all
// boxes clear leaves all four ticked.
void SecurityDialog::ch_pdf_edit(bool on) {
    if (on) {
        assemble_->setChecked(true);
        fillAndSign_->setChecked(true);
        editNotes_->setChecked(true);
    }
}
