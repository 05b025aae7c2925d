/*
 * Shows the files embedded in a PDF as table rows and keeps one AttachmentRecord for each row. Row
 * n of the table and records_[n] must describe the same file, so rows are added, replaced and
 * removed in both together. SetDocument clears everything and LoadFromDocument walks the
 * EmbeddedFiles name tree, passing each file specification through AddAnnotationRow to AddRow.
 * Edits stay in the panel's own state: changed descriptions set flags in the record and modified_,
 * and removed name tree entries leave their keys in deletedKeys_.
 */
#include "panels/qattachment.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

#include "app/constants.h"
#include "app/settings/globalsettings.h"
#include "app/theme/iconmakers.h"
#include "app/theme/thememanager.h"
#include "app/util/files.h"
#include "app/util/uitext.h"
#include "engine/core/fx_textcodec.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine/parser/cpdf_string.h"
#include "panels/attachmentdelegates.h"
#include "panels/attachmentdecryption.h"
#include "platform/system/tempfolder.h"
#include "document/qpdfdocument.h"

namespace {

// Each missing link, from a null document to a catalog without Names, gives null, which
// NamesArrays turns into an empty list; callers can loop over the result without a check.
CPDF_Dictionary* EmbeddedFilesTree(CPDF_Document* doc) {
    CPDF_Dictionary* catalog = doc ? doc->GetRoot() : nullptr;
    CPDF_Dictionary* names = catalog ? catalog->GetDictBy("Names") : nullptr;
    return names && names->KeyExist("EmbeddedFiles") ? names->GetDictBy("EmbeddedFiles") : nullptr;
}

// The Names arrays of the tree that are read and written: the root's and those of its kids.
QList<CPDF_Array*> NamesArrays(CPDF_Dictionary* tree) {
    QList<CPDF_Array*> arrays;
    if (!tree)
        return arrays;
    if (CPDF_Array* names = tree->GetArrayBy("Names"))
        arrays << names;
    if (CPDF_Array* kids = tree->GetArrayBy("Kids")) {
        for (int i = 0; i < kids->GetCount(); ++i) {
            CPDF_Object* kid = kids->GetDirectObjectAt(i);
            if (kid && kid->IsDictionary())
                if (CPDF_Array* names = kid->AsDictionary()->GetArrayBy("Names"))
                    arrays << names;
        }
    }
    return arrays;
}

QString Text(const CFX_WideString& text) {
    return text.ToQString();
}

// IsExecutableContent compares these with a lower-cased suffix without its dot, so new entries
// must be written the same way.
const char* const kExecutableSuffixes[] = {"exe", "com", "bat", "cmd", "scr", "msi", "ps1", "vbs", "vbe", "js",
                                           "jse", "wsf", "wsh", "hta", "jar", "sh", "bash", "zsh", "csh", "ksh",
                                           "py", "pl", "rb", "php", "desktop", "appimage", "run", "bin", "elf",
                                           "lnk", "url", "reg", "so", "dll", "deb", "rpm", "apk", "command"};

}  // namespace

// The prompt is a function-local static, created at first use and shared by all panels. Returning
// a reference lets SetPasswordPrompt replace it in place.
QAttachment::PasswordPrompt& QAttachment::PasswordPromptHolder() {
    static PasswordPrompt prompt;
    return prompt;
}

QAttachment::SaveTargetPrompt& QAttachment::SaveTargetHolder() {
    static SaveTargetPrompt prompt;
    return prompt;
}

void QAttachment::SetPasswordPrompt(PasswordPrompt prompt) {
    PasswordPromptHolder() = std::move(prompt);
}

void QAttachment::SetSaveTargetPrompt(SaveTargetPrompt prompt) {
    SaveTargetHolder() = std::move(prompt);
}

QAttachment::QAttachment(QWidget* parent, bool locked) : QWidget(parent), locked_(locked) {
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto* label = new QLabel(tr("Attachment"), this);
    grid->addWidget(label, 0, 0, 1, 2);
    table_ = new QTableWidget(0, 4, this);
    table_->setHorizontalHeaderLabels({tr("Name"), tr("Description"), tr("Size"), tr("Location")});
    table_->setAlternatingRowColors(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setFocusPolicy(Qt::ClickFocus);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    // A view does not take ownership of its delegates, so the panel is their parent and deletes
    // them. Only column 1, the description, gets the editing delegate.
    readOnly_ = new NonEditTableColumnDelegate(this);
    editing_ = new EditTableColumnDelegate(this);
    table_->setItemDelegateForColumn(0, readOnly_);
    table_->setItemDelegateForColumn(1, editing_);
    table_->setItemDelegateForColumn(2, readOnly_);
    table_->setItemDelegateForColumn(3, readOnly_);
    connect(editing_, &EditTableColumnDelegate::EditingFinished, this, &QAttachment::EditingFinished);
    grid->addWidget(table_, 1, 0, 1, 10);
    setFocusPolicy(Qt::ClickFocus);
    setAcceptDrops(true);

    QSharedPointer<ThemeManager> theme = ThemeManager::Instance();
    // A null icon name gives an action without an icon. Capturing theme by reference is fine
    // because make is used only inside this constructor.
    auto make = [this, &theme](const QString& text, const char* icon, void (QAttachment::*slot)(bool)) {
        auto* action = new QAction(text, this);
        if (icon && theme)
            theme->SetIcon(action, ThemeManagerUtils::MakeActionIcon(QLatin1String(icon)));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    insert_ = make(tr("Insert"), "archive-insert", &QAttachment::AddFile);
    insert_->setShortcut(Qt::Key_Insert);
    delete_ = make(tr("Delete"), "trash-empty", &QAttachment::DeleteAttachedFile);
    delete_->setShortcut(Qt::Key_Delete);
    saveAs_ = make(UiText::SaveAs(), "document-save", &QAttachment::SaveFile);
    rename_ = make(UiText::Rename(), nullptr, &QAttachment::Rename);
    open_ = make(UiText::Open(), "document-open", &QAttachment::OpenFile);
    selectAll_ = make(UiText::SelectAll(), nullptr, &QAttachment::SelectAll);
    // Insert and Delete act only while the focus is within the panel, so they do not take these
    // keys from the rest of the window. That context applies to the widget an action is added to,
    // hence addAction.
    for (QAction* action : {insert_, delete_})
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut), addAction(action);
    // The label covers columns 0 and 1, and the four buttons take 6 to 9, ending flush with the
    // table, which spans ten columns.
    int column = 6;
    for (QAction* action : {open_, saveAs_, insert_, delete_}) {
        auto* button = new QToolButton(this);
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        button->setIconSize(ThemeManager::ToolbarIconSizeForWidget(this));
        grid->addWidget(button, 0, column++);
    }
    menu_ = new QMenu(this);
    menu_->addAction(insert_);
    menu_->addAction(rename_);
    menu_->addSeparator();
    menu_->addAction(delete_);
    menu_->addAction(saveAs_);
    menu_->addSeparator();
    menu_->addAction(open_);
    menu_->addAction(selectAll_);
    connect(table_, &QTableWidget::cellClicked, this, &QAttachment::CellClicked);
    connect(table_, &QTableWidget::cellDoubleClicked, this, &QAttachment::CellDoubleClicked);
    connect(table_, &QTableWidget::itemSelectionChanged, this, &QAttachment::ItemSelectionChanged);
    // Only a description that really differs counts as a change, so closing the editor with the
    // same text does not set modified_. The size test covers a table row that has no record yet.
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == 1 && item->row() < records_.size() && records_[item->row()].description != item->text()) {
            records_[item->row()].description = item->text();
            records_[item->row()].changed = true;
            modified_ = true;
        }
    });
    // The new, empty table has sent no selection signal, so the slot is run once by hand.
    ItemSelectionChanged();
}

// The entries of temporaryFiles_ are folders, each removed with all its contents.
QAttachment::~QAttachment() {
    // Copies handed to other programs, decrypted ones among them, do not outlive the panel.
    for (const QString& folder : temporaryFiles_)
        QDir(folder).removeRecursively();
}

// Besides the rows this drops pending changes: the keys of deleted entries and the modified mark
// are forgotten, so unsaved edits must be written before the call.
void QAttachment::ClearRows() {
    table_->setRowCount(0);
    records_.clear();
    deletedKeys_.clear();
    modified_ = false;
}

bool QAttachment::HasFocus() const {
    return table_->hasFocus();
}

QString QAttachment::DefaultFolder() const {
    const QString setting = GlobalSettings::Instance()->Value(QStringLiteral("openimagepath")).toString();
    // A stored folder that no longer exists is passed over in favour of the documents folder.
    if (!setting.isEmpty() && QDir(setting).exists())
        return setting;
    return DocumentsFolder() + QLatin1Char('/');
}

// ---- sizes and names ----------------------------------------------------------------------------

QString QAttachment::DocumentSizeText(qint64 bytes) {
    // The limits are inclusive: 1024 gives "1024 B", 1048576 still gives "1024.00 KB", and 1572864
    // gives "1.50 MB".
    double value = double(bytes);
    if (value <= 1024)
        return QString::number(value, 'g', 6) + QStringLiteral(" B");
    value /= 1024;
    if (value > 1024)
        return QString::number(value / 1024, 'f', 2) + QStringLiteral(" MB");
    return QString::number(value, 'f', 2) + QStringLiteral(" KB");
}

QString QAttachment::DiskSizeText(qint64 bytes) {
    // Whole kilobytes, rounded down, so 1536 bytes give "1.00 KB". A file of 1 to 1023 bytes is
    // raised to 1 so that it does not look empty; 0 stays "0.00 KB".
    qint64 kilobytes = bytes / 1024;
    if (kilobytes == 0 && bytes > 0)
        kilobytes = 1;
    return QString::number(double(kilobytes), 'f', 2) + QStringLiteral(" KB");
}

QString QAttachment::UniqueName(const QString& base, const QString& suffix, int skip) const {
    QString candidate = base + suffix;
    int n = 1;
    for (int i = 0; i < records_.size(); ++i) {
        // The row given as skip is left out, so its own name does not count as taken. A negative
        // value leaves out none.
        if (i == skip)
            continue;
        while (candidate == records_[i].name && n < 10000000) {
            candidate = base + QLatin1Char('(') + QString::number(n) + QLatin1Char(')') + suffix;
            if (candidate == records_[i].name)
                ++n;
        }
    }
    return candidate;
}

bool QAttachment::IsExecutableContent(const QString& name, const QByteArray& data) {
    // Only the part after the last dot counts, in any case: "setup.tar.SH" is judged as sh.
    const QString suffix = QFileInfo(name).suffix().toLower();
    for (const char* s : kExecutableSuffixes)
        if (suffix == QLatin1String(s))
            return true;
    // The leading bytes count whatever the name is, so a "notes.txt" starting with "#!" is
    // reported too. The ELF literal is split because E is a hex digit and would otherwise be read
    // as part of the \x7f escape.
    return data.startsWith("#!") || data.startsWith("\x7f" "ELF") || data.startsWith("MZ");
}

// ---- rows -------------------------------------------------------------------------------------

void QAttachment::AddRow(const AttachmentRecord& record, const QString& sizeText) {
    const int row = table_->rowCount();
    // The record is appended only at the end, so itemChanged must not reach its handler while the
    // table is one row ahead of records_.
    table_->blockSignals(true);
    table_->insertRow(row);
    table_->setItem(row, 0, new QTableWidgetItem(record.name));
    table_->setItem(row, 1, new QTableWidgetItem(record.description));
    table_->setItem(row, 2, new QTableWidgetItem(sizeText));
    QString location = tr("Attachment Tab");
    // A positive page object number marks a file that hangs on a page; GetPageIndex counts from 0,
    // so index 4 is shown as page 5.
    if (record.pageObjNum > 0) {
        const int index = document_ ? document_->GetPageIndex(FX_DWORD(record.pageObjNum)) : -1;
        location = tr("Page") + QLatin1Char(' ') + QString::number(index + 1);
    }
    table_->setItem(row, 3, new QTableWidgetItem(location));
    table_->blockSignals(false);
    records_.append(record);
}

void QAttachment::RemoveRow(int row) {
    // Only an entry read from the name tree has a key and no annotation. Its key is saved before
    // the record goes; a row without a key has nothing to remove from the tree.
    if (records_[row].annotObjNum == -1 && !records_[row].key.isEmpty())
        deletedKeys_ << records_[row].key;
    table_->removeRow(row);
    records_.removeAt(row);
}

void QAttachment::ReplaceRow(int row) {
    // The last row moves into the place of the given one. With five rows and row 1, record 4 lands
    // in slot 1 and the table shrinks to four. The last row itself, or an index out of range,
    // changes nothing.
    const int last = records_.size() - 1;
    if (row < 0 || row >= last)
        return;
    if (records_[row].annotObjNum == -1 && !records_[row].key.isEmpty())
        deletedKeys_ << records_[row].key;
    // The swap puts the replaced record at the end, where removeLast drops it.
    std::swap(records_[row], records_[last]);
    records_.removeLast();
    table_->blockSignals(true);
    // takeItem releases each cell from the last row first, because an item still owned by the
    // table cannot be set a second time; setItem deletes the cell it replaces.
    for (int c = 0; c < 4; ++c)
        table_->setItem(row, c, table_->takeItem(last, c));
    table_->removeRow(last);
    table_->blockSignals(false);
}

void QAttachment::AddAnnotationRow(CPDF_Dictionary* fileSpec, int annotObjNum, int pageObjNum) {
    if (!fileSpec)
        return;
    AttachmentRecord record;
    record.name = Text(fileSpec->GetUnicodeTextBy("UF"));
    // A file attached through an annotation takes its description from the annotation's Contents;
    // a name tree entry, passed with -1, uses Desc of the file specification.
    if (annotObjNum > 0) {
        CPDF_Object* annot = document_ ? document_->GetIndirectObject(FX_DWORD(annotObjNum)) : nullptr;
        record.description = annot && annot->GetDict() ? Text(annot->GetDict()->GetUnicodeTextBy("Contents")) : QString();
    } else {
        record.description = Text(fileSpec->GetUnicodeTextBy("Desc"));
    }
    CPDF_Dictionary* ef = fileSpec->GetDictBy("EF");
    CPDF_Stream* stream = ef ? ef->GetStreamBy("F") : nullptr;
    // Without an embedded stream no row is added, which LoadFromDocument has to allow for.
    if (stream) {
        CPDF_Dictionary* streamDict = stream->GetDict();
        CPDF_Array* filters = streamDict ? streamDict->GetArrayBy("Filter") : nullptr;
        if (filters)
            for (int i = 0; i < filters->GetCount(); ++i)
                if (CPDF_Object* f = filters->GetDirectObjectAt(i); f && f->IsName() && f->GetString() == "Crypt")
                    record.encrypted = true;
        CPDF_Dictionary* params = streamDict ? streamDict->GetDictBy("Params") : nullptr;
        qint64 length = 0;
        // The content of an encrypted stream with Params is not loaded here, so data stays empty.
        // The size comes from the Size entry, or from the stored byte count when that is 0.
        if (record.encrypted && params) {
            length = params->GetIntegerBy("Size");
            if (length == 0)
                length = qint64(stream->GetRawSize());
        } else {
            // acc is local, so the bytes are copied into the record before it goes. If loading
            // fails, the row still appears, with no data and size 0.
            CPDF_StreamAcc acc;
            if (acc.LoadAllData(stream))
                record.data = QByteArray(reinterpret_cast<const char*>(acc.GetData()), int(acc.GetSize()));
            length = record.data.size();
        }
        record.fileSpecObjNum = static_cast<int>(fileSpec->GetObjNum());
        record.annotObjNum = annotObjNum;
        record.pageObjNum = pageObjNum;
        AddRow(record, DocumentSizeText(length));
    }
    // AddRow blocks the table's signals, so the selection state is refreshed by hand.
    ItemSelectionChanged();
}

void QAttachment::LoadFromDocument(CPDF_Document* doc, bool read) {
    // Set before any row is read, because AddAnnotationRow and AddRow look up annotations and
    // pages through document_. With read false this is all that happens.
    document_ = doc;
    if (!read)
        return;
    for (CPDF_Array* names : NamesArrays(EmbeddedFilesTree(doc))) {
        // The array alternates names and file specifications, as in (a) dictA (b) dictB, so the
        // last string seen is the key of the dictionary after it.
        CFX_ByteString key;
        for (int i = 0; i < names->GetCount(); ++i) {
            CPDF_Object* element = names->GetDirectObjectAt(i);
            if (element && element->IsString()) {
                key = element->GetString();
                continue;
            }
            if (element && element->IsDictionary()) {
                const int before = records_.size();
                AddAnnotationRow(element->AsDictionary(), -1, -1);
                // The key is stored only if a row was really added; otherwise last() would be the
                // previous file and would get a wrong key.
                if (records_.size() > before)
                    records_.last().key = QByteArray(key.c_str(), key.GetLength());
            }
        }
    }
}

void QAttachment::RemoveRowsOfObject(int annotObjNum) {
    // Runs from the bottom up so that a removal does not shift rows still to be visited. Nothing
    // goes into deletedKeys_ here, unlike in RemoveRow. Passing -1 would match every row read from
    // the name tree.
    for (int row = records_.size() - 1; row >= 0; --row)
        if (records_[row].annotObjNum == annotObjNum) {
            table_->removeRow(row);
            records_.removeAt(row);
        }
}

void QAttachment::SetDocument(QPDFDocument* document) {
    // LoadFromDocument only appends, so the old rows must go first. document itself must not be
    // null, but a null engine document simply leaves the table empty.
    ClearRows();
    LoadFromDocument(document->GetCPDFDocument(), true);
}
