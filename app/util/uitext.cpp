/*
 * Returns the shared interface texts, each from its own function that passes one literal to
 * QObject::tr and keeps nothing. The literal is also the lookup key, so its case, spaces and
 * punctuation have to match the translation files; after a change to any character the old
 * translation is no longer found and the English text appears. No call passes a disambiguation, so
 * identical literals elsewhere in the same context share one translation. A caller that stores a
 * returned text has to call again after a language change, since the stored string does not follow
 * it.
 */
#include "app/util/uitext.h"

#include <QObject>

namespace UiText {

// Files and output
QString New() {
    // The literal stands directly inside the tr call because lupdate collects texts from there;
    // moved into a variable, it would be left out of the translation files.
    return QObject::tr("New");
}
QString Open() {
    return QObject::tr("Open");
}
QString Save() {
    return QObject::tr("Save");
}
QString SaveAs() {
    // The three dots are part of the key and are typed as separate full stops; the single ellipsis
    // character would make a different key.
    return QObject::tr("Save As...");
}
QString SaveAsImage() {
    return QObject::tr("Save As Image");
}
QString Print() {
    return QObject::tr("Print");
}
QString SystemPrint() {
    // The dots come with the text here too, although the function name does not show them, so a
    // caller adds none.
    return QObject::tr("System Print...");
}
QString EmailDelivery() {
    // The second word is in lower case, unlike most labels here, and lookup is case-sensitive:
    // "Email Delivery" would be another key.
    return QObject::tr("Email delivery");
}
QString SelectFolder() {
    return QObject::tr("Select Folder");
}
QString Rename() {
    return QObject::tr("Rename");
}
QString SelectAll() {
    return QObject::tr("Select All");
}

// Editing
QString Undo() {
    return QObject::tr("Undo");
}
QString Redo() {
    return QObject::tr("Redo");
}
QString Cut() {
    return QObject::tr("Cut");
}
QString Copy() {
    return QObject::tr("Copy");
}
QString Paste() {
    return QObject::tr("Paste");
}
QString Delete() {
    return QObject::tr("Delete");
}
QString DeleteObjectS() {
    // One wording covers a single object and several. No count is passed to tr, so the plural
    // forms of a translation are not used.
    return QObject::tr("Delete Object(s)");
}
QString Find() {
    return QObject::tr("Find");
}
QString Change() {
    return QObject::tr("Change");
}

// View and navigation
QString View() {
    // The word can be read as a noun or a verb, but there is one key and so one translation. A
    // place that needs the other sense needs a text of its own.
    return QObject::tr("View");
}
QString Zoom() {
    return QObject::tr("Zoom");
}
QString ZoomIn() {
    return QObject::tr("Zoom In");
}
QString ZoomOut() {
    return QObject::tr("Zoom Out");
}
QString ActualSize() {
    return QObject::tr("Actual Size");
}
QString FitPage() {
    return QObject::tr("Fit Page");
}
QString FitWidth() {
    return QObject::tr("Fit Width");
}
QString SinglePage() {
    return QObject::tr("Single Page");
}
QString ContinuousPage() {
    return QObject::tr("Continuous Page");
}
QString FacingPages() {
    return QObject::tr("Facing Pages");
}
QString PageLayout() {
    // Lower-case "layout" belongs to the key, as "size" does in "Page size".
    return QObject::tr("Page layout");
}
QString NextPage() {
    return QObject::tr("Next Page");
}
QString PreviousPage() {
    return QObject::tr("Previous Page");
}
QString NextView() {
    return QObject::tr("Next View");
}
QString PreviousView() {
    return QObject::tr("Previous View");
}
QString CurrentPage() {
    return QObject::tr("Current Page");
}
QString Grid() {
    return QObject::tr("Grid");
}
QString SnapToGrid() {
    // "To" has a capital here, while "Mark for Redaction" has a small "for"; making the two alike
    // would change a key.
    return QObject::tr("Snap To Grid");
}
QString HighlightFields() {
    return QObject::tr("Highlight Fields");
}
QString CommentView() {
    return QObject::tr("Comment View");
}

// Edit modes and tools
QString EditDocument() {
    return QObject::tr("Edit Document");
}
QString EditText() {
    return QObject::tr("Edit Text");
}
QString EditVectorImages() {
    return QObject::tr("Edit Vector Images");
}
QString EditImages() {
    return QObject::tr("Edit Images");
}
QString EditForms() {
    return QObject::tr("Edit Forms");
}
QString HandTool() {
    return QObject::tr("Hand Tool");
}
QString SelectText() {
    return QObject::tr("Select Text");
}
QString TakeSnapshot() {
    return QObject::tr("Take Snapshot");
}
QString EditTools() {
    return QObject::tr("Edit Tools");
}
QString MoveObjects() {
    return QObject::tr("Move Objects");
}
QString InsertText() {
    return QObject::tr("Insert Text");
}
QString InsertFormattedText() {
    return QObject::tr("Insert Formatted Text");
}
QString InsertImage() {
    return QObject::tr("Insert Image");
}
QString InsertLink() {
    return QObject::tr("Insert Link");
}
QString OCR() {
    // The abbreviation goes through the lookup as well, so a language can supply its own.
    return QObject::tr("OCR");
}
QString MeasurementTools() {
    return QObject::tr("Measurement Tools");
}
QString DrawCommentTools() {
    return QObject::tr("Draw Comment Tools");
}

// Arranging objects
QString AlignObjects() {
    return QObject::tr("Align Objects");
}
QString AlignLeft() {
    return QObject::tr("Align Left");
}
QString AlignRight() {
    return QObject::tr("Align Right");
}
QString AlignTop() {
    return QObject::tr("Align Top");
}
QString AlignBottom() {
    return QObject::tr("Align Bottom");
}
QString AlignCenterHorizontal() {
    // The phrase is translated whole. Joining separately translated words would fix the English
    // word order for every language.
    return QObject::tr("Align Center Horizontal");
}
QString AlignCenterVertical() {
    return QObject::tr("Align Center Vertical");
}
QString BringForward() {
    return QObject::tr("Bring Forward");
}
QString BringToFront() {
    return QObject::tr("Bring To Front");
}
QString SendBackward() {
    return QObject::tr("Send Backward");
}
QString SendToBack() {
    return QObject::tr("Send To Back");
}

// Pages
QString InsertPages() {
    // This text ends in dots while the one for blank pages does not. Cutting dots off the result
    // is unreliable, since a translation may end differently.
    return QObject::tr("Insert Pages...");
}
QString InsertBlankPages() {
    return QObject::tr("Insert Blank Pages");
}
QString DeletePages() {
    return QObject::tr("Delete Pages");
}
QString ExtractPages() {
    return QObject::tr("Extract Pages...");
}
QString ReplacePages() {
    return QObject::tr("Replace Pages...");
}
QString CropPages() {
    return QObject::tr("Crop Pages");
}
QString RotatePages() {
    return QObject::tr("Rotate Pages");
}
QString Rotate90DegreesClockwise() {
    // The angle is written into the text, not inserted through a placeholder, so another angle
    // needs another function and another translation.
    return QObject::tr("Rotate 90 degrees Clockwise");
}
QString Rotate90DegreesCounterclockwise() {
    return QObject::tr("Rotate 90 degrees Counterclockwise");
}
QString Rotate180Degrees() {
    // No direction is named, because a half turn ends the same either way.
    return QObject::tr("Rotate 180 degrees");
}
QString CopyPages() {
    return QObject::tr("Copy Pages...");
}
QString CutPages() {
    return QObject::tr("Cut Pages...");
}
QString PastePages() {
    return QObject::tr("Paste Pages...");
}
QString PageProperties() {
    return QObject::tr("Page Properties");
}
QString PageSize() {
    return QObject::tr("Page size");
}
QString PageCounter() {
    return QObject::tr("Page Counter");
}
QString NoPagesSelected() {
    // A complete sentence with its full stop, so a caller adds no punctuation.
    return QObject::tr("No pages selected.");
}

// Page decorations
QString HeaderAndFooter() {
    return QObject::tr("Header and Footer");
}
QString BatesNumber() {
    return QObject::tr("Bates Number");
}
QString Watermark() {
    return QObject::tr("Watermark");
}
QString Background() {
    return QObject::tr("Background");
}

// Objects and their kinds
QString Object() {
    // Singular and plural are separate keys, here and for images, because other languages do not
    // form a plural by adding a letter to the translated word.
    return QObject::tr("Object");
}
QString Objects() {
    return QObject::tr("Objects");
}
QString AllObjects() {
    return QObject::tr("All Objects");
}
QString Container() {
    return QObject::tr("Container");
}
QString Text() {
    return QObject::tr("Text");
}
QString TextBox() {
    return QObject::tr("Text Box");
}
QString FormattedText() {
    return QObject::tr("Formatted Text");
}
QString Image() {
    return QObject::tr("Image");
}
QString Images() {
    return QObject::tr("Images");
}
QString VectorImages() {
    return QObject::tr("Vector Images");
}
QString Path() {
    // The same key would serve a graphics path and a file path, so a translation chosen for one
    // sense appears in both.
    return QObject::tr("Path");
}
QString Shading() {
    return QObject::tr("Shading");
}
QString None() {
    // The text stands alone, so a language whose word for "none" agrees with a noun has just one
    // form for all uses.
    return QObject::tr("None");
}
QString OpenObjectInspector() {
    return QObject::tr("Open Object Inspector");
}

// Form fields
QString Forms() {
    return QObject::tr("Forms");
}
QString Button() {
    return QObject::tr("Button");
}
QString CheckBox() {
    return QObject::tr("Check Box");
}
QString RadioButton() {
    return QObject::tr("Radio Button");
}
QString ComboBox() {
    return QObject::tr("Combo Box");
}
QString ListBox() {
    return QObject::tr("List Box");
}
QString TextField() {
    return QObject::tr("Text Field");
}
QString Signature() {
    // This names the thing in general; a caption with more words needs its own text, not this one
    // with words added.
    return QObject::tr("Signature");
}
QString Label() {
    return QObject::tr("Label");
}
QString Icon() {
    return QObject::tr("Icon");
}

// Comments
QString Comments() {
    return QObject::tr("Comments");
}
QString StickyNote() {
    return QObject::tr("Sticky Note");
}
QString Typewriter() {
    return QObject::tr("Typewriter");
}
QString Callout() {
    return QObject::tr("Callout");
}
QString Line() {
    // Like "Path", this word has several senses and one translation, so it suits the drawn shape
    // but not necessarily a line of text.
    return QObject::tr("Line");
}
QString Rectangle() {
    return QObject::tr("Rectangle");
}
QString Ellipse() {
    return QObject::tr("Ellipse");
}
QString Cloud() {
    return QObject::tr("Cloud");
}
QString Pencil() {
    return QObject::tr("Pencil");
}
QString HighlightText() {
    return QObject::tr("Highlight Text");
}
QString Stamp() {
    return QObject::tr("Stamp");
}
QString PlaceInitials() {
    return QObject::tr("Place Initials");
}
QString AttachAFileAsAComment() {
    // The articles are in lower case within an otherwise capitalised label, and the key depends on
    // that.
    return QObject::tr("Attach a File as a Comment");
}
QString Reply() {
    return QObject::tr("Reply");
}
QString Accepted() {
    // This and the state words after it are for display. The result changes with the language, so
    // code that stores or compares a state needs a fixed value instead.
    return QObject::tr("Accepted");
}
QString Rejected() {
    return QObject::tr("Rejected");
}
QString Cancelled() {
    // The key has the double "l"; "Canceled" would not find its translation.
    return QObject::tr("Cancelled");
}
QString Completed() {
    return QObject::tr("Completed");
}
QString Reviewed() {
    return QObject::tr("Reviewed");
}

// Redaction
QString Redaction() {
    return QObject::tr("Redaction");
}
QString MarkForRedaction() {
    return QObject::tr("Mark for Redaction");
}
QString ApplyRedaction() {
    return QObject::tr("Apply Redaction");
}
QString SearchAndRedact() {
    // "And" is capitalised in this key.
    return QObject::tr("Search And Redact");
}

// Toolbars and document scripts
QString Main() {
    return QObject::tr("Main");
}
QString File() {
    return QObject::tr("File");
}
QString Tools() {
    return QObject::tr("Tools");
}
QString Toolbars() {
    return QObject::tr("Toolbars");
}
QString Document() {
    return QObject::tr("Document");
}
QString Edit() {
    // The same text serves wherever this word appears, whether as a title or as a command.
    return QObject::tr("Edit");
}
QString Separator() {
    return QObject::tr("Separator");
}
QString DocumentActions() {
    return QObject::tr("Document Actions");
}
QString DocumentJavaScript() {
    return QObject::tr("Document JavaScript");
}

// Banners, prompts and messages
QString AutosaveOnDocumentWillBeSaved() {
    // Both sentences form one key, which lets a translation reorder or merge them.
    return QObject::tr("Autosave on. Document will be saved automatically.");
}
QString ThisDocumentContainsInteractiveFormFields() {
    return QObject::tr("This document contains interactive form fields.");
}
QString ThisDocumentContainsStaticXFAForms() {
    // The adjacent literals are joined before tr receives them, giving one key. The space after
    // the last "This" keeps it apart from "behavior", and the double spaces between sentences
    // count too. The lines can be split elsewhere as long as the joined text stays the same.
    return QObject::tr(
        "This document contains static XFA forms.  Static XFA forms will be converted into PDF forms.  This "
        "behavior can be changed in settings.");
}
QString ThisDocumentIsXFABasedXFA() {
    // The double space after the first sentence is part of this key as well.
    return QObject::tr(
        "This document is XFA-based.  XFA-based PDF documents can be viewed, but they cannot be edited.");
}
QString ThisDocumentIsProtectedYouDo() {
    // The key has two spaces between its sentences and ends without a full stop.
    return QObject::tr("This document is protected.  You do not have permissions to edit this document");
}
QString LearnMore() {
    return QObject::tr("Learn More");
}
QString OpenSettings() {
    return QObject::tr("Open Settings");
}
QString DoNotShowThisMessageAgain() {
    return QObject::tr("Do not show this message again");
}
QString Error() {
    // The full stop is included, so the text stands by itself and does not suit a prefix before
    // further details.
    return QObject::tr("Error.");
}
QString ErrorLoadingImage() {
    return QObject::tr("Error Loading Image!");
}
QString SaveFailed() {
    return QObject::tr("Save Failed");
}
QString CertificateNotFoundPleaseInsertToken() {
    // One key covers both the finding and the advice, so neither can be shown alone.
    return QObject::tr("Certificate not found. Please, insert token/USB smart-card and try again.");
}
QString PleaseRemoveThePrintoutOfFirst() {
    // The pieces join into one key, and the space after "to" separates it from "continue". "Ok" is
    // plain text here, not tied to a button, so a translation has to use the caption that the
    // button really shows.
    return QObject::tr(
        "Please remove the printout of first side from tray and place it in the input bin. Then press Ok to "
        "continue printing.");
}
QString IncorrectDateTimeFormatPleaseInsert() {
    // The text ends in a colon and a space so that the expected format can follow directly; a
    // translation that drops the space would run the two together.
    return QObject::tr("Incorrect date/time format. Please, insert date/time to match format: ");
}
QString PromptToScanMorePages() {
    return QObject::tr("Prompt to Scan More Pages");
}
QString Info() {
    return QObject::tr("Info");
}

// Certificates
QString IssuedBy() {
    // The colon is included here but not in "Expires", so a caller that puts a value after both
    // adds a separator only to the latter.
    return QObject::tr("Issued by:");
}
QString Expires() {
    return QObject::tr("Expires");
}

}  // namespace UiText
