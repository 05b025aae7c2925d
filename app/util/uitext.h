#pragma once

#include <QString>

// The shared user-interface texts. Each function looks its English text up in the translation
// context "QObject" at the moment of the call, so a text fetched after the language changed comes
// back in the new language; with no translation installed the English text is returned as is.
// Call these instead of repeating the literals, so that each text has one spelling.
namespace UiText {

// Files and output
QString New();
QString Open();
QString Save();
QString SaveAs();
QString SaveAsImage();
QString Print();
QString SystemPrint();
QString EmailDelivery();
QString SelectFolder();
QString Rename();
QString SelectAll();

// Editing
QString Undo();
QString Redo();
QString Cut();
QString Copy();
QString Paste();
QString Delete();
QString DeleteObjectS();
QString Find();
QString Change();

// View and navigation
QString View();
QString Zoom();
QString ZoomIn();
QString ZoomOut();
QString ActualSize();
QString FitPage();
QString FitWidth();
QString SinglePage();
QString ContinuousPage();
QString FacingPages();
QString PageLayout();
QString NextPage();
QString PreviousPage();
QString NextView();
QString PreviousView();
QString CurrentPage();
QString Grid();
QString SnapToGrid();
QString HighlightFields();
QString CommentView();

// Edit modes and tools
QString EditDocument();
QString EditText();
QString EditVectorImages();
QString EditImages();
QString EditForms();
QString HandTool();
QString SelectText();
QString TakeSnapshot();
QString EditTools();
QString MoveObjects();
QString InsertText();
QString InsertFormattedText();
QString InsertImage();
QString InsertLink();
QString OCR();
QString MeasurementTools();
QString DrawCommentTools();

// Arranging objects
QString AlignObjects();
QString AlignLeft();
QString AlignRight();
QString AlignTop();
QString AlignBottom();
QString AlignCenterHorizontal();
QString AlignCenterVertical();
QString BringForward();
QString BringToFront();
QString SendBackward();
QString SendToBack();

// Pages
QString InsertPages();
QString InsertBlankPages();
QString DeletePages();
QString ExtractPages();
QString ReplacePages();
QString CropPages();
QString RotatePages();
QString Rotate90DegreesClockwise();
QString Rotate90DegreesCounterclockwise();
QString Rotate180Degrees();
QString CopyPages();
QString CutPages();
QString PastePages();
QString PageProperties();
QString PageSize();
QString PageCounter();
QString NoPagesSelected();

// Page decorations
QString HeaderAndFooter();
QString BatesNumber();
QString Watermark();
QString Background();

// Objects and their kinds
QString Object();
QString Objects();
QString AllObjects();
QString Container();
QString Text();
QString TextBox();
QString FormattedText();
QString Image();
QString Images();
QString VectorImages();
QString Path();
QString Shading();
QString None();
QString OpenObjectInspector();

// Form fields
QString Forms();
QString Button();
QString CheckBox();
QString RadioButton();
QString ComboBox();
QString ListBox();
QString TextField();
QString Signature();
QString Label();
QString Icon();

// Comments
QString Comments();
QString StickyNote();
QString Typewriter();
QString Callout();
QString Line();
QString Rectangle();
QString Ellipse();
QString Cloud();
QString Pencil();
QString HighlightText();
QString Stamp();
QString PlaceInitials();
QString AttachAFileAsAComment();
QString Reply();
QString Accepted();
QString Rejected();
QString Cancelled();
QString Completed();
QString Reviewed();

// Redaction
QString Redaction();
QString MarkForRedaction();
QString ApplyRedaction();
QString SearchAndRedact();

// Toolbars and document scripts
QString Main();
QString File();
QString Tools();
QString Toolbars();
QString Document();
QString Edit();
QString Separator();
QString DocumentActions();
QString DocumentJavaScript();

// Banners, prompts and messages
QString AutosaveOnDocumentWillBeSaved();
QString ThisDocumentContainsInteractiveFormFields();
QString ThisDocumentContainsStaticXFAForms();
QString ThisDocumentIsXFABasedXFA();
QString ThisDocumentIsProtectedYouDo();
QString LearnMore();
QString OpenSettings();
QString DoNotShowThisMessageAgain();
QString Error();
QString ErrorLoadingImage();
QString SaveFailed();
QString CertificateNotFoundPleaseInsertToken();
QString PleaseRemoveThePrintoutOfFirst();
QString IncorrectDateTimeFormatPleaseInsert();
QString PromptToScanMorePages();
QString Info();

// Certificates
QString IssuedBy();
QString Expires();

}  // namespace UiText
