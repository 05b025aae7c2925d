// The interactive form of a document (/AcroForm): the field tree read into terminal fields
// and their widget controls, lookups by name, page, point and dictionary, reset, required
// fields, form data export and import (FDF), widget order and flattening.
#pragma once

#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_string.h"
#include "engine/forms/cpdf_formcontrol.h"
#include "engine/forms/cpdf_formfield.h"

class CFDF_Document;
class CPDF_Document;
class CPDF_Font;
class CPDF_Page;

// Told about value changes; the form-fill layer regenerates appearances and runs scripts.
// A "before" call returning false cancels the change.
class IPDF_FormNotify {
public:
    virtual ~IPDF_FormNotify() = default;
    virtual bool BeforeValueChange(CPDF_FormField* field, const CFX_WideString& value) { return true; }
    virtual void AfterValueChange(CPDF_FormField* field) {}
    virtual bool BeforeSelectionChange(CPDF_FormField* field, const CFX_WideString& value) { return true; }
    virtual void AfterSelectionChange(CPDF_FormField* field) {}
    virtual void AfterCheckedStatusChange(CPDF_FormField* field) {}
    virtual bool BeforeFormReset(CPDF_InterForm* form) { return true; }
    virtual void AfterFormReset(CPDF_InterForm* form) {}
    virtual bool BeforeFormImportData(CPDF_InterForm* form) { return true; }
    virtual void AfterFormImportData(CPDF_InterForm* form) {}
};

class CPDF_InterForm {
public:
    // Bounds on what is read from a file's field tree.
    static constexpr int kMaxFieldDepth = 32;
    static constexpr int kMaxFields = 100000;
    static constexpr int kMaxKids = 100000;
    // Largest FDF accepted for import (bytes of the file or buffer).
    static constexpr size_t kMaxFDFSize = 64u * 1024u * 1024u;

    explicit CPDF_InterForm(CPDF_Document* doc);
    ~CPDF_InterForm();
    CPDF_InterForm(const CPDF_InterForm&) = delete;
    CPDF_InterForm& operator=(const CPDF_InterForm&) = delete;

    CPDF_Document* GetDocument() const { return m_pDocument; }
    // /AcroForm, or null.
    CPDF_Dictionary* GetFormDict() const;
    // Creates /AcroForm (with empty /Fields) when missing.
    CPDF_Dictionary* GetOrCreateFormDict();
    bool HasXFAForm() const;
    bool NeedAppearances() const;       // /NeedAppearances
    void SetNeedAppearances(bool needed);
    // Whether the document asks for the widget's appearance to be made from its field's value
    // before the widget is drawn: the form asks for new appearances and the field shows a value
    // (text fields, combo and list boxes; buttons keep the states they were drawn with), or the
    // widget's normal appearance draws nothing.
    bool AsksForNewAppearance(const CPDF_Dictionary* widget, const CPDF_FormControl* control) const;
    // An appearance entry that draws something: a stream with a box, or states of which one at
    // least is a stream (a file may name its states with empty dictionaries) and each stream has
    // a box.
    static bool HoldsAppearance(const CPDF_Object* entry);
    // Widgets whose appearance the form-fill layer made anew in this session (shown as the viewer
    // formats the value): flattening draws those as they are instead of making them again.
    void NoteFreshAppearance(const CPDF_Dictionary* widget) { m_FreshAppearances.insert(widget); }
    CPDF_Dictionary* GetDefaultResources() const;  // /DR
    CFX_ByteString GetDefaultAppearance() const;   // form /DA
    int GetFormAlignment() const;                  // form /Q (0 when missing)

    void SetFormNotify(IPDF_FormNotify* notify) { m_pNotify = notify; }
    IPDF_FormNotify* GetFormNotify() const { return m_pNotify; }

    // Re-reads /AcroForm /Fields. A page's widgets are registered when that page is first asked
    // about (its controls, the control at a point, its widget order) and every page's when a
    // caller asks about the whole form (field and control counts, reset, export and import),
    // so opening a long document reads no page past those shown.
    void Reload();
    // Registers the widgets of every page not yet read (also those not reached from /Fields).
    void LoadAllPages() const;
    // Registers the widget annotations of a page (also those not reached from /Fields).
    void FixPageFields(const CPDF_Dictionary* pageDict);
    void FixPageFields(const CPDF_Page* page);

    // Fields by name: the field with that full name and every field below it; an empty name
    // means every field.
    int CountFields(const CFX_WideString& name = CFX_WideString()) const;
    CPDF_FormField* GetField(int index, const CFX_WideString& name = CFX_WideString()) const;
    // The field of a field dictionary (terminal or the terminal above a widget), or null.
    CPDF_FormField* GetFieldByDict(const CPDF_Dictionary* fieldDict) const;
    // Full name of a field dictionary (direct dictionaries that are not in the tree count as
    // their own name).
    static CFX_WideString GetFullName(const CPDF_Dictionary* fieldDict);
    // A widget or field leaves the field tree: it goes from its parent's /Kids (the form's
    // /Fields at the top), and a parent left without kids goes the same way.
    static void DetachFromFieldTree(CPDF_Dictionary* formDict, CPDF_Dictionary* node);
    // Lists a new field (a dictionary that names no parent) in the field tree and registers it.
    // A dotted name places it under the fields the name leads through, made where missing:
    // "A.B" becomes the kid "B" of the top-level field "A". A field already listed stays where
    // it is; a name leading through a field that holds widgets of its own stays whole at the top.
    // A field that names a parent is listed again up its chain (a deleted one brought back).
    CPDF_FormField* AddNewField(CPDF_Dictionary* fieldDict);

    // Controls. A widget not registered yet is looked for on the page its /P names, then on
    // every page.
    int CountControls(const CFX_WideString& name = CFX_WideString()) const;
    CPDF_FormControl* GetControlByDict(const CPDF_Dictionary* widgetDict) const;
    // The topmost visible widget whose rectangle holds the point (page space); null when none.
    CPDF_FormControl* GetControlAtPoint(const CPDF_Dictionary* pageDict, float x, float y,
                                        int* zOrder = nullptr) const;
    CPDF_FormControl* GetControlAtPoint(const CPDF_Page* page, float x, float y, int* zOrder = nullptr) const;
    // Widgets of a page in /Annots order.
    int CountPageControls(const CPDF_Dictionary* pageDict) const;
    CPDF_FormControl* GetPageControl(const CPDF_Dictionary* pageDict, int index) const;
    int CountPageControls(const CPDF_Page* page) const;
    CPDF_FormControl* GetPageControl(const CPDF_Page* page, int index) const;
    // Index of the page showing the control (its /P, else the page whose /Annots hold it), -1.
    int GetControlPageIndex(const CPDF_FormControl* control) const;

    // Widget order (tab order) of a page from /Tabs: R rows, C columns, S structure (as in
    // /Annots), otherwise /Annots order. RebuildWidgetOrder re-reads the lists of the pages read
    // so far.
    std::vector<CPDF_FormControl*> GetWidgetOrder(const CPDF_Dictionary* pageDict) const;
    void RebuildWidgetOrder();

    // Calculation order /CO (fields that have one).
    int CountFieldsInCalculationOrder() const;
    CPDF_FormField* GetFieldInCalculationOrder(int index) const;
    int FindFieldInCalculationOrder(const CPDF_FormField* field) const;

    // Fonts of /DR /Font: count, by index and by resource name.
    int CountFormFonts() const;
    CPDF_Dictionary* GetFormFont(int index, CFX_ByteString* resourceName) const;
    CPDF_Dictionary* GetFormFont(const CFX_ByteString& resourceName) const;

    // Highlight settings per field type (widget codes 1–8; 0 sets all). "Highlight on" when
    // the document has no form.
    bool NeedHighlight(int fieldType) const;
    void SetHighlight(int fieldType, bool on);
    uint32_t GetHighlightColor(int fieldType) const;  // 0xRRGGBB
    void SetHighlightColor(uint32_t rgb, int fieldType);
    uint8_t GetHighlightAlpha() const { return m_HighlightAlpha; }
    void SetHighlightAlpha(uint8_t alpha) { m_HighlightAlpha = alpha; }
    uint32_t GetRequiredHighlightColor() const { return m_RequiredColor; }
    void SetRequiredHighlightColor(uint32_t rgb) { m_RequiredColor = rgb; }

    // Resets the fields (all when the list is empty and include is false; with include true
    // the listed ones; with include false every field but the listed ones) to their defaults.
    bool ResetForm(bool notify = false);
    bool ResetForm(const std::vector<CPDF_FormField*>& fields, bool include, bool notify = false);
    // The fields a ResetForm or SubmitForm action names (/Fields entries: names, field or
    // widget dictionaries, resolved to terminal fields), combined with its flag bit 1
    // (exclude): the fields the action acts on.
    std::vector<CPDF_FormField*> GetFieldsForAction(const std::vector<CPDF_Object*>& fieldObjects,
                                                    bool exclude) const;
    std::vector<CPDF_FormField*> GetFieldsByObjects(const std::vector<CPDF_Object*>& fieldObjects) const;

    // The first required field (Ff bit 2) among the chosen fields whose value is empty;
    // no-export fields are skipped. Null when every required field has a value.
    CPDF_FormField* CheckRequiredFields(const std::vector<CPDF_FormField*>* fields = nullptr,
                                        bool include = true) const;

    // Form data: FDF with /F naming the PDF (as given; a simple string or a file
    // specification dictionary) and one entry per exportable field with a value.
    std::unique_ptr<CFDF_Document> ExportToFDF(const CFX_WideString& pdfPath, bool simpleFileSpec = false) const;
    std::unique_ptr<CFDF_Document> ExportToFDF(const CFX_WideString& pdfPath,
                                               const std::vector<CPDF_FormField*>& fields,
                                               bool include = true,
                                               bool simpleFileSpec = false) const;
    // Sets the values of existing fields from the FDF (/Fields tree, nested /Kids and dotted
    // names). Never opens the FDF's /F and never runs its scripts. False (and nothing
    // changed) when the FDF has no usable /FDF dictionary or names no field.
    bool ImportFromFDF(const CFDF_Document* fdf, bool notify = false);

    // Flattens the widgets of a page: each shown widget's normal appearance becomes a form
    // XObject drawn by the page content (the existing content wrapped in q/Q first), then the
    // widgets leave /Annots (and the form's /Fields when they have no other widget).
    // forPrint takes the print flag into account instead of the view flags. Returns the
    // number of widgets flattened, or -1 on failure.
    int FlattenPage(CPDF_Dictionary* pageDict, bool forPrint = false);

    // Creates a field and widget for a new annotation and adds it to /Fields (used by the
    // form-fill layer when a script or the host adds a field).
    CPDF_FormField* AddTerminalField(CPDF_Dictionary* fieldDict);
    // Removes a field and its widgets from the model (the caller edits the document).
    void DeleteField(CPDF_FormField* field);

    // Value-change hooks for fields (the fields call them).
    bool OnBeforeValueChange(CPDF_FormField* field, const CFX_WideString& value);
    void OnAfterValueChange(CPDF_FormField* field);
    bool OnBeforeSelectionChange(CPDF_FormField* field, const CFX_WideString& value);
    void OnAfterSelectionChange(CPDF_FormField* field);
    void OnAfterCheckedStatusChange(CPDF_FormField* field);

    void SetModified() { m_bModified = true; }
    bool IsModified() const { return m_bModified; }
    void ClearModified() { m_bModified = false; }

private:
    struct PageControls {
        std::vector<CPDF_FormControl*> controls;
    };

    void LoadFields();
    void LoadField(CPDF_Dictionary* dict, int depth, std::unordered_set<const CPDF_Dictionary*>& visited);
    void AddNamelessKids(CPDF_FormField* field, CPDF_Dictionary* node, int depth,
                         std::unordered_set<const CPDF_Dictionary*>& visited);
    CPDF_FormField* AddTerminal(CPDF_Dictionary* fieldDict);
    CPDF_FormControl* AddControl(CPDF_FormField* field, CPDF_Dictionary* widgetDict);
    void LoadPage(const CPDF_Dictionary* pageDict, int pageIndex);
    // The registered widgets of a page of the document, read on first use; null for a
    // dictionary that is not one of its pages and was never registered.
    const PageControls* FindPage(const CPDF_Dictionary* pageDict) const;
    // Puts the fields found on pages back in page order after pages were read out of order.
    void SortPageFields();
    // The terminal field dictionary of a widget: the widget itself when it has /T or /FT and
    // no widget kids, else the first ancestor with /T or /FT.
    static CPDF_Dictionary* FieldDictOfWidget(CPDF_Dictionary* widget);

    CPDF_Document* m_pDocument;
    IPDF_FormNotify* m_pNotify = nullptr;
    std::vector<std::unique_ptr<CPDF_FormField>> m_Fields;
    std::vector<std::unique_ptr<CPDF_FormControl>> m_Controls;
    std::unordered_map<const CPDF_Dictionary*, CPDF_FormField*> m_FieldMap;
    std::unordered_map<const CPDF_Dictionary*, CPDF_FormControl*> m_ControlMap;
    std::map<const CPDF_Dictionary*, PageControls> m_PageMap;
    // Page index of each control: the first page whose /Annots hold it.
    std::unordered_map<const CPDF_FormControl*, int> m_ControlPages;
    // Fields reached only from a page's /Annots: page index and position there, for ordering.
    std::unordered_map<const CPDF_FormField*, std::pair<int, int>> m_PageFieldOrigin;
    // Number of fields read from /Fields (they come first); whether every page has been read.
    size_t m_TreeFieldCount = 0;
    bool m_bAllPagesLoaded = false;
    mutable std::map<const CPDF_Dictionary*, std::vector<CPDF_FormControl*>> m_WidgetOrder;
    bool m_bHighlight[9];
    uint32_t m_HighlightColor[9];
    uint8_t m_HighlightAlpha = 100;
    uint32_t m_RequiredColor = 0xFF0000;
    bool m_bModified = false;
    std::unordered_set<const CPDF_Dictionary*> m_FreshAppearances;
};
