// The attachments panel over its tab's document.
#include "panels/qattachment.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

#include "app/constants.h"
#include "app/util/desktopopener.h"
#include "app/util/files.h"
#include "document/qpdfdocument.h"
#include "engine/parser/cpdf_document.h"
#include "tabs/qtabpage.h"

namespace {

QAttachment::DocumentOpener& OpenerHolder() {
    static QAttachment::DocumentOpener opener;
    return opener;
}

void ShowAttachmentMessage(QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, QLatin1String(Pardeel::kProductName), text);
}

}  // namespace

void QAttachment::SetDocumentOpener(DocumentOpener opener) {
    OpenerHolder() = std::move(opener);
}

void QAttachment::Attach(QTabPage* tab) {
    tab_ = tab;
    QPDFDocument* document = tab->Document();
    connect(this, &QAttachment::openAttachFile, this, &QAttachment::OpenSavedFile);
    // A file attachment comment double-clicked on a page opens as the list's row does.
    connect(document, &QPDFDocument::openAttachFile, this, &QAttachment::OpenByObjectNumber);
    // Attachment comments made or deleted on a page reach the list through the page views.
    document->SetAttachmentsPanel(this);
    // A list that goes before its document is taken back from the page views.
    connect(this, &QObject::destroyed, document, [document] { document->SetAttachmentsPanel(nullptr); });
    connect(this, &QAttachment::attachChanged, this, [this, document] {
        if (IsModified())
            SaveToDocument(document->GetCPDFDocument());
        document->SetModified(true);
    });
    connect(this, &QAttachment::deleteAttach, this, [document](QList<int> objNums, QList<int> pageNums) {
        QList<int> annots, pages;
        for (int i = 0; i < objNums.size(); ++i)
            if (objNums[i] > 0) {
                annots << objNums[i];
                pages << pageNums.value(i, -1);
            }
        if (!annots.isEmpty())
            document->DeleteAttach(annots, pages);
    });
    connect(this, &QAttachment::gotoAttach, this, [tab, document](int, int pageObjNum) {
        CPDF_Document* engine = document->GetCPDFDocument();
        const int index = engine ? engine->GetPageIndex(FX_DWORD(pageObjNum)) : -1;
        if (index >= 0)
            tab->GoToPage(index);
    });
}

QAttachment::AttachmentUse QAttachment::ClassifyAttachment(const QString& path, bool locked) {
    if (locked)
        return AttachmentUse::Refuse;
    const QFileInfo info(path);
    QFile file(path);
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(16) : QByteArray();
    if (IsExecutableContent(info.fileName(), head) || info.isExecutable())
        return AttachmentUse::Refuse;
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("pdf") || suffix == QLatin1String("xps"))
        return AttachmentUse::Document;
    return AttachmentUse::Desktop;
}

void QAttachment::OpenSavedFile(const QString& path) {
    // Messages go to the tab page the list sits in.
    QWidget* parent = tab_ ? static_cast<QWidget*>(tab_) : window();
    switch (ClassifyAttachment(path, HasAttachmentJsLockFile())) {
        case AttachmentUse::Refuse:
            ShowAttachmentMessage(parent, tr("The attachment \"%1\" is not opened.").arg(QFileInfo(path).fileName()));
            return;
        case AttachmentUse::Document:
            if (OpenerHolder())
                OpenerHolder()(path);
            return;
        case AttachmentUse::Desktop:
        {
            // The path is one argument of the desktop's opener, never a command line; its answer
            // may come after the list has gone.
            const QPointer<QWidget> owner(parent);
            const QString name = QFileInfo(path).fileName();
            if (!DesktopOpener::Open(QFileInfo(path).absoluteFilePath(), name,
                                     [owner](const QString& text) { ShowAttachmentMessage(owner, text); }))
                ShowAttachmentMessage(parent, DesktopOpener::FailedMessage(false));
            return;
        }
    }
}
