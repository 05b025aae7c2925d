// pdfprobe fill IN OUT NAME=VALUE... [--incremental] [--scripts] [--password P]: sets each field's
// value through the form-fill layer as a user's typing would (each character through the field's
// keystroke script, a choice picked as a click picks it), with new appearances, and saves in
// full or incrementally. With --scripts the form's keystroke, validation, calculation and format
// scripts run (JavaScript safe mode on; anything that would ask the user
// is refused, and alerts go to standard error). A field that does not exist or refuses its value
// is an error naming it, and OUT is not written.
#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/api/fpdf_jsplatform.h"
#include "scripting/js/jsengine.h"

#include "engine/api/fpdf_formfill.h"
#include "engine/forms/cpdf_appearancegenerator.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/parser/cpdf_document.h"
#include "engine/writer/cpdf_creator.h"
#include "engine/writer/fx_filewrite.h"
#include "tools/pdfprobe/pdfprobe.h"
#include "engine/writer/cpdf_outputcheck.h"

namespace {

CPDF_FormField* FindFieldByFullName(CPDF_InterForm* form, const CFX_WideString& name) {
    int count = form->CountFields(name);
    for (int i = 0; i < count; ++i) {
        CPDF_FormField* field = form->GetField(i, name);
        if (field && field->GetFullName() == name)
            return field;
    }
    return nullptr;
}

// Commits every NAME=VALUE of args[2...] as one batch: one recalculation follows the last of them,
// and the appearances drawn on the way load each font once. Returns the message of the first
// failure (its subject in *subject) or nullptr.
const char* CommitValues(CPDFSDK_InterForm* sdkForm, const std::vector<std::string>& args, std::string* subject) {
    CPDF_AppearanceFontScope fonts;
    sdkForm->BeginValueBatch();
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& pair = args[i];
        size_t eq = pair.find('=');
        *subject = pair;
        if (eq == std::string::npos || eq == 0)
            return "Fill failed: expected NAME=VALUE, got %s";
        *subject = pair.substr(0, eq);
        CFX_WideString wideName = CFX_WideString::FromUTF8(subject->c_str(), static_cast<FX_STRSIZE>(subject->size()));
        CFX_WideString value = CFX_WideString::FromUTF8(pair.c_str() + eq + 1,
                                                        static_cast<FX_STRSIZE>(pair.size() - eq - 1));
        CPDF_FormField* field = FindFieldByFullName(sdkForm->GetInterForm(), wideName);
        if (!field)
            return "Fill failed: no field named %s";
        if (field->IsReadOnly())
            return "Fill failed: the field %s is read-only";
        if (field->GetType() == CPDF_FormField::PushButton || field->GetType() == CPDF_FormField::Sign)
            return "Fill failed: the field %s takes no value";
        if (!sdkForm->TypeFieldValue(field, value))
            return "Fill failed: the field %s refuses the value";
    }
    sdkForm->EndValueBatch();
    return nullptr;
}

int Fail(FPDF_FORMHANDLE form, FPDF_DOCUMENT doc, const char* text, const std::string& name) {
    fprintf(stderr, text, name.c_str());
    fputc('\n', stderr);
    FPDFDOC_ExitFormFillEnvironment(form);
    FPDF_CloseDocument(doc);
    return 1;
}

// The script host of the command line: alerts to standard error, every question answered No.
struct ScriptHost {
    IPDF_JSPLATFORM js;
    std::string path;

    static QString Text(FPDF_WIDESTRING s) {
        return s ? QString::fromUtf16(reinterpret_cast<const char16_t*>(s)) : QString();
    }

    explicit ScriptHost(const std::string& file) : path(file) {
        memset(&js, 0, sizeof(js));
        js.version = 1;
        js.controller = this;
        js.app_alert = [](IPDF_JSPLATFORM*, FPDF_WIDESTRING message, FPDF_WIDESTRING title, int buttons, int) {
            QString t = Text(title);
            fprintf(stderr, "Alert%s: %s\n", t.isEmpty() ? "" : qPrintable(" (" + t + ")"),
                    qPrintable(Text(message)));
            return (buttons & 0xff) >= JSPLATFORM_ALERT_BUTTON_YESNO ? JSPLATFORM_ALERT_RETURN_NO
                                                                      : JSPLATFORM_ALERT_RETURN_OK;
        };
        js.console_println = [](IPDF_JSPLATFORM*, FPDF_WIDESTRING text) {
            fprintf(stderr, "Console: %s\n", qPrintable(Text(text)));
        };
        js.Doc_getFilePath = [](IPDF_JSPLATFORM* p, void* buffer, int length) {
            const std::string& file = static_cast<ScriptHost*>(p->controller)->path;
            if (length > 0 && buffer)
                memcpy(buffer, file.data(), std::min<size_t>(size_t(length), file.size()));
            return int(file.size());
        };
        js.app_isSafeMode = [](IPDF_JSPLATFORM*) -> FPDF_BOOL { return 1; };
    }
};

}  // namespace

int PdfProbe_fill(const PdfProbeArgs& input) {
    PdfProbeArgs args = input;
    PdfProbeLoader loader(args);
    const bool incremental = PdfProbeTakeSwitch(args, "--incremental");
    const bool scripts = PdfProbeTakeSwitch(args, "--scripts");
    if (args.size() < 3)
        return PdfProbeUsage("pdfprobe fill IN OUT NAME=VALUE... [--incremental] [--scripts] [--password P]");
    FPDF_DOCUMENT handle = loader.Load(args[0]);
    if (!handle)
        return loader.ExitCode();
    FPDF_FORMFILLINFO info;
    memset(&info, 0, sizeof(info));
    info.version = 1;
    ScriptHost host(args[0]);
    // The script engine needs an application object.
    static int appArgc = 1;
    static char appName[] = "pdfprobe";
    static char* appArgv[] = {appName, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (scripts && !QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(appArgc, appArgv);
    if (scripts) {
        RegisterJSEngineFactory();
        info.m_pJsPlatform = &host.js;
    }
    FPDF_FORMHANDLE formHandle = FPDFDOC_InitFormFillEnvironment(handle, &info);
    auto* env = reinterpret_cast<CPDFDoc_Environment*>(formHandle);
    if (!env)
        return Fail(formHandle, handle, "Fill failed: %s has no usable form", args[0]);
    env->GetSDKDocument()->SetJavaScriptEnabled(scripts);
    CPDFSDK_InterForm* sdkForm = env->GetSDKDocument()->GetInterForm();
    std::string subject;
    if (const char* failure = CommitValues(sdkForm, args, &subject))
        return Fail(formHandle, handle, failure, subject);
    CPDF_Document* doc = CPDFDocumentFromFPDFDocument(handle);
    CFX_SafeFileWrite out(args[1]);
    if (!out.IsOpen())
        return Fail(formHandle, handle, "Fill failed: cannot create a file beside %s", args[1]);
    const CPDF_OutputCheck guard(doc, CPDF_OutputCheck::kSameContent);
    CPDF_Creator creator(doc);
    bool ok = creator.Create(&out, incremental ? FPDFCREATE_INCREMENTAL : 0);
    std::string refused;
    if (ok && !guard.CommitChecked(&out, doc->GetParser() ? doc->GetParser()->GetPassword() : CFX_ByteString(),
                                   &refused)) {
        fprintf(stderr, "Fill failed: %s: %s\n", args[1].c_str(), refused.c_str());
        FPDFDOC_ExitFormFillEnvironment(formHandle);
        FPDF_CloseDocument(handle);
        return 1;
    }
    if (!ok) {
        out.Abort();
        return Fail(formHandle, handle, "Fill failed: %s could not be written", args[1]);
    }
    printf("Filled %zu field(s), saved %s (%s)\n", args.size() - 2, args[1].c_str(),
           incremental ? "incremental update" : "full save");
    FPDFDOC_ExitFormFillEnvironment(formHandle);
    FPDF_CloseDocument(handle);
    return 0;
}
