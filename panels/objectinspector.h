#pragma once

#include <QStringList>
#include <QVariantList>
#include <QColor>
#include <QHash>
#include <QPalette>
#include <QVariant>

#include <QWidget>
#include "app/fonts/sysfontlist.h"
#include "engine/forms/cpdf_formcontrol.h"
#include "model/documentfonts.h"
#include "shapes/pdfshape.h"

#include "panels/documentpanel.h"

#include <memory>
#include <optional>

class AnnotShape;
class CPDF_Dictionary;
class CPDF_Document;
class DoubleSpinBox;
class FieldScripts;
class LinkPicker;
class PDFActionList;
struct dest_t;
class QPDFDocument;
class FontSizeSpinBox;
class QtColorComboBox;
class QtFontComboBox;
class QComboBox;
class QLineEdit;
class QToolButton;
class QListWidgetItem;
class QTreeWidgetItem;
class SpinBox;
class Ui_ObjectInspector;

// The properties panel on the right of a document tab: a stack of pages (nothing selected, the
// section tree, the measurement settings) whose section tree holds one collapsible section per
// group of properties. A new panel shows only its empty page: the sections' headers, bodies and
// controls are made when first needed (an object or a form field to show, the text format, Form()),
// and take the looks, settings and contents the panel was given before.
class ObjectInspector : public QWidget, private ShapeWatcher, public DocumentPanel {
    Q_OBJECT
public:
    // Section indices of the section tree.
    enum Section {
        Geometry = 0, Font, Style, Matrix, ClippingPath, General, Appearance, Options, Actions, Format, Comment,
        SelectionChange, RichText, Layer, SectionCount
    };

    explicit ObjectInspector(QWidget* parent = nullptr);
    ~ObjectInspector() override;

    // The form, its sections made now if they were not yet.
    Ui_ObjectInspector* Form();
    // The rich-text section's text format panel, made now with the sections if it was not yet.
    QWidget* TextAnnotationInspector();
    // The measurement settings panel, made the first time it is asked for.
    QWidget* MeasurePanel();
    double ScreenScale() const { return m_scale; }
    int ExtraHeight() const { return m_extraHeight; }
    int CurrentUnit() const { return m_currentUnit; }

    // Re-colours the panel's backgrounds for the current theme. The panel takes the colours of
    // the theme it was made under by itself when it is first polished.
    void ApplyThemeColors();
    // The sections' sheet, which also sets their metrics: the panel takes their colour through
    // their palettes as it is first polished, and the sheet goes on here, once the panel is
    // first to show a section (an object, its settings, the text format, a measurement). Styling
    // every control of the panel through a sheet costs more than the rest of the panel, and the
    // empty panel of a new tab looks the same with it and without it. The sheets of the Format
    // tabs and of the section headers go on here too.
    void FinishStyling();
    // The text-only header buttons and the settings header's sheet; the themed tab style of the
    // Format tabs and the other headers' sheets wait for FinishStyling.
    void ApplyTabStyle();
    // Rich-text mode: only the rich-text section shows.
    void ShowRtfGroup();

    // Shows the scripts of a form field (none clears the script edits) and reads its format pair
    // back into the Format section. The field stays in use until the next call.
    void ShowFieldScripts(FieldScripts* field);
    // Builds the format and keystroke scripts of the chosen format and stores them on the field.
    void WriteFormatScripts();
    // Reads the format and keystroke edits back into the Format controls.
    void ParseFormatScripts();
    // Shows the controls of a format category.
    void comboBoxFormatCategory(int index);

    // One entry of the layer combo: an optional content group's name and object number.
    struct LayerEntry {
        QString name;
        uint objNum = 0;
    };
    // Rebuilds the layer combo: the no-layer entry, then one entry per group in order.
    void SetLayers(const QList<LayerEntry>& groups);
    // Shows the empty page for a moment, then the page shown before.
    void ShowFirstPageBriefly();
    // Shows the measurement settings of a measuring tool and returns the panel that holds them.
    QWidget* ShowMeasurePage(int kind);

    // Fills the panel from the active object of the page view (none shows the empty page). The
    // panel only borrows the object: the page view calls this with none before it deletes a
    // shown object.
    void ShowSelection(PDFShape* object, bool several, bool geometryForAnnotations);
    PDFShape* CurrentObject() const { return m_current; }
    // Selects the layer of the shown object in the layer combo.
    void SelectShapeLayer();
    void SetDocument(CPDF_Document* engineDocument, QPDFDocument* document);
    void SetDocumentPath(const QString& path);
    // Fills the text font picker with the installed fonts and the field font picker with the
    // standard PDF fonts and then the installed ones; the rich-text section keeps a reference to
    // the list, which must outlive the panel's use of it.
    void SetFontLists(const QList<sys_font_list_t>* fonts);
    // Appends the document's own fonts to the text font picker, each carrying its font
    // dictionary's object number so that a text object's font is found by it.
    void SetDocumentFonts(const QList<DocumentFontInfo>& fonts);
    // Runs the state-list slot again so that a button's list shows an icon just added.
    void RefreshButtonStates();
    // Shows or hides one section of the section tree.
    void SetSectionVisible(int index, bool visible);
    bool IsSectionVisible(int index) const;
    // Runs the editor that fits action `index` of the working list; the saved chain's object
    // number, or 0 (also when the picker was opened instead).
    uint EditAction(int type, int index, int trigger, bool useLinkPicker);
    // The view the document shows now, as a destination.
    dest_t GetCurrentView() const;
    LinkPicker* CurrentLinkPicker() const { return m_linkPicker; }
    // Whether the link-destination picker is open; while it is, the selection is not followed.
    bool IsLinkPickerOpen() const { return m_linkPicker != nullptr; }

    // Values the tab page reads back after a change signal.
    void GetGeometry(double& left, double& top, double& width, double& height) const;
    bool IsAbsoluteCoordinates() const;
    void GetMatrix(double& a, double& b, double& c, double& d, double& e, double& f) const;
    // Also commits the angle to the rotation box.
    void GetRotation(double& angle);
    int TextRenderModeIndex() const;
    int PathPaintModeIndex() const;
    QColor TextFillColor() const;
    QColor TextStrokeColor() const;
    QColor PathFillColor() const;
    QColor PathStrokeColor() const;
    double CharacterSpacing() const;
    double WordSpacing() const;
    double FontSize() const;
    double Opacity() const;
    double StrokeOpacity() const;
    double LineWidth() const;
    int CommentStatusIndex() const;
    void SetAlignButtonsEnabled(bool on);
    void SetOrderButtonsEnabled(bool forward, bool backward);

    // The fifteen header buttons: the sections in index order, then Settings (the sections' are
    // null until they are made).
    QList<QToolButton*> HeaderButtons() const;

    // Controls the form lacks, made by the constructor.
    DoubleSpinBox *m_left, *m_top, *m_width, *m_height, *m_rotation;
    QtColorComboBox *m_textFillColor, *m_textStrokeColor;
    DoubleSpinBox* m_textLineWidth;
    SpinBox* m_textOpacity;
    DoubleSpinBox *m_spacing1, *m_spacing2;
    DoubleSpinBox *m_mA, *m_mB, *m_mC, *m_mD, *m_mE, *m_mF;
    QtColorComboBox *m_pathFillColor, *m_pathStrokeColor;
    DoubleSpinBox* m_pathLineWidth;
    SpinBox *m_pathFillOpacity, *m_pathStrokeOpacity;
    QtColorComboBox *m_formFillColor, *m_formBorderColor, *m_formFontColor, *m_linkColor;
    QtFontComboBox* m_formFontFamily;
    QtColorComboBox* m_commentColor;
    SpinBox* m_commentOpacity;
    DoubleSpinBox* m_commentWidth;
    // The form's own picker and size boxes that the panel adds too.
    QtFontComboBox* m_fontComboBox;
    FontSizeSpinBox *m_sbFontSize, *m_formFontSize;

signals:
    // The chain saved as object `action` becomes the action of trigger AType (-1 the annotation's
    // own action) of the selected annotation; pObjNum names the annotation for a link pick.
    void setAction(uint action, int AType, uint pObjNum);
    // Removes the action at `index` (-1 the trigger's first action) of trigger AType.
    void removeAction(int AType, int index);
    void CanselAllSesions();

    // Page objects: the tab reads the values back through the getters.
    void optionsShapeChange(PDFShape::OptionsChange type, QVariant parameter = QVariant());
    void changeShapeRect(PDFShape::AlignObject t);
    void setShapeFontFamily(sys_font_list_t lt);
    void SetMaintainAspectRatio(bool val);
    void changeTextLineHeight(double val);

    // Form fields, links and comments.
    void SetFieldFlags(int flag, int MaxChar);
    void changeTextValue(QString val, bool def);
    void changeControlAlignment(int val);
    void changeCheckboxExport(QByteArray val);
    void changeCheckboxStyle(int i);
    void changeCheckboxDefaultChecked(bool val);
    void changeButtonBehavior(int val);
    void chageButtonLayout(int val);
    void changeButtonLabel(QString val);
    void changeButtonLabelDown(QString val);
    void changeButtonLabelRoll(QString val);
    void addButtonIcon(QString fileName, int iconType);
    void clearButtonIcon();
    void clearButtonIconDown();
    void clearButtonIconRoll();
    // The icon fit chosen in the icon placement editor for the selected push buttons.
    void SetIconFit(const CPDF_IconFit& iconFit);
    void changeListBoxItems(int index, QStringList items, QStringList defItems);
    void changeListBoxSelection(int selection);
    void changeFieldName(QString val);
    void changeFieldAlternateName(QString val);
    void changeFieldRotation(int val);
    void changeFieldFlag(int val);
    void changeFieldColor(QColor color);
    void changeFieldColorBorder(QColor color);
    void changeFieldColorFull(QColor color);
    void changeFieldBorderStyle(int val);
    void changeFieldBorderWidth(int val);
    void changeFieldFontFamily(QString fontName);
    void changeFieldFontColor(QColor color);
    void changeFieldFontSize(double val);
    void changeFieldhighlight(int val);
    void changeFieldCommentColor(QColor color, double alpha, double width, int type);
    void changeFieldComment(QString subject, QString autor, QString text);

public slots:
    // Action tree: an action item enables Delete, and Edit for the editable action types.
    void itemClicked(QTreeWidgetItem* p_item, int column);
    void pushButton_action_delete(bool checked);
    void itemDoubleClicked(QTreeWidgetItem* p_item, int column);
    void pushButton_addAction(bool checked);
    void pushButton_action_edit(bool checked);
    // The link-destination picker reported: 0 cancel, 1 set the link, 2 the custom editor.
    void CloseSetLinkDlg(const int& result);
    // Loads the label and icon of the chosen state of a push button.
    void listWidget_button_state();

    // Page-object edits.
    void valueChangedLeft(double);
    void valueChangedTop(double);
    void valueChangedWidth(double);
    void valueChangedHeight(double);
    void ch_aspect_ratio(int state);
    void rotationChanged(double value);
    void focusOut();
    void matrixChanged(double);
    void textFamilyChange(const QString& fontName);
    void actionFontSize(double);
    void textTypeChange(int typeIndex);
    void pathTypeChange(int typeIndex);
    void colorChange(const QColor&);
    void editingFinishedWidth();
    void alphaChanged();
    void spacingChanged();
    void toolButton_fontSize_down();
    void toolButton_fontSize_up();
    void clippingButton_clicked();
    void toolbutton_alignLeftPressed();
    void toolbutton_alignRightPressed();
    void toolbutton_alignTopPressed();
    void toolbutton_alignBottomPressed();
    void toolbutton_alignCenterHorizontalPressed();
    void toolbutton_alignCenterVerticalPressed();
    void toolbutton_sendToBackPressed();
    void toolbutton_sendBackwardPressed();
    void toolbutton_bringForwardPressed();
    void toolbutton_bringToFrontPressed();
    void SetLayerToObject(int index);
    void comboBox_comment_status(int);
    void stateChanged(int);

    // Form-field, link and comment edits.
    void CalculateTextFieldFlags(int);
    void spinBoxMaxChar_valueChanged(int);
    void CalculateListBoxFlags(int);
    void ch_required(int);
    void ch_readonly(int);
    void textChanged_textfield();
    void textChanged_textfield_def();
    void ChangeControlAlignment(int val);
    void editingFinished_checkbox_export();
    void comboBox_Check_style(int i);
    void checkBox_Check_Def(int);
    void checkBox_Check_Un(int);
    void comboBox_button_behavior(int index);
    void comboBox_button_layout(int index);
    void lineEdit_label();
    void pushButton_select_icon(bool);
    void pushButton_clear_icon(bool);
    // Opens the icon placement editor on the shown button's icon fit.
    void pushButton_icon_advanced(bool);
    void textEdited_lineEdit_listbox(const QString& text);
    void pushButton_ListBox_AddItem(bool);
    void pushButton_ListBox_DeleteItem(bool);
    void pushButton_ListBox_UpItem(bool);
    void pushButton_ListBox_DownItem(bool);
    void listItemActivated(QListWidgetItem* p_item);
    void editingFinished_lineEdit_name();
    void editingFinished_lineEdit_tooltip();
    void comboBox_orientation(int val);
    void comboBox_visible(int);
    void checkBox_locked(int);
    void checkBox_Locked_comment(int);
    void comboBoxBorderStyle(int val);
    void comboBoxBorderWidth(int val);
    void activated_comboFormColorFull(const QColor& color);
    void activated_comboFormColorBorder(const QColor& color);
    void activated_FormFontColor(const QColor& color);
    void activated_comboLinkColor(const QColor& color);
    void formFamilyChange(const QString& fontName);
    void spinBox_fontsize(double newFontValue);
    void spinBox_link(int);
    void comboBox_link_linestyle(int val);
    void comboBox_link_highlight(int val);
    void colorChangeComment(const QColor& c);
    void alphaChangedComment();
    void widthChangedComment();
    void typeChangedComment(int index);
    void textChangedComment();

    void clickedGeometryTree();
    void clickedFontTree();
    void clickedStyleTree();
    void clickedMatrixTree();
    void clickedClipingTree();
    void clickedGeneralTree();
    void clickedAppearanceTree();
    void clickedOptionsTree();
    void clickedActionsTree();
    void clickedFormatTree();
    void clickedCommentTree();
    void clickedSelectionChangeTree();
    void rtfChangeTree();
    void clickedLayerTree();
    void clickedSettingsTree();
    void checkBox_ObjectInspector(int state);
    // Shows the page remembered by ShowFirstPageBriefly.
    void SetCurrentIndex();
    // Shows the four position and size boxes in another unit (0 points, 1 inches, 2 millimetres)
    // and stores the choice; loads the boxes without announcing a change.
    void comboBox_grid_units(int index);

    // Format section.
    void comboBox_format_category(int index);
    void comboBox_currency(int index);
    void comboBox_date(int index);
    void comboBox_time(int index);
    void formatOptionChanged();
    // Selection change section of list boxes.
    void rb_do_nothing(bool checked);
    // Script editor buttons: the edited script is stored on the field and shown.
    void pushButton_edit_format();
    void pushButton_edit_keystrike();
    void pushButton_edit_validation();
    void pushButton_edit_calculation();
    void pushButton_selection_script();
    void radioButton_script(bool checked);

protected:
    // Shows nothing and works on the document (its engine document and page views).
    void SetDocument(QPDFDocument* document) override;
    bool event(QEvent* event) override;

private:
    QColor SectionColor() const;
    void SetSectionBackground(const QColor& color);
    QList<QWidget*> SectionWidgets() const;
    void SetSectionPalettes(const QColor& color);
    void ApplyHeaderSheets();
    // A shape the panel shows is going away: the panel shows nothing from then on.
    void ShapeDestroyed(PDFShape* shape) override;
    void ShowGeometryAndMatrix();
    void ShowTextProperties();
    void ShowPathProperties();
    void LoadGeometry();
    void EnableTextModeControls(int index);
    void EnablePathModeControls(int index);
    void ShowAnnotation();
    void ShowComment(AnnotShape* annot);
    void ShowLink();
    void ShowFormField();
    void ShowBarcodeField(AnnotShape* annot);
    void ShowGeneralEntries(AnnotShape* annot);
    void ShowChoiceItems();
    void ShowTextField();
    void UpdateTextFieldOptions();
    void ShowActions();
    void AddActionItems(QTreeWidgetItem* triggerItem, CPDF_Dictionary* action, QVariantList list);
    AnnotShape* CurrentAnnot() const;
    void ConnectEdits();
    void ConnectActionEdits();
    void OpenLinkPicker(int trigger, int index);
    CPDF_Document* EngineDocument() const;
    // The first action of a trigger of the shown annotation (-1 its own action).
    CPDF_Dictionary* TriggerAction(int trigger) const;
    void EmitFieldFlag();
    void EmitListItems(int index);
    void MoveListItem(int from, int to);
    // Emits while the guard is down, raising it for the emission.
    template <typename F>
    void GuardedEmit(F emitIt);
    // Makes page 1's title and section tree, once: they are first needed to show an object or
    // the sections, and until then the empty panel goes without them.
    void MakeSectionPage();
    // The form, page 1's title and tree made now if they were not yet.
    Ui_ObjectInspector* SectionPage();
    // Makes the section headers, bodies and controls, and the text format panel, once.
    void MakeSections();
    // The sections just made take what the panel was given before.
    void TakeGiven();
    void MakeControls();
    void FillLists();
    void LoadSettings();
    void LoadUnits();
    void BuildSectionTrees();
    void ConnectSectionHeaders();
    // Puts the section headers and bodies into the section tree (once; the tree's items are made
    // with the form, the widgets wait on a hidden page of the stack until then).
    void PlaceSections();
    void ToggleSection(int index);
    void ComputeScreenScale();
    void SetArrangeIcons();
    void ConnectFormatSection();
    void ChoosePattern(QComboBox* combo, QLineEdit* edit, int index);
    void PatternChosen(QComboBox* combo, QLineEdit* edit, int index);
    template <typename Edit>
    void EditFieldScript(Edit* edit, int trigger);

    std::unique_ptr<Ui_ObjectInspector> ui;
    QWidget* m_textInspector = nullptr;
    QWidget* m_measurePanel = nullptr;
    bool m_guard = false;
    bool m_textMode = false;
    bool m_sectionsPlaced = false;
    // What the panel was given so far, in looks and contents. The looks hold for the whole life
    // of the panel; the contents wait here until the sections are made. Sections made late take
    // all of it at once (TakeGiven), as if they had been made with the panel.
    struct Given {
        // The sections' background colour, and how it is on: not yet (until the panel is first
        // polished), through the sections' palettes, or through the panel's sheet.
        enum SectionLook { NotYet, Palettes, Sheet };
        QColor sectionBackground;
        SectionLook sectionLook = NotYet;
        // The headers' hover sheet (empty until ApplyTabStyle); whether it and the Format tabs'
        // sheets still wait to go on; whether FinishStyling ran, after which they go on with the
        // sections.
        QString headerHover;
        bool headerSheetsPending = false;
        bool stylingFinished = false;
        // The font lists, then the document's fonts given since them, and the layers.
        std::optional<const QList<sys_font_list_t>*> fontLists;
        QList<DocumentFontInfo> documentFonts;
        std::optional<QList<LayerEntry>> layers;
    };
    Given m_given;
    // What the sections had before SetSectionPalettes: their own palette (or none) and filling.
    QHash<QWidget*, QPair<QPalette, bool>> m_savedSectionLooks;
    double m_scale = 1.0;
    // The sections hidden before the section tree was made (bit per Section).
    quint32 m_hiddenSections = 0;
    int m_extraHeight = 0;
    int m_currentUnit = 0;
    int m_rememberedPage = 0;
    FieldScripts* m_field = nullptr;
    QStringList m_exportValues;
    QString m_documentFolder;
    PDFShape* m_current = nullptr;
    PDFShape* m_previous = nullptr;
    CPDF_Document* m_engineDocument = nullptr;
    QPDFDocument* m_document = nullptr;
    LinkPicker* m_linkPicker = nullptr;
    // The action chain being edited and, while the picker is open, what it serves.
    std::unique_ptr<PDFActionList> m_actionList;
    int m_pendingTrigger = -1;
    int m_pendingIndex = -1;
    uint m_pendingObjNum = 0;
    std::unique_ptr<FieldScripts> m_annotScripts;
};
