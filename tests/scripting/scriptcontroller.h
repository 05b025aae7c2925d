// A document opened in a real controller with scripts on, and a way to run a script in it as
// the document's own scripts run.
#pragma once

#include <QPointer>
#include <QString>

#include "document/qpdfdocument.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_actionhandler.h"
#include "engine/forms/cpdfsdk_document.h"
#include "tests/document/controllerfixtures.h"

struct ScriptController {
    TestScrollArea area;
    QPointer<QPDFDocument> doc;
    explicit ScriptController(const QString& path) {
        doc = NewControllerIn(&area);
        if (doc->LoadPDF(path, "") != 0)
            qFatal("cannot open %s", qPrintable(path));
        doc->SetFormFillOptions(true, false);
    }
    CPDFDoc_Environment* Env() const { return reinterpret_cast<CPDFDoc_Environment*>(doc->GetFormHandle()); }
    // The runtime's report of the run.
    QString Run(const QString& script) {
        CPDFDoc_Environment* env = Env();
        return env->GetActionHandler()->RunScript(env->GetSDKDocument(), CFX_WideString::FromQString(script)).ToQString();
    }
};
