/*
 * Reads viewer settings from the document catalog and falls back to fixed defaults when the
 * catalog, an entry or its expected type is missing. The instance methods reach their dictionary
 * through GetViewerPreferences, while GetPageMode and GetPageLayout are static and read the
 * catalog itself.
 */
#include "engine/doc/cpdf_viewerpreferences.h"

#include <strings.h>

#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_object.h"

CPDF_Dictionary* CPDF_ViewerPreferences::GetViewerPreferences() const {
    CPDF_Dictionary* root = m_pDocument ? m_pDocument->GetRoot() : nullptr;
    return root ? root->GetDictBy("ViewerPreferences") : nullptr;
}

bool CPDF_ViewerPreferences::GetBoolean(const CFX_ByteString& key) const {
    CPDF_Dictionary* prefs = GetViewerPreferences();
    return prefs ? prefs->GetBooleanBy(key, false) : false;
}

CFX_ByteString CPDF_ViewerPreferences::GetName(const CFX_ByteString& key,
                                               const CFX_ByteString& fallback) const {
    CPDF_Dictionary* prefs = GetViewerPreferences();
    // A value of another type, such as a string, counts as missing and gives the fallback.
    CPDF_Object* value = prefs ? prefs->GetElementValue(key) : nullptr;
    return value && value->IsName() ? value->GetString() : fallback;
}

int CPDF_ViewerPreferences::NumCopies() const {
    CPDF_Dictionary* prefs = GetViewerPreferences();
    int copies = prefs ? prefs->GetIntegerBy("NumCopies", 1) : 1;
    // Out-of-range counts are replaced, not clamped: 0 and 1000 both give 1.
    return copies >= 1 && copies <= 999 ? copies : 1;
}

int CPDF_ViewerPreferences::GetPageMode(CPDF_Document* doc) {
    CPDF_Dictionary* root = doc ? doc->GetRoot() : nullptr;
    if (!root)
        return -1;
    CPDF_Object* value = root->GetElementValue("PageMode");
    if (!value)
        return 0;
    if (!value->IsName())
        return -1;
    CFX_ByteString mode = value->GetString();
    if (mode.IsEmpty() || mode == "UseNone")
        return 0;
    // The order fixes the result: index 3, UseOC, returns 4. A new name belongs at the end, with
    // the loop bound raised.
    static const char* const kModes[] = {"UseOutlines", "UseThumbs", "FullScreen", "UseOC", "UseAttachments"};
    for (int i = 0; i < 5; ++i) {
        if (mode == kModes[i])
            return i + 1;
    }
    return -1;
}

int CPDF_ViewerPreferences::GetPageLayout(CPDF_Document* doc) {
    if (!doc)
        return 1;
    CPDF_Dictionary* root = doc->GetRoot();
    CPDF_Object* value = root ? root->GetElementValue("PageLayout") : nullptr;
    if (!value || !value->IsName())
        return 0;
    CFX_ByteString layout = value->GetString();
    if (layout.IsEmpty())
        return 1;
    static const char* const kLayouts[] = {"SinglePage",    "OneColumn",    "TwoPageLeft",
                                           "TwoColumnLeft", "TwoPageRight", "TwoColumnRight"};
    for (int i = 0; i < 6; ++i) {
        // Unlike page modes, layout names match in any letter case: onecolumn returns 2.
        if (strcasecmp(layout.c_str(), kLayouts[i]) == 0)
            return i + 1;
    }
    return 0;
}
