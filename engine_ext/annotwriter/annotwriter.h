// Writers of new annotation, form-field and image objects. Each function builds the object in
// the engine document and returns it; the caller attaches it to the page. No writer adds to a
// page's "Annots" and no comment writer writes "P".
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <memory>

#include "engine/core/fx_coordinates.h"
#include "engine/core/fx_string.h"
#include "engine/core/fx_textbuf.h"

class CFX_DIBitmap;
class CPDF_Dictionary;
class CPDF_Document;
class CPDF_Font;
class CPDF_FormField;
class CPDF_FormObject;
class CPDF_ImageObject;
class CPDF_PathObject;
class CPDF_Stream;
class CPDF_String;
class QColor;
class QDateTime;

// ---- Common structure ---------------------------------------------------------------------

// The current local time as "D:YYYYMMDDHHmmSS" (no time zone); empty when the clock can't be read.
CFX_ByteString FormatPdfDate();
// Appends printf-formatted text; numbers always use a decimal point, and nothing is cut off.
void AppendFormat(CFX_ByteTextBuf& buf, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
// A new engine string object holding the text as a PDF text string.
std::unique_ptr<CPDF_String> MakePdfString(const CFX_WideString& text);

// ---- Drawn comments and measurements --------------------------------------------------------

// Drawn comment of tool newControl (23 line, 24 arrow, 25 rectangle, 26 ellipse, 27 pencil,
// 29 brush, 37 polygon, 38 cloud polygon). The rectangle (x1, x2, y1, y2) is grown in place.
CPDF_Dictionary* CreateDrawnCommentAnnot(CPDF_Document* doc,
                                         CPDF_PathObject* path,
                                         float& x1,
                                         float& x2,
                                         float& y1,
                                         float& y2,
                                         int newControl,
                                         const QList<QPointF>& points,
                                         int rotation);
// The label of a measurement (tool 20, 21 or 22 over `points`) drawn upright for the page
// rotation in the standard font, in the colour; the page-space box it covers. The content's
// resources need the font of AddMeasurementLabelFont.
CFX_FloatRect AppendMeasurementLabel(CFX_ByteTextBuf& content,
                                     const QString& label,
                                     int newControl,
                                     const QList<QPointF>& points,
                                     int rotation,
                                     double gap,
                                     const QColor& colour);
void AddMeasurementLabelFont(CPDF_Dictionary* resources);
// Measurement of tool newControl (20 distance, 21 perimeter, 22 area) with its label text.
CPDF_Dictionary* CreateMeasurementAnnot(CPDF_Document* doc,
                                        const QString& label,
                                        float& x1,
                                        float& x2,
                                        float& y1,
                                        float& y2,
                                        int newControl,
                                        const QList<QPointF>& points,
                                        int rotation);

// ---- Markup, redaction, stamp, note, free text, attachment ---------------------------------

// One marked rectangle (x1, x2, y1, y2): (x1, y1) the image of the top-left corner.
struct MarkupRect {
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};
// kind 0 Highlight, 1 Underline, 2 StrikeOut; rect is the annotation rectangle.
CPDF_Dictionary* CreateTextMarkupAnnot(CPDF_Document* doc,
                                       float left,
                                       float right,
                                       float bottom,
                                       float top,
                                       int kind,
                                       const QList<MarkupRect>& rects,
                                       int rotation);
CPDF_Dictionary* CreateRedactAnnot(CPDF_Document* doc,
                                   float left,
                                   float right,
                                   float bottom,
                                   float top,
                                   const QList<MarkupRect>& rects,
                                   int rotation);
// The stamp dictionary is not registered; its caller registers it when it adds it to a page.
std::unique_ptr<CPDF_Dictionary> CreateStampAnnot(CPDF_Document* doc, CPDF_FormObject* form, const QString& name);
// A page of a stamp file rendered at scale, with its file-name and user fields filled; null
// when the file or page can't be opened.
QImage RenderStampPage(const QString& path,
                       double scale,
                       int pageIndex,
                       const QString& fileName,
                       const QString& userName);
// The name a dynamic stamp shows: the author name of the preferences when one is set, else the
// user's full name from the account, else the login name.
QString DynamicStampUserName();
// The text of a dynamic stamp's user-and-date field: the user name, ", ", the field's own value
// and the date and time `when` in the format of the stamp's date script (the util.printd or
// AFDate_FormatEx format of its document scripts or of the field's actions). A stamp without
// such a script gets the date as "mmm d, yyyy h:MM tt" when its field is empty, else none.
QString DynamicStampUserText(CPDF_Document* stamp, CPDF_FormField* field, const QString& userName,
                             const QDateTime& when);
// Sticky note with its icon's upper-left corner at (x, y); label selects "label_type".
CPDF_Dictionary* CreateNoteAnnot(CPDF_Document* doc, float x, float y, const char* label);
CPDF_Dictionary* CreateFreeTextAnnot(CPDF_Document* doc, float x, float y, bool extendLeft);
// Null when the file can't be read whole.
CPDF_Dictionary* CreateFileAttachmentAnnot(CPDF_Document* doc, float x, float y, const QString& path);
QString GetIconName(int type);
int GetIconType(const CFX_ByteString& name);
QByteArray BuildCommentIconContent(const QColor& colour);

// ---- Links and form-field widgets -----------------------------------------------------------

struct FieldStyle {
    int lineStyle = 0;
    int lineThickness = 0;
    QRgb fillColor = 0;
    bool fillTransparent = true;
    QRgb borderColor = 0;
    bool borderTransparent = true;
    double textSize = 0;
    QRgb textColor = 0xFF000000;
    QString fontName;
    QString caption;
};
// kind: 1 button, 2 check box, 3 radio button, 4 combo box, 5 list box, 6 text field,
// 7 signature, 9 link.
FieldStyle GetFieldStyleDefaults(int kind);
CPDF_Dictionary* CreateFieldAnnotDict(CPDF_Document* doc,
                                      float left,
                                      float right,
                                      float bottom,
                                      float top,
                                      int kind,
                                      int pageObjNum,
                                      int rotation,
                                      const CFX_WideString& name);
// Full names of the document's fields (widgets of every page included), sorted; push buttons
// only when asked, the field with the excluded object number (0 none) left out.
QStringList GetFormFieldNames(CPDF_Document* doc, bool includePushButtons, int excludedObjNum);
CFX_ByteString MakeUniqueFieldName(CPDF_Document* doc, const CFX_ByteString& base, int excludedObjNum);
CPDF_Font* AddTrueTypeFont(CPDF_Document* doc, const CFX_ByteString& fontName);
bool IsStandardFontName(const CFX_ByteString& name);

// ---- Image objects and page-view utilities -------------------------------------------------

// A new image object (not on any page) with its upper-left corner at position's x, y. Its pixels
// are stored as JPEG unless lossless is set (then Flate, exactly as given); an alpha channel
// becomes a soft mask either way. Bilevel and grey images keep their depth.
std::unique_ptr<CPDF_ImageObject> CreateImageObject(const QImage& image, CPDF_Document* doc, const QRectF& position,
                                                    bool lossless = false);
// The same from an image file: a JPEG file is embedded byte for byte, any other image (PNG, BMP,
// TIFF, ...) is stored losslessly with its transparency as a soft mask.
std::unique_ptr<CPDF_ImageObject> CreateImageObjectFromFile(const QString& path,
                                                            CPDF_Document* doc,
                                                            const QRectF& position,
                                                            double* dpi);
// Copies rect (left, top, right, bottom) of a 32-bit bitmap buffer into a QImage.
QImage BitmapToQImage(const CFX_DIBitmap* bitmap,
                      int width,
                      int height,
                      int left,
                      int top,
                      int right,
                      int bottom,
                      bool keepAlpha);
QImage RenderFormXObjectToImage(CPDF_Stream* form);
QString GetTriggerName(int trigger);
QString GetActionTypeName(int type);
int QtKeyToEngineKey(int key);
