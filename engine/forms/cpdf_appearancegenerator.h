// Appearance streams of form widgets, one routine per field kind. Each writes the widget's
// /AP (a new /N stream, and /D where the kind has a down state) from the widget's /MK, /BS,
// /DA and the value shown, and returns false when the widget cannot carry one (no usable
// /Rect). Text is drawn as glyph outlines; characters the /DA font lacks are drawn from an
// installed face that has them. Over the outlines lies the same text, invisible, in a small font
// of the appearance's own (CPDF_TextLayer), so that other readers read the value; the form's
// fonts stay as they are.
#pragma once

#include <map>
#include <memory>
#include <utility>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_string.h"

class CPDF_AppearanceFont;
class CPDF_Dictionary;
class CPDF_FormControl;
class CPDF_FormField;
class CPDF_Stream;

// While one lives on a thread, the appearances generated there share the fonts of the form's
// default resources instead of loading the font again for every widget: a recalculation regenerates
// many fields with the same font, and no font of the document goes away meanwhile. Scopes nest.
class CPDF_AppearanceFontScope {
public:
    CPDF_AppearanceFontScope();
    ~CPDF_AppearanceFontScope();
    CPDF_AppearanceFontScope(const CPDF_AppearanceFontScope&) = delete;
    CPDF_AppearanceFontScope& operator=(const CPDF_AppearanceFontScope&) = delete;

    // The innermost scope of this thread, or null.
    static CPDF_AppearanceFontScope* Current();
    // The font of a resource name, loaded on first use.
    CPDF_AppearanceFont* Font(class CPDF_Document* doc, const CPDF_Dictionary* resources, const CFX_ByteString& name);

private:
    std::map<std::pair<const CPDF_Dictionary*, CFX_ByteString>, std::unique_ptr<CPDF_AppearanceFont>> m_Fonts;
    CPDF_AppearanceFontScope* m_pOuter;
};

class CPDF_AppearanceGenerator {
public:
    // `shown` is the text to show (a formatted value); null shows the field's own value.
    // Password fields always show substitute characters, never the value.
    static bool GenerateTextField(CPDF_FormControl* control, const CFX_WideString* shown = nullptr);
    static bool GenerateComboBox(CPDF_FormControl* control, const CFX_WideString* shown = nullptr);
    static bool GenerateListBox(CPDF_FormControl* control);
    // On and off states of /N and /D with the /MK /CA symbol.
    static bool GenerateCheckBox(CPDF_FormControl* control);
    static bool GenerateRadioButton(CPDF_FormControl* control);
    // Captions CA/RC/AC, icons I/RI/IX placed by /IF, layout by /TP: /N, /R and /D.
    static bool GeneratePushButton(CPDF_FormControl* control);
    // Unsigned signature fields: background and border only. A signed field keeps its own.
    static bool GenerateSignature(CPDF_FormControl* control);

    // By the field's kind.
    static bool Generate(CPDF_FormControl* control, const CFX_WideString* shown = nullptr);
    // Every widget of a field.
    static bool GenerateField(CPDF_FormField* field, const CFX_WideString* shown = nullptr);

    // The matrix turning the widget's rectangle (rotated by /MK /R) into its appearance box,
    // and the box itself.
    static CFX_FloatRect AppearanceBox(const CPDF_FormControl* control, CFX_Matrix* matrix);
    // Password substitute character.
    static constexpr wchar_t kPasswordChar = L'*';
};
