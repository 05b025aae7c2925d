// A page of a stamp file rendered to an image, with the dynamic stamp's fields filled in.
#include <cstring>

#include "engine/api/fpdf_formfill.h"
#include "engine/api/fpdf_render.h"
#include "engine/api/fpdfview.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/page/cfx_dibitmap.h"
#include "engine_ext/annotwriter/annotwriter_p.h"

namespace {

// Largest stamp image side in pixels.
constexpr double kMaxSide = 16384;

void FillStampFields(FPDF_FORMHANDLE handle, const QString& fileName, const QString& userName) {
    auto* env = reinterpret_cast<CPDFDoc_Environment*>(handle);
    CPDFSDK_Document* sdk = env ? env->GetSDKDocument() : nullptr;
    CPDFSDK_InterForm* sdkForm = sdk ? sdk->GetInterForm() : nullptr;
    CPDF_InterForm* form = sdkForm ? sdkForm->GetInterForm() : nullptr;
    if (!form)
        return;
    const CFX_WideString fileField = CFX_WideString::FromUTF8("Text Field File_Name");
    const CFX_WideString userField = CFX_WideString::FromUTF8("Text Field User_Name_and_Date");
    for (int i = 0; i < form->CountFields(); ++i) {
        CPDF_FormField* field = form->GetField(i);
        if (!field)
            continue;
        const CFX_WideString name = field->GetFullName();
        if (name == fileField)
            field->SetValue(CFX_WideString::FromQString(fileName), true);
        else if (name == userField)
            field->SetValue(CFX_WideString::FromQString(userName) + CFX_WideString::FromUTF8(", ") + field->GetValue(), true);
    }
}

}  // namespace

QImage RenderStampPage(const QString& path,
                       double scale,
                       int pageIndex,
                       const QString& fileName,
                       const QString& userName) {
    const std::wstring widePath = path.toStdWString();
    FPDF_DOCUMENT doc = FPDF_LoadDocumentW(widePath.c_str(), "");
    if (!doc)
        return QImage();
    FPDF_PAGE page = FPDF_LoadPage(doc, pageIndex);
    if (!page) {
        FPDF_CloseDocument(doc);
        return QImage();
    }
    FPDF_FORMFILLINFO info;
    std::memset(&info, 0, sizeof(info));
    info.version = 1;
    FPDF_FORMHANDLE form = FPDFDOC_InitFormFillEnvironment(doc, &info);
    if (form) {
        FORM_OnAfterLoadPage(page, form);
        if (!fileName.isEmpty())
            FillStampFields(form, fileName, userName);
    }
    QImage image;
    const double w = FPDF_GetPageWidth(page) * scale, h = FPDF_GetPageHeight(page) * scale;
    if (w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide) {
        const int width = int(w), height = int(h);
        FPDF_BITMAP bitmap = FPDFBitmap_Create(width, height, 1);
        if (bitmap) {
            FPDFBitmap_FillRect(bitmap, 0, 0, width, height, 0xFFFFFFFF);
            FPDF_RenderPageBitmap(bitmap, page, 0, 0, width, height, 0, 2);
            if (form)
                FPDF_FFLDraw(form, bitmap, page, 0, 0, width, height, 0, 0);
            image = BitmapToQImage(reinterpret_cast<CFX_DIBitmap*>(bitmap), width, height, 0, 0, width, height, true);
            FPDFBitmap_Destroy(bitmap);
        }
    }
    if (form) {
        FORM_OnBeforeClosePage(page, form);
        FPDFDOC_ExitFormFillEnvironment(form);
    }
    FPDF_ClosePage(page);
    FPDF_CloseDocument(doc);
    return image;
}
