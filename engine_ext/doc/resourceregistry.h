// The process-wide book of PDF resources shared outside any one page (the form's default-resource
// fonts), and key-path access to the objects of a document.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class CPDF_Dictionary;
class CPDF_Document;
class CPDF_Object;
class QPDFDocument;

// An annotation shape as the registry sees it (a free-text annotation and its font).
class FontOwnerShape {
public:
    virtual ~FontOwnerShape() = default;
    virtual bool IsFreeText() const = 0;
    virtual QString GetFontName() const = 0;
    virtual CPDF_Document* GetDocument() const = 0;
    virtual int GetObjNum() const = 0;
};

class CPDFResourceWrapper {
public:
    CPDFResourceWrapper(const QString& path, CPDF_Document* doc) : path_(path), doc_(doc) {}
    virtual ~CPDFResourceWrapper() = default;
    virtual void Destroy() {}
    virtual CPDF_Dictionary* Resolve() const;
    virtual void SetName(const QString&) {}

    QString Path() const { return path_; }
    CPDF_Document* Document() const { return doc_; }

protected:
    QString path_;
    CPDF_Document* doc_;
};

class GenericCPDFResource : public CPDFResourceWrapper {
public:
    using CPDFResourceWrapper::CPDFResourceWrapper;
    // Removes the resource and everything reachable from it from the file.
    void Destroy() override;
};

class CPDFResourceRegistry {
public:
    static CPDFResourceRegistry* Instance();

    void RegisterDocument(CPDF_Document* doc, QPDFDocument* controller);
    void UnregisterDocument(CPDF_Document* doc);
    // Takes ownership; an object offered under a key already taken is released at once.
    void AddResource(const QString& key, GenericCPDFResource* resource);
    void AddFontOwner(const FontOwnerShape* shape);
    void RemoveFontOwner(const FontOwnerShape* shape);
    void AddOwner(CPDF_Document* doc, const QString& ownerId, const QString& key);
    void RemoveOwner(CPDF_Document* doc, const QString& ownerId, const QString& key);

    // Queries (no entries are created).
    GenericCPDFResource* FindResource(CPDF_Document* doc, const QString& key) const;
    QStringList Owners(CPDF_Document* doc, const QString& key) const;
    QStringList ResourceKeys(CPDF_Document* doc) const;
    QPDFDocument* Controller(CPDF_Document* doc) const { return documents_.value(doc); }
    bool IsRegistered(CPDF_Document* doc) const { return documents_.contains(doc); }

private:
    CPDFResourceRegistry() = default;
    QMap<CPDF_Document*, QMap<QString, std::shared_ptr<GenericCPDFResource>>> resources_;
    QMap<CPDF_Document*, QMap<QString, QStringList>> owners_;
    QMap<CPDF_Document*, QPDFDocument*> documents_;
};

// The dictionary at a slash-separated key path from the catalog (or from `start`); null when
// any step fails. Never changes the document.
CPDF_Dictionary* ResolvePDFPath(const QString& path, CPDF_Document* doc, CPDF_Object* start = nullptr);
// The same, creating missing dictionaries (direct) on the way.
CPDF_Dictionary* EnsurePDFPath(const QString& path, CPDF_Document* doc, CPDF_Object* start = nullptr);
QStringList ListDictionaryKeys(const CPDF_Dictionary* dict);
