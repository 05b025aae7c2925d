#pragma once

#include <QtWidgets>

#include <functional>
#include <vector>

// The Object Inspector's form, built by hand: the page stack, the section bodies and the
// controls inside them, with their object names, texts (translation context "ObjectInspector"),
// combo items, ranges and start states. Labels without a role elsewhere are reached by object
// name. The value boxes, colour and font pickers are added by the ObjectInspector itself.
// setupUi makes the page stack, the empty page and the Settings header and body; page 1's title
// and tree wait for setupSectionPage, the section headers and bodies for setupSections (their
// pointers are null until then).
class Ui_ObjectInspector {
public:
    void setupUi(QWidget* ObjectInspector);
    // The title and the section tree of page 1; once.
    void setupSectionPage();
    // The section headers and bodies, on the holding page FormPage; once.
    void setupSections();
    void retranslateUi(QWidget* ObjectInspector);

    bool sectionsMade = false;

    QGridLayout* gridLayout_4 = nullptr;
    // Index 0 shows the empty state and index 1 the sections, so inserting a page ahead of them
    // would shift what existing indexes select.
    QStackedWidget* stackedWidget = nullptr;
    // Page 0: nothing selected.
    QWidget* widget = nullptr;
    QLabel* label_ObjectInspector = nullptr;
    QTreeWidget* treeWidget = nullptr;
    QLabel* label = nullptr;
    // Page 1: the sections (its title and tree made by setupSectionPage).
    QWidget* page = nullptr;
    QLabel* info_label = nullptr;
    QTreeWidget* mainTree = nullptr;
    QWidget* FormPage = nullptr;
    QWidget* page_2 = nullptr;
    QWidget* page_3 = nullptr;
    QWidget* page_4 = nullptr;
    QGridLayout* gridLayout_57 = nullptr;

    // Header buttons, in section order, then Settings.
    QToolButton *toolButton_geometry, *toolButton_font, *toolButton_style, *toolButton_matrix, *toolButton_cliping,
        *toolButton_general, *toolButton_appearance, *toolButton_options, *toolButton_actions, *toolButton_format,
        *toolButton_comment, *toolButton_selection_change, *toolButton_rtf, *toolButton_Layer, *toolButton_Settings;
    // Section bodies.
    QWidget *widget_geometry, *widget_font, *widget_type, *widget_matrix, *widget_cliping, *widget_General,
        *widget_Appearance, *widget_options, *widget_actions, *widget_format, *widget_comment,
        *widget_selection_change, *widget_layerSettings, *widget_Settings;

    // Geometry.
    QGridLayout *gridLayout_2, *gridLayout_51, *gridLayout_56, *gridLayout_67;
    // Calling setCurrentIndex with a different index emits currentIndexChanged just as a user's
    // choice does, so block signals when loading values that must not be handled as edits.
    QComboBox *comboBox_coordinates, *comboBox_grid_units;
    QCheckBox* ch_aspect_ratio;
    // Hiding one of these containers also hides its child controls, without changing each child's
    // own visibility setting.
    QWidget *widget_rotate, *widget_units, *toolsAlignAndMoveToLayer;
    QLabel* label_rotate;
    QToolButton *toolbutton_alignLeft, *toolbutton_alignRight, *toolbutton_alignTop, *toolbutton_alignBottom,
        *toolbutton_alignCenterHorizontal, *toolbutton_alignCenterVertical, *toolbutton_sendToBack,
        *toolbutton_sendBackward, *toolbutton_bringForward, *toolbutton_bringToFront;
    // Font.
    QGridLayout *gridLayout_16, *gridLayout_font_option, *gridLayout_6;
    QComboBox* comboTextMode;
    QWidget* lineSpacing_spaceWidget;
    QToolButton *toolButton_fontSize_down, *toolButton_fontSize_up;
    // Style.
    QGridLayout *gridLayout_10, *gridLayout_7, *gridLayout_9;
    QComboBox* comboPathMode;
    // Matrix.
    QGridLayout* gridLayout_8;
    // Clipping path.
    QPushButton* clippingButton;
    // General.
    QLineEdit *lineEdit_name, *lineEdit_tooltip;
    QComboBox *comboBox_orientation, *comboBox_visible;
    // Changing a check state from code emits toggled but not clicked, which separates loading a
    // value from a user's click.
    QCheckBox *ch_readonly, *ch_required, *checkBox_Locked;
    // Appearance.
    QGridLayout *gridLayout_19, *gridLayout_20;
    QComboBox *comboBoxBorderStyle, *comboBoxBorderWidth;
    // Options.
    QStackedWidget* stackedWidget_form;
    QComboBox *comboBox_button_layout, *comboBox_button_behavior;
    QPushButton *pushButton_icon_advanced, *pushButton_select_icon, *pushButton_clear_icon;
    QLineEdit* lineEdit_label;
    // currentRow() is -1 when no row is current, so check it before using it as an index.
    QListWidget* listWidget_button_state;
    QLabel* label_icon;
    QLineEdit *lineEdit_listbox, *lineEdit_listbox_export;
    QPushButton *pushButton_ListBox_AddItem, *pushButton_ListBox_DeleteItem, *pushButton_ListBox_UpItem,
        *pushButton_ListBox_DownItem;
    QListWidget* listWidget_listbox;
    QCheckBox *checkBox_listbox_sort, *checkBox_listbox_mselect, *checkBox_listbox_commit, *checkBox_ComBox_textEdit;
    QLabel* label_textfield_value;
    QComboBox* comboBox_textfiled_aligment;
    QPlainTextEdit *plainTextEdit_textfield, *plainTextEdit_textfield_def;
    QCheckBox *checkBox_AllowRichText, *checkBox_MultipleLineText, *checkBox_Password, *checkBox_ScrollLongText,
        *checkBox_spelling, *checkBox_maxchar, *checkBox_comb_char;
    // A spin box clamps to its range: with Qt's default of 0 to 99, setValue(250) stores 99. Set
    // the range before the value.
    QSpinBox *spinBox_maxchar, *spinBox_maxchar_comb;
    QComboBox* comboBox_Check_style;
    QLineEdit* lineEdit_checkbox_export;
    QCheckBox *checkBox_Check_Def, *checkBox_Check_Un;
    QWidget* widget_ch_unison;
    QGridLayout* gridLayout_23;
    QSpinBox* spinBox_link;
    QComboBox *comboBox_link_linestyle, *comboBox_link_highlight;
    QLabel* label_95;
    QComboBox *comboBox_Symbology, *comboBox_ECC_Level, *comboBox_X_Dimension, *comboBox_XY_Ratio,
        *comboBox_Encode_Using;
    QStackedWidget* stackedWidget_value_barcode;
    QPlainTextEdit* plainTextEdit_value_fields;
    QPushButton *pushButton_pick_fields, *pushButton_barcode_edit_js;
    QCheckBox* checkBox_Include_field_names;
    QTextEdit* textEdit_barcode_js;
    // Actions.
    QComboBox *comboBox_trigger, *comboBox_action;
    QPushButton *pushButton_addAction, *pushButton_action_edit, *pushButton_action_delete;
    QTreeWidget* treeWidget_action;
    // Format.
    QGroupBox* groupBox_12;
    QTabWidget* tabWidget_format;
    QComboBox* comboBox_format_category;
    QStackedWidget* stackedWidget_format;
    QWidget* widget_format_custom;
    // These are rich text editors, so read scripts with toPlainText(); toHtml() would return
    // markup around the code.
    QTextEdit *textEdit_Format, *textEdit_KeyStroke, *textEdit_Validate, *textEdit_Calculate;
    QPushButton *pushButton_edit_format, *pushButton_edit_keystrike, *pushButton_edit_validation,
        *pushButton_edit_calculation;
    QComboBox *comboBox_decimal, *comboBox_separation, *comboBox_currency, *comboBox_date, *comboBox_time,
        *comboBox_special;
    QLabel* label_Currency;
    QLineEdit *lineEdit_currency, *lineEdit_date, *lineEdit_time;
    QCheckBox *checkBox_parentheses, *checkBox_red_text;
    // Comment.
    QGridLayout* gridLayout_49;
    QLineEdit *lineEdit_Author, *lineEdit_Subject;
    QTextEdit* textEdit_text;
    QLabel *label_comment_type, *label_comment_opacity, *label_comment_linewidth;
    QComboBox *comboBox_comment_type, *comboBox_comment_status;
    QCheckBox* checkBox_Locked_comment;
    // Selection change.
    QRadioButton *rb_do_nothing, *radioButton_script;
    // Unlike the other textEdit_ members this is a QPlainTextEdit, which has no setHtml() or
    // toHtml().
    QPlainTextEdit* textEdit_selection_script;
    QPushButton* pushButton_selection_script;
    // Layer.
    QComboBox* comboBox_layers;
    // Settings.
    QCheckBox* checkBox_ObjectInspector;

private:
    // The callables take no arguments, so each must carry its own target widget and source text. A
    // captured widget has to outlive its entry, since running it after the widget is deleted would
    // use a dangling pointer.
    std::vector<std::function<void()>> m_texts; // re-applies every text through translation
};
