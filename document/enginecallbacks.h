// The form-fill and JavaScript-platform records the controller hands the engine.
#pragma once

#include "engine/api/fpdf_formfill.h"
#include "engine/api/fpdf_jsplatform.h"

class QPDFDocument;

struct EngineCallbackRecords {
    FPDF_FORMFILLINFO formFill{};
    IPDF_JSPLATFORM jsPlatform{};
};

// Fills both records with the controller's entries (version 1, back pointers set).
void FillEngineCallbackRecords(EngineCallbackRecords& records, QPDFDocument* controller);
