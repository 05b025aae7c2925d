// "PDF/A Compatible" in Save Optimized: the model makes the document compatible; the view
// notes the change.
#include "document/qpdfdocument.h"

QString QPDFDocument::MakePdfACompatible() {
    const QString problem = model_->MakePdfACompatible();
    if (problem.isEmpty())
        SetModified(true);
    return problem;
}
