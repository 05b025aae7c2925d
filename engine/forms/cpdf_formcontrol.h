// A widget of a form field (the widget annotation dictionary, which may be the field's own
// dictionary), its appearance characteristics (/MK), default appearance (/DA), states and
// export value; and the icon-fit value (/IF).
#pragma once

#include <vector>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_string.h"
#include "engine/doc/cpdf_action.h"
#include "engine/forms/cpdf_formfield.h"

class CPDF_Dictionary;
class CPDF_InterForm;
class CPDF_Stream;

// A colour of /MK (BG, BC) or /DA: type 0 transparent, 1 grey, 2 RGB, 3 CMYK (the number of
// components is 0, 1, 3 or 4).
struct CPDF_FormColor {
    enum Type { Transparent = 0, Gray = 1, RGB = 2, CMYK = 3 };
    int type = Transparent;
    float c[4] = {0, 0, 0, 0};

    static CPDF_FormColor FromArray(const CPDF_Array* array);
    // 0xAARRGGBB (transparent: 0).
    uint32_t ToARGB() const;
    // "r g b rg\n" (or g, k); empty for transparent. Stroke variant with upper-case operators.
    CFX_ByteString FillOperator() const;
    CFX_ByteString StrokeOperator() const;
    bool operator==(const CPDF_FormColor& o) const;
};

// The parts of a /DA string: font resource name and size (Tf), colour, and the whole text.
class CPDF_DefaultAppearance {
public:
    CPDF_DefaultAppearance() = default;
    explicit CPDF_DefaultAppearance(const CFX_ByteString& da) : m_DA(da) {}

    const CFX_ByteString& GetText() const { return m_DA; }
    bool IsEmpty() const { return m_DA.IsEmpty(); }
    bool HasFont() const;
    // Font resource name (without '/') and size; false when there is no usable Tf.
    bool GetFont(CFX_ByteString* fontName, float* fontSize) const;
    CFX_ByteString GetFontString() const;  // "/Name size Tf"
    bool HasColor() const;
    CPDF_FormColor GetColor() const;  // black when missing or malformed
    CFX_ByteString GetColorString() const;
    // Text matrix from Tm, identity when none.
    CFX_Matrix GetTextMatrix() const;

private:
    // The operands before the last occurrence of an operator (empty when absent).
    std::vector<CFX_ByteString> FindOperands(const char* op, int count) const;
    CFX_ByteString m_DA;
};

// Icon fit (/IF): scale when (SW), how (S), where (A), fit bounds (FB). A copyable value.
class CPDF_IconFit {
public:
    enum ScaleMethod { Always = 0, Bigger = 1, Smaller = 2, Never = 3 };

    CPDF_IconFit() = default;
    explicit CPDF_IconFit(const CPDF_Dictionary* dict);

    ScaleMethod GetScaleMethod() const { return m_ScaleMethod; }
    void SetScaleMethod(ScaleMethod method) { m_ScaleMethod = method; }
    bool IsProportionalScale() const { return m_bProportional; }
    void SetProportionalScale(bool proportional) { m_bProportional = proportional; }
    // Leftover space fractions, 0.5 0.5 by default, each within [0, 1].
    void GetIconPosition(float& left, float& bottom) const {
        left = m_Left;
        bottom = m_Bottom;
    }
    void SetIconPosition(float left, float bottom);
    bool GetFittingBounds() const { return m_bFittingBounds; }
    void SetFittingBounds(bool fit) { m_bFittingBounds = fit; }
    // A new direct dictionary holding the value (the caller owns it and releases it after use).
    CPDF_Dictionary* ToDictionary() const;
    // Matrix placing an icon of the given box into the rectangle by these rules.
    CFX_Matrix IconMatrix(const CFX_FloatRect& iconBox, const CFX_FloatRect& target) const;

private:
    ScaleMethod m_ScaleMethod = Always;
    bool m_bProportional = true;
    float m_Left = 0.5f;
    float m_Bottom = 0.5f;
    bool m_bFittingBounds = false;
};

class CPDF_FormControl {
public:
    // Highlighting mode /H.
    enum HighlightingMode { None = 0, Invert, Outline, Push, Toggle };
    // Caption position /TP.
    enum TextPosition {
        TextOnly = 0,
        IconOnly,
        IconBelowText,  // caption below the icon
        IconAboveText,  // caption above the icon
        TextRightOfIcon,
        TextLeftOfIcon,
        TextOverlaid,
    };

    CPDF_FormControl(CPDF_FormField* field, CPDF_Dictionary* widgetDict);
    CPDF_FormControl(const CPDF_FormControl&) = delete;
    CPDF_FormControl& operator=(const CPDF_FormControl&) = delete;

    CPDF_FormField* GetField() const { return m_pField; }
    CPDF_Dictionary* GetWidget() const { return m_pWidgetDict; }
    CPDF_InterForm* GetInterForm() const;
    // The field's kind (CPDF_FormField::Type).
    int GetType() const;
    // /Rect, normalised; empty when missing or malformed.
    CFX_FloatRect GetRect() const;
    // /P when present.
    CPDF_Dictionary* GetPageDict() const;

    // States of check boxes and radios.
    // The on-state: the first name in /AP /N (else /D) other than "Off"; "Yes" when none.
    CFX_ByteString GetOnStateName() const;
    CFX_ByteString GetCheckedAPState() const { return GetOnStateName(); }
    // Renames the on state in /AP /N /D /R, /AS and the field's /V and /DV.
    void SetOnStateName(const CFX_ByteString& name);
    bool IsChecked() const;
    bool IsDefaultChecked() const;
    // /AS; sets /AS to the on state or "Off".
    CFX_ByteString GetAppearanceState() const;
    void CheckControl(bool checked);
    // Export value: the field's /Opt entry for this control, else the on state, else "Yes".
    CFX_WideString GetExportValue() const;

    // /DA of the widget, else of the field (inherited), else of the form.
    CPDF_DefaultAppearance GetDefaultAppearance() const;
    // /Q of the widget, then the field (inherited), then the form; 0 left, 1 centre, 2 right.
    int GetControlAlignment() const;

    // /H.
    HighlightingMode GetHighlightingMode() const;

    // /MK entries.
    CPDF_Dictionary* GetMK() const;
    bool HasMKEntry(const char* key) const;
    int GetRotation() const;  // /R normalised to 0, 90, 180 or 270
    CPDF_FormColor GetBorderColor() const;      // BC
    CPDF_FormColor GetBackgroundColor() const;  // BG
    CFX_WideString GetNormalCaption() const;    // CA
    CFX_WideString GetRolloverCaption() const;  // RC
    CFX_WideString GetDownCaption() const;      // AC
    CPDF_Stream* GetNormalIcon() const;         // I
    CPDF_Stream* GetRolloverIcon() const;       // RI
    CPDF_Stream* GetDownIcon() const;           // IX
    CPDF_IconFit GetIconFit() const;            // IF
    void SetIconFit(const CPDF_IconFit& fit);
    TextPosition GetTextPosition() const;       // TP

    // Border: /BS /W (else /Border[2]), default 1; /BS /S as a letter ('S', 'D', 'B', 'I', 'U').
    float GetBorderWidth() const;
    char GetBorderStyle() const;
    std::vector<float> GetBorderDash() const;

    // Widget actions /A and /AA.
    CPDF_Action GetAction() const;
    CPDF_AAction GetAdditionalAction() const;

private:
    CPDF_FormField* m_pField;
    CPDF_Dictionary* m_pWidgetDict;
};
