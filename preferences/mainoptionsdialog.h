// The preferences dialog: eighteen pages listed down its left side. Each control shows one
// stored setting; OK writes back exactly the settings whose control the user changed (and those
// whose stored value was out of range and shows corrected), so a dialog accepted without edits
// leaves the settings as they were.
#pragma once

#include <QColor>
#include <QDialog>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QVariant>
#include <functional>

class KeyboardShortcutsDlg;
class MainWindow;
class OptionToolBarForm;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QtColorComboBox;
class QtFontComboBox;
class ToolBarSettings;
struct sys_font_list_t;

class MainOptionsDialog : public QDialog {
    Q_OBJECT
public:
    // The Redaction page comes from the annotation tools: a widget placed into the page and what
    // saves its settings at OK. The program installs the maker; without one the page says what
    // it waits for.
    struct RedactionPage {
        QWidget* widget = nullptr;
        std::function<void()> save;
        // Takes the installed-font list (SetFontLists hands it on).
        std::function<void(const QList<sys_font_list_t>*)> setFonts;
    };
    using RedactionPageMaker = std::function<RedactionPage(QWidget* parent)>;
    static void SetRedactionPageMaker(RedactionPageMaker maker);
    // The OCR language installer (from the text recognition part); without one the button says
    // what it waits for. It returns true when the user accepted it.
    using LanguageInstaller = std::function<bool(QWidget* parent)>;
    static void SetLanguageInstaller(LanguageInstaller installer);

    enum Page {
        General = 0, System, Forms, Editing, Grid, JavaScript, Comments, Display, Toolbars, Appearance, Keyboard,
        Email, OCR, Redaction, Network, Certificates, Language, Update, PageCount
    };

    explicit MainOptionsDialog(QWidget* parent = nullptr);
    ~MainOptionsDialog() override;

    void SetToolbarSettings(ToolBarSettings* settings);
    // Hands every menu of the window (and its print presets) to the Keyboard page.
    void AddShortcutMenus(MainWindow* window);
    void HideUpdatePage(bool updatesAllowed);
    // Fills the default-font picker with the installed fonts and the form-field font picker with
    // the standard PDF fonts, a separator and the installed fonts; the stored choices stay shown.
    void SetFontLists(const QList<sys_font_list_t>* fonts);
    void ShowPage(int index);

    bool IsRestartRequired() const { return restartRequired_; }
    bool IsLanguageChanged() const { return languageChanged_; }
    bool IsDrawingStyleChanged() const { return drawingStyleChanged_; }

    // The pages' list, the stack and the embedded pages (tests drive them).
    QListWidget* PageList() const { return list_; }
    QStackedWidget* Stack() const { return stack_; }
    KeyboardShortcutsDlg* KeyboardPage() const { return keyboard_; }
    OptionToolBarForm* ToolbarPage() const { return toolbarPage_; }
    QPushButton* HelpButton() const { return helpButton_; }
    // The anchor of the online help topic of a page; empty outside 0-17.
    static QString HelpAnchor(int index);
    // The unit factor of the grid units ("Points" 1, "Inches" 72, "Millimeters" 2.83464567).
    static double GridUnitFactor(int unitIndex);
    // The language codes of the language list (index 0 "default", then the languages).
    static QStringList LanguageCodes();

public slots:
    void ApplySettings();
    void buttonBox_accepted();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Binding {
        QString key;
        QVariant stored;  // invalid when the key is missing
        QVariant shown;   // the control's value right after loading
        std::function<QVariant()> value;
        bool normalize = true;  // also write when the shown value corrects the stored one
        bool restart = false;   // a change requires a restart
    };

    QWidget* NewPage(int index, const QString& name);
    QFormLayout* NewGroup(QWidget* page, const QString& name, const QString& title, bool checkable = false);
    void Bind(const QString& key, std::function<QVariant()> value, bool normalize = true, bool restart = false);
    QCheckBox* Check(QFormLayout* form, const QString& name, const QString& text, const QString& key, bool def,
                     bool restart = false, bool inverted = false);
    QSpinBox* Spin(QFormLayout* form, const QString& name, const QString& label, const QString& key, int def, int min,
                   int max, int step = 1, const QString& suffix = QString());
    QDoubleSpinBox* DoubleSpin(QFormLayout* form, const QString& name, const QString& label, const QString& key,
                               double def, double min, double max, double step, int decimals);
    QComboBox* IndexCombo(QFormLayout* form, const QString& name, const QString& label, const QString& key, int def,
                          const QStringList& items, bool restart = false);
    QComboBox* WordCombo(QFormLayout* form, const QString& name, const QString& label, const QString& key,
                         const QString& def, const QStringList& words, const QStringList& texts);
    QLineEdit* Line(QFormLayout* form, const QString& name, const QString& label, const QString& key,
                    const QString& def);
    QtColorComboBox* Color(QFormLayout* form, const QString& name, const QString& label, const QString& key,
                           const QColor& def, bool transparent = false);
    QGroupBox* CheckGroup(QWidget* page, const QString& name, const QString& title, const QString& key, bool def,
                          QFormLayout** form, bool restart = false);
    void BrowseFolder(QLineEdit* edit, bool addSeparator);

    void BuildGeneral();
    void BuildSystem();
    void BuildForms();
    void BuildFieldStyles(QWidget* page);
    void BuildEditing();
    void BuildGrid();
    void BuildJavaScript();
    void BuildComments();
    void BuildDisplay();
    void BuildToolbars();
    void BuildAppearance();
    void BuildKeyboard();
    void BuildEmail();
    void BuildOcr();
    void BuildRedaction();
    void BuildNetwork();
    void BuildCertificates();
    void BuildLanguage();
    void BuildUpdate();

    void comboBox_grid_units(int index);
    void comment_currentIndexChanged(int type);
    void on_rb_singlePage_toggled(bool checked);
    void UpdateInstallButton();
    static bool SecretsPersist();

    QListWidget* list_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    QList<Binding> bindings_;
    bool loading_ = true;
    bool restartRequired_ = false;
    bool languageChanged_ = false;
    bool drawingStyleChanged_ = false;
    bool attachmentJsLocked_ = false;

    // Grid.
    QComboBox* gridUnits_ = nullptr;
    QList<QDoubleSpinBox*> gridDistances_;
    int gridUnitShown_ = 0;

    // Comments: the records of types 1-5 (opacity, colour, line width) as loaded and as edited.
    struct CommentStyle {
        QString prefix;
        int opacity = 100;
        QColor color;
        double width = 1.0;
    };
    QList<CommentStyle> commentStyles_;
    QList<CommentStyle> commentStylesLoaded_;
    QComboBox* commentType_ = nullptr;
    QStackedWidget* commentStack_ = nullptr;
    QSpinBox* commentOpacity_ = nullptr;
    QtColorComboBox* commentColor_ = nullptr;
    QDoubleSpinBox* commentWidth_ = nullptr;
    QCheckBox* splitPencilComment_ = nullptr;
    class AnnotTextInspectorDlg* typewriterPanel_ = nullptr;
    class AnnotTextInspectorDlg* calloutPanel_ = nullptr;
    bool typewriterChanged_ = false;
    bool calloutChanged_ = false;
    int shownCommentType_ = 0;

    // Form-field styles per type: the key prefix and the fields, as loaded and as edited.
    QList<QPair<QString, QVariantMap>> fieldStyles_;
    QList<QPair<QString, QVariantMap>> fieldStylesLoaded_;
    QtFontComboBox* formFont_ = nullptr;
    QtFontComboBox* defaultFont_ = nullptr;

    // Language.
    QComboBox* language_ = nullptr;
    QString chosenLanguage_;
    QString storedLanguage_;

    // Email and Network passwords: written only when edited.
    QLineEdit* smtpPassword_ = nullptr;
    QLineEdit* proxyPassword_ = nullptr;
    QString smtpPasswordLoaded_;
    QString proxyPasswordLoaded_;

    QLineEdit* tesseractPath_ = nullptr;
    QPushButton* installLanguages_ = nullptr;
    QComboBox* layout_ = nullptr;

    KeyboardShortcutsDlg* keyboard_ = nullptr;
    OptionToolBarForm* toolbarPage_ = nullptr;
    RedactionPage redaction_;
    bool shownOnce_ = false;
};
