// Catalog view settings: /ViewerPreferences entries, /PageMode and /PageLayout.
#pragma once

#include "engine/core/fx_string.h"

class CPDF_Dictionary;
class CPDF_Document;

class CPDF_ViewerPreferences {
public:
    explicit CPDF_ViewerPreferences(CPDF_Document* doc) : m_pDocument(doc) {}

    CPDF_Dictionary* GetViewerPreferences() const;
    // A boolean entry (HideToolbar, HideMenubar, HideWindowUI, FitWindow, CenterWindow,
    // DisplayDocTitle, PickTrayByPDFSize), false when absent.
    bool GetBoolean(const CFX_ByteString& key) const;
    // A name entry (NonFullScreenPageMode, Direction, PrintScaling, Duplex, …), or `fallback`.
    CFX_ByteString GetName(const CFX_ByteString& key,
                           const CFX_ByteString& fallback = CFX_ByteString()) const;
    bool IsDirectionR2L() const { return GetName("Direction") == "R2L"; }
    bool PrintScaling() const { return GetName("PrintScaling") != "None"; }
    // /NumCopies, 1 when absent or out of 1..999.
    int NumCopies() const;

    // Catalog /PageMode: -1 unknown name or no catalog; 0 missing, empty or UseNone;
    // 1 UseOutlines; 2 UseThumbs; 3 FullScreen; 4 UseOC; 5 UseAttachments.
    static int GetPageMode(CPDF_Document* doc);
    // Catalog /PageLayout, case-insensitive: 0 missing, no catalog or unknown; 1 empty or
    // SinglePage; 2 OneColumn; 3 TwoPageLeft; 4 TwoColumnLeft; 5 TwoPageRight; 6 TwoColumnRight;
    // 1 without a document.
    static int GetPageLayout(CPDF_Document* doc);

private:
    CPDF_Document* m_pDocument;
};
