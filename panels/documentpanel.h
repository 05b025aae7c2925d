// What every side panel of a document tab has in common: the hub gives it the document and
// whether the document may be changed, and tells it of the document's changes it listens to.
#pragma once

#include <QList>

#include "model/documentmodel.h"

class QPDFDocument;

class DocumentPanel {
public:
    virtual ~DocumentPanel() = default;

    // Whether the document's permissions let it be changed, then the document (again: after a
    // file was opened or the page list was replaced); the changes told so far are forgotten.
    void Load(QPDFDocument* document, bool readOnly) {
        told_ = {};
        loaded_ = document;
        SetReadOnly(readOnly);
        SetDocument(document);
    }
    // Tells the panel the part of `what` it listens to (pages: the 0-based pages concerned;
    // empty: all or none). A panel that listens to none of it is not called.
    void Tell(DocumentModel::Changes what, const QList<int>& pages) {
        what &= ListensTo();
        if (!what)
            return;
        told_ |= what;
        DocumentChanged(what, pages);
    }
    // The changes the panel was told since the document was loaded.
    DocumentModel::Changes Told() const { return told_; }
    bool IsReadOnly() const { return readOnly_; }
    // The document loaded last (null before the first Load).
    QPDFDocument* LoadedDocument() const { return loaded_; }

    // The changes of the document the panel shows.
    virtual DocumentModel::Changes ListensTo() const { return {}; }
    // The panel became the current one of its side of the tab.
    virtual void BecameCurrent() {}

protected:
    virtual void SetDocument(QPDFDocument* document) = 0;
    // A read-only document: the panel offers no edits (the base only keeps the state).
    virtual void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    // Some of the changes ListensTo names happened.
    virtual void DocumentChanged(DocumentModel::Changes /*what*/, const QList<int>& /*pages*/) {}

private:
    DocumentModel::Changes told_;
    QPDFDocument* loaded_ = nullptr;
    bool readOnly_ = false;
};
