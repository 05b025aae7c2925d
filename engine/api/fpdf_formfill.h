// The form-fill record the host fills and hands to the engine, and the form-fill C entries:
// environment, page and document actions, mouse and keyboard input, focused-field text and the
// drawing of the form fields.
#pragma once

#include "engine/api/fpdf_jsplatform.h"
#include "engine/api/fpdf_render.h"
#include "engine/api/fpdfview.h"

extern "C" {

// One procedure serves every timer; it gets the id FFI_SetTimer returned.
typedef void (*TimerCallback)(int timerId);

// Field types of the highlight entries (0 = all types): the widget codes.
#define FPDF_FORMFIELD_UNKNOWN 0
#define FPDF_FORMFIELD_PUSHBUTTON 1
#define FPDF_FORMFIELD_CHECKBOX 2
#define FPDF_FORMFIELD_RADIOBUTTON 3
#define FPDF_FORMFIELD_COMBOBOX 4
#define FPDF_FORMFIELD_LISTBOX 5
#define FPDF_FORMFIELD_TEXTFIELD 6
#define FPDF_FORMFIELD_SIGNATURE 7
#define FPDF_FORMFIELD_BARCODE 8

// Fit modes of FFI_DoGoToAction.
#define PDFDEST_FIT_XYZ 0
#define PDFDEST_FIT_FIT 1
#define PDFDEST_FIT_FITH 2
#define PDFDEST_FIT_FITV 3
#define PDFDEST_FIT_FITR 4
#define PDFDEST_FIT_FITB 5
#define PDFDEST_FIT_FITBH 6
#define PDFDEST_FIT_FITBV 7

// Events of FFI_PageViewEvent.
#define FXFA_PAGEVIEWEVENT_POSTADDED 1
#define FXFA_PAGEVIEWEVENT_POSTREMOVED 3

// Triggers of FORM_DoDocumentAAction.
#define FPDFDOC_AACTION_WC 0x10
#define FPDFDOC_AACTION_WS 0x11
#define FPDFDOC_AACTION_DS 0x12
#define FPDFDOC_AACTION_WP 0x13
#define FPDFDOC_AACTION_DP 0x14
// Triggers of FORM_DoPageAAction.
#define FPDFPAGE_AACTION_OPEN 0
#define FPDFPAGE_AACTION_CLOSE 1

// Key modifiers of the form-fill input entries.
#define FWL_EVENTFLAG_ShiftKey 1
#define FWL_EVENTFLAG_ControlKey 2
#define FWL_EVENTFLAG_AltKey 4

// Engine key codes (virtual-key numbering; 7 and 8 are both Backspace, PageUp and PageDown
// arrive as Up and Down).
#define FWL_VKEY_Back 8
#define FWL_VKEY_BackAlt 7
#define FWL_VKEY_Tab 9
#define FWL_VKEY_Clear 12
#define FWL_VKEY_Return 13
#define FWL_VKEY_Shift 16
#define FWL_VKEY_Control 17
#define FWL_VKEY_Pause 19
#define FWL_VKEY_Escape 27
#define FWL_VKEY_Space 32
#define FWL_VKEY_End 35
#define FWL_VKEY_Home 36
#define FWL_VKEY_Left 37
#define FWL_VKEY_Up 38
#define FWL_VKEY_Right 39
#define FWL_VKEY_Down 40
#define FWL_VKEY_Print 42
#define FWL_VKEY_Insert 45
#define FWL_VKEY_Delete 46

// The form-fill record, in this order. Every entry gets the record first; the host finds
// itself through `controller`. A null entry is skipped. UTF-16 texts are UTF-16LE,
// zero-terminated. Entries the engine never calls have signatures of our own.
typedef struct _FPDF_FORMFILLINFO {
    int version;        // must be 1
    void* controller;   // host back-pointer

    void (*Release)(struct _FPDF_FORMFILLINFO* pThis);
    // Page-space rectangle to repaint after a widget change.
    void (*FFI_Invalidate)(struct _FPDF_FORMFILLINFO* pThis, FPDF_PAGE page, double left, double top,
                           double right, double bottom);
    void (*FFI_OutputSelectedRect)(struct _FPDF_FORMFILLINFO* pThis, FPDF_PAGE page, double left, double top,
                                   double right, double bottom);
    void (*FFI_SetCursor)(struct _FPDF_FORMFILLINFO* pThis, int cursorType);
    // Returns the timer id, 0 for no timer.
    int (*FFI_SetTimer)(struct _FPDF_FORMFILLINFO* pThis, int elapseMs, TimerCallback timerProc);
    void (*FFI_KillTimer)(struct _FPDF_FORMFILLINFO* pThis, int timerId);
    // Local time in seconds since the epoch.
    long long (*FFI_GetLocalTime)(struct _FPDF_FORMFILLINFO* pThis);
    // The document changed.
    void (*FFI_OnChange)(struct _FPDF_FORMFILLINFO* pThis);
    FPDF_PAGE (*FFI_GetPage)(struct _FPDF_FORMFILLINFO* pThis, FPDF_DOCUMENT document, int pageIndex);
    FPDF_PAGE (*FFI_GetCurrentPage)(struct _FPDF_FORMFILLINFO* pThis, FPDF_DOCUMENT document);
    int (*FFI_GetRotation)(struct _FPDF_FORMFILLINFO* pThis, FPDF_PAGE page);
    void (*FFI_ExecuteNamedAction)(struct _FPDF_FORMFILLINFO* pThis, FPDF_BYTESTRING name);
    void (*FFI_SetTextFieldFocus)(struct _FPDF_FORMFILLINFO* pThis, FPDF_WIDESTRING value, FPDF_DWORD valueLength,
                                  FPDF_BOOL isFocus);
    void (*FFI_DoURIAction)(struct _FPDF_FORMFILLINFO* pThis, FPDF_BYTESTRING uri);
    // The path of the file to open (a Launch target or another document).
    void (*FFI_DoLaunchAction)(struct _FPDF_FORMFILLINFO* pThis, FPDF_BYTESTRING path);
    // Fit modes 0 XYZ ... 7 FitBV.
    void (*FFI_DoGoToAction)(struct _FPDF_FORMFILLINFO* pThis, int pageIndex, int fitMode, float left, float top,
                             float zoom);
    void (*FFI_SetZoom)(struct _FPDF_FORMFILLINFO* pThis, float percent);
    // Writes the zoom factor (1.0 = 100 %).
    void (*FFI_GetZoom)(struct _FPDF_FORMFILLINFO* pThis, float* zoom);
    void (*FFI_DisplayCaret)(struct _FPDF_FORMFILLINFO* pThis, FPDF_PAGE page, FPDF_BOOL visible, double left,
                             double top, double right, double bottom);
    int (*FFI_GetCurrentPageIndex)(struct _FPDF_FORMFILLINFO* pThis, FPDF_DOCUMENT document);
    void (*FFI_SetCurrentPage)(struct _FPDF_FORMFILLINFO* pThis, FPDF_DOCUMENT document, int pageIndex);
    void (*FFI_GotoURL)(struct _FPDF_FORMFILLINFO* pThis, FPDF_DOCUMENT document, FPDF_WIDESTRING url);
    void (*FFI_GetPageViewRect)(struct _FPDF_FORMFILLINFO* pThis, FPDF_PAGE page, double* left, double* top,
                                double* right, double* bottom);
    void (*FFI_PageEvent)(struct _FPDF_FORMFILLINFO* pThis, int pageCount, FPDF_DWORD eventType);
    FPDF_BOOL (*FFI_PopupMenu)(struct _FPDF_FORMFILLINFO* pThis, FPDF_PAGE page, void* widget, int menuFlag,
                               float x, float y);
    void* (*FFI_OpenFile)(struct _FPDF_FORMFILLINFO* pThis, int fileFlag, FPDF_WIDESTRING url, const char* mode);
    void (*FFI_EmailTo)(struct _FPDF_FORMFILLINFO* pThis, void* fileHandler, FPDF_WIDESTRING to,
                        FPDF_WIDESTRING subject, FPDF_WIDESTRING cc, FPDF_WIDESTRING bcc, FPDF_WIDESTRING message);
    void (*FFI_UploadTo)(struct _FPDF_FORMFILLINFO* pThis, void* fileHandler, int fileFlag, FPDF_WIDESTRING url);
    int (*FFI_GetPlatform)(struct _FPDF_FORMFILLINFO* pThis, void* platform, int length);
    int (*FFI_GetLanguage)(struct _FPDF_FORMFILLINFO* pThis, void* language, int length);
    void* (*FFI_DownloadFromURL)(struct _FPDF_FORMFILLINFO* pThis, FPDF_WIDESTRING url);
    FPDF_BOOL (*FFI_PostRequestURL)(struct _FPDF_FORMFILLINFO* pThis, FPDF_WIDESTRING url, FPDF_WIDESTRING data,
                                    FPDF_WIDESTRING contentType, FPDF_WIDESTRING encode, FPDF_WIDESTRING header,
                                    void* response);
    // XFA page events: 1 page added, 3 page removed.
    void (*FFI_PageViewEvent)(struct _FPDF_FORMFILLINFO* pThis, FPDF_PAGE page, int pageIndex, int event);
    FPDF_BOOL (*FFI_SaveAs)(struct _FPDF_FORMFILLINFO* pThis, FPDF_WIDESTRING fileName, FPDF_WIDESTRING fileType);
    // Returns the page count.
    int (*FFI_RefreshAnnotations)(struct _FPDF_FORMFILLINFO* pThis);
    // Type text: "button", "checkbox", "radiobutton", "combobox", "listbox", "text", "signature";
    // the rectangle from the page box's lower-left corner.
    void (*FFI_AddField)(struct _FPDF_FORMFILLINFO* pThis, const wchar_t* name, FPDF_WIDESTRING type,
                         int pageIndex, float left, float top, float right, float bottom);
    // Page coordinate of the mouse, -1 without page.
    int (*FFI_GetMouseX)(struct _FPDF_FORMFILLINFO* pThis);
    int (*FFI_GetMouseY)(struct _FPDF_FORMFILLINFO* pThis);
    void (*FFI_SetPageRotations)(struct _FPDF_FORMFILLINFO* pThis, int firstPage, int lastPage, int rotation);
    void (*FFI_CloseDocument)(struct _FPDF_FORMFILLINFO* pThis, FPDF_BOOL saveWanted);
    void (*FFI_DeletePages)(struct _FPDF_FORMFILLINFO* pThis, int firstPage, int count);
    void (*FFI_InsertPages)(struct _FPDF_FORMFILLINFO* pThis, int position, FPDF_DOCUMENT source, int firstPage,
                            int lastPage);
    void (*reserved45)(struct _FPDF_FORMFILLINFO* pThis);
    void (*reserved46)(struct _FPDF_FORMFILLINFO* pThis);

    IPDF_JSPLATFORM* m_pJsPlatform;
} FPDF_FORMFILLINFO;

// Environment. Only version 1 is accepted; any other gives null. The record must outlive the
// environment.
FPDF_FORMHANDLE FPDFDOC_InitFormFillEnvironment(FPDF_DOCUMENT document, FPDF_FORMFILLINFO* formInfo);
// Kills every timer the environment started; nothing is called back afterwards.
void FPDFDOC_ExitFormFillEnvironment(FPDF_FORMHANDLE handle);

void FORM_OnAfterLoadPage(FPDF_PAGE page, FPDF_FORMHANDLE handle);
void FORM_OnBeforeClosePage(FPDF_PAGE page, FPDF_FORMHANDLE handle);
// 0 open (/AA /O), 1 close (/AA /C).
void FORM_DoPageAAction(FPDF_PAGE page, FPDF_FORMHANDLE handle, int aaType);
// Document-level scripts, then the OpenAction when scripts can run.
void FORM_DoDocumentJSAction(FPDF_FORMHANDLE handle);
// The catalog's OpenAction.
void FORM_DoDocumentOpenAction(FPDF_FORMHANDLE handle);
// Catalog /AA: FPDFDOC_AACTION_WC ... FPDFDOC_AACTION_DP.
void FORM_DoDocumentAAction(FPDF_FORMHANDLE handle, int aaType);
// Commits and drops the field focus.
FPDF_BOOL FORM_ForceToKillFocus(FPDF_FORMHANDLE handle);

// Mouse input in page coordinates; true when a widget took the event.
FPDF_BOOL FORM_OnMouseMove(FPDF_FORMHANDLE handle, FPDF_PAGE page, int modifier, double pageX, double pageY);
FPDF_BOOL FORM_OnLButtonDown(FPDF_FORMHANDLE handle, FPDF_PAGE page, int modifier, double pageX, double pageY);
FPDF_BOOL FORM_OnLButtonUp(FPDF_FORMHANDLE handle, FPDF_PAGE page, int modifier, double pageX, double pageY);
FPDF_BOOL FORM_OnLButtonDoubleClick(FPDF_FORMHANDLE handle, FPDF_PAGE page, int modifier, double pageX,
                                    double pageY);
// Keys: engine key codes and modifiers (1 Shift, 2 Ctrl, 4 Alt); OnChar takes a UTF-16 code unit.
FPDF_BOOL FORM_OnKeyDown(FPDF_FORMHANDLE handle, FPDF_PAGE page, int keyCode, int modifier);
FPDF_BOOL FORM_OnKeyUp(FPDF_FORMHANDLE handle, FPDF_PAGE page, int keyCode, int modifier);
FPDF_BOOL FORM_OnChar(FPDF_FORMHANDLE handle, FPDF_PAGE page, int charCode, int modifier);

// Text of the focused field.
FPDF_BOOL FORM_SelectAllText(FPDF_FORMHANDLE handle, FPDF_PAGE page);
// Copies the selection as UTF-16LE with a terminator when the buffer holds it; returns the
// bytes needed including the terminator.
unsigned long FORM_GetSelectedText(FPDF_FORMHANDLE handle, FPDF_PAGE page, void* buffer, unsigned long bufferBytes);
// Replaces the selection (cut: an empty text; paste: the clipboard's text).
void FORM_ReplaceSelection(FPDF_FORMHANDLE handle, FPDF_PAGE page, FPDF_WIDESTRING text);
// Edit state bits of the focused field.
#define FPDF_EDITSTATE_EDITABLE 1
#define FPDF_EDITSTATE_CANSELECTALL 2
#define FPDF_EDITSTATE_CANCOPY 4
#define FPDF_EDITSTATE_CANCUT 8
int FORM_GetEditState(FPDF_FORMHANDLE handle, FPDF_PAGE page);

// Highlight of fields: colour 0x00BBGGRR per widget field type (0 = all), one alpha, and the
// colour of fields with the Required flag.
void FPDF_SetFormFieldHighlightColor(FPDF_FORMHANDLE handle, int fieldType, unsigned long colour);
void FPDF_SetFormFieldHighlightAlpha(FPDF_FORMHANDLE handle, unsigned char alpha);
void FPDF_SetFormFieldRequiredHighlightColor(FPDF_FORMHANDLE handle, unsigned long colour);
void FPDF_RemoveFormFieldHighlight(FPDF_FORMHANDLE handle);

// The page's widgets and annotations drawn into the bitmap with the display matrix of
// (x, y, w, h, rotate); flags are 0. The Ex variant clips to the device rectangle.
void FPDF_FFLDraw(FPDF_FORMHANDLE handle, FPDF_BITMAP bitmap, FPDF_PAGE page, int startX, int startY, int sizeX,
                  int sizeY, int rotate, int flags);
void FPDF_FFLDrawEx(FPDF_FORMHANDLE handle, FPDF_BITMAP bitmap, FPDF_PAGE page, int startX, int startY, int sizeX,
                    int sizeY, int rotate, int flags, int clipLeft, int clipTop, int clipRight, int clipBottom);
// The same at the exact scale of FPDF_RenderPageBitmapWithMatrix (matrix and clipping as there).
void FPDF_FFLDrawWithMatrix(FPDF_FORMHANDLE handle, FPDF_BITMAP bitmap, FPDF_PAGE page, const FS_MATRIX* matrix,
                            const FS_RECTF* clipping, int flags);
}
