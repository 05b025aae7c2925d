// Turns a page's engine objects back into content-stream operators and resources, and marks
// every object a page or the catalog still reaches before the document is written.
#pragma once

#include <QHash>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_string.h"
#include "engine/core/fx_textbuf.h"

class CFX_GraphStateData;
class CFX_PathData;
class CPDF_Array;
class CPDF_ClipPath;
class CPDF_ColorState;
class CPDF_ContentMark;
class CPDF_ContentMarkItem;
class CPDF_Color;
class CPDF_Dictionary;
class CPDF_Document;
class CPDF_FormObject;
class CPDF_GeneralState;
class CPDF_ImageObject;
class CPDF_Object;
class CPDF_Page;
class CPDF_PageObject;
class CPDF_PathObject;
class CPDF_ShadingObject;
class CPDF_Stream;
class CPDF_TextObject;
class QFontSubset;
class CPDF_Stream;

// A new stream of the bytes (a page's or a form's content, a settings stream), Flate-compressed
// when that makes it smaller; a few bytes stay plain.
std::unique_ptr<CPDF_Stream> NewCompressedStream(const uint8_t* data, size_t size, std::unique_ptr<CPDF_Dictionary> dict);

// Font subsets of one save, keyed by the object number of the font dictionary. The owner of
// the hash embeds and frees the subsets.
using FontSubsetHash = QHash<unsigned int, QFontSubset*>;

// One extended graphics state written by a writer, with the values it was made from.
struct GeneralStateCacheEntry {
    CFX_ByteString name;
    int fillAlpha = 255;
    int strokeAlpha = 255;
    int blendType = 0;
    float smoothness = 0;
    bool strokeAdjust = false;
    int overprintMode = 0;
    bool alphaSource = false;
    bool fillOverprint = false;
    bool strokeOverprint = false;
    FX_DWORD softMask = 0;
    FX_DWORD transfer = 0;
    CFX_Matrix softMaskMatrix;
};

// Appends the six numbers of a matrix separated by single spaces.
void AppendMatrix(CFX_ByteTextBuf& buf, const CFX_Matrix& matrix);
// Four upper-case hexadecimal digits of a 16-bit value and a terminating zero; returns buf.
char* ToHex(unsigned short value, char* buf);

class PageContentWriter {
public:
    // A writer for one page; collection (may be null) receives the subsets of fonts flagged
    // SubsetOnSave.
    PageContentWriter(CPDF_Page* page, FontSubsetHash* collection);
    // A writer without a page, for marking and for WritePath; document may be null.
    explicit PageContentWriter(CPDF_Document* document);
    ~PageContentWriter();
    PageContentWriter(const PageContentWriter&) = delete;
    PageContentWriter& operator=(const PageContentWriter&) = delete;

    // Replaces the page's content streams and resources by new ones made from its objects.
    void GenerateContent();
    // Writes the first `head` and the last `tail` of the page's objects, form objects outside
    // any marked-content section, as content streams of their own before and after the page's
    // content, which stays as it is: its streams are neither read nor written again. The part
    // after it starts from the state the page began with. Their names go into resources of the
    // page's own (a copy of shared or inherited ones). False, changing nothing, when the page's
    // objects or content do not allow it.
    bool AddContentStreams(int head, int tail);

    // Object writers.
    void WriteTextObject(CFX_ByteTextBuf& buf, CPDF_TextObject* text, bool clipMode, int depth);
    void WritePathObject(CFX_ByteTextBuf& buf, CPDF_PathObject* path);
    void WriteImageObject(CFX_ByteTextBuf& buf, CPDF_ImageObject* image);
    void WriteInlineImage(CFX_ByteTextBuf& buf, CPDF_ImageObject* image);
    void WriteInlineImageDict(CFX_ByteTextBuf& buf, const CPDF_Dictionary* dict);
    void WriteShadingObject(CFX_ByteTextBuf& buf, CPDF_ShadingObject* shading);
    void WriteFormObject(CFX_ByteTextBuf& buf, CPDF_FormObject* form);

    // Graphics-state pieces.
    void WriteClipPath(CFX_ByteTextBuf& buf, const CPDF_ClipPath& clip, int depth);
    void WriteColorState(CFX_ByteTextBuf& buf, const CPDF_ColorState& colours);
    void WriteGraphState(CFX_ByteTextBuf& buf, const CFX_GraphStateData* state);
    // Name of an ExtGState resource for the state, or empty when none is needed.
    CFX_ByteString WriteGeneralState(const CPDF_GeneralState& state);
    void WritePath(CFX_ByteTextBuf& buf, const CFX_PathData* path);

    // Gives an object a name in a category of the page's current resources.
    CFX_ByteString RegisterResource(CPDF_Object* object, const CFX_ByteString& category, const char* format);

    // Reachable-object marking.
    void MarkObject(CPDF_Object* object);
    void MarkDict(CPDF_Dictionary* dict);
    void MarkArray(CPDF_Array* array);
    void MarkImage(CPDF_ImageObject* image);
    void MarkPageObjects();
    void MarkAnnotations(CPDF_Dictionary* pageDict);
    void MarkAdditionalActions(CPDF_Dictionary* pageDict);
    void MarkCatalog();

    // Names used by the page-object and document code for the operations above.
    void KeepContent() { MarkPageObjects(); }
    void MarkAnnotsUsed(CPDF_Dictionary* pageDict) { MarkAnnotations(pageDict); }
    void MarkActionsUsed(CPDF_Dictionary* pageDict) { MarkAdditionalActions(pageDict); }
    void MarkReachable(CPDF_Object* object) { MarkObject(object); }

    bool IsStateSticky() const { return m_bStickyState; }

private:
    struct NamedObject {
        CFX_ByteString name;
        FX_DWORD objnum;
    };
    // The marked-content sections open while one content stream is written, and the
    // /Properties names given to the dictionaries they refer to.
    struct MarkedSections {
        std::vector<const CPDF_ContentMarkItem*> open;
        std::map<FX_DWORD, CFX_ByteString> properties;
        int counter = 0;
    };

    // Closes and opens sections so that exactly the first `count` of the object's marks are open.
    void WriteMarks(CFX_ByteTextBuf& buf, MarkedSections& sections, const CPDF_ContentMark& marks, size_t count);
    void CloseMarks(CFX_ByteTextBuf& buf, MarkedSections& sections, size_t keep);
    void OpenMark(CFX_ByteTextBuf& buf, MarkedSections& sections, const CPDF_ContentMarkItem& item);
    // Writes the objects with their marked-content sections, balanced; returns the /Properties
    // dictionary the sections name.
    std::unique_ptr<CPDF_Dictionary> WriteMarkedObjects(CFX_ByteTextBuf& buf,
                                                        const std::vector<CPDF_PageObject*>& objects);

    // Writes "/name gs\n" for the state; a soft mask is set under the matrix it was set with.
    void WriteGeneralStateOperator(CFX_ByteTextBuf& buf, const CPDF_GeneralState& state, const CFX_Matrix& ctm);
    void WriteColor(CFX_ByteTextBuf& buf, const CPDF_Color& colour, bool fill, bool markPattern);
    void WriteObject(CFX_ByteTextBuf& buf, CPDF_PageObject* object);
    void WriteGlyph(CFX_ByteTextBuf& buf, CPDF_TextObject* text, QFontSubset* subset, uint32_t code, uint32_t unicode);
    // Characters placed one by one along the baseline (text cut around a removed part) as one
    // TJ run of strings with the gaps as adjustments, the font's own advances taken for the
    // rest; false (nothing written) when the text is not of that kind.
    bool WritePlacedRun(CFX_ByteTextBuf& buf, CPDF_TextObject* text, QFontSubset* subset);
    void MarkValue(CPDF_Object* value);
    void MarkEntryAsDict(CPDF_Dictionary* dict, const char* key);
    void MarkEntryAsArray(CPDF_Dictionary* dict, const char* key);
    CPDF_Dictionary* CurrentResources() const;
    // The object's number, giving it one (a copy, for a value owned by a container) when direct.
    FX_DWORD MakeIndirect(CPDF_Object* object);
    CFX_ByteString RegisterSharedColorSpace(std::unique_ptr<CPDF_Array> space, const char* key);
    // Makes resources the page's, where names are registered from now on.
    void WriteIntoPageResources(CPDF_Dictionary* resources);
    // Rewrites a changed form's stream with resources of its own.
    void RegenerateForm(CPDF_FormObject* form);

    // Sections that enclose only the text object being written: they go inside its BT/ET, so
    // that readers place their replacement text with the object's font.
    std::vector<const CPDF_ContentMarkItem*> m_TextMarks;
    MarkedSections* m_pTextSections = nullptr;

    CPDF_Page* m_pPage = nullptr;
    CPDF_Document* m_pDocument = nullptr;
    std::vector<CPDF_PageObject*> m_Objects;
    bool m_bStickyState = false;
    bool m_bStickyTextMode = false;
    std::vector<GeneralStateCacheEntry> m_StateCache;
    std::vector<NamedObject> m_SavedColorSpaces;
    std::vector<NamedObject> m_FontNames;
    std::vector<NamedObject> m_ResourceNames;
    FontSubsetHash* m_pCollection = nullptr;
    // Where RegisterResource puts names: the page's resources, or a changed form's own.
    CPDF_Dictionary* m_pTargetResources = nullptr;
    std::map<const CPDF_Object*, FX_DWORD> m_DirectCopies;
    std::map<CFX_ByteString, FX_DWORD> m_SharedColorSpaces;
};

// Deletes the stream of an inline-flagged image object removed from a page unless it is still
// referenced anywhere in the document.
bool DropImageStream(CPDF_Page* page, CPDF_ImageObject* object);
// Deletes a stream from the document when nothing other than the page with the given object
// number lists it in its category resources, and nothing anywhere else refers to it; true
// when it was deleted.
bool DeleteUnusedXObject(CPDF_Document* document, CPDF_Stream* stream, FX_DWORD pageObjNum, const CFX_ByteString& category);
// True when any loaded or stored object of the document other than `except` (and the objects
// inside it) refers to objnum.
bool IsObjectReferenced(CPDF_Document* document, FX_DWORD objnum, const CPDF_Object* except = nullptr);
// While one lives on this thread, ReferencedObjects answers for the document from an index of
// who refers to what, made at the first question: saving many pages then reads the document
// once instead of once a page. Only for runs that change no older object to refer to one it
// asks about (a save regenerating its pages' content).
struct ReferenceIndex;
class PageContentReferenceScope {
public:
    explicit PageContentReferenceScope(CPDF_Document* document);
    ~PageContentReferenceScope();
    PageContentReferenceScope(const PageContentReferenceScope&) = delete;
    PageContentReferenceScope& operator=(const PageContentReferenceScope&) = delete;

private:
    ReferenceIndex* m_pOuter;
    std::unique_ptr<ReferenceIndex> m_pIndex;
};
// Which of objnums some object of the document refers to, not counting references held by the
// objects in `except` (and the direct objects inside them).
std::set<FX_DWORD> ReferencedObjects(CPDF_Document* document,
                                     const std::set<FX_DWORD>& objnums,
                                     const std::set<const CPDF_Object*>& except);
