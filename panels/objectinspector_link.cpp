/*
 * Joins an inspector panel to a document through Qt connections, so that an edit in the panel
 * becomes a call on the document. The form field and text signals go straight to a document method
 * and carry their own arguments. The signals for shape options and geometry carry a code instead:
 * a lambda looks at the code, fetches the values from the panel and then calls the document. The
 * panel's controls must therefore hold the new values before it emits these two signals.
 */
#include "panels/objectinspector_link.h"

#include "document/qpdfdocument.h"
#include "panels/objectinspector.h"

namespace {

// Turns one option code into its document call. Removing the clip path needs no value, and the
// layer number comes in parameter; the other codes take their values from the panel at the time of
// the call. Paired values travel together, so changing the text fill colour also sends the stroke
// colour the panel shows.
void ApplyOption(ObjectInspector* panel, QPDFDocument* document, PDFShape::OptionsChange type,
                 const QVariant& parameter)
{
    switch (type) {
    case PDFShape::OptionsRemoveClipPath: document->ToggleClipping(); break;
    case PDFShape::OptionsTextRenderMode: document->SetTextRenderMode(panel->TextRenderModeIndex()); break;
    case PDFShape::OptionsPathPaintMode: document->SetPathPaintType(panel->PathPaintModeIndex()); break;
    case PDFShape::OptionsTextColors: document->SetTextColors(panel->TextFillColor(), panel->TextStrokeColor()); break;
    case PDFShape::OptionsPathColors: document->SetPathColors(panel->PathFillColor(), panel->PathStrokeColor()); break;
    case PDFShape::OptionsTextSpacing: document->SetTextSpacing(panel->WordSpacing(), panel->CharacterSpacing()); break;
    case PDFShape::OptionsFontSize: document->SetTextFontSize(panel->FontSize()); break;
    case PDFShape::OptionsOpacity: document->SetShapesOpacity(panel->Opacity(), panel->StrokeOpacity()); break;
    case PDFShape::OptionsLineWidth: document->SetLineWidth(panel->LineWidth()); break;
    case PDFShape::OptionsMatrix: {
        // The six variables start without values, so GetMatrix has to write all of them before
        // they are passed on as one matrix.
        double a, b, c, d, e, f;
        panel->GetMatrix(a, b, c, d, e, f);
        document->SetShapesMatrix(a, b, c, d, e, f);
        break;
    }
    case PDFShape::OptionsRotation: {
        double angle = 0;
        panel->GetRotation(angle);
        document->SetShapesRotation(angle);
        break;
    }
    case PDFShape::OptionsReviewState: document->SetCommentStatus(panel->CommentStatusIndex()); break;
    case PDFShape::OptionsLayer:
        // The no-layer entry carries no number: 0 takes the objects off every layer.
        document->SetModified();
        // An invalid QVariant converts to 0 in toUInt, which is how a missing number becomes the
        // no-layer value.
        document->SetLayerToObjects(parameter.toUInt());
        break;
    // A code without a case above leaves the document as it is.
    default: break;
    }
}

} // namespace

// Call this once for a pair of objects. The connections are made without Qt::UniqueConnection, so
// a second call would add a second set and run each change twice.
void ConnectInspectorToDocument(ObjectInspector* panel, QPDFDocument* d)
{
    using P = ObjectInspector;
    using D = QPDFDocument;
    // The document is the context object here, so Qt removes the connection before the lambda
    // could use a captured pointer to a destroyed document.
    QObject::connect(panel, &P::optionsShapeChange, d,
                     [panel, d](PDFShape::OptionsChange type, const QVariant& v) { ApplyOption(panel, d, type, v); });
    QObject::connect(panel, &P::changeShapeRect, d, [panel, d](PDFShape::AlignObject t) {
        // All four values are read, but just the one named by t is passed on. The coordinate flag
        // goes with it, so that the document knows how to take the number.
        double left, top, width, height;
        panel->GetGeometry(left, top, width, height);
        const bool absolute = panel->IsAbsoluteCoordinates();
        switch (t) {
        case PDFShape::AlignLeft: d->SetShapesLeft(absolute, left); break;
        case PDFShape::AlignTop: d->SetShapesTop(absolute, top); break;
        case PDFShape::AlignWidth: d->SetShapesWidth(absolute, width); break;
        case PDFShape::AlignHeight: d->SetShapesHeight(absolute, height); break;
        }
    });
    // From here on signals and methods are joined by member pointers, which the compiler checks: a
    // signal whose arguments do not convert to the method's parameters fails to build.
    QObject::connect(panel, &P::setShapeFontFamily, d, &D::SetShapeFontFamily);
    QObject::connect(panel, &P::SetMaintainAspectRatio, d, &D::SetMaintainAspectRatio);
    QObject::connect(panel, &P::changeTextLineHeight, d, &D::ChangeTextLineHeight);

    QObject::connect(panel, &P::SetFieldFlags, d, &D::SetFieldFlags);
    QObject::connect(panel, &P::changeTextValue, d, &D::ChangeTextValue);
    QObject::connect(panel, &P::changeControlAlignment, d, &D::ChangeControlAlignment);
    QObject::connect(panel, &P::changeCheckboxExport, d, &D::ChangeCheckboxExport);
    QObject::connect(panel, &P::changeCheckboxStyle, d, &D::ChangeCheckboxStyle);
    QObject::connect(panel, &P::changeCheckboxDefaultChecked, d, &D::ChangeCheckboxDefaultChecked);
    QObject::connect(panel, &P::changeButtonBehavior, d, &D::ChangeButtonBehavior);
    QObject::connect(panel, &P::chageButtonLayout, d, &D::ChangeButtonLayout);
    QObject::connect(panel, &P::changeButtonLabel, d, &D::ChangeButtonLabel);
    QObject::connect(panel, &P::changeButtonLabelDown, d, &D::ChangeButtonLabelDown);
    QObject::connect(panel, &P::changeButtonLabelRoll, d, &D::ChangeButtonLabelRoll);
    QObject::connect(panel, &P::addButtonIcon, d, &D::AddButtonIcon);
    QObject::connect(panel, &P::clearButtonIcon, d, &D::ClearButtonIcon);
    QObject::connect(panel, &P::clearButtonIconDown, d, &D::ClearButtonIconDown);
    QObject::connect(panel, &P::clearButtonIconRoll, d, &D::ClearButtonIconRoll);
    QObject::connect(panel, &P::SetIconFit, d, &D::SetIconFit);
    QObject::connect(panel, &P::changeListBoxItems, d, &D::ChangeListBoxItems);
    QObject::connect(panel, &P::changeListBoxSelection, d, &D::ChangeListBoxSelection);
    QObject::connect(panel, &P::changeFieldName, d, &D::ChangeFieldName);
    QObject::connect(panel, &P::changeFieldAlternateName, d, &D::ChangeFieldAlternateName);
    QObject::connect(panel, &P::changeFieldRotation, d, &D::ChangeFieldRotation);
    QObject::connect(panel, &P::changeFieldFlag, d, &D::ChangeFieldFlag);
    QObject::connect(panel, &P::changeFieldColor, d, &D::ChangeFieldColor);
    QObject::connect(panel, &P::changeFieldColorBorder, d, &D::ChangeFieldColorBorder);
    QObject::connect(panel, &P::changeFieldColorFull, d, &D::ChangeFieldColorFull);
    QObject::connect(panel, &P::changeFieldBorderStyle, d, &D::ChangeFieldBorderStyle);
    QObject::connect(panel, &P::changeFieldBorderWidth, d, &D::ChangeFieldBorderWidth);
    QObject::connect(panel, &P::changeFieldFontFamily, d, &D::ChangeFieldFontFamily);
    QObject::connect(panel, &P::changeFieldFontColor, d, &D::ChangeFieldFontColor);
    QObject::connect(panel, &P::changeFieldFontSize, d, &D::ChangeFieldFontSize);
    QObject::connect(panel, &P::changeFieldhighlight, d, &D::ChangeFieldHighlight);
    QObject::connect(panel, &P::changeFieldCommentColor, d, &D::ChangeFieldCommentColor);
    QObject::connect(panel, &P::changeFieldComment, d, &D::ChangeFieldComment);
    QObject::connect(panel, &P::setAction, d, &D::SetAction);
    QObject::connect(panel, &P::removeAction, d, &D::RemoveAction);
}
