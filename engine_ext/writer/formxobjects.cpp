/*
 * Builds form XObjects in a target document from an outside file, either an image or one page of a
 * PDF. The image path embeds the picture and wraps it in a small form that draws it; when the file
 * does not load as an image, the page path takes over. That path opens the file as a second
 * document, joins the page's content with drawing operators for its annotations, and copies the
 * resources over while the source is still open. Both end by adding the stream to the target
 * document and returning the document's object.
 */
#include "engine_ext/writer/formxobjects.h"

#include <QDateTime>
#include <algorithm>
#include <memory>

#include "engine/api/fpdfview.h"
#include "engine/core/fx_date.h"
#include "engine/core/fx_textbuf.h"
#include "engine/doc/cpdf_annot.h"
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
    // A failed image load is the only sign that the file may be a PDF; pageIndex matters only in
    // that case.
    std::unique_ptr<CFX_DIBitmap> bitmap(LoadImageToDIBitmap(new CFX_WideString(path)));
    if (!bitmap)
        return CreateFormXObjectFromPage(document, path, pageIndex);
    CPDF_Image image(document);
    if (!image.SetImage(bitmap.get(), PDF_IMAGE_LOSSLESS_COMPRESS))
        return nullptr;
    CPDF_Stream* imageStream = image.GetStream();
    if (!imageStream)
        return nullptr;
    // The form's resources refer to the image by object number, so a stream that has none yet is
    // added to the document first.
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
    // Moves the middle of the picture to the origin. The halves are whole numbers: a picture 101
    // wide is shifted by -50 and spans -50 to 51.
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
    // An image is drawn into the unit square, so the cm scales it to w by h. Even with the longest
    // integers the text takes under 50 bytes, so the buffer cannot cut it and length is its true
    // size.
    const int length = snprintf(content, sizeof(content), "q\n%d 0 0 %d 0 0 cm\n/Img Do\nQ", w, h);
    auto stream =
        std::make_unique<CPDF_Stream>(reinterpret_cast<const uint8_t*>(content), size_t(length), std::move(dict));
    FX_DWORD formNum = document->AddIndirectObject(std::move(stream));
    // The stream was moved into the document, so the pointer to return is fetched again by number;
    // number 0 means it was not added.
    return formNum ? document->GetIndirectObject(formNum)->AsStream() : nullptr;
}

namespace {

// Adds to the end of out, so that calling it for the parts of a Contents array joins them in
// order.
void AppendDecoded(std::vector<uint8_t>& out, const CPDF_Stream* stream) {
    CPDF_StreamAcc acc;
    acc.LoadAllData(stream);
    out.insert(out.end(), acc.GetData(), acc.GetData() + acc.GetSize());
}

// The operators that draw the page's annotations as the viewer shows them on screen: each
// shown annotation's normal appearance, its box after its own matrix mapped onto the
// annotation's rectangle. The appearances are entered into xobjects (which hold references
// into the source document); empty when no annotation has a usable appearance.
CFX_ByteString AnnotationDrawing(CPDF_Dictionary* pageDict, CPDF_Document* source, CPDF_Dictionary* xobjects) {
    CFX_ByteTextBuf drawing;
    CPDF_Array* annots = pageDict->GetArrayBy("Annots");
    const int count = annots ? std::min(annots->GetCount(), CPDF_AnnotList::kMaxAnnots) : 0;
    int counter = 0;
    for (int i = 0; i < count; ++i) {
        CPDF_Dictionary* annot = annots->GetDictAt(i);
        if (!annot || annot->GetNameBy("Subtype") == "Popup" ||
            !CPDF_Annot::IsShownWithFlags(FX_DWORD(annot->GetIntegerBy("F")), false))
            continue;
        CPDF_Stream* ap = CPDF_Annot::GetAnnotAP(annot, CPDF_Annot::Normal);
        // The appearance is entered by reference, which needs an object number; a direct stream is
        // skipped.
        if (!ap || !ap->GetObjNum() || !ap->GetDict())
            continue;
        CFX_FloatRect rect = annot->GetRectBy("Rect");
        rect.Normalize();
        CFX_FloatRect bbox = ap->GetDict()->GetRectBy("BBox");
        bbox.Normalize();
        // Empty boxes have nothing to show, and fitting one box onto another would divide by a
        // zero width or height.
        if (rect.Width() <= 0 || rect.Height() <= 0 || bbox.Width() <= 0 || bbox.Height() <= 0)
            continue;
        // Do applies the form's own Matrix, so the placement has to start from the box as that
        // matrix leaves it. With an identity Matrix, a BBox of 0 0 100 50 and a Rect of 200 300
        // 250 325, the operators are "q 0.5 0 0 0.5 200 300 cm /PdAnnot1 Do Q".
        const CFX_FloatRect transformed = ap->GetDict()->GetMatrixBy("Matrix").TransformRect(bbox);
        if (transformed.Width() <= 0 || transformed.Height() <= 0)
            continue;
        CFX_Matrix placement;
        placement.MatchRect(rect, transformed);
        CFX_ByteString name;
        // Counts on past names already present, because the page's own content may use them for
        // other objects.
        do {
            name = CFX_ByteString("PdAnnot") + CFX_ByteString::FormatInteger(++counter);
        } while (xobjects->KeyExist(name));
        xobjects->SetAtReference(name, source, ap->GetObjNum());
        drawing << "q " << placement.a << " " << placement.b << " " << placement.c << " " << placement.d << " "
                << placement.e << " " << placement.f << " cm /" << name << " Do Q\n";
    }
    return drawing.GetByteString();
}

}  // namespace

CPDF_Stream* CreateFormXObjectFromPage(CPDF_Document* document, const CFX_WideString& path, int pageIndex) {
    if (!document)
        return nullptr;
    FPDF_DOCUMENT handle = FPDF_LoadDocument(path.UTF8Encode().c_str(), "");
    if (!handle)
        return nullptr;  // the load error stays in FPDF_GetLastError
    // Closes the source on every return. It is declared before the copies that refer to the
    // source, so it is destroyed after them.
    struct Closer {
        FPDF_DOCUMENT h;
        ~Closer() { FPDF_CloseDocument(h); }
    } closer{handle};
    CPDF_Document* source = CPDFDocumentFromFPDFDocument(handle);
    // The index is checked first; a page outside the range ends the call with null.
    CPDF_Dictionary* pageDict = pageIndex >= 0 && pageIndex < source->GetPageCount() ? source->GetPage(pageIndex) : nullptr;
    if (!pageDict)
        return nullptr;
    CFX_FloatRect box;
    {
        // The page object is needed only for its box and is gone before the page dictionary is
        // read further.
        CPDF_Page page(source, pageDict);
        box = page.GetPageBBox();
    }
    CPDF_Object* contents = pageDict->GetElementValue("Contents");
    std::vector<uint8_t> data;
    if (contents && contents->IsArray()) {
        const CPDF_Array* array = contents->AsArray();
        for (int i = 0; i < array->GetCount(); ++i) {
            // Array elements that are not streams are passed over.
            if (CPDF_Stream* part = array->GetStreamAt(i))
                AppendDecoded(data, part);
        }
    } else if (contents && contents->IsStream()) {
        AppendDecoded(data, contents->AsStream());
    }

    auto dict = std::make_unique<CPDF_Dictionary>();
    dict->SetAtName("Type", "XObject");
    dict->SetAtName("Subtype", "Form");
    // The form keeps the page's own coordinates: its box is the page's, moved to 0 0, so the
    // form always spans [0 0 w h].
    dict->SetAtRect("BBox", box);
    // A box of 10 20 110 220 gets a shift of -10 -20 and so spans 0 0 100 200; a box already at 0
    // 0 needs no Matrix.
    if (box.left != 0 || box.bottom != 0)
        dict->SetAtMatrix("Matrix", CFX_Matrix(1, 0, 0, 1, -box.left, -box.bottom));
    auto compound = std::make_unique<CPDF_Dictionary>();
    compound->SetAt("LastModified", std::make_unique<CPDF_String>(CurrentPdfDateForForms()));
    auto pieceInfo = std::make_unique<CPDF_Dictionary>();
    pieceInfo->SetAt("ADBE_CompoundType", std::move(compound));
    dict->SetAt("PieceInfo", std::move(pieceInfo));
    // The page's rotation is only recorded as an entry; neither BBox nor Matrix is turned by it.
    if (CPDF_Object* rotate = CPDF_Document::GetInheritedAttribute(pageDict, "Rotate"))
        dict->SetAtInteger("Rotate", rotate->GetInteger());

    // The effective resources, wherever in the page tree they are inherited from, with
    // everything they reach copied into the target document.
    CPDF_Object* resources = CPDF_Document::GetInheritedAttribute(pageDict, "Resources");
    std::unique_ptr<CPDF_Object> copy;
    // A clone is changed, never the source's own dictionary; a page without resources starts from
    // an empty one.
    if (resources && resources->GetDirect() && resources->GetDirect()->IsDictionary())
        copy = resources->GetDirect()->Clone();
    else
        copy = std::make_unique<CPDF_Dictionary>();
    // A page drawn (partly or wholly) by its annotations, such as a logo made as a stamp, is
    // taken as it is shown: the appearances follow the page's own content, which runs inside
    // q/Q so that a matrix it leaves changed does not move them.
    CPDF_Dictionary* copied = copy->AsDictionary();
    CPDF_Object* ownXObjects = copied->GetElementValue("XObject");
    // Cloned separately, because the XObject dictionary may be an object of its own in the source.
    // The clone replaces the original entry only if an annotation is drawn.
    auto xobjects = ownXObjects && ownXObjects->IsDictionary() ? ownXObjects->AsDictionary()->CloneDictionary()
                                                                : std::make_unique<CPDF_Dictionary>();
    const CFX_ByteString drawing = AnnotationDrawing(pageDict, source, xobjects.get());
    if (!drawing.IsEmpty()) {
        static const uint8_t open[] = {'q', '\n'};
        data.insert(data.begin(), open, open + 2);
        // The leading line break keeps Q apart from the last token of the page's content.
        static const uint8_t close[] = {'\n', 'Q', '\n'};
        data.insert(data.end(), close, close + 3);
        data.insert(data.end(), drawing.raw_str(), drawing.raw_str() + drawing.GetLength());
        copied->SetAt("XObject", std::move(xobjects));
    } else if (!contents) {
        return nullptr;  // nothing on the page draws anything
    }
    CPDF_ObjectNumberMap map;
    // Has to run after the appearances are merged in, so that their references are also turned
    // into references to copies, and before the source closes.
    UpdateReference(copy.get(), document, source, &map);
    dict->SetAt("Resources", std::move(copy));

    auto stream = std::make_unique<CPDF_Stream>(std::move(data), std::move(dict));
    FX_DWORD formNum = document->AddIndirectObject(std::move(stream));
    return formNum ? document->GetIndirectObject(formNum)->AsStream() : nullptr;
}
