// An editable copy of an action chain (an action and everything chained behind it through
// "Next") as a flat list, written back as a fresh chain of indirect objects.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "engine_ext/doc/dest.h"

class CPDF_Array;
class CPDF_Dictionary;
class CPDF_Document;

class PDFActionList {
public:
    // The chain starting at object sourceObjNum (when > 0) or at sourceAction; a destination
    // given without a source object becomes a GoTo action at the end of the list.
    PDFActionList(int sourceObjNum, CPDF_Dictionary* sourceAction, CPDF_Array* destination, CPDF_Document* doc);
    ~PDFActionList();
    PDFActionList(const PDFActionList&) = delete;
    PDFActionList& operator=(const PDFActionList&) = delete;

    int Count() const { return int(actions_.size()); }
    CPDF_Document* GetDocument() const { return doc_; }
    int AddAction(const QByteArray& subtype);
    // Writes a GoTo action with an explicit destination built from destination into action
    // (a new dictionary when null); null when destination is not an array.
    static CPDF_Dictionary* MakeGoToAction(CPDF_Dictionary* action, CPDF_Array* destination, CPDF_Document* doc);
    void SetGoToDestination(const dest_t& dest, bool reuse);
    void SetDestination(int pageObjNum, int left, int top, float zoom, int fitMode, int position);
    static void SetDestinationOf(CPDF_Dictionary* action,
                                 CPDF_Document* doc,
                                 int pageObjNum,
                                 int left,
                                 int top,
                                 float zoom,
                                 int fitMode);
    void RemoveAction(int position);
    void RemoveGoToActions();

    CPDF_Dictionary* GetAction(int position) const;
    int GetActionType(int position) const;
    CPDF_Array* GetDest(int position) const;
    int GetDestPageNumber(int position) const;
    QString GetFilePath(int position) const;
    QString GetURI(int position) const;
    QString GetJavaScript(int position) const;
    QString GetNamedAction(int position) const;
    int GetFlags(int position) const;
    bool GetHideState(int position) const;
    int GetFieldCount(int position) const;
    QString GetFieldName(int position, int index) const;

    void SetFilePath(const QByteArray& path, int position);
    void SetURI(const QByteArray& uri, int position);
    void SetNamedAction(const QByteArray& name, int position);
    void SetJavaScript(int position, const QByteArray& script);
    void SetFlags(int position, int flags);
    void SetHideState(bool hide, int position);
    void SetHideTarget(int position, const QByteArray& name);
    void SetFields(int position, const QStringList& names);

    // Replaces the source chain by the list; the object number of the first action, 0 when
    // the list is empty.
    int Save();

    // Type code of an action dictionary by its "S" (0 when unknown).
    static int ActionTypeOf(const CPDF_Dictionary* action);

private:
    void CopyAction(CPDF_Dictionary* action, int depth, std::vector<const CPDF_Dictionary*>& path);
    void DeleteChain(CPDF_Dictionary* action, int depth, std::vector<const CPDF_Dictionary*>& path);
    static CPDF_Array* ResolveDest(const CPDF_Dictionary* action, CPDF_Document* doc);

    std::vector<CPDF_Dictionary*> actions_;
    std::vector<std::unique_ptr<CPDF_Dictionary>> owned_;
    int sourceObjNum_ = 0;
    CPDF_Document* doc_ = nullptr;
    CPDF_Dictionary* source_ = nullptr;
    CPDF_Array* destination_ = nullptr;
};
