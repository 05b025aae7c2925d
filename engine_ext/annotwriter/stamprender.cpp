// A page of a stamp file rendered to an image, with the dynamic stamp's fields filled in.
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <cstring>

#include "engine/api/fpdf_formfill.h"
#include "engine/api/fpdf_render.h"
#include "engine/api/fpdfview.h"
#include "engine/doc/cpdf_action.h"
#include "engine/doc/cpdf_nametree.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/forms/cpdfdoc_environment.h"
#include "engine/forms/cpdfsdk_document.h"
#include "engine/forms/cpdfsdk_interform.h"
#include "engine/page/cfx_dibitmap.h"
#include "app/settings/globalsettings.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/annotwriter/annotwriter_p.h"
#include "platform/system/username.h"

namespace {

// Largest stamp image side in pixels.
constexpr double kMaxStampSide = 16384;

// The scripts of the stamp that can set its date: the document-level scripts and the field's
// additional actions.
QString StampScripts(CPDF_Document* stamp, CPDF_FormField* field) {
    // Document-level scripts go in before the field's own, and StampDateFormat takes the first
    // match, so a format in a document script wins over one in the field. The newline after each
    // script keeps neighbours from running together.
    QString scripts;
    if (stamp && stamp->GetRoot()) {
        CPDF_NameTree tree(stamp, "JavaScript");
        for (const auto& entry : tree.GetAll()) {
            CPDF_Dictionary* action = entry.second ? entry.second->GetDict() : nullptr;
            if (action)
                scripts += CPDF_Action(action).GetJavaScript().ToQString() + QLatin1Char('\n');
        }
    }
    CPDF_Dictionary* actions = field && field->GetFieldDict() ? field->GetFieldDict()->GetDictBy("AA") : nullptr;
    // These are the keystroke, format, validate and calculate actions; their order here decides
    // which of the field's scripts is searched first.
    for (const char* trigger : {"K", "F", "V", "C"}) {
        CPDF_Dictionary* action = actions ? actions->GetDictBy(trigger) : nullptr;
        if (action)
            scripts += CPDF_Action(action).GetJavaScript().ToQString() + QLatin1Char('\n');
    }
    return scripts;
}

// A date format of the scripts' util.printd or AFDate_FormatEx call, in the scripts' own
// notation; empty when they have none.
QString StampDateFormat(const QString& scripts) {
    // The back-reference makes the closing quote match the opening one, and group 2 is the text
    // between them. From util.printd("mmm yyyy", new Date()) it yields mmm yyyy; a call whose
    // first argument is not a quoted literal is passed over.
    static const QRegularExpression call(
        QStringLiteral("(?:util\\s*\\.\\s*printd|AFDate_FormatEx)\\s*\\(\\s*([\"'])([^\"']*)\\1"));
    const QRegularExpressionMatch match = call.match(scripts);
    return match.hasMatch() ? match.captured(2) : QString();
}

// A script date format ("mmm d, yyyy h:MM tt": m month, M minute, tt am or pm) in QDateTime's
// notation.
QString QtDateFormat(QString format) {
    // Both letters are swapped in one pass, since two replacements in a row would merge months and
    // minutes. "mmm d, yyyy h:MM tt" ends up as "MMM d, yyyy h:mm ap", and the am/pm marker makes
    // Qt count h from 1 to 12.
    for (QChar& c : format) {
        if (c == QLatin1Char('m'))
            c = QLatin1Char('M');
        else if (c == QLatin1Char('M'))
            c = QLatin1Char('m');
    }
    format.replace(QStringLiteral("tt"), QStringLiteral("ap"));
    return format;
}

void FillStampFields(FPDF_FORMHANDLE handle, const QString& fileName, const QString& userName) {
    auto* env = reinterpret_cast<CPDFDoc_Environment*>(handle);
    CPDFSDK_Document* sdk = env ? env->GetSDKDocument() : nullptr;
    CPDFSDK_InterForm* sdkForm = sdk ? sdk->GetInterForm() : nullptr;
    CPDF_InterForm* form = sdkForm ? sdkForm->GetInterForm() : nullptr;
    if (!form)
        return;
    const CFX_WideString fileField = CFX_WideString::FromUTF8("Text Field File_Name");
    const CFX_WideString userField = CFX_WideString::FromUTF8("Text Field User_Name_and_Date");
    // Fields are matched by exact full name; those with other names keep their values.
    for (int i = 0; i < form->CountFields(); ++i) {
        CPDF_FormField* field = form->GetField(i);
        if (!field)
            continue;
        const CFX_WideString name = field->GetFullName();
        if (name == fileField)
            field->SetValue(CFX_WideString::FromQString(fileName), true);
        else if (name == userField)
            field->SetValue(CFX_WideString::FromQString(DynamicStampUserText(form->GetDocument(), field, userName,
                                                                             QDateTime::currentDateTime())),
                            true);
    }
}

}  // namespace

// Gives a null image when the file or page does not load, the size is out of range or the bitmap
// cannot be made. The stamp file is not written back, so the next call starts again from the field
// values in the file.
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
    // Zeroing leaves the callbacks null. The structure has to outlive the form handle, which is
    // closed before this function returns.
    std::memset(&info, 0, sizeof(info));
    info.version = 1;
    FPDF_FORMHANDLE form = FPDFDOC_InitFormFillEnvironment(doc, &info);
    if (form) {
        FORM_OnAfterLoadPage(page, form);
        // Filling has to come before drawing for the values to show. With an empty file name both
        // fields keep what the stamp file holds.
        if (!fileName.isEmpty())
            FillStampFields(form, fileName, userName);
    }
    QImage image;
    // The range is checked on the doubles, before the casts to int. A page of 200.5 by 100 at
    // scale 1.5 measures 300.75 by 150 and becomes 300 by 150 pixels.
    const double w = FPDF_GetPageWidth(page) * scale, h = FPDF_GetPageHeight(page) * scale;
    if (w >= 1 && h >= 1 && w <= kMaxStampSide && h <= kMaxStampSide) {
        const int width = int(w), height = int(h);
        FPDF_BITMAP bitmap = FPDFBitmap_Create(width, height, 1);
        if (bitmap) {
            FPDFBitmap_FillRect(bitmap, 0, 0, width, height, 0xFFFFFFFF);
            FPDF_RenderPageBitmap(bitmap, page, 0, 0, width, height, 0, 2);
            // Form fields are drawn over the finished page, with the same rectangle so that both
            // line up.
            if (form)
                FPDF_FFLDraw(form, bitmap, page, 0, 0, width, height, 0, 0);
            image = BitmapToQImage(reinterpret_cast<CFX_DIBitmap*>(bitmap), width, height, 0, 0, width, height, true);
            FPDFBitmap_Destroy(bitmap);
        }
    }
    // The form is told of the closing page and ended while the page and document still exist.
    if (form) {
        FORM_OnBeforeClosePage(page, form);
        FPDFDOC_ExitFormFillEnvironment(form);
    }
    FPDF_ClosePage(page);
    FPDF_CloseDocument(doc);
    return image;
}

// A setting made of blanks counts as unset, but a usable one is returned untrimmed.
QString DynamicStampUserName() {
    const QString author = GlobalSettings::Instance()->Value(QStringLiteral("user_name")).toString();
    if (!author.trimmed().isEmpty())
        return author;
    const QString full = GetUserFullName();
    return full.isEmpty() ? GetWindowsUserName() : full;
}

// The date is added when the scripts name a format, or in the default format when the field is
// empty too; text without a script format stays undated. With user "reader", an empty field and
// 14:07 on 5 March 2024 the result is "reader, Mar 5, 2024 2:07 pm".
QString DynamicStampUserText(CPDF_Document* stamp, CPDF_FormField* field, const QString& userName,
                             const QDateTime& when) {
    const QString current = field ? field->GetValue().ToQString() : QString();
    QString format = StampDateFormat(StampScripts(stamp, field));
    if (format.isEmpty() && current.isEmpty())
        format = QStringLiteral("mmm d, yyyy h:MM tt");
    // The C locale keeps month names English whatever the system language.
    const QString date = format.isEmpty() ? QString() : QLocale::c().toString(when, QtDateFormat(format));
    return userName + QStringLiteral(", ") + current + date;
}
