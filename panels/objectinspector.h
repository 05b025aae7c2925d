#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>

class DoubleSpinBox;
class FieldScripts;
class FontSizeSpinBox;
class QtColorComboBox;
class QtFontComboBox;
class QComboBox;
class QLineEdit;
class QToolButton;
class QTreeWidgetItem;
class SpinBox;
class Ui_ObjectInspector;

// The properties panel on the right of a document tab: a stack of pages (nothing selected, the
// section tree, the measurement settings) whose section tree holds one collapsible section per
// group of properties.
class ObjectInspector : public QWidget {
    Q_OBJECT
public:
    // Section indices of the section tree.
    enum Section {
        Geometry = 0, Font, Style, Matrix, ClippingPath, General, Appearance, Options, Actions, Format, Comment,
        SelectionChange, RichText, Layer, SectionCount
    };

    explicit ObjectInspector(QWidget* parent = nullptr);
    ~ObjectInspector() override;

    Ui_ObjectInspector* Form() const { return ui.get(); }
    QWidget* TextAnnotationInspector() const { return m_textInspector; }
    QWidget* MeasurePanel() const { return m_measurePanel; }
    double ScreenScale() const { return m_scale; }
    int ExtraHeight() const { return m_extraHeight; }
    int CurrentUnit() const { return m_currentUnit; }

    // Re-colours the panel's backgrounds for the current theme.
    void ApplyThemeColors();
    // The themed tab style of the Format tabs and the text-only header buttons.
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

    // The fifteen header buttons: the sections in index order, then Settings.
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

public slots:
    // Action tree: an action item enables Delete, and Edit for the editable action types.
    void itemClicked(QTreeWidgetItem* p_item, int column);
    void pushButton_action_delete(bool checked);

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

private:
    void MakeControls();
    void FillLists();
    void LoadSettings();
    void BuildSectionTrees();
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
    double m_scale = 1.0;
    int m_extraHeight = 0;
    int m_currentUnit = 0;
    int m_rememberedPage = 0;
    FieldScripts* m_field = nullptr;
    QStringList m_exportValues;
    QString m_documentFolder;
};
