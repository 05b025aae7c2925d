// The shape of one annotation of a page: a comment, a link or a form widget. It edits the
// annotation dictionary in place (rectangle, quadrilaterals, line points, colours, texts, flags,
// appearance streams, actions) and carries the replies that answer it as child shapes.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

#include "engine_ext/doc/resourceregistry.h"
#include "engine/core/fx_date.h"
#include "shapes/pdfshape.h"

class CPDF_Array;
class CPDF_ColorSpace;
class CPDF_Dictionary;
class CPDF_Document;
class CPDF_FormControl;
class CPDF_FormField;
class CPDF_Stream;
class CPDFSDK_Annot;
class CPDFSDK_PageView;

// Kind of annotation a shape stands for; codes below 10 are form fields and links, codes above
// 9 comments.
enum AnnotType : int {
    AnnotButton = 1,
    AnnotCheckBox = 2,
    AnnotRadioButton = 3,
    AnnotComboBox = 4,
    AnnotListBox = 5,
    AnnotTextField = 6,
    AnnotSignature = 7,
    AnnotBarcode = 8,
    AnnotLink = 9,
    AnnotText = 10,
    AnnotHighlight = 11,
    AnnotUnderline = 12,
    AnnotStrikeOut = 13,
    AnnotSquiggly = 14,
    AnnotPolygon = 15,
    AnnotCloud = 16,
    AnnotSquare = 17,
    AnnotCircle = 18,
    AnnotLine = 19,
    AnnotInk = 20,
    AnnotStamp = 21,
    AnnotPolyLine = 22,
    AnnotFileAttachment = 23,
    AnnotFreeText = 24,
    AnnotRedact = 25,
    AnnotFreeTextCallout = 26,
    AnnotUnknown = 100,
};

// Review state of a comment, carried by its state replies.
enum ReviewState : int {
    ReviewNone = 1,
    ReviewAccepted = 2,
    ReviewCancelled = 3,
    ReviewCompleted = 4,
    ReviewRejected = 5,
};

// Code of a subtype name ("Cloud" and "FreeTextCallout" included); 100 for any other name.
int AnnotTypeFromSubtypeName(const QByteArray& name);

class AnnotShape;

// A reply kept by an undo record: a copy of its dictionary, the shape that stood for it, its
// "M" date and its own replies.
struct ReplyRecord {
    std::shared_ptr<CPDF_Dictionary> dict;
    AnnotShape* shape = nullptr;
    CPDFSDK_DateTime modified;
    QList<ReplyRecord> replies;
};

class AnnotShape : public PDFShape, public FontOwnerShape {
public:
    AnnotShape(CPDF_PageObject* pageObject, const CFX_FloatRect* pageBox, unsigned char largeGrips, double zoom,
               int rotation);
    ~AnnotShape() override;

    // ---- slots of the base ----
    bool HitTest(const QPoint& point) override;
    QVector<QRect> GetRects() override;
    void SetAnnot(CPDFSDK_Annot* annot) override;
    void SetZoom(double zoom) override;
    void MoveByScreenDelta(const QPointF& point) override;
    void MoveTo(const QPointF& point) override;
    void MoveByPageDelta(const QPointF& delta) override;
    void SetWidth(double width) override;
    void SetHeight(double height) override;
    void FitToRect(const QRectF& rect) override;
    void ConvertToGray(CPDF_ColorSpace* colourSpace) override;
    void UpdateBounds() override;
    bool IsWidget() override { return isWidget; }
    bool IsLink() override { return annotType == AnnotLink; }
    bool IsLocked() override;
    void SetRotation(int rotation) override;
    bool IsAnnotation() override { return true; }
    bool ContainsAnnot(FX_DWORD objNum) override;
    int AddReply(FX_DWORD parentObjNum, CPDFSDK_Annot* annot) override;
    QString GetTypeName() override;
    QString GetText() override;
    bool IsMarkup() override { return annotType > 9; }
    bool IsSignatureField() override { return annotType == AnnotSignature; }
    bool IsRedaction() override { return annotType == AnnotRedact; }
    void SetVisible(bool visible) override;
    bool IsVisible() override;
    bool IsDisplayed() override;
    bool IsFormField() override { return annotType < 10; }
    int GetAnnotType() override { return annotType; }
    FX_DWORD GetObjNum() override;
    bool IsTextBlock() override { return false; }
    bool IsInitials() override { return false; }
    virtual bool IsCallout() { return false; }
    // The leader of a callout as page-widget pixels: base, knee, tip. A leader of four numbers
    // gives its knee at the base; without one the leader is built from the box.
    QList<QPoint> GetCalloutPoints(const QRect& pageWidgetRect);
    // Writes the leader as six numbers: tip, knee, base.
    void SetCalloutPoints(const QPoint& base, const QPoint& knee, const QPoint& tip, const QRect& pageWidgetRect);
    // Drops the cached appearance after the normal appearance was replaced.
    void RefreshAppearance() { DropCachedAppearance(); }

    // ---- type tests ----
    bool IsLine() const { return annotType == AnnotLine; }
    bool IsFreeText() const override { return annotType == AnnotFreeText; }
    bool HasResizeFrame() const;
    bool IsDraggable() const;
    int GetFilterCategory() const;

    // ---- identifier and marks ----
    QString GetId() const { return id; }
    void SetNew() { isNew = 1; }
    int IsNew() const { return isNew; }
    bool IsPopupOpen() const { return popupOpen; }
    void SetPopupOpen(bool open) { popupOpen = open; }
    CPDF_Dictionary* GetAnnotDict() const;

    // ---- reply tree ----
    void AdoptReply(CPDFSDK_Annot* annot);
    AnnotShape* GetReply(int i) const;
    int GetReplyCount() const { return replies.size(); }
    void RemoveReply(FX_DWORD objNum, CPDFSDK_PageView* pageView);
    bool SetReplyText(const QString& text, FX_DWORD objNum);
    void CollectReplies(QList<ReplyRecord>& list) const;
    static void AttachReplies(QList<ReplyRecord>& list, AnnotShape* parent, CPDF_Document* document,
                              CPDFSDK_PageView* pageView, const CPDFSDK_DateTime* parentModified = nullptr);
    static AnnotShape* AttachReply(CPDF_Dictionary* copy, AnnotShape* parent, CPDF_Document* document,
                                   CPDFSDK_PageView* pageView);

    // ---- geometry ----
    void SetRectFromScreen(const QRect& rect, const QRect& pageRect);
    QRectF GetContentRect(const QRect& pageRect);
    QPainterPath GetLinePath();
    QVector<QRect> GetLinePoints();
    int HitLineGrip(const QPoint& point);
    void MoveLinePoint(const QPointF& screenDelta, bool moveEnd);
    void MoveLinePoints(double dx, double dy);
    void BuildHitPath();
    double GetAppearanceLineWidth();

    // ---- comment properties ----
    QColor GetColor() const;
    void SetColor(const QColor& colour);
    double GetOpacity(bool stroke = false) override;
    double GetBorderWidth() const { return borderWidth; }
    int ReadBorderWidth(int defaultWidth) const;
    void SetBorderWidth(int width);
    int GetBorderStyle() const;
    void SetBorderStyle(int style);
    QString GetContents() const;
    QString GetSubject() const;
    QString GetFullName() const;
    bool SetCommentTexts(const QString& subject, const QString& author, const QString& contents);
    void SetAuthor(const QString& author);
    QString GetAnnotName() const;
    QString GetModifiedDateText() const;
    // The flags an Object Inspector box owns take their value from `flags` (a comment: Locked; a
    // field: Hidden, Print, NoView, Locked); the others stay.
    void SetFlags(int flags);
    bool IsPrintable() const;
    int GetIconIndex() const { return iconIndex; }
    void SetIconIndex(int index) { iconIndex = index; }
    void SetCommentProperties(const QColor& colour, double opacity, double width, int icon);
    QColor GetDAColor() const;
    QString GetFontName() const override;
    double GetFontSize() const;
    QColor GetTextColor() const;
    QString GetSubtypeName() const;
    QString GetKindName() const;
    int UpdateReviewState();
    QString GetReviewStateName() const;
    bool HasReviewState() const;
    void SetReviewState(int state);
    int GetReviewState() const { return reviewState; }

    // ---- form-field properties ----
    QString GetToolTip() const;
    void SetToolTip(const QString& text);
    QColor GetBackgroundColor() const;
    void SetBackgroundColor(const QColor& colour);
    QColor GetBorderColor() const;
    void SetBorderColor(const QColor& colour);
    QString GetValue() const;
    QString GetFieldValue() const;
    QString GetDefaultValue() const;
    void SetValue(const QString& text);
    void SetDefaultValue(const QString& text);
    int GetCheckStyle() const;
    void SetCheckStyle(int style);
    QString GetButtonCaption() const;
    QString GetButtonCaptionDown() const;
    QString GetButtonCaptionRoll() const;
    void SetButtonCaption(const QString& text);
    void SetButtonCaptionDown(const QString& text);
    void SetButtonCaptionRoll(const QString& text);
    QImage GetButtonIcon() const;
    QImage GetButtonIconDown() const;
    QImage GetButtonIconRoll() const;
    // which: 1 the down icon, 2 the rollover icon, anything else the normal icon.
    void SetButtonIcon(const QString& path, int which);
    void ClearButtonIcon();
    void ClearButtonIconDown();
    void ClearButtonIconRoll();
    CPDF_Dictionary* GetIconFit() const;
    void SetIconFit(const CPDF_Dictionary* fit);
    int GetTextPosition() const;
    void SetTextPosition(int position);
    int GetWidgetRotation() const;
    void SetWidgetRotation(int rotation);
    int GetHighlightMode() const;
    void SetHighlightMode(int mode);
    int GetButtonHighlightMode() const;
    void SetButtonHighlightMode(int mode);
    int GetAlignment() const;
    void SetAlignment(int alignment);
    int GetFieldFlags() const;
    // The Ff bits the inspector shows for this kind of field take their value from `flags`; the
    // others stay. A text field also gets MaxLen (none for 0).
    void SetFieldFlags(int flags, int maxLen);
    bool IsReadOnly() const;
    bool IsRequired() const;
    bool IsCheckedInUnison() const;
    void SetCheckedInUnison(bool on);
    int GetMaxLen() const;
    bool IsDefaultChecked() const;
    void SetDefaultChecked(bool on);
    QString GetExportValue() const;
    void SetExportValue(const QByteArray& name);
    QStringList GetOptionLabels() const;
    QStringList GetOptionValues() const;
    void SetOptions(int selected, const QStringList& texts, const QStringList& values);
    int GetSelectedIndex(int i) const;
    void SetSelectedIndex(int index);
    QString GetFieldName() const;
    void SetFieldName(const QString& text);
    QString GetBarcodeSymbology() const;
    int GetBarcodeErrorCorrection() const;
    QByteArray GetSignatureContents() const;
    void ClearSignatureValue();
    CPDF_FormControl* GetFormControl() const;
    CPDF_Document* GetDocument() const override;
    void SetDA(const QColor& colour, double size, const QString& fontName);
    void SetFont(const QString& fontName);
    void SetFontSize(double size) override;
    void SetTextColor(const QColor& colour);

    // ---- appearance ----
    void EnsureOwnAppearance();
    void RegenerateAppearance(int valueChanged);
    void RebuildLinkAppearance();
    void RebuildMarkupAppearance(double width, int icon);
    void RebuildLineAppearance();
    void RemoveAppearance();
    QByteArray GetAppearancePaths();

    // ---- actions ----
    CPDF_Dictionary* GetAction() const;
    CPDF_Dictionary* GetAdditionalActions() const;
    void SetTriggerAction(int objNum, int trigger);
    static void LinkTriggerAction(CPDF_Dictionary* annotDict, CPDF_Document* document, int objNum, int trigger);
    void SetTriggerScript(const QString& text, int trigger);
    void SetKeystrokeScript(const QString& text) { SetTriggerScript(text, 12); }
    void SetFormatScript(const QString& text) { SetTriggerScript(text, 13); }
    void SetValidateScript(const QString& text) { SetTriggerScript(text, 14); }
    void SetCalculateScript(const QString& text);
    void RemoveAdditionalActions();
    void RemoveChainedAction(int trigger, int index);
    void RewriteActions();
    CPDF_Array* GetDestination(CPDF_Document* document) const;

    // Key of an additional-action trigger (0 to 20); empty for -1 and unknown values.
    static QByteArray TriggerKey(int trigger);

    // FontOwnerShape
    int GetObjNum() const override;

protected:
    // The engine page view's annotation for this dictionary and its normal appearance form.
    class CPDF_Form* AppearanceForm() const;
    void DropCachedAppearance();
    CPDF_FormField* GetFormField() const;
    CPDFSDK_PageView* PageView() const;
    void WriteRect(const CFX_FloatRect& rect);
    CFX_FloatRect NormalRect() const;
    bool ReadLine(float line[4]) const;
    void ReadReviewState(int& state, int& objNum);
    void CollectActionChain(CPDF_Document* document, CPDF_Dictionary* action, std::vector<const CPDF_Object*>& seen);
    void ResetWidgetAppearance(bool valueChanged);

    bool popupOpen = false;
    QList<AnnotShape*> replies;
    QString id;
    bool isWidget = false;
    int annotType = -1;
    QColor widgetBackground = Qt::transparent;
    QVector<CPDF_Dictionary*> chainCopies;
    QPainterPath hitPath;
    double borderWidth = 0;
    int iconIndex = -1;
    int reviewState = ReviewNone;
    int isNew = 0;

private:
    void ApplyPageOffset(double a, double b);
    void SetMKColor(const char* key, const QColor& colour);
    QColor GetMKColor(const char* key) const;
    void SetMKText(const char* key, const QString& text);
    QString GetMKText(const char* key) const;
    QImage GetMKIcon(const char* key) const;
    void ClearMKEntry(const char* key);
    bool FreeChainCopies();
    void ConvertAppearanceToGray(CPDF_ColorSpace* colourSpace);
    // Gives a dictionary written directly in the page's "Annots" an object number of its own;
    // 0 when it has none and is not found there.
    FX_DWORD MakeIndirect();
};

// Shape factory used by the page view for every annotation shape it creates.
AnnotShape* CreateAnnotShape(const CFX_FloatRect* pageBox, unsigned char largeGrips, double zoom, int rotation,
                             CPDFSDK_Annot* annot);

// An identifier for a dictionary that has no object number yet: the present time as a PDF date
// with a count that keeps it unique in the process.
QString MakeTransientAnnotId();
