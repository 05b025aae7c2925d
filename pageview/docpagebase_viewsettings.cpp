// The page's side of the document's view settings: what each setting changes on the page.
#include "pageview/docpagebase.h"

#include <algorithm>
#include <iterator>

#include "document/documentservices.h"
#include "model/docsecurityinfo.h"
#include "pageview/annottextinspectorbase.h"

// Copies the document's shared view settings into the page's own members, going through setters
// where a change needs more than a stored value. Settings already given are replayed once in enum
// order, and after that the record's change signal brings them one at a time through the same
// switch. The signal names only the setting, and the handler reads the value from the record when
// it runs. The snapshot method reports the page's copies, not the record's.
void DocPageBase::FollowViewSettings() {
    // Pages of a controller copy text as the document's permissions allow until the record says
    // otherwise.
    if (sharedViewSettings_ && security_ && !viewSettings_->Given(DocumentViewSettings::TextCopy))
        SetSelectTextAllowed(security_->CanCopy());
    // The loop ends before Preferences, so that enumerator and those after it are not replayed
    // here. Settings are applied in enum order, which matters if one setter relies on another's
    // result.
    for (int s = 0; s < DocumentViewSettings::Preferences; ++s) {
        const auto setting = DocumentViewSettings::Setting(s);
        if (!viewSettings_->Given(setting))
            continue;
        // A new page has no selection, editor or popup that a change of mode would close.
        if (setting == DocumentViewSettings::EditMode)
            SetEditMode(viewSettings_->EditingMode(), true);
        else
            FollowViewSetting(setting);
    }
    // Connected after the replay, so until here settings reach the page only through the loop. The
    // connection is not a unique one: a second call on the same page would run the handler twice
    // for each change.
    connect(viewSettings_, &DocumentViewSettings::changed, this, &DocPageBase::FollowViewSetting);
}

// Reads the page's members, so a setting the record was never given shows the value the page holds
// by itself.
DocPageBase::TakenSettings DocPageBase::TakenViewSettings() const {
    TakenSettings taken;
    taken.mouseMoveTime = dragDelay;
    taken.gridShown = showGrid;
    taken.gridSpacingX = gridSpacingX;
    taken.recreatesForms = recreateForms;
    taken.replacesColours = colorSchemeOn;
    taken.paperColor = paperColor;
    taken.fieldHighlightColor = highlightColor;
    taken.fieldsHighlighted = highlightOn;
    // Copies the whole array, so the snapshot's array must be at least as long as the page's.
    std::copy(std::begin(displayFlags), std::end(displayFlags), taken.displayFlags);
    taken.editTextAsBlocks = editTextAsBlocks;
    return taken;
}

// Cases that only feed later input store the value and stop. Those that alter what is drawn also
// repaint, several of them only when the value really differs.
void DocPageBase::FollowViewSetting(DocumentViewSettings::Setting which) {
    const DocumentViewSettings& v = *viewSettings_;
    switch (which) {
    case DocumentViewSettings::RecreateForms:
        // Form appearances are made again from the fields' values when the page joins the form filler.
        recreateForms = v.RecreatesForms();
        break;
    case DocumentViewSettings::MaintainAspectRatio:
        keepAspect = v.MaintainsAspectRatio();
        break;
    case DocumentViewSettings::DisplayFlags: {
        const unsigned char* f = v.DisplayFlagBytes();
        // Three bytes are read, so the record must supply at least three. Equal flags leave
        // without a repaint.
        if (displayFlags[0] == f[0] && displayFlags[1] == f[1] && displayFlags[2] == f[2])
            break;
        displayFlags[0] = f[0], displayFlags[1] = f[1], displayFlags[2] = f[2];
        update();
        break;
    }
    case DocumentViewSettings::ScrollArea:
        // Without a scroller the page holds null, so users of the scroll area must check it.
        scrollArea = v.Scroller() ? v.Scroller()->ScrollWidget() : nullptr;
        break;
    case DocumentViewSettings::AttachmentsPanelSetting:
        // The page asks the record for the list as it adds or removes a row.
        break;
    case DocumentViewSettings::HighlightColours: {
        // The required-field colour is the form filler's.
        const bool changed = v.FieldHighlight() != highlightColor ||
                             v.RequiredFieldHighlight() != requiredHighlightColor || v.FieldsHighlighted() != highlightOn;
        // The comparison has to come before these assignments: made afterwards, each member would
        // equal the record and no repaint would follow.
        highlightColor = v.FieldHighlight(), requiredHighlightColor = v.RequiredFieldHighlight();
        highlightOn = v.FieldsHighlighted();
        if (changed)
            update();
        break;
    }
    case DocumentViewSettings::Grid: {
        const DocumentViewSettings::GridStyle& g = v.GridLines();
        // One differing field is enough: a spacingX going from 10 to 12 with the rest equal
        // repaints once, and the same style sent again repaints nothing.
        const bool changed = g.spacingX != gridSpacingX || g.spacingY != gridSpacingY ||
                             g.subdivisions != gridSubdivisions || g.offsetX != gridOffsetX ||
                             g.offsetY != gridOffsetY || g.lineWidth != gridLineWidth || g.colour != gridColor ||
                             g.shown != showGrid;
        gridSpacingX = g.spacingX, gridSpacingY = g.spacingY, gridSubdivisions = g.subdivisions;
        gridOffsetX = g.offsetX, gridOffsetY = g.offsetY, gridLineWidth = g.lineWidth, gridColor = g.colour;
        showGrid = g.shown;
        if (changed)
            update();
        break;
    }
    case DocumentViewSettings::SnapToGrid:
        snapToGrid = v.SnapsToGrid();
        break;
    case DocumentViewSettings::SignatureLock:
        SetFormsLocked(v.SignaturesLock());
        break;
    case DocumentViewSettings::TextCopy:
        SetSelectTextAllowed(v.TextCopyAllowed());
        break;
    case DocumentViewSettings::Fonts:
        fontSource = v.FontList();
        break;
    case DocumentViewSettings::EditTextAsBlocks: {
        const bool on = v.EditsTextAsBlocks();
        if (editTextAsBlocks == on)
            break;
        // The selection is dropped while the old blocks still exist, before the mode flips and
        // they may be removed.
        ClearSelection();
        editTextAsBlocks = on;
        if (!shapeListBuilt)
            break;  // the blocks are built with the shape list
        // Turning the mode off resets the tool's state and removes the present blocks before the
        // build below; turning it on goes straight to the build.
        if (!on) {
            ResetToolState(tool);
            RemoveTextBlocks();
        }
        BuildTextBlocks(true);
        update();
        break;
    }
    case DocumentViewSettings::Antialiasing:
        antialiasText = v.AntialiasText(), antialiasImages = v.AntialiasImages(), antialiasPaths = v.AntialiasPaths();
        update();
        break;
    case DocumentViewSettings::ReplaceColours:
        SetColorScheme(v.Paper(), v.Ink(), v.ReplacesColours());
        break;
    case DocumentViewSettings::SelectedItemHover:
        if (selectedItemHover == v.HoversSelectedItem())
            break;
        selectedItemHover = v.HoversSelectedItem();
        // With no hovered item the index is negative, and the new value is simply used at the next
        // hover.
        if (hoverIndex >= 0)
            update();
        break;
    case DocumentViewSettings::MouseMoveTime:
        dragDelay = v.DragDelay();
        break;
    // The cast gives null for a panel of another type as well as for no panel, so the editors can
    // be handed null here.
    case DocumentViewSettings::TextPropertyPanel:
        // The document's panel is asked for by an open editor only: otherwise the page takes it
        // when an editor first needs it.
        if (annotTextEditor || GetTextEditor() || GetRTFEditor())
            SetInspectorForEditors(qobject_cast<AnnotTextInspectorBase*>(v.TextInspector()));
        else
            KeepTextInspector(nullptr);
        break;
    case DocumentViewSettings::MeasureDialog:
        measureDialog = v.Measurer();
        break;
    case DocumentViewSettings::DrawingStyle:
        SetCommentStyle(v.DrawingOpacity(), v.DrawingColour(), v.DrawingLineWidth());
        break;
    case DocumentViewSettings::SplitPencilComment:
        splitPencilComment = v.SplitsPencilComment();
        break;
    case DocumentViewSettings::SplitPencilPath:
        splitPencilPath = v.SplitsPencilPath();
        break;
    case DocumentViewSettings::EditMode:
        // False because this page is already in use and may have a selection, editor or popup
        // open, unlike the new page of the replay, which passes true.
        SetEditMode(v.EditingMode(), false);
        break;
    case DocumentViewSettings::Tool: {
        const DocumentViewSettings::ToolChoice& t = v.CurrentTool();
        // Stamp and Initials take their file and preview along with the tool, and Stamp also its
        // name and page; a plain tool change would lose them.
        if (t.tool == Stamp)
            SetStampTool(t.file, t.stampName, t.stampPage, t.preview);
        else if (t.tool == Initials)
            SetInitialsTool(t.file, t.preview);
        else
            SetTool(t.tool);
        break;
    }
    case DocumentViewSettings::CommentFilter: {
        const DocumentViewSettings::CommentView& c = v.Comments();
        // The two groups of fields exclude each other: with filtered set, showAll and withTextOnly
        // are not looked at, and otherwise authors, types and states are not.
        if (c.filtered)
            ApplyCommentFilters(c.authors, c.types, c.states);
        else
            ShowAllComments(c.showAll, c.withTextOnly);
        break;
    }
    case DocumentViewSettings::PageOptions:
        break;  // read from the record where they are needed
    // Reached through the change signal only, since the replay stops before this enumerator.
    case DocumentViewSettings::Preferences:
        LoadSettings();
        break;
    // A count, not a setting. The switch has no default, so naming it keeps compiler warnings
    // about unhandled enumerators useful when a setting is added.
    case DocumentViewSettings::SettingCount:
        break;
    }
}
