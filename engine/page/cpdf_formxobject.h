// New form XObjects: the one place that makes their stream and adds it to a document.
#pragma once

#include <memory>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_string.h"

class CPDF_Dictionary;
class CPDF_Document;
class CPDF_Stream;

// Adds a form XObject (/Type /XObject /Subtype /Form) with the box, the content and, when given,
// the matrix and the resources, to the document, which owns it. The caller may add entries to the
// returned stream's dictionary (a group, a form type). Null without a document.
CPDF_Stream* CPDF_AddFormXObject(CPDF_Document* doc,
                                 const CFX_FloatRect& bbox,
                                 const CFX_ByteString& content,
                                 std::unique_ptr<CPDF_Dictionary> resources = nullptr,
                                 const CFX_Matrix* matrix = nullptr);
