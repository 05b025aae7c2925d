#include "pageview/recognizedwords.h"

#include <QMutex>
#include <QPainter>

#include <freetype/freetype.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/font/cpdf_font.h"
#include "engine/page/cpdf_page.h"
#include "engine/page/cpdf_pageobject.h"
#include "shapes/pdfshape.h"

namespace {

QMutex& RecognitionLock() {
    static QMutex lock;
    return lock;
}

// The marked-content tag of the invisible words of a recognition run, by which a later run
// finds the layer it replaces.
const char kRecognizedTextTag[] = "RecognizedText";

CFX_Matrix QuarterTurnMatrix(int quarterTurns) {
    switch (quarterTurns) {
    case 1: return CFX_Matrix(0, 1, -1, 0, 0, 0);
    case 2: return CFX_Matrix(-1, 0, 0, -1, 0, 0);
    case 3: return CFX_Matrix(0, -1, 1, 0, 0, 0);
    default: return CFX_Matrix(1, 0, 0, 1, 0, 0);
    }
}

}  // namespace

void StoreOcrImages(QList<OcrImage>& into, const QList<OcrImage>& images) {
    QMutexLocker locker(&RecognitionLock());
    into = images;
}

QList<OcrImage> LoadOcrImages(const QList<OcrImage>& from) {
    QMutexLocker locker(&RecognitionLock());
    return from;
}

void EraseRecognizedWordIn(QList<OcrImage>& images, int imageIndex, const QRect& wordPixels) {
    QMutexLocker locker(&RecognitionLock());
    auto find = [&images, imageIndex]() -> OcrImage* {
        for (OcrImage& entry : images)
            if (entry.index == imageIndex && !entry.image.isNull())
                return &entry;
        return nullptr;
    };
    OcrImage* entry = find();
    if (!entry || wordPixels.isEmpty())
        return;
    if (entry->image.format() > QImage::Format_MonoLSB) {
        const QRect grown = wordPixels.adjusted(-4, -2, 4, 1).intersected(entry->image.rect());
        QImage copy = entry->image.copy(grown);
        const TextInpainter inpaint = GetTextInpainter();
        if (!inpaint)
            return;
        locker.unlock();
        const QImage erased = inpaint(copy);
        locker.relock();
        // The list may have changed while the lock was free.
        entry = find();
        if (!entry || erased.isNull())
            return;
        const QRect target = wordPixels.adjusted(-1, -1, 1, 1).intersected(entry->image.rect());
        QPainter painter(&entry->image);
        painter.drawImage(target, erased, target.translated(-grown.topLeft()));
    } else {
        // One bit per pixel: the word takes the colour of the paper just above and left of it.
        QImage& image = entry->image;
        const int sx = wordPixels.left() < 4 ? 0 : wordPixels.left() - 3;
        const int sy = wordPixels.top() < 4 ? 0 : wordPixels.top() - 3;
        const uint white = image.colorCount() > 1 && image.color(1) == qRgb(255, 255, 255) ? 1 : 0;
        const uint index = image.rect().contains(sx, sy) ? uint(image.pixelIndex(sx, sy)) : white;
        const QRect r = wordPixels.intersected(image.rect());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                image.setPixel(x, y, index);
    }
}

PDFShape* PlaceRecognizedWordObject(CPDF_Page* page, const CFX_FloatRect& pageBox, int rotation, CPDF_Font* font,
                                    const OcrWordRecord& word, const QString& text, const QRectF& wordRect,
                                    double baseline, const std::function<PDFShape*(CPDF_PageObject*)>& makeShape,
                                    int* position) {
    if (position)
        *position = -1;
    if (text.isEmpty() || !page || !font)
        return nullptr;
    const float size = word.fontSize > 0 ? float(word.fontSize * 1.33) : 8.0f;
    auto object = std::make_unique<CPDF_TextObject>();
    object->DefaultStates();
    object->m_TextState.GetModify()->m_FontSize = size;
    object->m_TextState.GetModify()->m_TextMode = word.editable ? 0 : 3;
    if (!word.editable)
        object->m_ContentMark.AddMark(kRecognizedTextTag, nullptr, false);
    object->m_TextState.SetFont(font);
    const double l = wordRect.left(), b = baseline;
    float ox = 0, oy = 0;
    const int turns = word.unturned ? 0 : rotation;
    switch (turns) {
    case 1: ox = float(pageBox.left + b), oy = float(pageBox.bottom + l); break;
    case 2: ox = float(pageBox.right - l), oy = float(pageBox.bottom + b); break;
    case 3: ox = float(pageBox.right - b), oy = float(pageBox.top - l); break;
    default: ox = float(pageBox.left + l), oy = float(pageBox.top - b); break;
    }
    CFX_Matrix matrix = QuarterTurnMatrix(turns);
    matrix.e = ox;
    matrix.f = oy;
    std::vector<uint32_t> codes, unicodes;
    std::vector<float> positions;
    float x = 0;
    // A font added from a font file is written as a subset on save: its codes are the glyphs of
    // the face, and the characters they stand for go with the object so that the subset's
    // character map (and every reader's text extraction) finds them.
    const bool glyphCodes = font->IsSubsetOnSave() && font->GetFace();
    for (const QChar unit : text) {
        const uint32_t code = glyphCodes ? FT_Get_Char_Index(font->GetFace(), unit.unicode())
                                         : font->CharCodeFromUnicode(wchar_t(unit.unicode()));
        codes.push_back(code);
        unicodes.push_back(unit.unicode());
        positions.push_back(x);
        x += font->GetCharWidthFloat(code) * size / 1000;
    }
    // A word whose rectangle is in the page's unturned coordinates keeps to its box along the
    // line through the text matrix (the shape's own size, fitted below, is in the shown page's):
    // a font wider than the scanned one would run into the next word.
    if (word.unturned && x > 0 && wordRect.width() > 0 && x > wordRect.width()) {
        const float fit = float(wordRect.width() / x);
        matrix.a *= fit;
        matrix.b *= fit;
    }
    object->SetTextMatrix(matrix);
    object->SetText(int(codes.size()), codes.data(), positions.data());
    if (glyphCodes)
        object->SetCharUnicodes(unicodes);
    object->CalcBoundingBox();
    CPDF_PageObject* raw = object.get();
    const int at = page->GetPageObjectList()->Append(std::move(object));
    if (position)
        *position = at;
    PDFShape* shape = makeShape ? makeShape(raw) : nullptr;
    if (!shape)
        return nullptr;
    const QRectF bounds = shape->GetRectF();
    // The rectangle of an unturned word is not in the shown page's coordinates.
    if (!word.unturned && bounds.height() > wordRect.height())
        shape->SetHeight(wordRect.height());
    if (!word.unturned && bounds.width() > wordRect.width())
        shape->SetWidth(wordRect.width());
    return shape;
}

bool IsRecognizedTextLayerShape(PDFShape* shape) {
    CPDF_PageObject* object = shape ? shape->GetPageObject() : nullptr;
    if (!object || !object->IsText() || !object->m_ContentMark.HasMark(kRecognizedTextTag))
        return false;
    // A word made visible since (its render mode changed) is the page's own text now.
    const auto* text = static_cast<CPDF_TextObject*>(object);
    return text->m_TextState.GetObject() && text->m_TextState.GetObject()->m_TextMode == 3;
}
