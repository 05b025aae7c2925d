// Annotations of a page view, and the widget annotation of a form field.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_date.h"
#include "engine/core/fx_string.h"

class CPDF_Annot;
class CPDF_Array;
class CPDF_Dictionary;
class CPDF_Document;
class CPDF_FormControl;
class CPDF_FormField;
class CPDF_InterForm;
class CPDFSDK_InterForm;
class CPDFSDK_PageView;


class CPDFSDK_Annot {
public:
    CPDFSDK_Annot(CPDF_Annot* annot, CPDFSDK_PageView* pageView);
    virtual ~CPDFSDK_Annot();
    CPDFSDK_Annot(const CPDFSDK_Annot&) = delete;
    CPDFSDK_Annot& operator=(const CPDFSDK_Annot&) = delete;

    CPDF_Annot* GetPDFAnnot() const { return m_pAnnot.get(); }
    CPDF_Dictionary* GetAnnotDict() const;
    CFX_ByteString GetSubType() const;
    unsigned GetObjNum() const;
    CPDFSDK_PageView* GetPageView() const { return m_pPageView; }
    virtual bool IsWidget() const { return false; }

    // Shown flag (true at creation): hidden annotations are neither drawn nor hit-tested.
    bool IsVisible() const { return m_bVisible; }
    void SetVisible(bool on) { m_bVisible = on; }
    // The annotation doubles an XFA field (false at creation).
    bool IsXFADoubled() const { return m_bXFADoubled; }
    void SetXFADoubled(bool on) { m_bXFADoubled = on; }

    CFX_FloatRect GetRect() const;
    void SetRect(const CFX_FloatRect& rect);
    int GetFlags() const;
    void SetFlags(int flags);
    // /M without time-zone conversion (day of week 1 Monday ... 7 Sunday, 0 for an invalid
    // date); the current local time when missing or bad.
    FX_SYSTEMTIME GetModifiedDateTime() const;

    // Writes the normal appearance of a markup annotation from its own entries through the
    // installed generator, and drops the parsed appearance so that the new one is drawn.
    // Nothing happens without a generator or when it writes nothing.
    void GenerateMarkupAppearance();
    // The generator (installed by the engine extensions at start; true when it wrote /AP /N).
    using MarkupAppearanceGenerator = bool (*)(CPDF_Document* document, CPDF_Dictionary* annot);
    static void SetMarkupAppearanceGenerator(MarkupAppearanceGenerator generator);

private:
    std::unique_ptr<CPDF_Annot> m_pAnnot;
    CPDFSDK_PageView* m_pPageView;
    bool m_bVisible = true;
    bool m_bXFADoubled = false;
};

class CPDFSDK_Widget : public CPDFSDK_Annot {
public:
    CPDFSDK_Widget(CPDF_Annot* annot, CPDFSDK_PageView* pageView, CPDFSDK_InterForm* form);
    ~CPDFSDK_Widget() override;
    bool IsWidget() const override { return true; }

    CPDF_FormControl* GetFormControl() const;
    CPDF_FormField* GetFormField() const;
    CPDFSDK_InterForm* GetInterForm() const { return m_pInterForm; }
    // Widget field type 1-8 (0 unknown).
    int GetFieldType() const;
    int GetFieldFlags() const;
    bool IsReadOnly() const;
    int GetPageIndex() const;

    // Border: /Border[2] or /BS /W (default 1); /BS /S letter.
    float GetBorderWidth() const;
    void SetBorderWidth(float width);
    char GetBorderStyle() const;
    void SetBorderStyle(char style);

    // /DA parts.
    CFX_ByteString GetFontName() const;
    float GetFontSize() const;
    uint32_t GetTextColor() const;

    // Colours from scripts ([type, components...] as "T", "G", "RGB", "CMYK") and from the
    // widget colour value (0xAARRGGBB, alpha 0 = transparent); true when /MK changed.
    bool SetBackgroundColorFromScript(const CPDF_Array* colour);
    bool SetBorderColorFromScript(const CPDF_Array* colour);
    bool WriteBackgroundColor(uint32_t widgetColour);
    bool WriteBorderColor(uint32_t widgetColour);

    // Regenerates the appearance (formatted text shown in place of the value when given).
    void ResetAppearance(const CFX_WideString* formattedText, bool valueChanged);
    // Runs the format step; *formatted tells whether a script formatted the text.
    CFX_WideString OnFormat(bool* formatted);
    // The appearance state /AS.
    CFX_ByteString GetAppState() const;
    void SetAppState(const CFX_ByteString& state);

private:
    CPDFSDK_InterForm* m_pInterForm;
};
