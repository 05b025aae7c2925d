// The settings of a document's view that every page of it follows: the grid, snapping, colours,
// antialiasing, the panels and dialogs the page tools talk to, the drawing style. One record per
// document; a page reads it when it is made and whenever it needs a setting, and listens to
// `changed` for the settings it acts on at once (a repaint, a rebuilt block list). A setting
// that was never given leaves the page's own default in place.
#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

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

    explicit DocumentViewSettings(QObject* parent = nullptr) : QObject(parent) {}

    // Whether the setting was given since the record was made.
    bool Given(Setting s) const { return (given_ >> int(s)) & 1u; }

    bool RecreatesForms() const { return recreateForms_; }
    bool MaintainsAspectRatio() const { return maintainAspect_; }
    const unsigned char* DisplayFlagBytes() const { return displayFlags_; }
    DocumentScrollArea* Scroller() const { return scrollArea_; }
    AttachmentsPanel* Attachments() const { return attachments_; }
    QColor FieldHighlight() const { return fieldHighlight_; }
    QColor RequiredFieldHighlight() const { return requiredHighlight_; }
    bool FieldsHighlighted() const { return highlightOn_; }
    const GridStyle& GridLines() const { return grid_; }
    bool SnapsToGrid() const { return snapToGrid_; }
    bool SignaturesLock() const { return signatureLock_; }
    bool TextCopyAllowed() const { return textCopy_; }
    const QList<sys_font_list_t>* FontList() const { return fonts_; }
    bool EditsTextAsBlocks() const { return editTextAsBlocks_; }
    bool AntialiasText() const { return antialiasText_; }
    bool AntialiasImages() const { return antialiasImages_; }
    bool AntialiasPaths() const { return antialiasPaths_; }
    QColor Paper() const { return paper_; }
    QColor Ink() const { return ink_; }
    bool ReplacesColours() const { return replaceColours_; }
    bool HoversSelectedItem() const { return selectedItemHover_; }
    int DragDelay() const { return mouseMoveTime_; }
    QWidget* TextInspector() const { return textPanel_.data(); }
    QWidget* Measurer() const { return measureDialog_; }
    int DrawingOpacity() const { return drawingOpacity_; }
    QColor DrawingColour() const { return drawingColour_; }
    double DrawingLineWidth() const { return drawingLineWidth_; }
    bool SplitsPencilComment() const { return splitPencilComment_; }
    bool SplitsPencilPath() const { return splitPencilPath_; }

    void SetRecreateForms(bool on);
    void SetMaintainAspectRatio(bool on);
    void SetDisplayFlags(unsigned char a, unsigned char b, unsigned char c);
    void SetScrollArea(DocumentScrollArea* area);
    void SetAttachmentsPanel(AttachmentsPanel* panel);
    void SetHighlightColours(const QColor& field, const QColor& required, bool on);
    void SetGrid(const GridStyle& grid);
    void SetSnapToGrid(bool on);
    void SetSignatureLock(bool on);
    void SetTextCopyAllowed(bool on);
    void SetFonts(const QList<sys_font_list_t>* fonts);
    void SetEditTextAsBlocks(bool on);
    void SetAntialiasing(bool text, bool images, bool paths);
    void SetReplaceColours(const QColor& paper, const QColor& ink, bool on);
    void SetSelectedItemHover(bool on);
    void SetMouseMoveTime(int ms);
    void SetTextPropertyPanel(QWidget* panel);
    void SetMeasureDialog(QWidget* dialog);
    void SetDrawingStyle(int opacity, const QColor& colour, double lineWidth);
    void SetSplitPencilComment(bool on);
    void SetSplitPencilPath(bool on);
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
    QColor fieldHighlight_, requiredHighlight_;
    bool highlightOn_ = false;
    GridStyle grid_;
    bool snapToGrid_ = false;
    bool signatureLock_ = false;
    bool textCopy_ = true;
    const QList<sys_font_list_t>* fonts_ = nullptr;
    bool editTextAsBlocks_ = true;
    bool antialiasText_ = true, antialiasImages_ = true, antialiasPaths_ = true;
    QColor paper_ = Qt::white, ink_ = Qt::black;
    bool replaceColours_ = false;
    bool selectedItemHover_ = false;
    int mouseMoveTime_ = 0;
    QPointer<QWidget> textPanel_;
    QWidget* measureDialog_ = nullptr;
    int drawingOpacity_ = 100;
    QColor drawingColour_;
    double drawingLineWidth_ = 1.0;
    bool splitPencilComment_ = false, splitPencilPath_ = false;
};
