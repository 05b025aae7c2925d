// The attachments panel's commands and the writing of the name tree.
#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

#include "app/constants.h"
#include "app/util/files.h"
#include "app/util/messagebox.h"
#include "app/util/uitext.h"
#include "engine/core/fx_textcodec.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_reference.h"
#include "engine/parser/cpdf_stream.h"
#include "engine/parser/cpdf_string.h"
#include "panels/attachmentdecryption.h"
#include "panels/attachmentdelegates.h"
#include "panels/qattachment.h"
#include "platform/system/openfiles.h"
#include "platform/system/safefile.h"
#include "platform/system/tempfolder.h"

namespace {

// One encoding serves UF, Desc, Contents and the name-tree keys. New keys must go through it too,
// because SaveToDocument compares them byte for byte with those already in the tree.
CFX_ByteString TextBytes(const QString& text) {
    return PDF_EncodeText(CFX_WideString::FromQString(text));
}

// The file name as a byte string for F: ASCII stays, anything else becomes "_".
CFX_ByteString PortableFileName(const QString& name) {
    QByteArray bytes;
    // Works on UTF-16 units, so a character outside the basic plane becomes two underscores.
    // Control characters and DEL are replaced as well: "résumé.pdf" gives "r_sum_.pdf". The full
    // name is kept in UF, which the callers write beside F.
    for (QChar c : name)
        bytes.append(c.unicode() >= 0x20 && c.unicode() < 0x7f ? char(c.unicode()) : '_');
    return CFX_ByteString(bytes.constData(), bytes.size());
}

void Critical(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, QLatin1String(Pardeel::kProductName), text, QMessageBox::Ok);
}

// Pair (key, value) positions of a Names array and the key found at each.
int FindKey(CPDF_Array* names, const QByteArray& key) {
    // A linear scan, so it does not depend on the keys being sorted. The bound i + 1 < count
    // ignores a trailing key without a value, so the value can be read at i + 1 of the returned
    // position.
    for (int i = 0; i + 1 < names->GetCount(); i += 2) {
        CPDF_Object* k = names->GetDirectObjectAt(i);
        if (k && k->IsString()) {
            const CFX_ByteString bytes = k->GetString();
            if (QByteArray(bytes.c_str(), bytes.GetLength()) == key)
                return i;
        }
    }
    return -1;
}

// The caller passes an even position below the count. A missing object reads as an empty key,
// which sorts before all others.
QByteArray KeyAt(CPDF_Array* names, int i) {
    CPDF_Object* k = names->GetDirectObjectAt(i);
    const CFX_ByteString bytes = k ? k->GetString() : CFX_ByteString();
    return QByteArray(bytes.c_str(), bytes.GetLength());
}

}  // namespace

// ---- adding -------------------------------------------------------------------------------------

bool QAttachment::EmbedFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        QMessageBox::warning(this, QLatin1String(Pardeel::kProductName),
                             tr("The file \"%1\" cannot be read; it was not attached.").arg(path));
        // True keeps the loops of AddFile and dropEvent going with the remaining files; a
        // cancelled name clash is the one case that returns false and stops them.
        return true;
    }
    const QByteArray bytes = file.readAll();
    QString name = FileNameFromPath(path);
    int replaceRow = -1;
    for (int i = 0; i < records_.size(); ++i) {
        if (records_[i].name != name)
            continue;
        QMessageBox box;
        box.setText(tr("File ") + name + tr(" is already attached."));
        box.setInformativeText(tr("Replace the file or give it a unique name?"));
        QPushButton* replace = box.addButton(tr("Replace"), QMessageBox::ActionRole);
        QPushButton* rename = box.addButton(tr("Rename"), QMessageBox::ActionRole);
        QPushButton* cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
        box.exec();
        if (box.clickedButton() == rename) {
            const QFileInfo info(FileNameFromPath(path));
            // The loop goes on with the new name, so the records after this one are compared with
            // that and not with the name on disk. baseName and completeSuffix split at the first
            // dot: "a.tar.gz" becomes "a" and ".tar.gz", and the number goes between them.
            name = UniqueName(info.baseName(), QLatin1Char('.') + info.completeSuffix());
        } else if (box.clickedButton() == replace) {
            emit deleteAttach({records_[i].annotObjNum}, {records_[i].pageObjNum});
            // Only the row is remembered here. The old record stays in place until the new one has
            // been added, so the loop can go on over an unchanged list.
            replaceRow = i;
        } else if (box.clickedButton() == cancel) {
            return false;
        }
    }
    // annotObjNum stays -1 and the key stays empty; by these two SaveToDocument recognises a
    // record that still needs a stream, a file specification and a name-tree entry.
    AttachmentRecord record;
    record.name = name;
    record.data = bytes;
    AddRow(record, DiskSizeText(bytes.size()));
    modified_ = true;
    if (replaceRow >= 0)
        ReplaceRow(replaceRow);
    ItemSelectionChanged();
    return true;
}

// Unlike dropEvent, which writes after each file, this writes the tree once after all chosen files
// have been added.
void QAttachment::AddFile(bool) {
    const QStringList paths = QFileDialog::getOpenFileNames(this, UiText::Open(), DefaultFolder());
    for (const QString& path : paths)
        if (!path.isEmpty() && !EmbedFile(path))
            return;
    SaveToDocument(document_);
    emit attachChanged();
}

void QAttachment::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (!mime || !mime->hasFormat(QStringLiteral("text/uri-list")))
        return;
    // One local regular file among the URLs is enough to accept the drag; dropEvent skips the
    // others. For a URL that is not local, toLocalFile is empty and the test fails. Without the
    // acceptance Qt would not deliver the drop.
    for (const QUrl& url : mime->urls())
        if (QFileInfo(url.toLocalFile()).isFile()) {
            event->acceptProposedAction();
            return;
        }
}

void QAttachment::dropEvent(QDropEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        const QString local = url.toLocalFile();
        if (!QFileInfo(local).isFile())
            continue;
        if (!EmbedFile(local))
            return;
        // Written file by file, so a clash cancelled at a later file leaves the earlier ones
        // already in the document.
        SaveToDocument(document_);
        emit attachChanged();
        event->acceptProposedAction();
    }
}

// ---- deleting, renaming, describing -------------------------------------------------------------

void QAttachment::DeleteAttachedFile(bool) {
    QMessageBox box(QMessageBox::Warning, QString(),
                    tr("Are you sure?") + QLatin1Char('\n') +
                        tr("The removed Attachment cannot be recovered with undo operation."),
                    QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    if (box.exec() != QMessageBox::Ok)
        return;
    QList<int> objNums, pageNums;
    // From the last row up, because RemoveRow shifts the rows below it. With rows 1 and 3
    // selected, 3 goes first and 1 keeps its number; the other way round, row 3 would have become
    // row 2.
    for (int row = records_.size() - 1; row >= 0; --row) {
        QTableWidgetItem* item = table_->item(row, 0);
        if (!item || !item->isSelected())
            continue;
        // The numbers are read before RemoveRow drops the record. The two lists run in parallel,
        // one page per annotation, and go out in a single signal after the loop; files of the name
        // tree have no annotation and are left out.
        if (records_[row].annotObjNum > 0) {
            objNums << records_[row].annotObjNum;
            pageNums << records_[row].pageObjNum;
        }
        RemoveRow(row);
        modified_ = true;
        emit attachChanged();
    }
    if (!objNums.isEmpty())
        emit deleteAttach(objNums, pageNums);
    ItemSelectionChanged();
}

void QAttachment::Rename(bool) {
    const int row = table_->currentRow();
    if (row < 0 || row >= records_.size())
        return;
    // The editing delegate is set just long enough for editItem to open the editor. Afterwards the
    // name column belongs to the read-only delegate again, as a double-click there opens the file.
    table_->setItemDelegateForColumn(0, editing_);
    QTableWidgetItem* item = table_->item(row, 0);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    table_->editItem(item);
    table_->setItemDelegateForColumn(0, readOnly_);
}

// Takes the edited text from the current cell: column 1 is the description, anything else counts
// as the name. For an attachment comment the change is written into its objects at once, because
// SaveToDocument skips those records; for a name-tree entry the changed flag makes SaveToDocument
// write it.
void QAttachment::EditingFinished() {
    const int row = table_->currentRow();
    QTableWidgetItem* current = table_->currentItem();
    if (current && row >= 0 && row < records_.size()) {
        AttachmentRecord& record = records_[row];
        if (current->column() == 1) {
            record.description = current->text();
            record.changed = true;
            if (record.annotObjNum > 0 && document_)
                if (CPDF_Object* annot = document_->GetIndirectObject(FX_DWORD(record.annotObjNum)); annot && annot->IsDictionary())
                    annot->AsDictionary()->SetAt("Contents", std::make_unique<CPDF_String>(TextBytes(current->text())));
        } else if (QTableWidgetItem* nameItem = table_->item(row, 0)) {
            const QString typed = nameItem->text();
            if (typed != record.name) {
                // The old extension is kept whatever was typed: "notes.txt" typed over "plan.pdf"
                // passes "notes" and ".pdf". Passing the row keeps the record's present name from
                // counting as a clash with itself.
                const QString name = UniqueName(QFileInfo(typed).baseName(),
                                                QLatin1Char('.') + QFileInfo(record.name).completeSuffix(), row);
                // setText would otherwise make the table report a cell change for text that the
                // code, not the user, put there.
                table_->blockSignals(true);
                nameItem->setText(name);
                table_->blockSignals(false);
                record.name = name;
                record.changed = true;
                if (record.annotObjNum > 0 && record.fileSpecObjNum > 0 && document_)
                    if (CPDF_Object* fs = document_->GetIndirectObject(FX_DWORD(record.fileSpecObjNum)); fs && fs->IsDictionary()) {
                        fs->AsDictionary()->SetAt("UF", std::make_unique<CPDF_String>(TextBytes(name)));
                        fs->AsDictionary()->SetAtString("F", PortableFileName(name));
                    }
            }
        }
    }
    emit attachChanged();
    modified_ = true;
}

// ---- opening and saving attachments ---------------------------------------------------------

QList<int> QAttachment::SelectedRows() const {
    // selectedRows() lists a row only when all its columns are selected, so single selected cells
    // do not count.
    QList<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        rows << index.row();
    return rows;
}

// The row must be valid; it is not checked here. Bytes of a plain entry come from the record,
// those of an encrypted one are decrypted anew at each call, so the password is asked for each
// time. A missing prompt, a refusal or an empty password ends it without a message.
bool QAttachment::RowBytes(int row, QByteArray& bytes) {
    const AttachmentRecord& record = records_[row];
    if (!record.encrypted) {
        bytes = record.data;
        return true;
    }
    QString password;
    const bool given = PasswordPromptHolder() ? PasswordPromptHolder()(this, record.name, password) : false;
    if (!given || password.isEmpty())
        return false;
    CPDF_Object* object = document_ ? document_->GetIndirectObject(FX_DWORD(record.fileSpecObjNum)) : nullptr;
    if (!object || !object->GetDict())
        return false;
    // A handler of its own: the document's parser and security state are never touched, so a
    // wrong password leaves every later read and save as it was.
    if (!DecryptEmbeddedFile(document_, object->GetDict(), password, bytes)) {
        ShowMessageBox(tr("Error"));
        return false;
    }
    return true;
}

QString QAttachment::WriteTemporaryCopy(int row, const QByteArray& bytes) {
    const QString base = PrivateTempFolder();
    if (base.isEmpty())
        return QString();
    // A new folder for each copy lets the file keep the attachment's own name even when several
    // attachments share it.
    QTemporaryDir folder(base + QStringLiteral("/attachment-XXXXXX"));
    if (!folder.isValid())
        return QString();
    // The file has to outlive this function, since whatever opens it does so after the return. The
    // folder's path is noted in temporaryFiles_ instead.
    folder.setAutoRemove(false);
    // The name comes from the document and may hold a path, so the last part alone is used. "."
    // and ".." would name a folder, and an empty name nothing at all; all three become
    // "attachment".
    QString name = FileNameFromPath(records_[row].name);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("attachment");
    const QString path = folder.filePath(name);
    temporaryFiles_ << folder.path();
    QFile file(path);
    // NewOnly makes the open fail if the file already exists. A short write counts as a failure
    // too, and the partial file is removed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size()) {
        file.remove();
        return QString();
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.close();
    return path;
}

// Works on the selected rows, in steps that can each end a row: getting the bytes, the check for
// programs, the question, the temporary copy. The first three go on with the next row, while a
// failed temporary copy ends the whole run.
void QAttachment::OpenFile(bool) {
    if (locked_) {
        Critical(this, tr("You don't have the permission to open attachments"));
        return;
    }
    for (int row : SelectedRows()) {
        QByteArray bytes;
        if (!RowBytes(row, bytes))
            continue;
        const QString name = records_[row].name;
        if (IsExecutableContent(name, bytes)) {
            QMessageBox::warning(this, QLatin1String(Pardeel::kProductName),
                                 tr("The attachment \"%1\" is a program or a script and is not opened.").arg(name));
            continue;
        }
        // suffix() is the part after the last dot, in lower case here, so "Report.v2.PDF" counts
        // as "pdf" and opens without the question.
        const QString suffix = QFileInfo(name).suffix().toLower();
        const bool ownKind = suffix == QLatin1String("pdf") || suffix == QLatin1String("xps");
        // The question belongs here because openAttachFile hands on nothing but a path. No is the
        // default button, so pressing Enter does not open the file.
        if (!ownKind &&
            QMessageBox::question(this, QLatin1String(Pardeel::kProductName),
                                  tr("Open the attachment \"%1\" (%2) with another program?")
                                      .arg(name, QMimeDatabase().mimeTypeForFileNameAndData(name, bytes).name()),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            continue;
        const QString path = WriteTemporaryCopy(row, bytes);
        if (path.isEmpty()) {
            QMessageBox::warning(this, QLatin1String(Pardeel::kProductName),
                                 tr("The attachment \"%1\" could not be written to a temporary file.").arg(name));
            return;
        }
        emit openAttachFile(path);
    }
}

void QAttachment::OpenByObjectNumber(int annotObjNum) {
    int found = -1;
    for (int row = 0; row < records_.size() && found < 0; ++row)
        if (records_[row].annotObjNum == annotObjNum)
            found = row;
    if (found < 0 && document_ && annotObjNum > 0) {
        // An attachment comment the document came with joins the list when it is first opened.
        CPDF_Object* object = document_->GetIndirectObject(FX_DWORD(annotObjNum));
        CPDF_Dictionary* annot = object ? object->GetDict() : nullptr;
        if (annot && annot->GetNameBy("Subtype") == "FileAttachment") {
            CPDF_Dictionary* page = annot->GetDictBy("P");
            const int before = records_.size();
            // A comment without a P entry is listed with page -1. The record count is compared
            // afterwards because AddAnnotationRow returns nothing that tells whether a row was
            // added.
            AddAnnotationRow(annot->GetDictBy("FS"), annotObjNum, page ? int(page->GetObjNum()) : -1);
            if (records_.size() > before)
                found = records_.size() - 1;
        }
    }
    if (found < 0)
        return;
    // OpenFile takes no row but reads the selection, so the found row has to be made current
    // first.
    table_->setCurrentCell(found, 0);
    OpenFile();
}

void QAttachment::SaveFile(bool) {
    if (locked_) {
        Critical(this, tr("You don't have the permission to save attachments"));
        return;
    }
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    const QString folder = DefaultFolder();
    auto write = [this](const QString& path, const QByteArray& bytes) {
        // An attachment never lands on the file of an open tab.
        QString reason = OpenFiles::RefusalText(path);
        // A refusal leaves its text in reason and skips the writing; otherwise WriteFileSafely
        // gets the same string for its own error, so the message has one source either way.
        if (!reason.isEmpty() || !WriteFileSafely(path, bytes, &reason))
            QMessageBox::warning(this, QLatin1String(Pardeel::kProductName),
                                 tr("The attachment could not be saved as \"%1\": %2").arg(path, reason));
    };
    auto ask = [this](const QString& proposal, bool forFolder) {
        if (SaveTargetHolder())
            return SaveTargetHolder()(this, proposal, forFolder);
        return forFolder ? QFileDialog::getExistingDirectory(this, UiText::SelectFolder(), proposal,
                                                             QFileDialog::ShowDirsOnly)
                         : QFileDialog::getSaveFileName(this, UiText::SaveAs(), proposal);
    };
    if (rows.size() == 1) {
        // The target is asked for before the bytes, so a cancelled dialog never leads to a
        // password prompt. Cutting the stored name down to its last part keeps the proposal inside
        // the default folder.
        const QString path = ask(QDir(folder).filePath(FileNameFromPath(records_[rows[0]].name)), false);
        QByteArray bytes;
        if (!path.isEmpty() && RowBytes(rows[0], bytes))
            write(path, bytes);
        return;
    }
    const QString directory = ask(folder, true);
    if (directory.isEmpty())
        return;
    for (int row : rows) {
        const QFileInfo info(FileNameFromPath(records_[row].name));
        const QString suffix = QLatin1Char('.') + info.completeSuffix();
        QByteArray bytes;
        // MakeUniqueFilePath gets the path without its suffix and the suffix apart; its result
        // lacks the suffix, which is therefore added again. A row whose bytes cannot be had is
        // skipped and the others are still saved.
        if (RowBytes(row, bytes))
            write(MakeUniqueFilePath(QDir(directory).filePath(info.baseName()), suffix) + suffix, bytes);
    }
}

// ---- other slots -----------------------------------------------------------------------------

void QAttachment::SelectAll(bool) {
    table_->selectAll();
}

void QAttachment::CellClicked(int row, int) {
    // Files of the name tree have no annotation and so no page to go to; clicking them emits
    // nothing.
    if (row >= 0 && row < records_.size() && records_[row].annotObjNum > 0)
        emit gotoAttach(records_[row].annotObjNum, records_[row].pageObjNum);
}

void QAttachment::CellDoubleClicked(int, int column) {
    if (column == 0)
        OpenFile();
}

// Besides following the selection, it is called after adding and deleting and before the context
// menu opens, so that the actions match the rows at that moment.
void QAttachment::ItemSelectionChanged() {
    const bool any = !table_->selectedItems().isEmpty();
    delete_->setEnabled(any);
    saveAs_->setEnabled(any);
    open_->setEnabled(any);
    selectAll_->setEnabled(table_->rowCount() > 0);
}

void QAttachment::contextMenuEvent(QContextMenuEvent* event) {
    ItemSelectionChanged();
    menu_->exec(event->globalPos());
}

// ---- writing the name tree --------------------------------------------------------------------

void QAttachment::SaveToDocument(CPDF_Document* doc) {
    document_ = doc;
    CPDF_Dictionary* catalog = doc ? doc->GetRoot() : nullptr;
    if (!catalog)
        return;
    // Reset only once there is a catalog to write into; without one the function has returned and
    // the changes still count as unsaved.
    modified_ = false;
    CPDF_Dictionary* names = catalog->GetDictBy("Names");
    if (!names) {
        catalog->SetAt("Names", std::make_unique<CPDF_Dictionary>());
        // The dictionary was moved into the catalog, which now owns it, so the pointer to work
        // with is fetched back from there.
        names = catalog->GetDictBy("Names");
    }
    CPDF_Dictionary* tree = names->GetDictBy("EmbeddedFiles");
    if (!tree) {
        auto made = std::make_unique<CPDF_Dictionary>();
        made->SetAt("Names", std::make_unique<CPDF_Array>());
        const FX_DWORD objnum = doc->AddIndirectObject(std::move(made));
        names->SetAtReference("EmbeddedFiles", doc, objnum);
        tree = names->GetDictBy("EmbeddedFiles");
    }
    // The arrays the entries live in: the root's, or those of its kids.
    QList<CPDF_Array*> arrays;
    if (CPDF_Array* root = tree->GetArrayBy("Names"))
        arrays << root;
    if (CPDF_Array* kids = tree->GetArrayBy("Kids"))
        for (int i = 0; i < kids->GetCount(); ++i)
            if (CPDF_Object* kid = kids->GetDirectObjectAt(i); kid && kid->IsDictionary())
                if (CPDF_Array* a = kid->AsDictionary()->GetArrayBy("Names"))
                    arrays << a;
    if (arrays.isEmpty()) {
        tree->SetAt("Names", std::make_unique<CPDF_Array>());
        arrays << tree->GetArrayBy("Names");
    }
    // Deleted entries: their pairs go; their objects stay, since they may be referenced elsewhere.
    for (const QByteArray& key : deletedKeys_)
        for (CPDF_Array* a : arrays)
            if (int i = FindKey(a, key); i >= 0)
                a->RemoveAt(i, 2);
    // Cleared so that the next save does not delete a new entry that has meanwhile taken the same
    // key.
    deletedKeys_.clear();
    QSet<QByteArray> used;
    // Gathered after the deletions, so a freed key can be taken again: with "a.pdf" deleted and
    // another "a.pdf" added, the new entry gets "a.pdf" and not "a.pdf(1)".
    for (CPDF_Array* a : arrays)
        for (int i = 0; i + 1 < a->GetCount(); i += 2)
            used.insert(KeyAt(a, i));
    for (int row = 0; row < records_.size(); ++row) {
        AttachmentRecord& record = records_[row];
        // Files of attachment comments hang on their annotation, not on this tree; EditingFinished
        // has already written their changes.
        if (record.annotObjNum != -1)
            continue;
        if (!record.key.isEmpty()) {
            if (!record.changed)
                continue;
            // Renamed or re-described: only those keys of the file specification change.
            CPDF_Dictionary* spec = nullptr;
            for (CPDF_Array* a : arrays)
                if (int i = FindKey(a, record.key); i >= 0)
                    if (CPDF_Object* value = a->GetDirectObjectAt(i + 1); value && value->IsDictionary())
                        spec = value->AsDictionary();
            if (spec) {
                // The key stays as it was even when the name changes, so the entry keeps its
                // sorted place and record.key still finds it at the next save.
                spec->SetAt("UF", std::make_unique<CPDF_String>(TextBytes(record.name)));
                spec->SetAtString("F", PortableFileName(record.name));
                spec->SetAt("Desc", std::make_unique<CPDF_String>(TextBytes(record.description)));
            }
            record.changed = false;
            continue;
        }
        // A new entry: the stream, then the file specification with F and UF.
        auto streamDict = std::make_unique<CPDF_Dictionary>();
        streamDict->SetAtName("Type", "EmbeddedFile");
        auto params = std::make_unique<CPDF_Dictionary>();
        params->SetAtInteger("Size", record.data.size());
        streamDict->SetAt("Params", std::move(params));
        auto stream = std::make_unique<CPDF_Stream>(reinterpret_cast<const uint8_t*>(record.data.constData()),
                                                    size_t(record.data.size()), std::move(streamDict));
        const FX_DWORD streamNum = doc->AddIndirectObject(std::move(stream));
        auto spec = std::make_unique<CPDF_Dictionary>();
        spec->SetAtName("Type", "Filespec");
        spec->SetAtString("F", PortableFileName(record.name));
        spec->SetAt("UF", std::make_unique<CPDF_String>(TextBytes(record.name)));
        spec->SetAt("Desc", std::make_unique<CPDF_String>(TextBytes(record.description)));
        auto ef = std::make_unique<CPDF_Dictionary>();
        // Both keys refer to the same stream object, so the bytes are stored once.
        ef->SetAtReference("F", doc, streamNum);
        ef->SetAtReference("UF", doc, streamNum);
        spec->SetAt("EF", std::move(ef));
        const FX_DWORD specNum = doc->AddIndirectObject(std::move(spec));
        const CFX_ByteString keyBytes = TextBytes(record.name);
        QByteArray key(keyBytes.c_str(), keyBytes.GetLength());
        // The number goes into the key alone, after the whole name: if "a.pdf" is taken, the key
        // becomes "a.pdf(1)", then "a.pdf(2)", while UF keeps "a.pdf".
        for (int n = 1; used.contains(key); ++n) {
            const CFX_ByteString numbered =
                TextBytes(record.name + QLatin1Char('(') + QString::number(n) + QLatin1Char(')'));
            key = QByteArray(numbered.c_str(), numbered.GetLength());
        }
        used.insert(key);
        // Into the array whose keys it sorts among (the last one when it sorts after all),
        // at its sorted place, keeping the Limits of a kid right.
        CPDF_Array* target = arrays.last();
        // The first array whose last key is not below the new one takes it. With one kid holding a
        // to f and another m to t, "h" goes to the second and "z", above both, to the last array.
        // This relies on the arrays standing in key order.
        for (CPDF_Array* a : arrays)
            if (a->GetCount() >= 2 && key <= KeyAt(a, a->GetCount() - 2)) {
                target = a;
                break;
            }
        // The start value is the end of the last full pair, so an odd count of 5 gives 4. With the
        // keys b and d, "c" is not below b at 0 but is below d at 2, so it goes in at 2 and d
        // moves to 4.
        int at = target->GetCount() - target->GetCount() % 2;
        for (int i = 0; i + 1 < target->GetCount(); i += 2)
            if (key < KeyAt(target, i)) {
                at = i;
                break;
            }
        target->InsertAt(at, std::make_unique<CPDF_String>(CFX_ByteString(key.constData(), key.size())));
        // Key and reference must go in side by side, since every reader here steps through the
        // array in twos.
        target->InsertAt(at + 1, std::make_unique<CPDF_Reference>(doc, specNum));
        // With the key set, the next save treats the record as an existing entry; left empty, the
        // file would be added a second time.
        record.key = key;
        record.fileSpecObjNum = static_cast<int>(specNum);
    }
    // Kids carry the key range they hold.
    if (CPDF_Array* kids = tree->GetArrayBy("Kids"))
        for (int i = 0; i < kids->GetCount(); ++i)
            if (CPDF_Object* kid = kids->GetDirectObjectAt(i); kid && kid->IsDictionary())
                if (CPDF_Array* a = kid->AsDictionary()->GetArrayBy("Names"); a && a->GetCount() >= 2) {
                    auto limits = std::make_unique<CPDF_Array>();
                    // Done after all removals and insertions, since either can change a kid's
                    // first or last key. In the example above, the kid that held m to t now starts
                    // with "h" and gets the limits h and t.
                    const QByteArray low = KeyAt(a, 0), high = KeyAt(a, a->GetCount() - 2);
                    limits->AddString(CFX_ByteString(low.constData(), low.size()));
                    limits->AddString(CFX_ByteString(high.constData(), high.size()));
                    kid->AsDictionary()->SetAt("Limits", std::move(limits));
                }
}
