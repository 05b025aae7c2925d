/*
 * Holds the editor for a single script and the two dialogs that list a document's scripts. Both
 * list dialogs work the same way: SetDocument copies the scripts into memory, the buttons change
 * only that copy through JavaScriptEditDialog::Edit, and the document is written once, when OK
 * reaches pb_ok. An OK with nothing changed ends as a rejection, so the caller can read an
 * accepted result as a modified document. The name tree dialog rebuilds its whole list of entries
 * on writing, while the trigger dialog replaces only the entries that were edited.
 */
#include "scripting/scriptdialogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "engine/core/fx_textcodec.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_reference.h"
#include "engine/parser/cpdf_string.h"
#include "scripting/jsedit.h"

namespace {

// Above 96 dpi a dialog's minimum size grows with the screen density.
void ScaleMinimumSize(QDialog* dialog) {
    // Works from the current width and height, so it has to run after resize. At 144 dpi a dialog
    // of 595 by 433 gets a minimum of 892 by 649, the halves being cut off by the integer
    // division.
    const int dpi = dialog->logicalDpiX();
    if (dpi > 96)
        dialog->setMinimumSize(dialog->width() * dpi / 96, dialog->height() * dpi / 96);
}

// Used for names as well as scripts, so both are stored in the same text encoding.
std::unique_ptr<CPDF_String> TextString(const QString& text) {
    return std::make_unique<CPDF_String>(PDF_EncodeText(CFX_WideString::FromQString(text)));
}

// A new indirect action dictionary { /S /JavaScript /JS (script) }; its number.
FX_DWORD AddScriptAction(CPDF_Document* document, const QString& script) {
    // The document takes ownership of the dictionary; callers keep just the number and refer to
    // the action through it.
    auto action = std::make_unique<CPDF_Dictionary>();
    action->SetAtName("S", "JavaScript");
    action->SetAt("JS", TextString(script));
    return document->AddIndirectObject(std::move(action));
}

// Follows a reference before looking for the dictionary. A null value, or one that is not a
// dictionary, gives an empty script, so a malformed entry still gets its row in the list.
QString ScriptOf(const CPDF_Object* value) {
    const CPDF_Object* direct = value ? value->GetDirect() : nullptr;
    const CPDF_Dictionary* action = direct ? direct->AsDictionary() : nullptr;
    return action ? action->GetUnicodeTextBy("JS").ToQString() : QString();
}

// The leaves of a name tree in tree order, through Names and Kids (cycles and deep trees stop).
void WalkNameTree(const CPDF_Dictionary* node, int depth,
                  const std::function<void(const CFX_WideString&, const CPDF_Object*)>& visit) {
    // The null test also serves a document without the tree and a kid that is not a dictionary.
    // The root has depth 0, so the last level read is 32.
    if (!node || depth > 32)
        return;
    // Names is a flat array of key and value in turn. A last key without a value is dropped: five
    // elements give the pairs 0/1 and 2/3. The value is passed on unresolved, because the visitor
    // needs to see whether it is a reference.
    if (const CPDF_Array* names = node->GetArrayBy("Names"))
        for (int i = 0; i + 1 < names->GetCount(); i += 2)
            visit(names->GetUnicodeTextAt(i), names->GetElement(i + 1));
    if (const CPDF_Array* kids = node->GetArrayBy("Kids"))
        for (int i = 0; i < kids->GetCount(); ++i)
            WalkNameTree(kids->GetDictAt(i), depth + 1, visit);
}

}  // namespace

// ---- JavaScriptEditDialog --------------------------------------------------------------------

JavaScriptEditDialog::JavaScriptEditDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("JavaScriptEditDialog"));
    setWindowTitle(tr("Java Script Editor"));
    resize(717, 485);
    auto* grid = new QGridLayout(this);
    nameGroup_ = new QGroupBox(tr("Function Name"), this);
    name_ = new QLineEdit(nameGroup_);
    name_->setObjectName(QStringLiteral("lineEdit"));
    (new QVBoxLayout(nameGroup_))->addWidget(name_);
    auto* scriptGroup = new QGroupBox(tr("Java Script"), this);
    edit_ = new JSEdit(scriptGroup);
    (new QVBoxLayout(scriptGroup))->addWidget(edit_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(nameGroup_, 0, 0);
    grid->addWidget(scriptGroup, 1, 0);
    grid->addWidget(buttons, 2, 0);
    // Return is a new line in the script: Ctrl+Return is OK from the keyboard.
    auto* accept = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(accept, &QShortcut::activated, this, &QDialog::accept);
    edit_->setFocus();
}

void JavaScriptEditDialog::SetFunctionName(const QString& name) {
    name_->setText(name);
}

QString JavaScriptEditDialog::GetFunctionName() const {
    return name_->text();
}

void JavaScriptEditDialog::SetScript(const QString& script) {
    edit_->setPlainText(script);
}

QString JavaScriptEditDialog::GetScript() const {
    return edit_->toPlainText();
}

// Hides the whole group box, so its title goes together with the field.
void JavaScriptEditDialog::SetFunctionNameVisible(bool visible) {
    nameGroup_->setVisible(visible);
}

// Runs the editor modally on a copy of the caller's text. The script pointer must not be null; a
// null name means that the script has no name to edit, and the name group is then hidden.
bool JavaScriptEditDialog::Edit(QWidget* parent, QString* script, QString* name) {
    JavaScriptEditDialog dialog(parent);
    dialog.SetFunctionNameVisible(name != nullptr);
    if (name)
        dialog.SetFunctionName(*name);
    dialog.SetScript(*script);
    // On Cancel neither output has been touched, so callers can return at once without restoring
    // anything.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *script = dialog.GetScript();
    if (name)
        *name = dialog.GetFunctionName();
    return true;
}

// ---- JavaScriptDocumentDlg -------------------------------------------------------------------

JavaScriptDocumentDlg::JavaScriptDocumentDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("JavaScriptDocumentDlg"));
    setWindowTitle(tr("Document JavaScript"));
    resize(595, 433);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("Function Name"), this);
    group->setObjectName(QStringLiteral("groupBox_javascript"));
    auto* groupLayout = new QVBoxLayout(group);
    list_ = new QListWidget(group);
    list_->setObjectName(QStringLiteral("listWidget_Java"));
    groupLayout->addWidget(list_);
    auto* row = new QHBoxLayout;
    row->addStretch();
    // The slot is passed as a member pointer, so one helper builds and connects all three buttons.
    // They follow the stretch in the row, which pushes them to the right.
    auto addButton = [this, group, row](const QString& text, const char* name, void (JavaScriptDocumentDlg::*slot)()) {
        auto* button = new QPushButton(text, group);
        button->setObjectName(QLatin1String(name));
        row->addWidget(button);
        connect(button, &QPushButton::clicked, this, slot);
    };
    addButton(tr("Add"), "pushButton_add", &JavaScriptDocumentDlg::pushButton_add);
    addButton(tr("Edit"), "pushButton_edit", &JavaScriptDocumentDlg::pushButton_edit);
    addButton(tr("Delete"), "pushButton_delete", &JavaScriptDocumentDlg::pushButton_delete);
    groupLayout->addLayout(row);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    // OK goes to pb_ok and not straight to accept, since the scripts have to be written before the
    // dialog reports success.
    connect(buttons, &QDialogButtonBox::accepted, this, &JavaScriptDocumentDlg::pb_ok);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(list_, &QListWidget::itemDoubleClicked, this, &JavaScriptDocumentDlg::itemDoubleClicked);
    ScaleMinimumSize(this);
}

// Appends to the lists without clearing them first, so it is meant to be called once for each
// dialog. A missing root, Names or JavaScript entry simply leaves the list empty.
void JavaScriptDocumentDlg::SetDocument(CPDF_Document* document) {
    document_ = document;
    CPDF_Dictionary* root = document ? document->GetRoot() : nullptr;
    CPDF_Dictionary* names = root ? root->GetDictBy("Names") : nullptr;
    WalkNameTree(names ? names->GetDictBy("JavaScript") : nullptr, 0,
                 [this](const CFX_WideString& key, const CPDF_Object* value) {
                     // The three lists and the widget's rows share one index. Whatever adds or
                     // removes a row must do so in all four.
                     names_ << key.ToQString();
                     scripts_ << ScriptOf(value);
                     const CPDF_Reference* ref =
                         value && value->IsReference() ? static_cast<const CPDF_Reference*>(value) : nullptr;
                     // An action stored inline has no object number of its own, so its row gets 0
                     // and WriteScripts builds a new action from its text.
                     keptObjNums_ << (ref ? ref->GetRefObjNum() : 0u);
                     list_->addItem(key.ToQString());
                 });
}

// Returns the first free name from new_0 to new_99, so gaps are filled: with new_0 and new_2 taken
// the result is new_1. If all hundred are taken it falls back to the bare prefix.
QString JavaScriptDocumentDlg::NewScriptName() const {
    for (int n = 0; n < 100; ++n) {
        const QString name = QStringLiteral("new_%1").arg(n);
        if (!names_.contains(name))
            return name;
    }
    return QStringLiteral("new_");
}

void JavaScriptDocumentDlg::pushButton_add() {
    QString name = NewScriptName();
    QString script;
    if (!JavaScriptEditDialog::Edit(nullptr, &script, &name))
        return;
    // A name the user cleared is replaced by a generated one, so a new row is never stored without
    // a name.
    if (name.isEmpty())
        name = NewScriptName();
    names_ << name;
    scripts_ << script;
    keptObjNums_ << 0u;
    list_->addItem(name);
    changed_ = true;
}

void JavaScriptDocumentDlg::pushButton_edit() {
    const int row = list_->currentRow();
    if (row < 0 || row >= scripts_.size())
        return;
    QString name = list_->item(row)->text();
    QString script = scripts_[row];
    if (!JavaScriptEditDialog::Edit(nullptr, &script, &name))
        return;
    if (name.isEmpty()) {
        // The row's own old name does not count as taken.
        names_[row].clear();
        // For a row called new_0 whose name was cleared, new_0 is free again at this point and the
        // row gets it back.
        name = NewScriptName();
    }
    list_->item(row)->setText(name);
    names_[row] = name;
    scripts_[row] = script;
    // Zero makes WriteScripts build a new action from the edited text; with the old number left
    // here, the edit would be lost on saving. It is set after every OK, even if the text came back
    // the same.
    keptObjNums_[row] = 0;
    changed_ = true;
}

void JavaScriptDocumentDlg::itemDoubleClicked(QListWidgetItem*) {
    pushButton_edit();
}

void JavaScriptDocumentDlg::pushButton_delete() {
    const int row = list_->currentRow();
    if (row < 0 || row >= scripts_.size())
        return;
    // takeItem hands the item over to the caller, so it has to be deleted here. The row was read
    // beforehand, because removing the item moves the current row.
    delete list_->takeItem(row);
    names_.removeAt(row);
    scripts_.removeAt(row);
    keptObjNums_.removeAt(row);
    changed_ = true;
}

void JavaScriptDocumentDlg::pb_ok() {
    // Ending as a rejection keeps the caller from marking an unchanged document as modified.
    if (!changed_) {
        reject();
        return;
    }
    WriteScripts();
    accept();
}

// Replaces the tree's contents with one flat Names array built from the rows, creating the
// dictionaries on the way down if the document lacks them. Without a root there is nowhere to
// write and nothing happens.
void JavaScriptDocumentDlg::WriteScripts() {
    CPDF_Dictionary* root = document_ ? document_->GetRoot() : nullptr;
    if (!root)
        return;
    CPDF_Dictionary* names = root->GetDictBy("Names");
    if (!names) {
        names = new CPDF_Dictionary;
        root->SetAt("Names", names);
    }
    CPDF_Dictionary* node = names->GetDictBy("JavaScript");
    if (!node) {
        // The new node is an object of its own, so it is fetched again through its parent to get
        // the dictionary to fill.
        const FX_DWORD number = document_->AddIndirectObject(std::make_unique<CPDF_Dictionary>());
        names->SetAtReference("JavaScript", document_, number);
        node = names->GetDictBy("JavaScript");
    }
    // An old array that is an object of its own is deleted from the document. This must come
    // before RemoveAt, which drops the reference that holds its number.
    if (CPDF_Object* old = node->GetElement("Names"))
        if (old->IsReference())
            document_->DeleteIndirectObject(static_cast<CPDF_Reference*>(old)->GetRefObjNum());
    node->RemoveAt("Names");
    // The leaves now stand in this one array; kids would list the old entries a second time.
    node->RemoveAt("Kids");
    // Each row adds two elements, the key and then a reference to its action, so three rows make
    // an array of six. This is the layout WalkNameTree reads back.
    auto array = std::make_unique<CPDF_Array>();
    for (int i = 0; i < names_.size(); ++i) {
        array->Add(TextString(names_[i]));
        // An entry the user did not touch keeps its action, chain or other kind included.
        const FX_DWORD kept = keptObjNums_[i];
        // The number alone is not enough: if the document no longer has that object, the action is
        // built again from the script text.
        if (kept && document_->GetIndirectObject(kept))
            array->AddReference(document_, kept);
        else
            array->AddReference(document_, AddScriptAction(document_, scripts_[i]));
    }
    node->SetAt("Names", std::move(array));
}

// ---- ActionDocummentDlg ----------------------------------------------------------------------

namespace {
// The position in this array is also the row in the list and the index into texts_ and edited_.
// The row for Document Did Save is 2, and so is DS here; reordering one means reordering the
// other.
const char* const kDocumentTriggers[] = {"WC", "WS", "DS", "WP", "DP"};
}

ActionDocummentDlg::ActionDocummentDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ActionDocummentDlg"));
    setWindowTitle(tr("Document Actions"));
    resize(564, 536);
    auto* layout = new QVBoxLayout(this);
    auto* actions = new QGroupBox(tr("Actions"), this);
    auto* actionsLayout = new QVBoxLayout(actions);
    list_ = new QListWidget(actions);
    list_->setObjectName(QStringLiteral("listWidget"));
    list_->setMinimumHeight(167);
    list_->addItems({tr("Document Will Close"), tr("Document Will Save"), tr("Document Did Save"),
                     tr("Document Will Print"), tr("Document Did Print")});
    // Selected before the signals are connected, so the slot does not run yet; SetDocument fills
    // the preview for this first row.
    list_->setCurrentRow(0);
    actionsLayout->addWidget(list_);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* edit = new QPushButton(tr("Edit"), actions);
    edit->setObjectName(QStringLiteral("pushButton_edit"));
    row->addWidget(edit);
    actionsLayout->addLayout(row);
    layout->addWidget(actions);
    auto* scriptGroup = new QGroupBox(tr("Java Script"), this);
    preview_ = new QPlainTextEdit(scriptGroup);
    preview_->setObjectName(QStringLiteral("plainTextEdit"));
    preview_->setReadOnly(true);
    (new QVBoxLayout(scriptGroup))->addWidget(preview_);
    layout->addWidget(scriptGroup);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ActionDocummentDlg::pb_ok);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(edit, &QPushButton::clicked, this, &ActionDocummentDlg::pushButton_edit);
    // Both signals lead to the same slot. It only copies the current row's text into the preview,
    // so running twice for one click does no harm.
    connect(list_, &QListWidget::itemSelectionChanged, this, &ActionDocummentDlg::itemSelectionChanged);
    connect(list_, &QListWidget::currentRowChanged, this, &ActionDocummentDlg::itemSelectionChanged);
    connect(list_, &QListWidget::itemDoubleClicked, this, &ActionDocummentDlg::itemDoubleClicked);
    ScaleMinimumSize(this);
}

// Reads all five scripts up front. A trigger that is absent, or whose action carries no script,
// shows as empty text.
void ActionDocummentDlg::SetDocument(CPDF_Document* document) {
    document_ = document;
    CPDF_Dictionary* root = document ? document->GetRoot() : nullptr;
    CPDF_Dictionary* aa = root ? root->GetDictBy("AA") : nullptr;
    for (int i = 0; i < 5; ++i)
        texts_[i] = aa ? ScriptOf(aa->GetElement(kDocumentTriggers[i])) : QString();
    preview_->setPlainText(texts_[0]);
}

void ActionDocummentDlg::itemSelectionChanged() {
    // The list may report -1 when no row is current; the preview then keeps its text.
    const int row = list_->currentRow();
    if (row >= 0 && row < 5)
        preview_->setPlainText(texts_[row]);
}

void ActionDocummentDlg::itemDoubleClicked(QListWidgetItem*) {
    pushButton_edit();
}

void ActionDocummentDlg::pushButton_edit() {
    const int row = list_->currentRow();
    if (row < 0 || row >= 5)
        return;
    // The preview is read-only and follows the current row, so its text equals texts_[row].
    QString script = preview_->toPlainText();
    // No name is passed, as a trigger has none, so the editor shows the script alone.
    if (!JavaScriptEditDialog::Edit(nullptr, &script))
        return;
    preview_->setPlainText(script);
    texts_[row] = script;
    // The flag is kept per row so that WriteActions can leave the other triggers alone; changed_
    // only tells pb_ok whether there is anything to write.
    edited_[row] = true;
    changed_ = true;
}

void ActionDocummentDlg::pb_ok() {
    if (!changed_) {
        reject();
        return;
    }
    WriteActions();
    accept();
}

void ActionDocummentDlg::WriteActions() {
    CPDF_Dictionary* root = document_ ? document_->GetRoot() : nullptr;
    if (!root)
        return;
    CPDF_Dictionary* aa = root->GetDictBy("AA");
    // A missing AA is created as an object of its own and then looked up again through the root.
    if (!aa) {
        root->SetAtReference("AA", document_, document_->AddIndirectObject(std::make_unique<CPDF_Dictionary>()));
        aa = root->GetDictBy("AA");
    }
    for (int i = 0; i < 5; ++i) {
        // A trigger the user did not edit keeps its entry, a chain or another kind of action too.
        if (!edited_[i])
            continue;
        // The old entry goes first, so an edited trigger whose text is now empty ends up with no
        // action at all. Clearing row 1 removes WS, and the unedited rows keep what they had.
        aa->RemoveAt(kDocumentTriggers[i]);
        if (!texts_[i].isEmpty())
            aa->SetAtReference(kDocumentTriggers[i], document_, AddScriptAction(document_, texts_[i]));
    }
}
