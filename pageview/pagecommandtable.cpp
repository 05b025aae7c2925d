// The page view's handlers of the controller's page commands: each entry runs the page widget's
// member of the same name on a page the page view made.
#include "pageview/pagecommandtable.h"

#include "document/pagecommands.h"
#include "pageview/docpage.h"

namespace {

template <typename R, typename... Args, typename Call>
void Enter(PageCommandTable& table, const PageCommand<R(Args...)>& command, Call call) {
    table.Set(command, [call](PageWidget& widget, Args... args) -> R {
        auto* page = qobject_cast<DocPage*>(&widget);
        if (!page)
            return R();
        return call(*page, std::forward<Args>(args)...);
    });
}

#define PAGE_COMMAND(Name)                                                 \
    Enter(table, PageCmd::Name, [](DocPage& page, auto&&... args) {        \
        return page.Name(std::forward<decltype(args)>(args)...);           \
    })

void Fill(PageCommandTable& table) {
    PAGE_COMMAND(SetPageBoxes);
    PAGE_COMMAND(ScaleContent);
    PAGE_COMMAND(SetPageOptions);
    PAGE_COMMAND(SetEditMode);
    PAGE_COMMAND(SetTool);
    PAGE_COMMAND(ResetToolState);
    PAGE_COMMAND(PlaceInitials);
    Enter(table, PageCmd::SetStampTool,
          [](DocPage& page, const QString& file, const QString& name, int& number, const QPixmap& preview) {
              page.SetStampTool(file, name, number, preview);
          });
    PAGE_COMMAND(ResetMouseState);
    PAGE_COMMAND(ApplyCommentFilters);
    PAGE_COMMAND(ShowAllComments);
    PAGE_COMMAND(CollectCommentAuthors);
    PAGE_COMMAND(HideColouredHairlines);
    PAGE_COMMAND(TakeColouredHairlines);
    PAGE_COMMAND(ExportImages);
    PAGE_COMMAND(ExportTables);
    PAGE_COMMAND(ExportToWord);
    PAGE_COMMAND(ShiftFloatingWidgets);
    PAGE_COMMAND(TextSource);
    PAGE_COMMAND(HitRect);
    PAGE_COMMAND(ShowSearchResult);
    PAGE_COMMAND(ReloadAnnotShapes);
    PAGE_COMMAND(AddFormField);
    PAGE_COMMAND(SelectAnnotation);
    PAGE_COMMAND(DeleteAnnotationByObjNum);
    PAGE_COMMAND(ImportAnnotation);
    PAGE_COMMAND(RefreshAfterFlatten);
    PAGE_COMMAND(UpdateXFAWidgets);
    PAGE_COMMAND(CreateRedaction);
    PAGE_COMMAND(ApplyRedaction);
    PAGE_COMMAND(CloseStickyNotePopups);
    PAGE_COMMAND(SelectShapesInAreas);
    PAGE_COMMAND(SelectShapesOfKind);
    PAGE_COMMAND(SelectShapes);
    PAGE_COMMAND(SelectAllShapes);
    PAGE_COMMAND(CountEditableShapes);
    PAGE_COMMAND(GetEditActionState);
    PAGE_COMMAND(HasPickedComment);
    PAGE_COMMAND(HasDecoration);
    PAGE_COMMAND(CountImages);
    PAGE_COMMAND(HandleKeyPress);
    PAGE_COMMAND(HandleKeyRelease);
    PAGE_COMMAND(SetReviewStateForSelection);
    PAGE_COMMAND(ActSetLayersToObjects);
    PAGE_COMMAND(SetFontForSelection);
    PAGE_COMMAND(SetCommentTexts);
    PAGE_COMMAND(SetCommentProperties);
    PAGE_COMMAND(SetCommentFlags);
    PAGE_COMMAND(SetAction);
    PAGE_COMMAND(RemoveAction);
    PAGE_COMMAND(CopySelected);
    PAGE_COMMAND(CutSelected);
    PAGE_COMMAND(ChangeFieldName);
    PAGE_COMMAND(ChangeFieldAlternateName);
    PAGE_COMMAND(ChangeFieldRotation);
    PAGE_COMMAND(SetFieldFlags);
    PAGE_COMMAND(ChangeFieldColorBorder);
    PAGE_COMMAND(ChangeFieldColorFull);
    PAGE_COMMAND(ChangeFieldColor);
    PAGE_COMMAND(ChangeFieldFontColor);
    PAGE_COMMAND(ChangeFieldBorderStyle);
    PAGE_COMMAND(ChangeFieldBorderWidth);
    PAGE_COMMAND(ChangeFieldFontFamily);
    PAGE_COMMAND(ChangeFieldFontSize);
    PAGE_COMMAND(ChangeFieldhighlight);
    PAGE_COMMAND(ChangeControlAlignment);
    PAGE_COMMAND(ChangeTextValue);
    PAGE_COMMAND(ChangeCheckboxExport);
    PAGE_COMMAND(ChangeCheckboxStyle);
    PAGE_COMMAND(ChangeCheckboxDefaultChecked);
    PAGE_COMMAND(ChangeButtonBehavior);
    PAGE_COMMAND(ChangeButtonLabel);
    PAGE_COMMAND(ChangeButtonLabelDown);
    PAGE_COMMAND(ChangeButtonLabelRoll);
    PAGE_COMMAND(ChageButtonLayout);
    PAGE_COMMAND(AddButtonIcon);
    PAGE_COMMAND(ClearButtonIcon);
    PAGE_COMMAND(ClearButtonIconDown);
    PAGE_COMMAND(ClearButtonIconRoll);
    PAGE_COMMAND(SetIconFit);
    PAGE_COMMAND(ChangeListBoxItems);
    PAGE_COMMAND(ChangeListBoxSelection);
    PAGE_COMMAND(AddRecognizedText);
    PAGE_COMMAND(FillObjectTree);
    PAGE_COMMAND(PlaceImageOnPage);
    PAGE_COMMAND(DeleteSelection);
    PAGE_COMMAND(SetUndoReporting);
    PAGE_COMMAND(CommitPendingChanges);
    PAGE_COMMAND(OptimizeImages);
    PAGE_COMMAND(OptimizeScannedImages);
    PAGE_COMMAND(GetReplacedImageObjects);
    PAGE_COMMAND(AddFormObject);
    PAGE_COMMAND(PasteObjectsAt);
    PAGE_COMMAND(PasteImage);
    PAGE_COMMAND(PasteText);
    PAGE_COMMAND(RemoveDecorations);
    PAGE_COMMAND(CollectHeaderFooterEntries);
}

#undef PAGE_COMMAND

}  // namespace

void FillPageCommandTable() {
    static const bool filled = (Fill(PageCommands()), true);
    (void)filled;
}
