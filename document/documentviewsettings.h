// The settings of a document's view that every page of it follows: the grid, snapping, colours,
// antialiasing, the panels and dialogs the page tools talk to, the drawing style, the edit mode,
// the armed tool and the comments shown. The controller keeps them here only. One record per
// document; a page reads it when it is made and whenever it needs a setting, and listens to
// `changed` for the settings it acts on at once (a repaint, a rebuilt block list). A setting
// that was never given leaves the page's own default in place.
#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "app/fonts/fontlisthandle.h"
#include "document/editmode.h"

class AttachmentsPanel;
class DocumentScrollArea;
struct sys_font_list_t;

class DocumentViewSettings : public QObject {
    Q_OBJECT
public:
    enum Setting {
        RecreateForms,
        MaintainAspectRatio,
        DisplayFlags,
        ScrollArea,
        AttachmentsPanelSetting,
        HighlightColours,
        Grid,
        SnapToGrid,
        SignatureLock,
        TextCopy,
        Fonts,
        EditTextAsBlocks,
        Antialiasing,
        ReplaceColours,
        SelectedItemHover,
        MouseMoveTime,
        TextPropertyPanel,
        MeasureDialog,
        DrawingStyle,
        SplitPencilComment,
        SplitPencilPath,
        EditMode,
        Tool,
        CommentFilter,
        PageOptions,
        // The stored preferences were read again: each page reads the ones it keeps.
        Preferences,
        SettingCount
    };
    Q_ENUM(Setting)

    struct GridStyle {
        double spacingX = 50.0, spacingY = 50.0;
        int subdivisions = 3;
        double offsetX = 0.0, offsetY = 0.0;
        double lineWidth = 0.5;
        QColor colour = QColor(Qt::blue);
        bool shown = false;
        bool operator==(const GridStyle& o) const;
        bool operator!=(const GridStyle& o) const { return !(*this == o); }
    };

    // The drawing or placing tool of the pages (PageTool of document/editmode.h); the stamp and
    // initials tools carry what they place and the cursor that previews it.
    struct ToolChoice {
        int tool = 0;
        QString file, stampName;
        int stampPage = 0;
        QPixmap preview;
    };

    // Which comments the pages show: with `filtered` those that pass the author, type and
    // review-state lists (an empty list passes all), otherwise all of them or none, or only
    // those with text.
    struct CommentView {
        bool filtered = false;
        bool showAll = true;
        bool withTextOnly = false;
        QStringList authors;
        QList<int> types, states;
    };

    explicit DocumentViewSettings(QObject* parent = nullptr) : QObject(parent) {}

    // Whether the setting was given since the record was made.
    bool Given(Setting s) const { return (given_ >> int(s)) & 1u; }

    bool RecreatesForms() const { return recreateForms_; }
    bool MaintainsAspectRatio() const { return maintainAspect_; }
    const unsigned char* DisplayFlagBytes() const { return displayFlags_; }
    DocumentScrollArea* Scroller() const { return scrollArea_; }
    // The attachments panel, made the first time it is asked for; MadeAttachments does not make it.
    AttachmentsPanel* Attachments() const;
    AttachmentsPanel* MadeAttachments() const { return attachments_; }
    QColor FieldHighlight() const { return fieldHighlight_; }
    QColor RequiredFieldHighlight() const { return requiredHighlight_; }
    bool FieldsHighlighted() const { return highlightOn_; }
    const GridStyle& GridLines() const { return grid_; }
    bool SnapsToGrid() const { return snapToGrid_; }
    bool SignaturesLock() const { return signatureLock_; }
    bool TextCopyAllowed() const { return textCopy_; }
    // The installed fonts; reading the list may wait for the font scan (FontListHandle::Get).
    const FontListHandle& FontList() const { return fonts_; }
    bool EditsTextAsBlocks() const { return editTextAsBlocks_; }
    bool AntialiasText() const { return antialiasText_; }
    bool AntialiasImages() const { return antialiasImages_; }
    bool AntialiasPaths() const { return antialiasPaths_; }
    QColor Paper() const { return paper_; }
    QColor Ink() const { return ink_; }
    bool ReplacesColours() const { return replaceColours_; }
    bool HoversSelectedItem() const { return selectedItemHover_; }
    int DragDelay() const { return mouseMoveTime_; }
    // The text format panel of the pages' text editors, made the first time it is asked for.
    QWidget* TextInspector() const;
    QWidget* Measurer() const { return measureDialog_; }
    int DrawingOpacity() const { return drawingOpacity_; }
    QColor DrawingColour() const { return drawingColour_; }
    double DrawingLineWidth() const { return drawingLineWidth_; }
    bool SplitsPencilComment() const { return splitPencilComment_; }
    bool SplitsPencilPath() const { return splitPencilPath_; }
    int EditingMode() const { return editMode_; }
    const ToolChoice& CurrentTool() const { return tool_; }
    const CommentView& Comments() const { return comments_; }
    // The controller's integer and byte page options, kept for the pages as given.
    int PageOption() const { return pageOption_; }
    unsigned char PageByteOption() const { return pageByteOption_; }

    void SetRecreateForms(bool on);
    void SetMaintainAspectRatio(bool on);
    void SetDisplayFlags(unsigned char a, unsigned char b, unsigned char c);
    void SetScrollArea(DocumentScrollArea* area);
    // A made panel; null takes it, and its maker, away.
    void SetAttachmentsPanel(AttachmentsPanel* panel);
    // The maker of the attachments panel, which gives itself with SetAttachmentsPanel as it is made.
    void SetAttachmentsPanelMaker(std::function<AttachmentsPanel*()> maker);
    void SetHighlightColours(const QColor& field, const QColor& required, bool on);
    void SetGrid(const GridStyle& grid);
    void SetSnapToGrid(bool on);
    void SetSignatureLock(bool on);
    void SetTextCopyAllowed(bool on);
    void SetFonts(FontListHandle fonts);
    void SetEditTextAsBlocks(bool on);
    void SetAntialiasing(bool text, bool images, bool paths);
    void SetReplaceColours(const QColor& paper, const QColor& ink, bool on);
    void SetSelectedItemHover(bool on);
    void SetMouseMoveTime(int ms);
    // The maker of the text format panel (it may return null, when what would make it is gone).
    void SetTextPropertyPanel(std::function<QWidget*()> maker);
    void SetMeasureDialog(QWidget* dialog);
    void SetDrawingStyle(int opacity, const QColor& colour, double lineWidth);
    void SetSplitPencilComment(bool on);
    void SetSplitPencilPath(bool on);
    void SetEditMode(int mode);
    // A tool without anything to place (0 disarms every page's tool).
    void SetTool(int tool);
    void SetStampTool(const QString& file, const QString& name, int page, const QPixmap& preview);
    void SetInitialsTool(const QString& file, const QPixmap& preview);
    void SetCommentFilters(const QStringList& authors, const QList<int>& types, const QList<int>& states);
    void ShowAllComments(bool all, bool withTextOnly);
    void SetPageOptions(int option, unsigned char byteOption);
    // The tool and the comment view belong to the document shown: the next one starts without
    // them (its pages are made after this and are not told).
    void ForgetToolAndComments();
    // Tells the pages that the stored preferences changed.
    void ReloadPreferences();

signals:
    void changed(DocumentViewSettings::Setting which);

private:
    void Give(Setting s);

    unsigned int given_ = 0;
    bool recreateForms_ = false;
    bool maintainAspect_ = false;
    unsigned char displayFlags_[3] = {0, 0, 0};
    DocumentScrollArea* scrollArea_ = nullptr;
    AttachmentsPanel* attachments_ = nullptr;
    std::function<AttachmentsPanel*()> makeAttachments_;
    QColor fieldHighlight_, requiredHighlight_;
    bool highlightOn_ = false;
    GridStyle grid_;
    bool snapToGrid_ = false;
    bool signatureLock_ = false;
    bool textCopy_ = true;
    FontListHandle fonts_;
    bool editTextAsBlocks_ = true;
    bool antialiasText_ = true, antialiasImages_ = true, antialiasPaths_ = true;
    QColor paper_ = Qt::white, ink_ = Qt::black;
    bool replaceColours_ = false;
    bool selectedItemHover_ = false;
    int mouseMoveTime_ = 0;
    std::function<QWidget*()> makeTextPanel_;
    mutable QPointer<QWidget> textPanel_;
    QWidget* measureDialog_ = nullptr;
    int drawingOpacity_ = 100;
    QColor drawingColour_;
    double drawingLineWidth_ = 1.0;
    bool splitPencilComment_ = false, splitPencilPath_ = false;
    int editMode_ = EditHand;
    ToolChoice tool_;
    CommentView comments_;
    int pageOption_ = 0;
    unsigned char pageByteOption_ = 0;
};
