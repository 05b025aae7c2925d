/*
 * Edits the user's custom stamps, each a template file with a name and a text, and keeps them in
 * the "Stamps" array of the settings. StampManageDlg reads templates and stamps when it is built;
 * Add and Edit run a StampSettingsDlg through RunSettings, and each accepted change is saved at
 * once, so Close has nothing left to confirm or undo. The rows of list_ and the entries of stamps_
 * must stay in step, as a row number is used as index into both. Stamps whose file is missing wait
 * in unlisted_, outside the list.
 */
#include "annotations/stampmanagedlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "annotations/qstampbutton.h"
#include "app/settings/globalsettings.h"
#include "app/util/onlinehelp.h"

namespace {

// Previews of templates and custom stamps are drawn at twice the page size, at most this wide.
constexpr double kPreviewScale = 2.0;
constexpr int kPreviewSide = 512;

}  // namespace

StampSettingsDlg::StampSettingsDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Edit Stamp"));
    resize(561, 212);
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(this);
    auto* form = new QFormLayout(group);
    name_ = new QLineEdit(group);
    name_->setObjectName(QStringLiteral("lineEdit_name"));
    templates_ = new QComboBox(group);
    templates_->setObjectName(QStringLiteral("comboBox_templates"));
    templates_->setIconSize(IconSizeForDpi(logicalDpiX()));
    text_ = new QLineEdit(group);
    text_->setObjectName(QStringLiteral("lineEdit_text"));
    form->addRow(tr("Name"), name_);
    form->addRow(tr("Template"), templates_);
    form->addRow(tr("Text"), text_);
    outer->addWidget(group);
    outer->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    outer->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Item numbers in the box equal positions in the list given, which lets the manager use the chosen
// index directly on its templates_.
void StampSettingsDlg::SetTemplates(QList<StampTemplate> templates) {
    for (const StampTemplate& t : templates)
        templates_->addItem(QIcon(t.preview), t.name);
}

// Call SetTemplates first, or every index is out of range. For an index such as -1 the box keeps
// its selection, which is the first template when it has just been filled.
void StampSettingsDlg::SetValues(const QString& name, int templateIndex, const QString& text) {
    name_->setText(name);
    text_->setText(text);
    if (templateIndex >= 0 && templateIndex < templates_->count())
        templates_->setCurrentIndex(templateIndex);
}

void StampSettingsDlg::GetValues(QString& name, int& templateIndex, QString& text) const {
    name = name_->text();
    templateIndex = templates_->currentIndex();
    text = text_->text();
}

StampManageDlg::StampManageDlg(QWidget* parent, const QString& applicationFolder)
    : QDialog(parent), applicationFolder_(applicationFolder) {
    setWindowTitle(tr("Custom Stamps"));
    resize(964, 475);
    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* stampsGroup = new QGroupBox(tr("Stamps"), this);
    auto* stampsLayout = new QVBoxLayout(stampsGroup);
    list_ = new QListWidget(stampsGroup);
    list_->setObjectName(QStringLiteral("listWidget"));
    stampsLayout->addWidget(list_);
    auto* buttonsRow = new QHBoxLayout;
    auto* add = new QPushButton(tr("Add"), stampsGroup);
    auto* edit = new QPushButton(tr("Edit"), stampsGroup);
    auto* remove = new QPushButton(tr("Delete"), stampsGroup);
    add->setObjectName(QStringLiteral("pushButton_add"));
    edit->setObjectName(QStringLiteral("pushButton_edit"));
    remove->setObjectName(QStringLiteral("pushButton_delete"));
    remove->setMinimumWidth(27);
    buttonsRow->addWidget(add);
    buttonsRow->addWidget(edit);
    buttonsRow->addWidget(remove);
    buttonsRow->addStretch(1);
    stampsLayout->addLayout(buttonsRow);
    row->addWidget(stampsGroup);
    auto* previewGroup = new QGroupBox(tr("Preview"), this);
    auto* previewLayout = new QVBoxLayout(previewGroup);
    preview_ = new QLabel(previewGroup);
    preview_->setObjectName(QStringLiteral("label_preview"));
    previewLayout->addWidget(preview_);
    row->addWidget(previewGroup, 1);
    outer->addLayout(row);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Close, this);
    outer->addWidget(box);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    LoadTemplates(applicationFolder_ + QStringLiteral("/templates/stamps/"));
    LoadCustomStamps();
    connect(add, &QPushButton::clicked, this, &StampManageDlg::pushButton_add);
    connect(edit, &QPushButton::clicked, this, &StampManageDlg::pushButton_edit);
    connect(remove, &QPushButton::clicked, this, &StampManageDlg::pushButton_delete);
    connect(list_, &QListWidget::itemSelectionChanged, this, &StampManageDlg::activatedStamp);
    QPushButton* help = box->addButton(QDialogButtonBox::Help);
    connect(help, &QPushButton::clicked, this, &StampManageDlg::pb_help);
    const int dpi = logicalDpiX();
    // Multiplying before dividing keeps the fraction: at 144 DPI the least size is 964 * 144 / 110
    // = 1261 by 475 * 144 / 110 = 621, whereas 144 / 110 alone would give 1.
    if (dpi > 110)
        setMinimumSize(width() * dpi / 110, height() * dpi / 110);
}

QPixmap StampManageDlg::Preview(const QString& path, const QString& text) {
    return QPixmap::fromImage(RenderStampFace(path, kPreviewScale, 0, text, QString(), kPreviewSide));
}

void StampManageDlg::LoadTemplates(const QString& folder) {
    for (const QFileInfo& entry : StampFolderEntries(folder)) {
        if (entry.isDir()) {
            LoadTemplates(entry.absoluteFilePath());
            continue;
        }
        // Templates from subfolders join the same flat list. The name ends at the first dot, so
        // "Approved.red.pdf" is listed as "Approved"; the preview is drawn once here and reused by
        // each form.
        templates_.append({entry.absoluteFilePath(), entry.fileName().section(QLatin1Char('.'), 0, 0),
                           Preview(entry.absoluteFilePath(), QString())});
    }
}

void StampManageDlg::LoadCustomStamps() {
    GlobalSettings* s = GlobalSettings::Instance();
    const int count = s->BeginReadArray(QStringLiteral("Stamps"));
    for (int i = 0; i < count; ++i) {
        s->SetArrayIndex(i);
        CustomStamp stamp;
        stamp.text = GlobalSettings::GetText(s);
        stamp.Name = GlobalSettings::GetName(s);
        stamp.fileName = GlobalSettings::GetFileName(s);
        if (stamp.fileName.isEmpty() || !QFileInfo::exists(stamp.fileName)) {
            // Kept so that the next save does not lose the entry, for instance while its drive is
            // not connected.
            unlisted_.append(stamp);
            continue;
        }
        stamp.preview = Preview(stamp.fileName, stamp.text);
        stamps_.append(stamp);
        list_->addItem(stamp.Name);
    }
    s->EndArray();
}

// Rewrites the whole array, since a deletion shifts the later positions. The unlisted stamps go
// last: stored A, B, C with the file of B missing are saved as A, C, B.
void StampManageDlg::SaveCustomStamps() {
    GlobalSettings* s = GlobalSettings::Instance();
    s->BeginWriteArray(QStringLiteral("Stamps"));
    const QList<CustomStamp> all = stamps_ + unlisted_;
    for (int i = 0; i < all.size(); ++i) {
        s->SetArrayIndex(i);
        GlobalSettings::SetName(s, all[i].Name);
        GlobalSettings::SetText(s, all[i].text);
        GlobalSettings::SetFileName(s, all[i].fileName);
    }
    s->EndArray();
}

// The arguments change only on OK. With no templates the box has no current item and gives -1, so
// even OK returns false; callers may therefore use templateIndex on templates_ without a check.
bool StampManageDlg::RunSettings(QString& name, int& templateIndex, QString& text) {
    StampSettingsDlg form(this);
    form.SetTemplates(templates_);
    form.SetValues(name, templateIndex, text);
    if (form.exec() != QDialog::Accepted)
        return false;
    form.GetValues(name, templateIndex, text);
    return templateIndex >= 0;
}

void StampManageDlg::pushButton_add(bool) {
    QString name = tr("name"), text = tr("text");
    int index = 0;
    if (!RunSettings(name, index, text))
        return;
    CustomStamp stamp{templates_[index].path, text, QPixmap(), name};
    stamp.preview = Preview(stamp.fileName, stamp.text);
    stamps_.append(stamp);
    preview_->setPixmap(stamp.preview);
    list_->addItem(name);
    list_->setCurrentRow(list_->count() - 1);
    SaveCustomStamps();
}

void StampManageDlg::pushButton_edit(bool) {
    const int row = list_->currentRow();
    if (row < 0 || row >= stamps_.size())
        return;
    // A reference into stamps_, so the list must not gain or lose entries before the last use
    // below; the modal form blocks the other buttons meanwhile.
    CustomStamp& stamp = stamps_[row];
    // Finds the stamp's template by its path, so the form opens on it; without a match -1 is
    // passed and the form shows the first template.
    int index = -1;
    for (int i = 0; i < templates_.size() && index < 0; ++i)
        if (templates_[i].path == stamp.fileName)
            index = i;
    QString name = stamp.Name, text = stamp.text;
    if (!RunSettings(name, index, text))
        return;
    stamp.text = text;
    stamp.Name = name;
    stamp.fileName = templates_[index].path;
    stamp.preview = Preview(stamp.fileName, stamp.text);
    preview_->setPixmap(stamp.preview);
    list_->item(row)->setText(name);
    SaveCustomStamps();
}

void StampManageDlg::pushButton_delete(bool) {
    const int row = list_->currentRow();
    if (row < 0 || row >= stamps_.size())
        return;
    stamps_.removeAt(row);
    // takeItem hands the item over to the caller, who has to delete it.
    delete list_->takeItem(row);
    list_->clearSelection();
    // Must come after the two calls above: taking the item and clearing the selection can fire
    // activatedStamp, which would show the preview of the stamp that is now current.
    preview_->setPixmap(QPixmap());
    SaveCustomStamps();
}

void StampManageDlg::activatedStamp() {
    const int row = list_->currentRow();
    // After the last stamp is deleted the current row is -1; the check then leaves the preview
    // alone.
    if (row >= 0 && row < stamps_.size())
        preview_->setPixmap(stamps_[row].preview);
}

void StampManageDlg::pb_help(bool) {
    OpenOnlineHelp(QStringLiteral("comments-stamp/"), QString());
}
