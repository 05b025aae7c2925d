// Fonts of the view: the document model finds and embeds them; recognised words are placed
// through their page.
#include <QDebug>
#include <QMetaObject>
#include <QThread>

#include "document/qpdfdocument.h"
#include "engine/font/cpdf_font.h"

QByteArray QPDFDocument::AddDefaultFont() { return model_->AddDefaultFont(); }

CPDF_Font* QPDFDocument::GetFont(const char* name, bool reuse) { return model_->GetFont(name, reuse); }

CPDF_Font* QPDFDocument::AddInstalledFont(const sys_font_list_t& record) { return model_->AddInstalledFont(record); }

CPDF_Font* QPDFDocument::GetOcrFont(const OcrFontRequest& request) { return model_->GetOcrFont(request); }

void QPDFDocument::AddOcrText(int page, int mode, const OcrFontRequest& request, CPDF_Font* font,
                              const QString& text, const QRectF& pointsRect, const QRect& pixelRect, int options) {
    // Recognition jobs call from pool threads; the font step changes the engine document just
    // like the placement, so both run on the controller's thread, one word after the other.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this,
            [=]() { AddOcrTextNow(page, mode, request, font, text, pointsRect, pixelRect, options); },
            Qt::QueuedConnection);
        return;
    }
    AddOcrTextNow(page, mode, request, font, text, pointsRect, pixelRect, options);
}

void QPDFDocument::AddOcrTextNow(int page, int mode, const OcrFontRequest& request, CPDF_Font* font,
                                 const QString& text, const QRectF& pointsRect, const QRect& pixelRect,
                                 int options) {
    PageWidget* widget = PageAt(page);
    if (!widget)
        return;
    if (!font)
        font = GetOcrFont(request);
    if (!font) {
        qDebug() << "return";
        qDebug() << text;
        qDebug() << request.name;
        return;
    }
    widget->AddRecognizedText(mode, font, request.name, text, pointsRect, pixelRect, options);
}

QList<DocumentFontInfo> QPDFDocument::GetDocumentFonts() { return model_->GetDocumentFonts(); }

void QPDFDocument::SetTool(int tool) {
    if (tool == 1 || tool == 33)
        AddDefaultFont();
    viewSettings_->SetTool(tool);
}
