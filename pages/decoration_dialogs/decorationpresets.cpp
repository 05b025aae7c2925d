/*
 * Keeps a list of named value sets in step with a combo box and with the settings store. Load
 * fills the list and the box once, choosing a name passes its values to the owner through show_,
 * and saving takes them from the owner through read_. Box index 0 is "None", so preset i sits at
 * box index i + 1 throughout. While the code changes the box itself, loading_ is set so that
 * Choose does not push values into the dialog.
 */
#include "pages/decoration_dialogs/decorationpresets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "app/constants.h"
#include "app/settings/globalsettings.h"

namespace {
// Returns a reference to the stored function, which lets SetPrompts replace it for every instance
// at once.
std::function<bool(QWidget*, QString&)>& AskName() {
    static std::function<bool(QWidget*, QString&)> ask = [](QWidget* parent, QString& name) {
        bool ok = false;
        name = QInputDialog::getText(parent, DecorationPresets::tr("Save Settings"), DecorationPresets::tr("Name:"),
                                     QLineEdit::Normal, QString(), &ok);
        return ok;
    };
    return ask;
}
std::function<bool(QWidget*, const QString&)>& Confirm() {
    static std::function<bool(QWidget*, const QString&)> confirm = [](QWidget* parent, const QString& text) {
        return QMessageBox::question(parent, QString::fromLatin1(Pardeel::kProductName), text,
                                     QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    return confirm;
}
}  // namespace

void DecorationPresets::SetPrompts(std::function<bool(QWidget*, QString&)> askName,
                                   std::function<bool(QWidget*, const QString&)> confirm) {
    AskName() = std::move(askName);
    Confirm() = std::move(confirm);
}

DecorationPresets::DecorationPresets(QWidget* parent, const QString& arrayName, const QString& groupName,
                                     const QStringList& keys, std::function<QVariantMap()> read,
                                     std::function<void(const QVariantMap*)> show)
    : QWidget(parent), array_(arrayName), group_(groupName), keys_(keys), read_(std::move(read)), show_(std::move(show)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    names_ = new QComboBox(this);
    names_->setObjectName(QStringLiteral("comboBox_name"));
    auto* save = new QPushButton(tr("Save Settings"), this);
    save->setObjectName(QStringLiteral("pushButton_save"));
    delete_ = new QPushButton(tr("Delete"), this);
    delete_->setObjectName(QStringLiteral("pushButton_delete"));
    row->addWidget(new QLabel(tr("Saved Settings:"), this));
    row->addWidget(names_, 1);
    row->addWidget(save);
    row->addWidget(delete_);
    Load();
    // Connected after Load, so construction never calls show_; the owner can finish its own
    // widgets first and then call ShowRemembered.
    connect(names_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &DecorationPresets::Choose);
    connect(save, &QPushButton::clicked, this, [this] {
        QString name;
        // A cancelled prompt or a name of blanks only saves nothing. Trimming happens here, not in
        // SaveAs, so direct callers of SaveAs pass the name as it is to be stored.
        if (AskName()(this, name) && !name.trimmed().isEmpty())
            SaveAs(name.trimmed());
    });
    connect(delete_, &QPushButton::clicked, this, &DecorationPresets::DeleteCurrent);
}

void DecorationPresets::Load() {
    GlobalSettings* settings = GlobalSettings::Instance();
    const int size = settings->BeginReadArray(array_);
    // Only the elements that exist are read, whatever size the store claims.
    for (int i = 0; i < size; ++i) {
        settings->SetArrayIndex(i);
        if (!settings->Contains(QStringLiteral("name")))
            break;
        QVariantMap preset;
        preset.insert(QStringLiteral("name"), settings->Value(QStringLiteral("name")).toString());
        // A key missing from the store is left out of the map, so show_ must cope with absent
        // keys.
        for (const QString& key : keys_)
            if (settings->Contains(key))
                preset.insert(key, settings->Value(key));
        presets_ << preset;
    }
    settings->EndArray();
    loading_ = true;
    names_->clear();
    names_->addItem(tr("None"));
    for (const QVariantMap& preset : presets_)
        names_->addItem(preset.value(QStringLiteral("name")).toString());
    loading_ = false;
    delete_->setEnabled(false);
}

QStringList DecorationPresets::Names() const {
    QStringList names;
    for (const QVariantMap& preset : presets_)
        names << preset.value(QStringLiteral("name")).toString();
    return names;
}

void DecorationPresets::ShowRemembered() {
    const QString name = GlobalSettings::Instance()->ValueAbsolute(group_ + QStringLiteral("/name")).toString();
    const int index = name.isEmpty() ? -1 : Names().indexOf(name);
    // Changing the index fires Choose, which shows the preset's values. When the name is empty or
    // no longer listed, the box stays on "None" and show_ is not called.
    if (index >= 0)
        names_->setCurrentIndex(index + 1);
}

void DecorationPresets::Choose(int index) {
    if (loading_)
        return;
    delete_->setEnabled(index > 0);
    // The pointer refers into presets_, so show_ must not keep it: later saves and deletes change
    // that list.
    show_(index > 0 ? &presets_[index - 1] : nullptr);
}

void DecorationPresets::WriteArray() {
    GlobalSettings* settings = GlobalSettings::Instance();
    // The old elements go first, so that a shorter list leaves none behind: after deleting one of
    // three presets, the third element would otherwise stay in the store.
    settings->Remove(array_);
    for (const QString& key : settings->KeysContaining(array_ + QLatin1Char('/')))
        settings->Remove(array_ + QLatin1Char('/') + key);
    settings->BeginWriteArraySized(array_, presets_.size());
    for (int i = 0; i < presets_.size(); ++i) {
        settings->SetArrayIndex(i);
        // The map holds "name" beside the values, so this loop writes the name that Load needs to
        // recognise an element.
        for (auto it = presets_[i].cbegin(); it != presets_[i].cend(); ++it)
            settings->SetValue(it.key(), it.value());
    }
    settings->EndArray();
}

// Reads the box, so it has to run after the box index has been set. With "None" chosen the stored
// name is removed, and ShowRemembered then finds nothing to select.
void DecorationPresets::RememberName() {
    GlobalSettings* settings = GlobalSettings::OpenGroup(group_);
    if (names_->currentIndex() > 0)
        settings->SetValue(QStringLiteral("name"), names_->currentText());
    else
        settings->Remove(QStringLiteral("name"));
    GlobalSettings::CloseGroup(settings);
}

void DecorationPresets::SaveAs(const QString& name) {
    QVariantMap values = read_();
    values.insert(QStringLiteral("name"), name);
    // The match is exact and case-sensitive. A replaced preset keeps its place in the list, and a
    // refused question leaves list, box and store untouched.
    const int existing = Names().indexOf(name);
    if (existing >= 0) {
        if (!Confirm()(this, tr("Settings with this name already exist. Do you want to replace the old settings?")))
            return;
        presets_[existing] = values;
    } else {
        presets_ << values;
    }
    WriteArray();
    loading_ = true;
    if (existing < 0)
        names_->addItem(name);
    // With A and B listed, replacing A gives 0 + 1 = 1; adding C makes the size 3, giving 3 - 1 +
    // 1 = 3.
    names_->setCurrentIndex((existing >= 0 ? existing : presets_.size() - 1) + 1);
    loading_ = false;
    // Set by hand because Choose returned early while loading_ was set.
    delete_->setEnabled(true);
    RememberName();
}

void DecorationPresets::DeleteCurrent() {
    const int index = names_->currentIndex();
    if (index <= 0)
        return;
    if (!Confirm()(this, tr("Are you sure you want to delete the setting ") + names_->currentText() + QStringLiteral(" ?")))
        return;
    presets_.removeAt(index - 1);
    WriteArray();
    // Removing the current item makes the box select another one; without the flag, Choose would
    // load that preset into the dialog. The defaults are shown once, below, after the box is back
    // on "None".
    loading_ = true;
    names_->removeItem(index);
    names_->setCurrentIndex(0);
    loading_ = false;
    delete_->setEnabled(false);
    show_(nullptr);
    RememberName();
}

void DecorationPresets::Store() {
    WriteArray();
    RememberName();
}
