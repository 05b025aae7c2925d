// The Attachment panel: the files embedded in the document (its EmbeddedFiles name tree) and
// in file-attachment annotations, with adding, opening, saving, renaming, describing and
// deleting. The name tree is written back entry by entry: only entries the user added,
// renamed, re-described or deleted change; every other entry keeps its objects as they are.
#pragma once

#include <QByteArray>
#include <functional>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include "document/documentservices.h"
#include "pageview/panelrows.h"
#include "panels/documentpanel.h"

class CPDF_Dictionary;
class CPDF_Document;
class QTabPage;
class EditTableColumnDelegate;
class NonEditTableColumnDelegate;
class QAction;
class QMenu;
class QTableWidget;

struct AttachmentRecord {
    int fileSpecObjNum = -1;
    int annotObjNum = -1;
    int pageObjNum = -1;
    QString name;
    QString description;
    QByteArray data;
    bool encrypted = false;
    QByteArray key;        // name-tree key; empty for a file added here
    bool changed = false;  // renamed or re-described since loading
};

// The page views add and drop the rows of file-attachment comments through AttachmentRows.
class QAttachment : public QWidget, public AttachmentsPanel, public AttachmentRows, public DocumentPanel {
    Q_OBJECT
public:
    QAttachment(QWidget* parent, bool locked);
    ~QAttachment() override;

    void SetDocument(CPDF_Document* doc) override { document_ = doc; }
    // Empties the list (before the rows of another document are read).
    void ClearRows();
    void LoadFromDocument(CPDF_Document* doc, bool read);
    void AddAnnotationRow(CPDF_Dictionary* fileSpec, int annotObjNum, int pageObjNum) override;
    void RemoveRowsOfObject(int annotObjNum) override;
    void OpenByObjectNumber(int annotObjNum);
    bool IsModified() const { return modified_; }
    bool HasFocus() const;
    void SaveToDocument(CPDF_Document* doc);
    // Adds a file from disk; false when the user cancelled a name clash or the file cannot be
    // read (it is then reported and not attached).
    bool EmbedFile(const QString& path);

    // "name(n)suffix" for the first n that no record (but the one of row `skip`) bears.
    QString UniqueName(const QString& base, const QString& suffix, int skip = -1) const;
    static QString DocumentSizeText(qint64 bytes);
    static QString DiskSizeText(qint64 bytes);
    // Whether a file of that name and content would run as a program when opened.
    static bool IsExecutableContent(const QString& name, const QByteArray& data);

    QTableWidget* Table() const { return table_; }
    const QVector<AttachmentRecord>& Records() const { return records_; }
    // The bytes of a row, asking for the password of an encrypted entry; false when they
    // cannot be had (an error has been shown where one applies).
    bool RowBytes(int row, QByteArray& bytes);
    // Writes the bytes of a row to a new private temporary file; empty on failure.
    QString WriteTemporaryCopy(int row, const QByteArray& bytes);
    // Asks for the password of encrypted entries (tests answer it).
    using PasswordPrompt = std::function<bool(QWidget* parent, const QString& name, QString& password)>;
    static void SetPasswordPrompt(PasswordPrompt prompt);
    // Where Save As writes (tests answer it): a file for one row, a folder for several.
    using SaveTargetPrompt = std::function<QString(QWidget* parent, const QString& proposal, bool folder)>;
    static void SetSaveTargetPrompt(SaveTargetPrompt prompt);

    // ---- the tab's document ----
    // Works on the tab's document: attachment comments made or deleted on a page reach the
    // list, a file attachment comment double-clicked on a page opens as its row does, changes
    // of the list are written into the document, and a row's comment shows its page.
    void Attach(QTabPage* tab);
    // What becomes of an attachment the list saved to a file (the list has asked the user
    // before handing over anything else than a PDF or XPS file): opened as a document of the
    // program, handed to the desktop, or refused (programs, scripts, launchers, and everything
    // while attachments and JavaScript are locked).
    enum class AttachmentUse { Document, Desktop, Refuse };
    static AttachmentUse ClassifyAttachment(const QString& path, bool locked);
    // Opens a PDF or XPS file as a document of the program (the main window installs it).
    using DocumentOpener = std::function<void(const QString& path)>;
    static void SetDocumentOpener(DocumentOpener opener);
    // Opens an attachment saved to `path` as ClassifyAttachment says.
    void OpenSavedFile(const QString& path);

public slots:
    void AddFile(bool = false);
    void SaveFile(bool = false);
    void Rename(bool = false);
    void OpenFile(bool = false);
    void DeleteAttachedFile(bool = false);
    void SelectAll(bool = false);
    void EditingFinished();
    void CellClicked(int row, int column);
    void CellDoubleClicked(int row, int column);
    void ItemSelectionChanged();

signals:
    void deleteAttach(QList<int> objNums, QList<int> pageNums);
    void gotoAttach(int objNum, int pageNum);
    void openAttachFile(QString fileName);
    void attachChanged();

protected:
    // The document's embedded files and file attachment comments.
    void SetDocument(QPDFDocument* document) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The tab whose document the list shows (none: a list on its own).
    QTabPage* tab_ = nullptr;
    static PasswordPrompt& PasswordPromptHolder();
    static SaveTargetPrompt& SaveTargetHolder();
    void AddRow(const AttachmentRecord& record, const QString& sizeText);
    void RemoveRow(int row);
    void ReplaceRow(int row);
    QList<int> SelectedRows() const;
    QString DefaultFolder() const;

    bool locked_;
    bool modified_ = false;
    CPDF_Document* document_ = nullptr;
    QTableWidget* table_ = nullptr;
    QVector<AttachmentRecord> records_;
    QList<QByteArray> deletedKeys_;
    QStringList temporaryFiles_;
    NonEditTableColumnDelegate* readOnly_ = nullptr;
    EditTableColumnDelegate* editing_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* insert_ = nullptr;
    QAction* delete_ = nullptr;
    QAction* saveAs_ = nullptr;
    QAction* rename_ = nullptr;
    QAction* open_ = nullptr;
    QAction* selectAll_ = nullptr;
};
