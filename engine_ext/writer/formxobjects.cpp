#include "engine_ext/writer/formxobjects.h"

#include <QDateTime>
#include <memory>

#include "engine/api/fpdfview.h"
#include "engine/core/fx_date.h"
#include "engine/page/cfx_dibitmap.h"
#include "engine/page/cpdf_image.h"
#include "engine/page/cpdf_page.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_stream.h"
#include "app/util/pdfdate.h"
#include "engine/parser/cpdf_streamacc.h"
#include "engine/parser/cpdf_string.h"
#include "engine/writer/cpdf_objectimporter.h"
#include "engine_ext/render/qtdevice.h"

CFX_ByteString CurrentPdfDateForForms() {
    const QByteArray bytes = CurrentPdfDateBytes();
    return CFX_ByteString(bytes.constData(), bytes.size());
}

CPDF_Stream* CreateFormXObjectFromImage(CPDF_Document* document, const CFX_WideString& path, int pageIndex) {
    if (!document)
        return nullptr;
    std::unique_ptr<CFX_DIBitmap> bitmap(LoadImageToDIBitmap(new CFX_WideString(path)));
    if (!bitmap)
        return CreateFormXObjectFromPage(document, path, pageIndex);
    CPDF_Image image(document);
    if (!image.SetImage(bitmap.get(), PDF_IMAGE_LOSSLESS_COMPRESS))
        return nullptr;
    CPDF_Stream* imageStream = image.GetStream();
    if (!imageStream)
        return nullptr;
    FX_DWORD imageNum = imageStream->GetObjNum() ? imageStream->GetObjNum() : document->AddIndirectObject(imageStream);
    const int w = bitmap->GetWidth();
    const int h = bitmap->GetHeight();

    auto dict = std::make_unique<CPDF_Dictionary>();
    dict->SetAtName("Type", "XObject");
    dict->SetAtName("Subtype", "Form");
    dict->SetAtInteger("FormType", 1);
    dict->SetAtName("Name", "IMG");
    auto bbox = std::make_unique<CPDF_Array>();
    for (int v : {0, 0, w, h})
        bbox->AddInteger(v);
    dict->SetAt("BBox", std::move(bbox));
    auto matrix = std::make_unique<CPDF_Array>();
    for (int v : {1, 0, 0, 1, -(w / 2), -(h / 2)})
        matrix->AddInteger(v);
    dict->SetAt("Matrix", std::move(matrix));
    auto xobjects = std::make_unique<CPDF_Dictionary>();
    xobjects->SetAtReference("Img", document, imageNum);
    auto resources = std::make_unique<CPDF_Dictionary>();
    resources->SetAt("XObject", std::move(xobjects));
    auto procSet = std::make_unique<CPDF_Array>();
    procSet->AddName("PDF");
    procSet->AddName("ImageC");
    resources->SetAt("ProcSet", std::move(procSet));
    dict->SetAt("Resources", std::move(resources));
    char content[96];
    const int length = snprintf(content, sizeof(content), "q\n%d 0 0 %d 0 0 cm\n/Img Do\nQ", w, h);
    auto stream =
        std::make_unique<CPDF_Stream>(reinterpret_cast<const uint8_t*>(content), size_t(length), std::move(dict));
    FX_DWORD formNum = document->AddIndirectObject(std::move(stream));
    return formNum ? document->GetIndirectObject(formNum)->AsStream() : nullptr;
}

namespace {

void AppendDecoded(std::vector<uint8_t>& out, const CPDF_Stream* stream) {
    CPDF_StreamAcc acc;
    acc.LoadAllData(stream);
    out.insert(out.end(), acc.GetData(), acc.GetData() + acc.GetSize());
}

}  // namespace

CPDF_Stream* CreateFormXObjectFromPage(CPDF_Document* document, const CFX_WideString& path, int pageIndex) {
    if (!document)
        return nullptr;
    FPDF_DOCUMENT handle = FPDF_LoadDocument(path.UTF8Encode().c_str(), "");
    if (!handle)
        return nullptr;  // the load error stays in FPDF_GetLastError
    struct Closer {
        FPDF_DOCUMENT h;
        ~Closer() { FPDF_CloseDocument(h); }
    } closer{handle};
    CPDF_Document* source = CPDFDocumentFromFPDFDocument(handle);
    CPDF_Dictionary* pageDict = pageIndex >= 0 && pageIndex < source->GetPageCount() ? source->GetPage(pageIndex) : nullptr;
    if (!pageDict)
        return nullptr;
    CFX_FloatRect box;
    {
        CPDF_Page page(source, pageDict);
        box = page.GetPageBBox();
    }
    CPDF_Object* contents = pageDict->GetElementValue("Contents");
    if (!contents)
        return nullptr;
    std::vector<uint8_t> data;
    if (contents->IsArray()) {
        const CPDF_Array* array = contents->AsArray();
        for (int i = 0; i < array->GetCount(); ++i) {
            if (CPDF_Stream* part = array->GetStreamAt(i))
                AppendDecoded(data, part);
        }
    } else if (contents->IsStream()) {
        AppendDecoded(data, contents->AsStream());
    }

    auto dict = std::make_unique<CPDF_Dictionary>();
    dict->SetAtName("Type", "XObject");
    dict->SetAtName("Subtype", "Form");
    // The form keeps the page's own coordinates: its box is the page's, moved to 0 0, so the
    // form always spans [0 0 w h].
    dict->SetAtRect("BBox", box);
    if (box.left != 0 || box.bottom != 0)
        dict->SetAtMatrix("Matrix", CFX_Matrix(1, 0, 0, 1, -box.left, -box.bottom));
    auto compound = std::make_unique<CPDF_Dictionary>();
    compound->SetAt("LastModified", std::make_unique<CPDF_String>(CurrentPdfDateForForms()));
    auto pieceInfo = std::make_unique<CPDF_Dictionary>();
    pieceInfo->SetAt("ADBE_CompoundType", std::move(compound));
    dict->SetAt("PieceInfo", std::move(pieceInfo));
    if (CPDF_Object* rotate = CPDF_Document::GetInheritedAttribute(pageDict, "Rotate"))
        dict->SetAtInteger("Rotate", rotate->GetInteger());

    // The effective resources, wherever in the page tree they are inherited from, with
    // everything they reach copied into the target document.
    CPDF_Object* resources = CPDF_Document::GetInheritedAttribute(pageDict, "Resources");
    std::unique_ptr<CPDF_Object> copy;
    if (resources && resources->GetDirect() && resources->GetDirect()->IsDictionary())
        copy = resources->GetDirect()->Clone();
    else
        copy = std::make_unique<CPDF_Dictionary>();
    CPDF_ObjectNumberMap map;
    UpdateReference(copy.get(), document, source, &map);
    dict->SetAt("Resources", std::move(copy));

    auto stream = std::make_unique<CPDF_Stream>(std::move(data), std::move(dict));
    FX_DWORD formNum = document->AddIndirectObject(std::move(stream));
    return formNum ? document->GetIndirectObject(formNum)->AsStream() : nullptr;
}
