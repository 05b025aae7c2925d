// A destination: a cheap, copyable handle over a destination array ([page /Mode params…]).
#pragma once

#include <QMetaType>

#include "engine/core/fx_string.h"
#include "engine/core/fx_system.h"

class CPDF_Array;
class CPDF_Document;
class CPDF_Object;

class CPDF_Dest {
public:
    // Fit modes in the numbering the program uses.
    enum ZoomMode { XYZ = 0, Fit = 1, FitH = 2, FitV = 3, FitR = 4, FitB = 5, FitBH = 6, FitBV = 7 };

    CPDF_Dest() = default;
    explicit CPDF_Dest(CPDF_Array* array) : m_pArray(array) {}
    // An array, or a name or string resolved through the document's named destinations.
    CPDF_Dest(CPDF_Document* doc, CPDF_Object* obj);

    CPDF_Array* GetArray() const { return m_pArray; }
    bool IsValid() const { return m_pArray != nullptr; }

    // Element 0 as a page dictionary (its index in `doc`) or a page number; -1 when unknown.
    int GetPageIndex(CPDF_Document* doc) const;
    // Object number of the page dictionary of element 0; 0 when it is not an indirect page.
    FX_DWORD GetPageObjNum() const;
    // -1 without an array; Fit for an unknown mode name.
    int GetZoomMode() const;
    // Parameter i of the mode. A null or missing top gives -1; any other missing value 0.
    float GetParam(int index) const;
    // Number of parameters the mode takes.
    int GetParamCount() const;
    CFX_ByteString GetModeName() const;

private:
    CPDF_Array* m_pArray = nullptr;
};

Q_DECLARE_METATYPE(CPDF_Dest)
