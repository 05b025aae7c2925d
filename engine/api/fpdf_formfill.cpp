// Form-fill C entries.
#include "engine/api/fpdf_formfill.h"

extern "C" {

FPDF_FORMHANDLE FPDFDOC_InitFormFillEnvironment(FPDF_DOCUMENT, FPDF_FORMFILLINFO*) { return nullptr; }
void FPDFDOC_ExitFormFillEnvironment(FPDF_FORMHANDLE) {}
void FORM_OnAfterLoadPage(FPDF_PAGE, FPDF_FORMHANDLE) {}
void FORM_OnBeforeClosePage(FPDF_PAGE, FPDF_FORMHANDLE) {}
void FORM_DoPageAAction(FPDF_PAGE, FPDF_FORMHANDLE, int) {}
void FORM_DoDocumentJSAction(FPDF_FORMHANDLE) {}
void FORM_DoDocumentOpenAction(FPDF_FORMHANDLE) {}
void FORM_DoDocumentAAction(FPDF_FORMHANDLE, int) {}
FPDF_BOOL FORM_ForceToKillFocus(FPDF_FORMHANDLE) { return false; }
FPDF_BOOL FORM_OnMouseMove(FPDF_FORMHANDLE, FPDF_PAGE, int, double, double) { return false; }
FPDF_BOOL FORM_OnLButtonDown(FPDF_FORMHANDLE, FPDF_PAGE, int, double, double) { return false; }
FPDF_BOOL FORM_OnLButtonUp(FPDF_FORMHANDLE, FPDF_PAGE, int, double, double) { return false; }
FPDF_BOOL FORM_OnLButtonDoubleClick(FPDF_FORMHANDLE, FPDF_PAGE, int, double, double) { return false; }
FPDF_BOOL FORM_OnKeyDown(FPDF_FORMHANDLE, FPDF_PAGE, int, int) { return false; }
FPDF_BOOL FORM_OnKeyUp(FPDF_FORMHANDLE, FPDF_PAGE, int, int) { return false; }
FPDF_BOOL FORM_OnChar(FPDF_FORMHANDLE, FPDF_PAGE, int, int) { return false; }
FPDF_BOOL FORM_SelectAllText(FPDF_FORMHANDLE, FPDF_PAGE) { return false; }
unsigned long FORM_GetSelectedText(FPDF_FORMHANDLE, FPDF_PAGE, void*, unsigned long) { return 0; }
void FORM_ReplaceSelection(FPDF_FORMHANDLE, FPDF_PAGE, FPDF_WIDESTRING) {}
int FORM_GetEditState(FPDF_FORMHANDLE, FPDF_PAGE) { return 0; }
void FPDF_SetFormFieldHighlightColor(FPDF_FORMHANDLE, int, unsigned long) {}
void FPDF_SetFormFieldHighlightAlpha(FPDF_FORMHANDLE, unsigned char) {}
void FPDF_SetFormFieldRequiredHighlightColor(FPDF_FORMHANDLE, unsigned long) {}
void FPDF_RemoveFormFieldHighlight(FPDF_FORMHANDLE) {}
void FPDF_FFLDraw(FPDF_FORMHANDLE, FPDF_BITMAP, FPDF_PAGE, int, int, int, int, int, int) {}
void FPDF_FFLDrawEx(FPDF_FORMHANDLE, FPDF_BITMAP, FPDF_PAGE, int, int, int, int, int, int, int, int, int, int) {}
}
