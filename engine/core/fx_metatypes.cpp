/*
 * Registers engine types with Qt under the spelled names, by which queued signal arguments are
 * looked up, so it has to run before such connections are made. Repeated or concurrent calls
 * register once.
 */
#include <QMetaType>

#include <mutex>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_system.h"

void FX_RegisterMetaTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<FX_DWORD>("FX_DWORD");
        qRegisterMetaType<FX_BOOL>("FX_BOOL");
        qRegisterMetaType<FPDF_BOOL>("FPDF_BOOL");
        qRegisterMetaType<FX_UINT>("FX_UINT");
        qRegisterMetaType<FX_LPCSTR>("FX_LPCSTR");
        qRegisterMetaType<FX_LPCWSTR>("FX_LPCWSTR");
        qRegisterMetaType<CFX_FloatRect>("CFX_FloatRect");
        qRegisterMetaType<CFX_Matrix>("CFX_Matrix");
        qRegisterMetaType<CFX_PointF>("CFX_PointF");
        qRegisterMetaType<CFX_RectF>("CFX_RectF");
    });
}
