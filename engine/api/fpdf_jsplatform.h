// The JavaScript-platform record: the host's entries for alerts, questions, console output,
// mail, printing, form submission and file browsing. The form-fill record carries a pointer to
// it as its last member. Texts are UTF-16LE and zero-terminated.
#pragma once

#include "engine/api/fpdfview.h"

extern "C" {

// Button types of app_alert.
#define JSPLATFORM_ALERT_BUTTON_OK 0
#define JSPLATFORM_ALERT_BUTTON_OKCANCEL 1
#define JSPLATFORM_ALERT_BUTTON_YESNO 2
#define JSPLATFORM_ALERT_BUTTON_YESNOCANCEL 3
// Icon types of app_alert.
#define JSPLATFORM_ALERT_ICON_ERROR 0
#define JSPLATFORM_ALERT_ICON_WARNING 1
#define JSPLATFORM_ALERT_ICON_QUESTION 2
#define JSPLATFORM_ALERT_ICON_STATUS 3
// Answers of app_alert.
#define JSPLATFORM_ALERT_RETURN_OK 1
#define JSPLATFORM_ALERT_RETURN_CANCEL 2
#define JSPLATFORM_ALERT_RETURN_NO 3
#define JSPLATFORM_ALERT_RETURN_YES 4

// Every entry gets the record first; the host finds itself through `controller`. A null entry
// does nothing, and the engine takes -1 where it expects a number.
typedef struct _IPDF_JsPlatform {
    int version;        // 1
    void* controller;   // host back-pointer

    void (*console_println)(struct _IPDF_JsPlatform* pThis, FPDF_WIDESTRING text);
    void (*console_clear)(struct _IPDF_JsPlatform* pThis);
    void (*console_show)(struct _IPDF_JsPlatform* pThis);
    void (*console_hide)(struct _IPDF_JsPlatform* pThis);
    // 1 OK, 2 Cancel, 3 No, 4 Yes, 0 otherwise.
    int (*app_alert)(struct _IPDF_JsPlatform* pThis, FPDF_WIDESTRING message, FPDF_WIDESTRING title,
                     int buttonType, int iconType);
    void (*app_beep)(struct _IPDF_JsPlatform* pThis, int beepType);
    // Writes the answer as UTF-16LE code units into the buffer; returns the bytes written
    // (0 or less: no answer).
    int (*app_response)(struct _IPDF_JsPlatform* pThis, FPDF_WIDESTRING question, FPDF_WIDESTRING title,
                        FPDF_WIDESTRING defaultText, FPDF_WIDESTRING label, FPDF_BOOL password,
                        void* buffer, int bufferBytes);
    // UTF-8 path; with length 0 only the size in bytes is returned.
    int (*Doc_getFilePath)(struct _IPDF_JsPlatform* pThis, void* buffer, int length);
    int (*Doc_getExportFileName)(struct _IPDF_JsPlatform* pThis, void* buffer, int length);
    void (*Doc_mail)(struct _IPDF_JsPlatform* pThis, void* data, int length, FPDF_BOOL userInterface,
                     FPDF_WIDESTRING to, FPDF_WIDESTRING subject, FPDF_WIDESTRING cc, FPDF_WIDESTRING bcc,
                     FPDF_WIDESTRING message);
    void (*Doc_print)(struct _IPDF_JsPlatform* pThis, FPDF_BOOL bUI, int nStart, int nEnd, FPDF_BOOL bSilent,
                      FPDF_BOOL bShrinkToFit, FPDF_BOOL bPrintAsImage, FPDF_BOOL bReverse,
                      FPDF_BOOL bAnnotations);
    void (*Doc_submitForm)(struct _IPDF_JsPlatform* pThis, void* data, int length, FPDF_WIDESTRING url);
    void (*Doc_gotoPage)(struct _IPDF_JsPlatform* pThis, int pageIndex);
    // Two calls: length 0 asks for the UTF-16 byte size (or -1), then the path is copied
    // without a terminator.
    int (*Field_browse)(struct _IPDF_JsPlatform* pThis, void* buffer, int length);
    void* reserved;     // null
    // A missing entry counts as safe mode on.
    FPDF_BOOL (*app_isSafeMode)(struct _IPDF_JsPlatform* pThis);
    // The file gate, asked before a script writes (`forWrite`) or reads a file it names: a write
    // shows the save dialog starting at `path` (which may be empty), with its own question before
    // a file is replaced; a read asks naming `path`. The path the user confirmed is copied as
    // UTF-16LE code units without a terminator; returns the bytes copied, 0 or less when the
    // user declined (or the path does not fit). A missing entry refuses every file.
    int (*Doc_confirmFile)(struct _IPDF_JsPlatform* pThis, FPDF_BOOL forWrite, FPDF_WIDESTRING path,
                           void* buffer, int bufferBytes);
} IPDF_JSPLATFORM;

}
