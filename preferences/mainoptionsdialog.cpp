/*
 * Builds the settings dialog as a page list beside a stack of pages and writes the settings back
 * at OK. Most inputs are tied to a settings key through Bind, which keeps the stored value and a
 * function that reads the input; the constructor then notes what each input shows. ApplySettings
 * compares these three and writes what was edited, or what had to be corrected. Shortcuts, comment
 * and field styles, text panels, redaction, passwords, language and toolbars have their own saving
 * steps there. Font lists, toolbar settings and shortcut menus are handed in after construction.
 */
#include "preferences/mainoptionsdialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QStandardItemModel>
#include <utility>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include "annotations/annottextinspectordlg.h"
#include "app/fonts/fontpickers.h"
#include "app/log/logger.h"
#include "app/settings/globalsettings.h"
#include "app/util/files.h"
#include "app/util/notavailable.h"
#include "app/util/onlinehelp.h"
#include "app/util/tesseractdatapath.h"
#include "app/util/uitext.h"
#include "app/widgets/qtcolorcombobox.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "platform/credentials/credentialstore.h"
#include "preferences/keyboardshortcutsdlg.h"
#include "preferences/optiontoolbarform.h"
#include "security/certificatemanager.h"

namespace {

// The page maker is shared by all dialogs and held in a function-local static. BuildRedaction
// reads it during construction, so it has to be set before the dialog is created.
MainOptionsDialog::RedactionPageMaker& RedactionMaker() {
    static MainOptionsDialog::RedactionPageMaker maker;
    return maker;
}

// Unlike the redaction maker, this function is looked up when the install button is pressed, so it
// can also be set while a dialog is open.
MainOptionsDialog::LanguageInstaller& Installer() {
    static MainOptionsDialog::LanguageInstaller installer;
    return installer;
}

// Two stored values are the same when they read the same: colours by their ARGB value,
// everything else by its text.
bool SameValue(const QVariant& a, const QVariant& b) {
    // The validity test is needed because an invalid QColor has the same rgba() as opaque black;
    // without it, "no colour" and black would count as the same value.
    if (a.userType() == QMetaType::QColor || b.userType() == QMetaType::QColor)
        return a.value<QColor>().rgba() == b.value<QColor>().rgba() && a.value<QColor>().isValid() == b.value<QColor>().isValid();
    // qFuzzyCompare uses a relative tolerance, which shrinks to nothing near zero. Adding 1 to
    // both sides lets 0.0 and 1e-14 count as equal, while 0.5 and 0.51 still differ.
    if (a.userType() == QMetaType::Double || b.userType() == QMetaType::Double)
        return qFuzzyCompare(1.0 + a.toDouble(), 1.0 + b.toDouble());
    // Comparing as text makes a number 5 equal to a stored "5" and a bool true equal to "true",
    // whatever type the settings hand back. A stored "1" and true do differ, so such a value can
    // be rewritten as a correction.
    return a.toString() == b.toString();
}

// An empty folder stays empty; adding the separator would turn it into the root folder.
// "/home/docs" becomes "/home/docs/", and a folder that already ends in a slash is left as it is.
QString WithSeparator(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return QDir::toNativeSeparators(folder);
    return QDir::toNativeSeparators(folder + QLatin1Char('/'));
}

// The languages of the interface, each in its own language.
const QList<QPair<const char*, const char*>>& Languages() {
    // The second text of each pair is the code that is stored and compared, so it must not change.
    // The first is only shown, and it is read with fromUtf8, so the source has to stay in UTF-8.
    static const QList<QPair<const char*, const char*>> table = {
        {"العربية", "ar_ae"}, {"հայերեն", "hy_am"}, {"简体中文", "zh_cn"}, {"Danish", "da_dk"},
        {"Nederlands", "nl_nl"}, {"English", "en_en"}, {"Suomi", "fi_fi"}, {"Français", "fr_fr"},
        {"Deutsch", "de_de"}, {"Ελληνική", "el_gr"}, {"עִברִית", "he_il"}, {"Magyar", "hu_hu"},
        {"Italiano", "it_it"}, {"日本語", "jp_jp"}, {"한국어", "ko_kr"}, {"Polski", "pl_pl"},
        {"Português (do Brasil)", "pt_br"}, {"Русский", "ru_ru"}, {"Slovenščina", "sl_si"},
        {"Español", "es_es"}, {"Svenska", "sv_se"}, {"فارسی", "fa_ir"}};
    return table;
}

// Indexed by page number, so the anchors must stand in the order in which the constructor builds
// the pages.
const char* const kAnchors[] = {"#General",    "#System",   "#Forms",        "#Editing",    "#Grid",
                                "#JavaScript", "#Comments", "#Display",      "#Toolbars",   "#Appearance",
                                "#Keyboard",   "#Email",    "#OCR",          "#Redaction",  "#Network",
                                "#Certificates", "#Language", "#Update"};

}  // namespace

void MainOptionsDialog::SetRedactionPageMaker(RedactionPageMaker maker) {
    RedactionMaker() = std::move(maker);
}

void MainOptionsDialog::SetLanguageInstaller(LanguageInstaller installer) {
    Installer() = std::move(installer);
}

// An index outside the pages, such as the -1 of an empty stack, gives an empty anchor, so the help
// opens without a section.
QString MainOptionsDialog::HelpAnchor(int index) {
    return index >= 0 && index < PageCount ? QLatin1String(kAnchors[index]) : QString();
}

// How many points one shown unit holds: 72 for an inch, 72 / 25.4 = 2.83464567 for a millimetre
// and 1 for points or another index. A shown value times the factor gives points, so 2 inches are
// 144; points divided by it give the shown value.
double MainOptionsDialog::GridUnitFactor(int unitIndex) {
    return unitIndex == 1 ? 72.0 : unitIndex == 2 ? 2.83464567 : 1.0;
}

// "default" comes first and stands for the built-in language; the other codes follow in table
// order.
QStringList MainOptionsDialog::LanguageCodes() {
    QStringList codes = {QStringLiteral("default")};
    for (const auto& language : Languages())
        codes << QLatin1String(language.second);
    return codes;
}

MainOptionsDialog::MainOptionsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("MainOptionsDialog"));
    setWindowTitle(tr("Settings"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(1158, 883);
    // Read before the pages are built, because BuildJavaScript decides by it whether its options
    // can be used.
    attachmentJsLocked_ = HasAttachmentJsLockFile();

    auto* grid = new QGridLayout(this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("listWidget"));
    list_->setAutoScrollMargin(16);
    list_->setSpacing(1);
    list_->setUniformItemSizes(false);
    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("stackedWidget"));
    grid->addWidget(list_, 0, 0);
    grid->addWidget(stack_, 0, 1);
    grid->setColumnStretch(1, 1);
    // The list row and the stack index are the same number. The link holds only while each NewPage
    // call appends exactly one row and one page.
    connect(list_, &QListWidget::currentRowChanged, stack_, &QStackedWidget::setCurrentIndex);

    // These calls must stay in the order of the page numbers. NewPage appends at the end and uses
    // its index only for the title, so a swapped call would put a page behind the wrong help
    // anchor and behind the wrong number for ShowPage.
    BuildGeneral();
    BuildSystem();
    BuildForms();
    BuildEditing();
    BuildGrid();
    BuildJavaScript();
    BuildComments();
    BuildDisplay();
    BuildToolbars();
    BuildAppearance();
    BuildKeyboard();
    BuildEmail();
    BuildOcr();
    BuildRedaction();
    BuildNetwork();
    BuildCertificates();
    BuildLanguage();
    BuildUpdate();
    // The buttons come after the pages, so that Tab goes from the page list into the page.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    helpButton_ = buttons->addButton(QDialogButtonBox::Help);
    grid->addWidget(buttons, 1, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &MainOptionsDialog::buttonBox_accepted);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The anchor is worked out at the click, so Help opens the section of the page that is in
    // front at that moment.
    connect(helpButton_, &QPushButton::clicked, this,
            [this] { OpenOnlineHelp(QStringLiteral("settings/"), HelpAnchor(stack_->currentIndex())); });
    // Taken once all pages are built, because some inputs are adjusted after they were bound, as
    // when single-page display moves the layout away from Facing Pages. What the building did is
    // thus not mistaken for an edit by the user.
    for (Binding& binding : bindings_)
        binding.shown = binding.value();
    // From here on the style handlers take a changed input as the user's doing; until now they
    // ignored it.
    loading_ = false;

    list_->setCurrentRow(0);
    stack_->setCurrentIndex(0);
    // Above 110 dpi the fixed sizes are scaled. At 144 dpi the minimum is 144 * 1158 / 96 = 1737
    // by 1324, and the list is at least 144 * 250 / 110 = 327 wide.
    const int dpi = logicalDpiX();
    if (dpi > 110) {
        setMinimumSize(dpi * 1158 / 96, dpi * 883 / 96);
        list_->setMinimumWidth(dpi * 250 / 110);
    }
    // A dialog larger than the screen would hide its buttons.
    if (QScreen* screen = this->screen()) {
        const QSize available = screen->availableSize();
        // The minimum is cut first, since resize() cannot go below it. With 1920 by 1040
        // available, a minimum of 1737 by 1324 becomes 1737 by 1040, and the size can then follow.
        setMinimumSize(minimumSize().boundedTo(available));
        resize(size().boundedTo(available));
    }
}

MainOptionsDialog::~MainOptionsDialog() = default;

// Appends one list row and one stack page and returns the page with an empty top-aligned layout,
// to which NewGroup and the callers add. index must be a valid position in titles; it does not
// decide where the page goes.
QWidget* MainOptionsDialog::NewPage(int index, const QString& name) {
    static const char* const titles[] = {
        QT_TR_NOOP("General"), QT_TR_NOOP("System"), QT_TR_NOOP("Forms"), QT_TR_NOOP("Editing"),
        QT_TR_NOOP("Grid"), QT_TR_NOOP("JavaScript"), QT_TR_NOOP("Comments"), QT_TR_NOOP("Display"),
        QT_TR_NOOP("Toolbars"), QT_TR_NOOP("Appearance"), QT_TR_NOOP("Keyboard"), QT_TR_NOOP("Email"),
        QT_TR_NOOP("OCR"), QT_TR_NOOP("Redaction"), QT_TR_NOOP("Network"), QT_TR_NOOP("Certificates"),
        QT_TR_NOOP("Language"), QT_TR_NOOP("Update")};
    // QT_TR_NOOP only marks the titles for translation; the lookup happens here, when the
    // translator is in place. HideUpdatePage later finds its row by the same translated text.
    list_->addItem(tr(titles[index]));
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    layout->setAlignment(Qt::AlignTop);
    stack_->addWidget(page);
    return page;
}

// Returns the form layout and not the group. Who needs the group takes the layout's
// parentWidget(), as CheckGroup does. The page must already have a layout.
QFormLayout* MainOptionsDialog::NewGroup(QWidget* page, const QString& name, const QString& title, bool checkable) {
    auto* group = new QGroupBox(title, page);
    group->setObjectName(name);
    group->setCheckable(checkable);
    page->layout()->addWidget(group);
    return new QFormLayout(group);
}

// The stored value is read without a default, so it is invalid when the key is absent.
// ApplySettings relies on that to keep mere defaults out of the settings. The shown value is
// filled in by the constructor, so a binding has to be made while the pages are being built.
void MainOptionsDialog::Bind(const QString& key, std::function<QVariant()> value, bool normalize, bool restart) {
    Binding binding;
    binding.key = key;
    binding.stored = GlobalSettings::Instance()->Value(key);
    binding.value = std::move(value);
    binding.normalize = normalize;
    binding.restart = restart;
    bindings_.append(binding);
}

// With inverted set, the box shows the opposite of the stored value, both when loading and when
// reading. "Always hide document message bar" over a stored true for showing it starts unchecked,
// and checking it stores false.
QCheckBox* MainOptionsDialog::Check(QFormLayout* form, const QString& name, const QString& text, const QString& key,
                                    bool def, bool restart, bool inverted) {
    auto* box = new QCheckBox(text);
    box->setObjectName(name);
    const bool value = GlobalSettings::Instance()->Value(key, def).toBool();
    box->setChecked(inverted ? !value : value);
    form->addRow(box);
    Bind(key, [box, inverted] { return QVariant(inverted ? !box->isChecked() : box->isChecked()); }, true, restart);
    return box;
}

QSpinBox* MainOptionsDialog::Spin(QFormLayout* form, const QString& name, const QString& label, const QString& key,
                                  int def, int min, int max, int step, const QString& suffix) {
    auto* spin = new QSpinBox;
    spin->setObjectName(name);
    // The range is set before the value: a QSpinBox starts with 0 to 99, and a stored 800 would be
    // cut to 99 if it were set first.
    spin->setRange(min, max);
    spin->setSingleStep(step);
    spin->setSuffix(suffix);
    spin->setValue(GlobalSettings::Instance()->Value(key, def).toInt());
    form->addRow(label, spin);
    Bind(key, [spin] { return QVariant(spin->value()); });
    return spin;
}

QDoubleSpinBox* MainOptionsDialog::DoubleSpin(QFormLayout* form, const QString& name, const QString& label,
                                              const QString& key, double def, double min, double max, double step,
                                              int decimals) {
    auto* spin = new QDoubleSpinBox;
    spin->setObjectName(name);
    // Decimals and range go first, because setValue() rounds and clamps by them. With one decimal
    // a stored 12.34 shows as 12.3.
    spin->setDecimals(decimals);
    spin->setRange(min, max);
    spin->setSingleStep(step);
    spin->setValue(GlobalSettings::Instance()->Value(key, def).toDouble());
    form->addRow(label, spin);
    // A value the spin box rounded for showing is kept as stored until the user edits it.
    Bind(key, [spin] { return QVariant(spin->value()); }, false);
    return spin;
}

QComboBox* MainOptionsDialog::IndexCombo(QFormLayout* form, const QString& name, const QString& label,
                                         const QString& key, int def, const QStringList& items, bool restart) {
    auto* combo = new QComboBox;
    combo->setObjectName(name);
    combo->addItems(items);
    const int value = GlobalSettings::Instance()->Value(key, def).toInt();
    // A stored index outside the list shows the first item. As the binding is a normalising one,
    // OK then replaces the bad number: a stored 9 in a list of three is written as 0, even if the
    // user did not touch the box.
    combo->setCurrentIndex(value >= 0 && value < items.size() ? value : 0);
    form->addRow(label, combo);
    Bind(key, [combo] { return QVariant(combo->currentIndex()); }, true, restart);
    return combo;
}

// Stores a fixed word while showing a translated text, so the setting does not depend on the
// language. words and texts are matched by position and must be equally long. A stored word not in
// the list shows the first entry.
QComboBox* MainOptionsDialog::WordCombo(QFormLayout* form, const QString& name, const QString& label,
                                        const QString& key, const QString& def, const QStringList& words,
                                        const QStringList& texts) {
    auto* combo = new QComboBox;
    combo->setObjectName(name);
    combo->addItems(texts);
    const int index = words.indexOf(GlobalSettings::Instance()->Value(key, def).toString());
    combo->setCurrentIndex(qMax(0, index));
    form->addRow(label, combo);
    Bind(key, [combo, words] { return QVariant(words.value(combo->currentIndex())); });
    return combo;
}

QLineEdit* MainOptionsDialog::Line(QFormLayout* form, const QString& name, const QString& label, const QString& key,
                                   const QString& def) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setText(GlobalSettings::Instance()->Value(key, def).toString());
    form->addRow(label, edit);
    Bind(key, [edit] { return QVariant(edit->text()); });
    return edit;
}

QtColorComboBox* MainOptionsDialog::Color(QFormLayout* form, const QString& name, const QString& label,
                                          const QString& key, const QColor& def, bool transparent) {
    auto* combo = new QtColorComboBox(nullptr, false);
    combo->setObjectName(name);
    combo->AddStandardColors(transparent);
    combo->SetColorDialogEnabled(true);
    combo->SetCurrentColor(GlobalSettings::Instance()->Value(key, def).value<QColor>());
    form->addRow(label, combo);
    // Bound without normalising, so the stored colour is written again only after the user picked
    // another one.
    Bind(key, [combo] { return QVariant(combo->CurrentColor()); }, false);
    return combo;
}

// The group's own check box is the setting. Rows added to the returned form lie inside the group,
// so Qt disables them while it is unchecked.
QGroupBox* MainOptionsDialog::CheckGroup(QWidget* page, const QString& name, const QString& title, const QString& key,
                                         bool def, QFormLayout** form, bool restart) {
    *form = NewGroup(page, name, title, true);
    // NewGroup gave the layout its group as parent, which is the way to get the group back here.
    auto* group = qobject_cast<QGroupBox*>((*form)->parentWidget());
    group->setChecked(GlobalSettings::Instance()->Value(key, def).toBool());
    Bind(key, [group] { return QVariant(group->isChecked()); }, true, restart);
    return group;
}

// A cancelled choice returns an empty folder and leaves the text alone. Otherwise the path is put
// in with native separators, with a closing one if asked for.
void MainOptionsDialog::BrowseFolder(QLineEdit* edit, bool addSeparator) {
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Select directory"), edit->text(),
                                                             QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    edit->setText(addSeparator ? WithSeparator(folder) : QDir::toNativeSeparators(folder));
}

void MainOptionsDialog::BuildGeneral() {
    QWidget* page = NewPage(General, QStringLiteral("page_general"));
    QFormLayout* history = NewGroup(page, QStringLiteral("groupBox_6"), tr("History"));
    Check(history, QStringLiteral("ch_restore_last_session_application"), tr("Restore last session when application start"),
          QStringLiteral("restore_last_session_application"), false);
    Check(history, QStringLiteral("ch_restore_last_session_files"), tr("Restore last view settings when reopening"),
          QStringLiteral("restore_last_session_files"), false);
    Check(history, QStringLiteral("ch_save_recent_files"), tr("Save recent files list"),
          QStringLiteral("save_recent_files"), true);
    Check(history, QStringLiteral("checkBox_quick_actions_text_selection"),
          tr("Show Quick actions on text and comments selection"), QStringLiteral("show_quick_actions_text_selection"),
          true);
    Check(history, QStringLiteral("ch_open_doc"), tr("Open documents as new tabs in the same window (requires restart)"),
          QStringLiteral("open_one_window"), true, true);
    Check(history, QStringLiteral("ch_doc_twice"), tr("Allow opening same document in multiple tabs"),
          QStringLiteral("open_doc_twice"), false);
    Check(history, QStringLiteral("ch_lock_file"), tr("Lock file from opening by other instances of Pardeel"),
          QStringLiteral("lock_PDF_file"), false);

    QFormLayout* saving = NewGroup(page, QStringLiteral("groupBox"), tr("Saving Documents"));
    QCheckBox* backup = Check(saving, QStringLiteral("ch_backup_file"), tr("Create backup file"),
                              QStringLiteral("create_backup_file"), true);
    Q_UNUSED(backup);
    GlobalSettings* s = GlobalSettings::Instance();
    // The folder choices: the custom folder is the text of the last item.
    auto folderCombo = [this, s, saving](const QString& name, const QString& label, const QString& indexKey,
                                         int indexDefault, const QString& folderKey, const QStringList& fixed,
                                         const QString& buttonName) {
        // One combo serves two settings: the chosen index and the custom folder. The entries in
        // fixed come first, and the item after them shows the folder itself.
        auto* combo = new QComboBox;
        combo->setObjectName(name);
        combo->addItems(fixed);
        combo->addItem(s->Value(folderKey).toString());
        auto* browse = new QPushButton(QStringLiteral("..."));
        browse->setObjectName(buttonName);
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(combo, 1);
        layout->addWidget(browse);
        saving->addRow(label, row);
        // The custom item sits right behind the fixed ones: at index 1 for the backup folder with
        // its single fixed entry, at index 2 for "Save As" with two.
        const int custom = fixed.size();
        const int index = s->Value(indexKey, indexDefault).toInt();
        // An index equal to custom is valid here, since that item was added after the fixed ones;
        // anything else outside the list falls back to the first entry.
        combo->setCurrentIndex(index >= 0 && index <= custom ? index : 0);
        // Set by hand once, because the connection below reports only later changes. Browsing
        // makes sense for the custom item alone.
        browse->setEnabled(combo->currentIndex() == custom);
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), browse,
                [browse, custom](int i) { browse->setEnabled(i == custom); });
        connect(browse, &QPushButton::clicked, this, [this, combo, custom] {
            const QString folder = QFileDialog::getExistingDirectory(this, tr("Select directory"),
                                                                     combo->itemText(custom), QFileDialog::ShowDirsOnly);
            if (!folder.isEmpty())
                combo->setItemText(custom, WithSeparator(folder));
        });
        // Index and folder are bound separately, so choosing a fixed entry does not lose the
        // custom folder; it is there again when the user switches back.
        Bind(indexKey, [combo] { return QVariant(combo->currentIndex()); });
        Bind(folderKey, [combo, custom] { return QVariant(combo->itemText(custom)); });
    };
    // The default index 1 is the custom item here, so without a stored choice the combo shows the
    // custom folder, which may still be empty.
    folderCombo(QStringLiteral("cb_backup_folder"), QString(), QStringLiteral("destination_backup"), 1,
                QStringLiteral("str_destination_backup"), {tr("Original documents folder")},
                QStringLiteral("tb_backup_folder_select"));
    folderCombo(QStringLiteral("cb_destination"), tr("Choice destination for \"Save As\" documents"),
                QStringLiteral("destination_save_as"), 0, QStringLiteral("str_destination_save_as"),
                {tr("Last used folder"), tr("Original documents folder")}, QStringLiteral("tb_browse"));
    IndexCombo(saving, QStringLiteral("comboBox_save_pdf_ver"), tr("PDF Specification"), QStringLiteral("save_pdf_version"),
               0, {tr("Auto"), QStringLiteral("1.3"), QStringLiteral("1.4"), QStringLiteral("1.5"), QStringLiteral("1.6"),
                   QStringLiteral("1.7")});
    auto* autosave = Check(saving, QStringLiteral("checkBoxAutosave"), tr("Autosave"), QStringLiteral("autosave"), false,
                           true);
    Q_UNUSED(autosave);
    QSpinBox* frequency = Spin(saving, QStringLiteral("spinBoxAutosaveFrequency"), tr("Autosave interval:"),
                               QStringLiteral("autosaveFrequency"), 5, 1, 120, 1, tr(" min"));
    // Spin has no restart argument, so the flag is set on the binding it has just appended. No
    // other binding may be made between the two lines.
    bindings_.last().restart = true;
    Q_UNUSED(frequency);
    Check(saving, QStringLiteral("checkBox_scroll_zoom"), tr("Enable scroll wheel zooming"),
          QStringLiteral("enable_scroll_wheel_zooming"), true);
    Check(saving, QStringLiteral("checkBox_start_page"), tr("Show Start page"), QStringLiteral("show_start_page"), true);
}

void MainOptionsDialog::BuildSystem() {
    QWidget* page = NewPage(System, QStringLiteral("page_system"));
    QFormLayout* form = NewGroup(page, QStringLiteral("groupBox_18"), QString());
    IndexCombo(form, QStringLiteral("comboBox_memory"), tr("Memory/Speed"), QStringLiteral("memory_usage"), 0,
               {tr("Minimize memory usage"), tr("Maximal render speed")});
    // The logging group: the logger keeps its two values and saves them itself.
    QString folder;
    // The starting values are kept in locals, which the lambdas below copy and later compare with
    // the inputs.
    bool enabled = false;
    Logger::Instance()->GetLogSettings(folder, enabled);
    auto* logging = new QGroupBox(tr("Enable logging to file"), page);
    logging->setObjectName(QStringLiteral("gb_enableFilesLog"));
    logging->setCheckable(true);
    logging->setChecked(enabled);
    auto* logForm = new QFormLayout(logging);
    auto* logPath = new QLineEdit(QDir::toNativeSeparators(folder));
    logPath->setObjectName(QStringLiteral("lineEdit_logFiles_path"));
    auto* browseLog = new QPushButton(QStringLiteral("..."));
    browseLog->setObjectName(QStringLiteral("tb_browseLogPath"));
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(logPath, 1);
    rowLayout->addWidget(browseLog);
    logForm->addRow(tr("Log files directory:"), row);
    page->layout()->addWidget(logging);
    // Connected after setChecked, so loading the stored state does not ask for a restart.
    connect(logging, &QGroupBox::toggled, this, [this] { restartRequired_ = true; });
    connect(browseLog, &QPushButton::clicked, this, [this, logPath] {
        // The text is compared because BrowseFolder does not report whether the user cancelled;
        // only a different folder asks for a restart.
        const QString before = logPath->text();
        BrowseFolder(logPath, true);
        if (logPath->text() != before)
            restartRequired_ = true;
    });
    // Runs on accepted(), which accept() emits after ApplySettings has finished, so Cancel leaves
    // the logger alone. The copied starting values let it skip the logger when nothing changed,
    // and the path goes back with forward slashes.
    connect(this, &QDialog::accepted, this, [logging, logPath, enabled, folder] {
        if (logging->isChecked() != enabled || logPath->text() != QDir::toNativeSeparators(folder))
            Logger::Instance()->SetLogSettings(QDir::fromNativeSeparators(logPath->text()), logging->isChecked());
    });
    // Goes into the first group although the logging group was made in between: the place on the
    // page follows the layout, not the order of these calls.
    Check(form, QStringLiteral("checkBox_qt_render"), tr("Alternative method for PDF render"),
          QStringLiteral("alternative_render_method"), false);
    auto* note = new QLabel(tr("It's required to restart the program so the changes take effect."));
    note->setObjectName(QStringLiteral("label_44"));
    form->addRow(note);
    Check(form, QStringLiteral("ch_bSeparateForm"), tr("Load all objects separately"),
          QStringLiteral("parse_separate_all_forms"), true);
    QFormLayout* printer = NewGroup(page, QStringLiteral("groupBox_fileFromPrinter"), tr("Files from printer"));
    QLineEdit* printerFolder = Line(printer, QStringLiteral("lineEdit_filesFromPrinter"),
                                    tr("Directory for files from printer:"),
                                    QStringLiteral("files_from_printer_directory"),
                                    QDir::toNativeSeparators(DocumentsFolder()));
    // Line has already taken a whole row for the edit, so the button gets a row of its own with an
    // empty label.
    auto* browsePrinter = new QPushButton(QStringLiteral("..."));
    browsePrinter->setObjectName(QStringLiteral("toolButton_browseFilesFromPrinter"));
    printer->addRow(QString(), browsePrinter);
    connect(browsePrinter, &QPushButton::clicked, this, [this, printerFolder] { BrowseFolder(printerFolder, false); });
}

void MainOptionsDialog::BuildForms() {
    QWidget* page = NewPage(Forms, QStringLiteral("page_forms"));
    QFormLayout* form = NewGroup(page, QStringLiteral("groupBox_4"), QString());
    Color(form, QStringLiteral("highlight_form_color"), tr("Highlight color"), QStringLiteral("highlight_form_color"),
          QColor(255, 224, 15, 255));
    Color(form, QStringLiteral("highlight_required_form_color"), tr("Required field highlight color"),
          QStringLiteral("highlight_required_form_color"), QColor(Qt::red));
    // The last argument inverts the box: the key says whether the bar is shown, the text says that
    // it is hidden. With the default true the box starts unchecked.
    Check(form, QStringLiteral("ch_form_message"), tr(" Always hide document message bar "),
          QStringLiteral("show FormWidget"), true, false, true);
    // Called between the two groups because groups appear in the order they are added. The link
    // settings below are bound directly, while the field types share one set of inputs and keep
    // their values in records.
    BuildFieldStyles(page);
    QFormLayout* link = NewGroup(page, QStringLiteral("groupBox_link_options"), tr("Options"));
    Spin(link, QStringLiteral("spinBox_link"), tr("Line Thickness"), QStringLiteral("link_line_thickness"), 0, 0, 12);
    Color(link, QStringLiteral("link_border_color"), tr("Border Color"), QStringLiteral("link_border_color"),
          QColor(Qt::transparent), true);
    IndexCombo(link, QStringLiteral("comboBox_link_linestyle"), tr("Line Style"), QStringLiteral("link_linestyle"), 0,
               {tr("Solid"), tr("Dashed"), tr("Underline")});
    IndexCombo(link, QStringLiteral("comboBox_link_highlight"), tr("Highlight"), QStringLiteral("link_highlight"), 1,
               {tr("None"), tr("Invert"), tr("OutLine"), tr("Insert")});
    Check(link, QStringLiteral("checkBox_Show_Warning"), tr("Show warning when opening links"),
          QStringLiteral("Show_warning_when_opening_links"), true);
    Check(link, QStringLiteral("checkBox_Recreate_Forms"), tr("Recreate pdf forms when opening"),
          QStringLiteral("Recreate_pdf_forms"), false);
    QFormLayout* exporting = NewGroup(page, QStringLiteral("groupBox_20"), tr("Export"));
    Check(exporting, QStringLiteral("checkBox_add_path_to_fdf"), tr("Add full path to filename in export file"),
          QStringLiteral("add_path_to_export_form"), false);
    Check(exporting, QStringLiteral("checkBox_convert_xfa"), tr("Convert static XFA into normal PDF when opening file"),
          QStringLiteral("convert_xfa_when_opening"), true, true);
}

void MainOptionsDialog::BuildFieldStyles(QWidget* page) {
    // The default look of new form fields, one record per field type; the keys of a type are its
    // prefix followed by the field name. Each field is written back only when it was changed.
    struct Field {
        const char* name;
        QVariant def;
    };
    struct Type {
        const char* prefix;
        QList<Field> fields;
    };
    const QColor gray(Qt::gray), light(Qt::lightGray), clear(Qt::transparent), black(Qt::black);
    const QString helvetica = QStringLiteral("Helvetica");
    // The order must match the type list below, where entry n shows record n - 1. A field left out
    // here, such as the text size of check boxes, has no place in the record, and that is how the
    // page knows to disable or hide its input.
    const QList<Type> types = {
        {"Edit_Box_", {{"line_style", 0}, {"line_thickness", 0}, {"fill_color", clear}, {"border_color", clear},
                       {"text_size", 0.0}, {"text_color", black}, {"text_font", helvetica}}},
        {"Check_box_", {{"line_style", 0}, {"line_thickness", 0}, {"fill_color", clear}, {"border_color", gray},
                        {"text_color", black}, {"style", 0}}},
        {"Radio_button_", {{"line_style", 0}, {"line_thickness", 0}, {"fill_color", clear}, {"border_color", gray},
                           {"text_color", black}, {"style", 1}}},
        {"Combo_box_", {{"line_style", 0}, {"line_thickness", 0}, {"fill_color", clear}, {"border_color", gray},
                        {"text_size", 0.0}, {"text_color", black}, {"text_font", helvetica}}},
        {"List_box_", {{"line_style", 0}, {"line_thickness", 0}, {"fill_color", clear}, {"border_color", gray},
                       {"text_size", 0.0}, {"text_color", black}, {"text_font", helvetica}}},
        {"Button_", {{"line_style", 0}, {"line_thickness", 0}, {"fill_color", gray}, {"border_color", light},
                     {"text_size", 0.0}, {"text_color", black}, {"text_font", helvetica}}},
        {"Signature_", {{"line_style", 0}, {"line_thickness", 0}, {"fill_color", clear}, {"border_color", gray},
                        {"text_color", black}, {"text_font", helvetica}}}};
    GlobalSettings* s = GlobalSettings::Instance();
    // Loads every type at once, so switching types works on memory alone. The key is prefix plus
    // field name: "Edit_Box_" and "line_style" give "Edit_Box_line_style".
    for (const Type& type : types) {
        QVariantMap record;
        for (const Field& field : type.fields) {
            const QString key = QLatin1String(type.prefix) + QLatin1String(field.name);
            record.insert(QLatin1String(field.name), s->Value(key, field.def));
        }
        fieldStyles_ << qMakePair(QLatin1String(type.prefix), record);
    }
    // An untouched copy, against which ApplySettings finds the changed fields.
    fieldStylesLoaded_ = fieldStyles_;

    auto* typeCombo = new QComboBox;
    typeCombo->setObjectName(QStringLiteral("comboBox_form_type"));
    // "Link" at index 0 has no record, as its settings have their own group; indexes 1 to 7 stand
    // for the seven types in the order of the table above.
    typeCombo->addItems({tr("Link"), tr("Edit Box"), tr("Check box"), tr("Radio button"), tr("Combo box"),
                         tr("List box"), tr("Button"), tr("Signature")});
    page->layout()->addWidget(typeCombo);
    auto* group = new QGroupBox(tr("Appearance"), page);
    group->setObjectName(QStringLiteral("groupBox_Appearance"));
    page->layout()->addWidget(group);
    auto* form = new QFormLayout(group);
    auto* lineStyle = new QComboBox;
    lineStyle->setObjectName(QStringLiteral("comboBoxBorderStyle"));
    lineStyle->addItems({tr("Solid"), tr("Dashed"), tr("Beveled"), tr("Inset"), tr("Underline")});
    form->addRow(tr("Line Style"), lineStyle);
    auto* thickness = new QComboBox;
    thickness->setObjectName(QStringLiteral("comboBoxBorderWidth"));
    thickness->addItems({tr("Thin"), tr("Medium"), tr("Thick")});
    form->addRow(tr("Line Thickness"), thickness);
    auto makeColor = [form](const char* name, const QString& label) {
        auto* combo = new QtColorComboBox(nullptr, false);
        combo->setObjectName(QLatin1String(name));
        combo->AddStandardColors(true);
        combo->SetColorDialogEnabled(true);
        form->addRow(label, combo);
        return combo;
    };
    QtColorComboBox* fill = makeColor("form_fill_color", tr("Fill Color"));
    QtColorComboBox* border = makeColor("form_border_color", tr("Border Color"));
    QtColorComboBox* text = makeColor("form_text_color", tr("Text Color"));
    auto* size = new QDoubleSpinBox;
    size->setObjectName(QStringLiteral("spinBox_fontsize"));
    // 0 is the lowest value, and a spin box shows its special text at the minimum, so a size of 0
    // reads "Auto".
    size->setRange(0, 1024);
    size->setSpecialValueText(tr("Auto"));
    form->addRow(tr("Font Size"), size);
    auto* font = new QtFontComboBox;
    font->setObjectName(QStringLiteral("form_text_font"));
    font->setMaxVisibleItems(20);
    // The standard fonts are there at once; the installed fonts join them in SetFontLists.
    FillFontComboBox(font, nullptr, true);
    formFont_ = font;
    form->addRow(tr("Font"), font);
    auto* checkStyle = new QComboBox;
    checkStyle->setObjectName(QStringLiteral("comboBox_Check_style"));
    checkStyle->addItems({tr("Check"), tr("Circle"), tr("Cross"), tr("Diamond"), tr("Square"), tr("Star")});
    form->addRow(tr("Style"), checkStyle);
    // The list starts at "Link", which has no appearance record to show.
    group->hide();

    // The index of the type whose values the inputs show, 0 for none. It lives on the heap because
    // the lambdas are copied and must all see the same number; it is freed when the dialog is
    // destroyed.
    auto* shown = new int(0);
    connect(this, &QObject::destroyed, [shown] { delete shown; });
    // Puts one changed input into the record of the shown type. With index 2, the check box, that
    // is fieldStyles_[1]. Changes made while loading are dropped, and so are fields the type does
    // not have, so no new keys can appear in a record.
    auto set = [this, shown](const char* field, const QVariant& value) {
        if (loading_ || *shown < 1 || *shown > fieldStyles_.size())
            return;
        QVariantMap& record = fieldStyles_[*shown - 1].second;
        if (record.contains(QLatin1String(field)))
            record.insert(QLatin1String(field), value);
    };
    connect(typeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [=](int index) {
                // The former value is restored at the end instead of false, so the handler does
                // not switch loading off for a caller that is still in the middle of it.
                const bool wasLoading = loading_;
                // Filling the inputs makes them send their change signals. Without this flag those
                // signals would be written into the record as if the user had made the changes.
                loading_ = true;
                *shown = index;
                group->setVisible(index > 0);
                if (index > 0) {
                    const QVariantMap record = fieldStyles_.at(index - 1).second;
                    lineStyle->setCurrentIndex(record.value("line_style").toInt());
                    thickness->setCurrentIndex(record.value("line_thickness").toInt());
                    fill->SetCurrentColor(record.value("fill_color").value<QColor>());
                    border->SetCurrentColor(record.value("border_color").value<QColor>());
                    text->SetCurrentColor(record.value("text_color").value<QColor>());
                    // A type without a text size shows 0 in a disabled box, and the record is left
                    // without that field.
                    size->setEnabled(record.contains("text_size"));
                    size->setValue(record.value("text_size", 0.0).toDouble());
                    font->setEnabled(record.contains("text_font"));
                    SelectComboItemByText(font, record.value("text_font").toString());
                    // Just check boxes and radio buttons have a "style". The row's label is a
                    // separate widget and has to be hidden along with the combo.
                    const bool check = record.contains("style");
                    checkStyle->setVisible(check);
                    form->labelForField(checkStyle)->setVisible(check);
                    if (check)
                        checkStyle->setCurrentIndex(record.value("style").toInt());
                }
                loading_ = wasLoading;
            });
    connect(lineStyle, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [set](int i) { set("line_style", i); });
    connect(thickness, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [set](int i) { set("line_thickness", i); });
    connect(fill, QOverload<QColor>::of(&QtColorComboBox::activated), this,
            [set](QColor c) { set("fill_color", c); });
    connect(border, QOverload<QColor>::of(&QtColorComboBox::activated), this,
            [set](QColor c) { set("border_color", c); });
    connect(text, QOverload<QColor>::of(&QtColorComboBox::activated), this,
            [set](QColor c) { set("text_color", c); });
    connect(size, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [set](double v) { set("text_size", v); });
    connect(font, &QtFontComboBox::activatedFont, this, [set](const QString& f) { set("text_font", f); });
    connect(checkStyle, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [set](int i) { set("style", i); });
}

void MainOptionsDialog::SetFontLists(const QList<sys_font_list_t>* fonts) {
    // Keeps the field handlers from storing the families the picker passes through while it is
    // filled. The former value comes back at the end.
    const bool wasLoading = loading_;
    loading_ = true;
    // Filling a picker moves its selection: each shows again what it showed before.
    const QString family = defaultFont_->currentText();
    FillFontComboBox(defaultFont_, fonts, false);
    // Besides showing the right name, this keeps the "default_font" binding quiet: it compares the
    // picker's text at OK, so a picker left on another family would be written as an edit.
    SelectComboItemByText(defaultFont_, family);
    const QString fieldFont = formFont_->currentText();
    FillFontComboBox(formFont_, fonts, true);
    SelectComboItemByText(formFont_, fieldFont);
    // Set only when a redaction page was made and wants the fonts.
    if (redaction_.setFonts)
        redaction_.setFonts(fonts);
    loading_ = wasLoading;
}

void MainOptionsDialog::BuildEditing() {
    QWidget* page = NewPage(Editing, QStringLiteral("page_editing"));
    QFormLayout* form = NewGroup(page, QStringLiteral("groupBox_editing"), QString());
    Check(form, QStringLiteral("checkBox_textBlocks"), tr("Edit Text Elements as Blocks"),
          QStringLiteral("Edit_Text_Elements_as_Blocks"), true);
    Check(form, QStringLiteral("ch_ObjectInspector"), tr("Always show Object Inspector"),
          QStringLiteral("show ObjectInspector"), true);
    QFormLayout* scrolling = NewGroup(page, QStringLiteral("groupBox_pageScrollingOptions"), tr("Page scrolling options"));
    Spin(scrolling, QStringLiteral("spinBox"), tr("Time before a move or resize starts:"),
         QStringLiteral("mouse_move_time"), 200, 0, 1000, 50, tr(" ms"));
    QSpinBox* scrollValue = Spin(scrolling, QStringLiteral("spinBox_scroll_value"), tr("Configure scroll value:"),
                                 QStringLiteral("scroll_value"), 7, 1, 20);
    QCheckBox* noDelay = Check(scrolling, QStringLiteral("checkBox_scroll_delay"), tr("Enable scroll without delay"),
                               QStringLiteral("enable_scroll_without_delay"), false);
    // Without a delay the scroll value has no use, so the box and its label are disabled together.
    // The lambda is called once by hand, since toggled() reports only later changes.
    auto followDelay = [scrollValue, scrolling](bool on) {
        scrollValue->setEnabled(!on);
        if (QWidget* label = scrolling->labelForField(scrollValue))
            label->setEnabled(!on);
    };
    followDelay(noDelay->isChecked());
    connect(noDelay, &QCheckBox::toggled, this, followDelay);
    Check(form, QStringLiteral("checkBox_save_last_editing_tool"), tr("Save last editing Tool"),
          QStringLiteral("save_last_editing_tool"), true);
    Color(form, QStringLiteral("selection_text_color"), tr("Selected text color"), QStringLiteral("selection_text_color"),
          QColor(65, 139, 212, 255));
    QFormLayout* font = NewGroup(page, QStringLiteral("groupBox_2"), tr("Default font"));
    auto* family = new QtFontComboBox;
    family->setObjectName(QStringLiteral("default_font"));
    defaultFont_ = family;
    // The installed fonts come with SetFontLists; a family not installed shows as its name.
    family->setEditText(GlobalSettings::Instance()->Value(QStringLiteral("default_font"), QStringLiteral("Helvetica")).toString());
    font->addRow(tr("Font"), family);
    // Not normalised: a stored family that the picker shows differently is left as it is until the
    // user chooses another.
    Bind(QStringLiteral("default_font"), [family] { return QVariant(family->currentText()); }, false);
    auto* fontColor = new QtColorComboBox(nullptr, false);
    fontColor->setObjectName(QStringLiteral("default_font_color"));
    fontColor->AddStandardColors();
    fontColor->SetColorDialogEnabled(true);
    // This colour is stored as one ARGB number, not as a colour value, so it is built from the
    // number here and turned back into one in the binding.
    fontColor->SetCurrentColor(QColor::fromRgba(QRgb(GlobalSettings::Instance()->Value(QStringLiteral("default_font_color"), 0).toUInt())).toRgb());
    {
        // The alpha is forced to opaque for showing. The default 0 means black with alpha 0, which
        // would otherwise appear as transparent. As the binding does not normalise, this
        // adjustment alone writes nothing.
        QColor shown = fontColor->CurrentColor();
        shown.setAlpha(255);
        fontColor->SetCurrentColor(shown);
    }
    font->addRow(tr("Color"), fontColor);
    Bind(QStringLiteral("default_font_color"), [fontColor] { return QVariant(int(fontColor->CurrentColor().rgba())); }, false);
    DoubleSpin(font, QStringLiteral("sp_font_size"), tr("Size"), QStringLiteral("default_font_size"), 12, 0.5, 1024, 1, 1);
    Check(font, QStringLiteral("checkBox_splitPencilPath"), tr("Create Pencil lines as single object"),
          QStringLiteral("split_pencil_path"), true);
    // CheckGroup fills this in with the form inside the group, for the "Exact match only" box.
    QFormLayout* change = nullptr;
    CheckGroup(page, QStringLiteral("checkBox_change_font"), tr("Automatically change font when editing text"),
               QStringLiteral("change_font"), true, &change);
    Check(change, QStringLiteral("checkBox_change_font_exact"), tr("Exact match only"),
          QStringLiteral("change_font_exact"), false);
    Check(form, QStringLiteral("ch_goToMovedPage"),
          tr("When dragging pages through Navigation Panel, navigate to the selected of the dragged pages"),
          QStringLiteral("go_to_moved_page"), true);
}

void MainOptionsDialog::BuildGrid() {
    QWidget* page = NewPage(Grid, QStringLiteral("page_grid"));
    QFormLayout* form = NewGroup(page, QStringLiteral("groupBox_15"), QString());
    GlobalSettings* s = GlobalSettings::Instance();
    gridUnits_ = new QComboBox;
    gridUnits_->setObjectName(QStringLiteral("comboBox_grid_units"));
    gridUnits_->addItems({tr("Points"), tr("Inches"), tr("Millimeters")});
    form->addRow(tr("Units"), gridUnits_);
    // The words that are stored, untranslated and in the order of the combo's entries. The
    // distances themselves are stored in points whatever the unit is.
    const QStringList units = {QStringLiteral("Points"), QStringLiteral("Inches"), QStringLiteral("Millimeters")};
    const QList<std::tuple<const char*, QString, const char*, double>> distances = {
        {"spinBox_grid_size_w", tr("Width between lines"), "grid_size_w", 5.0},
        {"spinBox_grid_size_h", tr("Height between lines"), "grid_size_h", 5.0},
        {"spinBox_grid_size_l", tr("Left offset"), "grid_size_l", 0.0},
        {"spinBox_grid_size_t", tr("Top offset"), "grid_size_t", 0.0}};
    // An unknown word gives -1 and leaves the combo on its first entry, points.
    const int unit = units.indexOf(s->Value(QStringLiteral("Units"), units.first()).toString());
    if (unit >= 0)
        gridUnits_->setCurrentIndex(unit);
    // Has to be known before the distances are made, as their decimals, suffix, value and binding
    // all depend on it.
    gridUnitShown_ = gridUnits_->currentIndex();
    const QString suffix = gridUnitShown_ == 1 ? tr(" in") : gridUnitShown_ == 2 ? tr(" mm") : tr(" pt");
    for (const auto& [name, label, key, def] : distances) {
        auto* spin = new QDoubleSpinBox;
        spin->setObjectName(QLatin1String(name));
        spin->setRange(0, 1000);
        // The stored points go straight to the shown unit, rounded once.
        spin->setDecimals(gridUnitShown_ == 0 ? 0 : 2);
        spin->setSuffix(suffix);
        // 5 points in millimetres are 5 / 2.83464567 = 1.7639, shown as 1.76. Turned back, that is
        // 4.989 points and not 5, which is why the binding below must not correct by itself.
        spin->setValue(s->Value(QLatin1String(key), def).toDouble() / GridUnitFactor(gridUnitShown_));
        form->addRow(label, spin);
        gridDistances_ << spin;
        // Written as the shown value in points, and only once the user changed it, so that a
        // value rounded for showing is never written back.
        Bind(QLatin1String(key), [this, spin] { return QVariant(spin->value() * GridUnitFactor(gridUnitShown_)); },
             false);
    }
    // Connected after the unit was chosen, so that loading it does not convert distances that are
    // already in that unit.
    connect(gridUnits_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainOptionsDialog::comboBox_grid_units);
    Bind(QStringLiteral("Units"), [this, units] { return QVariant(units.value(gridUnits_->currentIndex())); });
    auto* subdivision = new QSpinBox;
    subdivision->setObjectName(QStringLiteral("spinBox_grid_size_s"));
    subdivision->setRange(0, 1000);
    // Stored as a floating-point number but edited as a whole one; a stored 4.6 shows 5 and stays
    // 4.6 until the user changes it.
    subdivision->setValue(qRound(s->Value(QStringLiteral("grid_size_s"), 5.0).toDouble()));
    form->addRow(tr("Subdivision"), subdivision);
    Bind(QStringLiteral("grid_size_s"), [subdivision] { return QVariant(double(subdivision->value())); }, false);
    Color(form, QStringLiteral("grid_color"), tr("Color"), QStringLiteral("grid_color"), QColor(Qt::blue));
    DoubleSpin(form, QStringLiteral("doubleSpinBox_grid_line_width"), tr("Line Width"),
               QStringLiteral("grid_line_width"), 0.5, 0.1, 99.99, 0.5, 2);
    Spin(form, QStringLiteral("spinBox_grid_opacity"), tr("Opacity"), QStringLiteral("grid_opacity"), 40, 1, 100, 1,
         QStringLiteral("%"));
}

// Converts what the boxes show from the previous unit to the new one, starting from the rounded
// display: 5 points become 5 / 72 = 0.07 inches, and back again 0.07 * 72 = 5.04, shown as 5.
void MainOptionsDialog::comboBox_grid_units(int index) {
    const int previous = gridUnitShown_;
    QString suffix;
    for (QDoubleSpinBox* spin : gridDistances_) {
        const double value = spin->value();
        if (index == 1) {
            // Two decimals are set before the value; a box still set to whole points would round
            // 0.07 to 0.
            spin->setDecimals(2);
            spin->setValue(value / (previous == 0 ? 72.0 : previous == 2 ? 25.4 : 1.0));
            suffix = tr(" in");
        } else if (index == 2) {
            spin->setDecimals(2);
            spin->setValue(value / (previous == 0 ? 2.83464567 : previous == 1 ? 0.0393700787 : 1.0));
            suffix = tr(" mm");
        } else {
            spin->setValue(value * (previous == 1 ? 72.0 : previous == 2 ? 2.83464567 : 1.0));
            spin->setDecimals(0);
            suffix = tr(" pt");
        }
    }
    for (QDoubleSpinBox* spin : gridDistances_)
        spin->setSuffix(suffix);
    // Changed only after the conversion, which needs the old unit. The distance bindings multiply
    // by the factor of this unit, so it must agree with what the boxes show.
    gridUnitShown_ = index;
}

void MainOptionsDialog::BuildJavaScript() {
    QWidget* page = NewPage(JavaScript, QStringLiteral("page_js"));
    QFormLayout* form = nullptr;
    QGroupBox* group = CheckGroup(page, QStringLiteral("ch_javascript"), tr("Enable JavaScript"),
                                  QStringLiteral("enable_javascript"), true, &form, true);
    QCheckBox* messages = Check(form, QStringLiteral("ch_javascript_messages"), tr("Show errors and  messages in console"),
                                QStringLiteral("show_console_javascript"), false);
    QCheckBox* safe = Check(form, QStringLiteral("checkBox_java_safe_reading_mode"), tr("Enable safe reading mode"),
                            QStringLiteral("enable_javascript_safemode"), true);
    if (attachmentJsLocked_) {
        // JavaScript is off while the marker file stands: the options show off and cannot be
        // changed, and their stored values stay as they are, safe reading included.
        for (QWidget* w : std::initializer_list<QWidget*>{group, messages, safe})
            w->setEnabled(false);
        group->setChecked(false);
        messages->setChecked(false);
        safe->setChecked(false);
        // The last three bindings are the ones just made for the group and its two boxes, so no
        // other binding may come between them. Each now returns its stored value, so at OK it is
        // neither edited nor corrected, although the boxes show off.
        const int count = bindings_.size();
        for (int i = count - 3; i < count; ++i)
            bindings_[i].value = [stored = bindings_[i].stored] { return stored; };
    }
}

void MainOptionsDialog::BuildComments() {
    QWidget* page = NewPage(Comments, QStringLiteral("page_comments"));
    QFormLayout* author = NewGroup(page, QStringLiteral("groupBox_14"), QString());
    auto* authorEdit = new QLineEdit(GlobalSettings::GetUserName(GlobalSettings::Instance()));
    authorEdit->setObjectName(QStringLiteral("lineEdit_Author"));
    author->addRow(tr("Author"), authorEdit);
    // The name comes from GetUserName and need not be what is stored under the key, so it is
    // written only after an edit.
    Bind(QStringLiteral("user_name"), [authorEdit] { return QVariant(authorEdit->text()); }, false);
    // -1 is the minimum and therefore shows the special text "never"; 0 and above are
    // milliseconds.
    Spin(author, QStringLiteral("spinBox_tool_tip_timer_time"), tr("Tooltip Display Delay"),
         QStringLiteral("comment_tool_tip_timer_time"), 800, -1, 10000, 50, tr(" ms"))
        ->setSpecialValueText(tr("never"));
    Spin(author, QStringLiteral("spinBox_popup_opacity"), tr("Pop-up Opacity"), QStringLiteral("popup_opacity"), 100, 0,
         100, 1, QStringLiteral("%"));

    // Entry 0 uses stack page 0, entries 1 to 5 share page 1, and entries 6 and 7 have pages 2 and
    // 3. comment_currentIndexChanged holds these numbers, so entries, pages and records must be
    // kept in step.
    commentType_ = new QComboBox;
    commentType_->setObjectName(QStringLiteral("comboBox_comment_type"));
    commentType_->addItems({tr("Sticky Note"), tr("Highlight Text"), tr("Strikeout Text"), tr("Underline Text"),
                            tr("Measurements"), tr("Drawing"), tr("Typewriter"), tr("Callout")});
    page->layout()->addWidget(commentType_);
    commentStack_ = new QStackedWidget;
    commentStack_->setObjectName(QStringLiteral("stackedWidget_comment"));
    page->layout()->addWidget(commentStack_);

    auto* notePage = new QWidget;
    notePage->setObjectName(QStringLiteral("page_16"));
    auto* noteLayout = new QVBoxLayout(notePage);
    auto* noteGroup = new QGroupBox;
    noteGroup->setObjectName(QStringLiteral("groupBox_11"));
    noteLayout->addWidget(noteGroup);
    auto* note = new QFormLayout(noteGroup);
    IndexCombo(note, QStringLiteral("comboBox_note_type"), tr("Type"), QStringLiteral("note_type"), 2,
               {tr("Check Mark"), tr("Circle"), tr("Comment"), tr("Cross"), tr("Help"), UiText::InsertText(), tr("Key"),
                tr("New Paragraph"), tr("Text Note"), tr("Paragraph"), tr("Right Arrow"), tr("Right Pointer"),
                tr("Star"), tr("Up Arrow"), tr("Up Left Arrow"), tr("Graph"), tr("Paper Clip"), tr("Attachment"),
                tr("Tag")});
    Spin(note, QStringLiteral("spinBox_note_opacity"), tr("Opacity"), QStringLiteral("note_opacity"), 100, 0, 100, 1,
         QStringLiteral("%"));
    Color(note, QStringLiteral("note_color"), tr("Color"), QStringLiteral("note_color"), QColor(Qt::yellow));
    Spin(note, QStringLiteral("spinBox_note_size"), tr("Size"), QStringLiteral("note_size"), 25, 0, 250, 1, tr(" pt"));
    commentStack_->addWidget(notePage);

    auto* stylePage = new QWidget;
    stylePage->setObjectName(QStringLiteral("page_17"));
    auto* styleLayout = new QVBoxLayout(stylePage);
    auto* styleGroup = new QGroupBox;
    styleGroup->setObjectName(QStringLiteral("groupBox_comment"));
    styleLayout->addWidget(styleGroup);
    auto* style = new QFormLayout(styleGroup);
    // Opacity, colour and width have no bindings, because five comment types share them; their
    // values are kept in commentStyles_. The pencil box below belongs to the drawing type alone
    // and is bound directly.
    commentOpacity_ = new QSpinBox;
    commentOpacity_->setObjectName(QStringLiteral("spinBox_comment_opacity"));
    commentOpacity_->setRange(0, 100);
    commentOpacity_->setSuffix(QStringLiteral("%"));
    style->addRow(tr("Opacity"), commentOpacity_);
    commentColor_ = new QtColorComboBox(nullptr, false);
    commentColor_->setObjectName(QStringLiteral("comment_color"));
    commentColor_->AddStandardColors();
    commentColor_->SetColorDialogEnabled(true);
    style->addRow(tr("Color"), commentColor_);
    commentWidth_ = new QDoubleSpinBox;
    commentWidth_->setObjectName(QStringLiteral("doubleSpinBox_comment"));
    commentWidth_->setRange(0.1, 99.99);
    commentWidth_->setDecimals(2);
    style->addRow(tr("Line Width"), commentWidth_);
    splitPencilComment_ = Check(style, QStringLiteral("checkBox_splitPencilComment"),
                                tr("Create Pencil and Brush lines as single object"),
                                QStringLiteral("split_pencil_comment"), true);
    commentStack_->addWidget(stylePage);
    // The typewriter and callout defaults: the annotation tools' text panel on pages 2 and 3. Each
    // saves its defaults at OK once the user changed something on it.
    for (bool callout : {false, true}) {
        // The typewriter comes first and the callout second, which puts them on stack pages 2 and
        // 3.
        auto* panelPage = new QWidget;
        panelPage->setObjectName(callout ? QStringLiteral("page_21") : QStringLiteral("page_18"));
        auto* panelLayout = new QVBoxLayout(panelPage);
        auto* panel = new AnnotTextInspectorDlg(panelPage);
        panel->setObjectName(callout ? QStringLiteral("calloutPanel") : QStringLiteral("typewriterPanel"));
        panel->SetCallout(callout);
        panel->SetPageTextMode(false);
        // The defaults are loaded before the signals are connected; otherwise the loading could
        // set the changed flag and OK would save them for nothing.
        panel->LoadDefaults();
        panelLayout->addWidget(panel);
        commentStack_->addWidget(panelPage);
        // A pointer to the dialog's own flag, so that one lambda serves both panels. A change that
        // is later put back still leaves the flag set.
        auto* changed = callout ? &calloutChanged_ : &typewriterChanged_;
        auto mark = [changed] { *changed = true; };
        connect(panel, &AnnotTextInspectorBase::textFamilyChange, this, mark);
        connect(panel, &AnnotTextInspectorBase::textSizeChange, this, mark);
        connect(panel, &AnnotTextInspectorBase::lineSizeChange, this, mark);
        connect(panel, &AnnotTextInspectorBase::textBoldChange, this, mark);
        connect(panel, &AnnotTextInspectorBase::textItalicChange, this, mark);
        connect(panel, &AnnotTextInspectorBase::textUnderlineChange, this, mark);
        connect(panel, &AnnotTextInspectorBase::textStrikethroughChange, this, mark);
        connect(panel, &AnnotTextInspectorBase::textColorChange, this, mark);
        connect(panel, &AnnotTextInspectorBase::textColorBackChange, this, mark);
        connect(panel, &AnnotTextInspectorBase::fillColorChange, this, mark);
        connect(panel, &AnnotTextInspectorBase::lineColorChange, this, mark);
        connect(panel, &AnnotTextInspectorBase::textAlignChange, this, mark);
        connect(panel, &AnnotTextInspectorBase::lineStyleChange, this, mark);
        connect(panel, &AnnotTextInspectorBase::arrowStyleChange, this, mark);
        connect(panel, &AnnotTextInspectorBase::arrowSizeChange, this, mark);
        (callout ? calloutPanel_ : typewriterPanel_) = panel;
    }

    GlobalSettings* s = GlobalSettings::Instance();
    // In the order of list entries 1 to 5, so entry n uses record n - 1. Each prefix gives three
    // keys, such as "highlight_opacity", "highlight_color" and "highlight_lineWidth".
    const QList<std::tuple<const char*, QColor>> records = {{"highlight", QColor(Qt::yellow)},
                                                            {"strikeout", QColor(Qt::red)},
                                                            {"underline", QColor(Qt::green)},
                                                            {"measurements", QColor(Qt::red)},
                                                            {"drawing_comments", QColor(Qt::red)}};
    for (const auto& [prefix, color] : records) {
        CommentStyle record;
        record.prefix = QLatin1String(prefix);
        record.opacity = s->Value(record.prefix + QStringLiteral("_opacity"), 100).toInt();
        record.color = s->Value(record.prefix + QStringLiteral("_color"), color).value<QColor>();
        record.width = s->Value(record.prefix + QStringLiteral("_lineWidth"), 1.0).toDouble();
        commentStyles_ << record;
    }
    // The values as loaded, kept for the comparison in ApplySettings.
    commentStylesLoaded_ = commentStyles_;
    // Applies a change to the record of the shown type and drops it while loading or when the type
    // has no record. The function passed in tells whether the value really changed; for type 5,
    // drawing, this also sets drawingStyleChanged_.
    auto assign = [this](auto change) {
        if (loading_ || shownCommentType_ < 1 || shownCommentType_ > 5)
            return;
        CommentStyle& record = commentStyles_[shownCommentType_ - 1];
        if (change(record) && shownCommentType_ == 5)
            drawingStyleChanged_ = true;
    };
    connect(commentOpacity_, QOverload<int>::of(&QSpinBox::valueChanged), this, [this, assign](int value) {
        // std::exchange stores the new value and returns the old one, so one expression both
        // updates the record and reports a change.
        assign([value](CommentStyle& r) { return std::exchange(r.opacity, value) != value; });
    });
    connect(commentColor_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this, assign](int) {
        const QColor color = commentColor_->CurrentColor();
        assign([color](CommentStyle& r) { return std::exchange(r.color, color) != color; });
    });
    connect(commentWidth_, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this, assign](double value) {
        // Highlight has no line width; its box is disabled and its record is left alone.
        if (shownCommentType_ == 1)
            return;
        assign([value](CommentStyle& r) { return !qFuzzyCompare(std::exchange(r.width, value), value); });
    });
    connect(commentType_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainOptionsDialog::comment_currentIndexChanged);
    splitPencilComment_->hide();
    commentStack_->setCurrentIndex(0);
}

// Brings up the stack page for a type and, for types 1 to 5, fills the shared inputs from its
// record.
void MainOptionsDialog::comment_currentIndexChanged(int type) {
    splitPencilComment_->hide();
    // Set before the inputs are filled. Their signals write to the record this number names, so
    // with the old number the new type's values would land in the previous type's record.
    shownCommentType_ = type;
    if (type == 6 || type == 7) {
        commentStack_->setCurrentIndex(type == 6 ? 2 : 3);
        return;
    }
    if (type < 1 || type > 5) {
        commentStack_->setCurrentIndex(0);
        return;
    }
    commentStack_->setCurrentIndex(1);
    // A copy, because filling one input runs the handlers, which write to commentStyles_ while the
    // other values are still to be read.
    const CommentStyle record = commentStyles_.at(type - 1);
    commentOpacity_->setValue(record.opacity);
    commentColor_->SetCurrentColor(record.color);
    commentWidth_->setEnabled(type != 1);
    if (type != 1)
        commentWidth_->setValue(record.width);
    splitPencilComment_->setVisible(type == 5);
}

void MainOptionsDialog::BuildDisplay() {
    QWidget* page = NewPage(Display, QStringLiteral("page_display"));
    QFormLayout* defaults = NewGroup(page, QStringLiteral("groupBox_5"), tr("Default Layout and Zoom"));
    // Kept in a member because the single-page radio button changes its entries.
    layout_ = IndexCombo(defaults, QStringLiteral("cb_layout"), tr("Default page layout"),
                         QStringLiteral("default PageLayout"), 0, {tr("Automatic"), tr("Single Page"), tr("Facing Pages")});
    IndexCombo(defaults, QStringLiteral("cb_zoom"), tr("Zoom"), QStringLiteral("default PageZoom"), 3,
               {tr("Automatic"), tr("Actual Size"), tr("Fit Page"), tr("Fit Width"), QStringLiteral("25%"),
                QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"), QStringLiteral("125%"),
                QStringLiteral("150%"), QStringLiteral("200%"), QStringLiteral("300%"), QStringLiteral("400%"),
                QStringLiteral("600%")});
    IndexCombo(defaults, QStringLiteral("cb_pageNavigation"), tr("Navigation Tab"),
               QStringLiteral("default PageNavigation"), 0,
               {tr("Automatic"), tr("Page Only"), tr("Bookmarks Panel"), tr("Pages Panel")});
    Check(defaults, QStringLiteral("checkBox_full_screen_mode"), tr("Forbid files to enable Full Screen mode on opening"),
          QStringLiteral("disable_full_screen_mode"), true);

    GlobalSettings* s = GlobalSettings::Instance();
    QFormLayout* resolution = NewGroup(page, QStringLiteral("groupBox_10"), tr("Resolution"));
    auto* system = new QRadioButton(tr("System PPI") + QStringLiteral(" : ") + QString::number(logicalDpiX()));
    system->setObjectName(QStringLiteral("radioButton_Resolution_system"));
    auto* custom = new QRadioButton(tr("Custom"));
    custom->setObjectName(QStringLiteral("radioButton_Resolution_custom"));
    auto* dpi = new QSpinBox;
    dpi->setObjectName(QStringLiteral("spinBox_resolution"));
    dpi->setRange(0, 1000);
    dpi->setSingleStep(10);
    dpi->setValue(110);
    // 0 stands for the system's resolution and a positive number for a custom one, so one key
    // holds both the choice and the value. The box keeps 110 as a suggestion while the system's
    // resolution is in use.
    const int stored = s->Value(QStringLiteral("resolution_dpi"), 0).toInt();
    (stored > 0 ? custom : system)->setChecked(true);
    if (stored > 0)
        dpi->setValue(stored);
    resolution->addRow(system);
    resolution->addRow(custom, dpi);
    Bind(QStringLiteral("resolution_dpi"), [custom, dpi] { return QVariant(custom->isChecked() ? dpi->value() : 0); });

    QFormLayout* smooth = NewGroup(page, QStringLiteral("groupBox_3"), tr("Smooth text and images"));
    Check(smooth, QStringLiteral("ch_smooth_text"), tr("Text"), QStringLiteral("antialiasing_text"), true);
    Check(smooth, QStringLiteral("ch_smooth_images"), tr("Bitmap Images"), QStringLiteral("antialiasing_image"), true);
    Check(smooth, QStringLiteral("ch_smooth_path"), tr("Vector Images"), QStringLiteral("antialiasing_path"), true);

    QFormLayout* display = NewGroup(page, QStringLiteral("groupBox_pageDisplay"), tr("Default Page Display "));
    auto* continuous = new QRadioButton(tr("Continuous"));
    continuous->setObjectName(QStringLiteral("radioButton_continuous"));
    auto* single = new QRadioButton(tr("Single Page"));
    single->setObjectName(QStringLiteral("radioButton_singlePage"));
    display->addRow(continuous);
    display->addRow(single);
    connect(single, &QRadioButton::toggled, this, &MainOptionsDialog::on_rb_singlePage_toggled);
    (s->Value(QStringLiteral("continuousByDefault"), true).toBool() ? continuous : single)->setChecked(true);
    // Called directly, because checking "Continuous" leaves the other button unchecked as it was,
    // and then toggled() is not sent.
    on_rb_singlePage_toggled(single->isChecked());
    Bind(QStringLiteral("continuousByDefault"), [continuous] { return QVariant(continuous->isChecked()); });

    QFormLayout* colors = nullptr;
    CheckGroup(page, QStringLiteral("groupBox_doc_colors"), tr("Replace Document Colors"),
               QStringLiteral("replace_doc_color"), false, &colors);
    Color(colors, QStringLiteral("page_background_color"), tr("Page Background"), QStringLiteral("page_background_color"),
          QColor(Qt::darkGray));
    Color(colors, QStringLiteral("page_text_color"), tr("Text"), QStringLiteral("page_text_color"), QColor(Qt::white));

    QFormLayout* layers = NewGroup(page, QStringLiteral("groupBox_LayerVisibility"), tr("Layer Visibility by default"));
    auto* group = new QButtonGroup(page);
    const QStringList texts = {tr("Use configuration in document"), tr("Show all layers"), tr("Hide all layers")};
    const char* const names[] = {"radioButton_defaultLayerVis", "radioButton_allLayerVis", "radioButton_noLayerVis"};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(texts.at(i));
        radio->setObjectName(QLatin1String(names[i]));
        // The button's id is the stored value, so the binding can simply return checkedId().
        group->addButton(radio, i);
        layers->addRow(radio);
    }
    const int visibility = s->Value(QStringLiteral("LayerDefaultVisibility"), 0).toInt();
    // Every stored value other than 0 and 1 selects "Hide all layers", which is 2.
    group->button(visibility == 0 || visibility == 1 ? visibility : 2)->setChecked(true);
    Bind(QStringLiteral("LayerDefaultVisibility"), [group] { return QVariant(group->checkedId()); });
}

// Facing pages do not go with single-page display, so the entry is disabled rather than removed;
// removing it would shift the stored indexes. If it was the chosen one, the layout falls back to
// "Automatic" at index 0.
void MainOptionsDialog::on_rb_singlePage_toggled(bool checked) {
    if (!layout_)
        return;
    // A QComboBox uses a QStandardItemModel unless it is given another model, and single entries
    // can be disabled only through it.
    auto* model = qobject_cast<QStandardItemModel*>(layout_->model());
    const int facing = layout_->findText(tr("Facing Pages"), Qt::MatchExactly);
    if (!model || facing < 0)
        return;
    if (checked) {
        model->item(facing)->setFlags(Qt::NoItemFlags);
        if (layout_->currentIndex() == facing)
            layout_->setCurrentIndex(0);
    } else {
        // The entry can be chosen again, but a layout that was moved to "Automatic" before is not
        // brought back.
        model->item(facing)->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }
}

void MainOptionsDialog::BuildToolbars() {
    QWidget* page = NewPage(Toolbars, QStringLiteral("page_toolbars"));
    const int pack = GlobalSettings::Instance()->Value(QStringLiteral("IconPack"), 0).toInt();
    // The page is built for icon pack 0 or 1; another stored number is treated as 0. Its settings
    // have no bindings here: WriteSettings saves them at OK.
    toolbarPage_ = new OptionToolBarForm(page, pack == 0 || pack == 1 ? pack : 0);
    page->layout()->addWidget(toolbarPage_);
}

void MainOptionsDialog::BuildAppearance() {
    QWidget* page = NewPage(Appearance, QStringLiteral("page_appearence"));
    QFormLayout* theme = NewGroup(page, QStringLiteral("groupBox_Theme"), tr("Theme"));
    GlobalSettings* s = GlobalSettings::Instance();
    auto* style = new QComboBox;
    style->setObjectName(QStringLiteral("cb_style"));
    const QStringList words = {QStringLiteral("Default"), QStringLiteral("Light"), QStringLiteral("Dark")};
    style->addItems({tr("System Theme"), tr("Light Theme"), tr("Dark Theme")});
    const QString storedStyle = s->Value(QStringLiteral("app_style"), QStringLiteral("Dark")).toString();
    // Looks for the stored word first and then for the shown text. A stored "Dark Theme" selects
    // the third entry, and since the binding normalises, OK rewrites it as "Dark". If neither
    // fits, the first entry stays and "Default" is written.
    const int index = words.indexOf(storedStyle);
    if (index >= 0)
        style->setCurrentIndex(index);
    else if (style->findText(storedStyle) >= 0)
        style->setCurrentIndex(style->findText(storedStyle));
    theme->addRow(tr("Application Style"), style);
    Bind(QStringLiteral("app_style"),
         [style, words] {
             const int i = style->currentIndex();
             return QVariant(i >= 0 && i < words.size() ? words.at(i) : style->currentText());
         },
         true, true);
    Check(theme, QStringLiteral("checkBox_show_icons"), tr("Icons in menus"), QStringLiteral("show_icons"), false, true);
    QFormLayout* icons = NewGroup(page, QStringLiteral("groupBox_icons_set"), tr("Icons"));
    IndexCombo(icons, QStringLiteral("comboBox_icon_pack"), tr("Icon set"), QStringLiteral("IconPack"), 0,
               {tr("Standard"), tr("Office Pro")}, true);
    IndexCombo(icons, QStringLiteral("comboBox_icon_size"), tr("Size"), QStringLiteral("icon_size"), 0,
               {tr("Auto"), tr("Small"), tr("Large")}, true);
    auto* note = new QLabel(tr("It's required to restart the program so the changes take effect."));
    note->setObjectName(QStringLiteral("label_14"));
    page->layout()->addWidget(note);
}

void MainOptionsDialog::BuildKeyboard() {
    QWidget* page = NewPage(Keyboard, QStringLiteral("page_keyboard"));
    // The page starts without commands; AddShortcutMenus fills it after construction, and
    // ApplySettings calls its SaveShortcuts.
    keyboard_ = new KeyboardShortcutsDlg(page);
    page->layout()->addWidget(keyboard_);
}

// True only with the keyring backend; the password pages show a notice in the other cases.
bool MainOptionsDialog::SecretsPersist() {
    return CredentialStore::CurrentBackend() == CredentialStore::Backend::Keyring;
}

void MainOptionsDialog::BuildEmail() {
    QWidget* page = NewPage(Email, QStringLiteral("page_email"));
    QFormLayout* form = NewGroup(page, QStringLiteral("gb_email"), QString());
    GlobalSettings* s = GlobalSettings::Instance();
    auto* useDefault = new QRadioButton(tr("Use default program"));
    useDefault->setObjectName(QStringLiteral("rb_default_email"));
    auto* useSmtp = new QRadioButton(tr("Use SMTP"));
    useSmtp->setObjectName(QStringLiteral("rb_smtp_email"));
    form->addRow(useDefault);
    form->addRow(useSmtp);
    // Without a stored choice SMTP is selected, and the group below is usable.
    const bool defaultProgram = s->Value(QStringLiteral("use_default_email_program"), false).toBool();
    (defaultProgram ? useDefault : useSmtp)->setChecked(true);
    Bind(QStringLiteral("use_default_email_program"), [useDefault] { return QVariant(useDefault->isChecked()); });
    // The mail program passes through: its stored value is never shown nor changed here.
    auto* smtpGroup = new QGroupBox(tr("SMTP"), page);
    smtpGroup->setObjectName(QStringLiteral("gb_smtp"));
    page->layout()->addWidget(smtpGroup);
    auto* smtp = new QFormLayout(smtpGroup);
    Line(smtp, QStringLiteral("le_from_email"), tr("Email address"), QStringLiteral("smtp_email_address"), QString());
    Line(smtp, QStringLiteral("le_smtphost_email"), tr("SMTP server"), QStringLiteral("smtp_server"), QString());
    auto* port = new QSpinBox;
    port->setObjectName(QStringLiteral("le_smtpport_email"));
    port->setRange(0, 10000000);
    port->setButtonSymbols(QAbstractSpinBox::NoButtons);
    const int storedPort = s->Value(QStringLiteral("smtp_port"), 25).toInt();
    // A stored 0 is no usable port and is shown as 25, the same as when nothing is stored.
    port->setValue(storedPort == 0 ? 25 : storedPort);
    smtp->addRow(tr("SMTP port"), port);
    Bind(QStringLiteral("smtp_port"), [port] { return QVariant(port->value()); });
    WordCombo(smtp, QStringLiteral("comboBox_ssl"), tr("Secure connections"), QStringLiteral("smtp_sll"),
              QStringLiteral("NONE"), {QStringLiteral("NONE"), QStringLiteral("SSL"), QStringLiteral("STARTTLS")},
              {QStringLiteral("NONE"), QStringLiteral("SSL"), QStringLiteral("STARTTLS")});
    auto* auth = new QGroupBox(tr("Authentication"), smtpGroup);
    auth->setObjectName(QStringLiteral("groupBox_smtp_Authentication"));
    auth->setCheckable(true);
    smtp->addRow(auth);
    auto* authForm = new QFormLayout(auth);
    QLineEdit* user = Line(authForm, QStringLiteral("le_user_email"), tr("User"), QStringLiteral("smtp_user_name"), QString());
    // The password has no binding. The loaded text is kept, and ApplySettings calls the store only
    // when the field differs from it.
    smtpPasswordLoaded_ = GlobalSettings::GetSmtpPassword(s);
    smtpPassword_ = new QLineEdit(smtpPasswordLoaded_);
    smtpPassword_->setObjectName(QStringLiteral("le_password_email"));
    smtpPassword_->setEchoMode(QLineEdit::Password);
    authForm->addRow(tr("Password"), smtpPassword_);
    // This check box has no key of its own; its state is worked out from whether a user name or a
    // password exists. Unchecking it disables the fields but does not empty them.
    auth->setChecked(!user->text().isEmpty() || !smtpPasswordLoaded_.isEmpty());
    if (!SecretsPersist()) {
        auto* notice = new QLabel(tr("No keyring answers: the password is kept only until the program exits."));
        notice->setObjectName(QStringLiteral("label_smtp_keyring"));
        notice->setWordWrap(true);
        authForm->addRow(notice);
    }
    // The button was checked before the connection existed, so the starting state is set here.
    smtpGroup->setEnabled(useSmtp->isChecked());
    connect(useSmtp, &QRadioButton::toggled, smtpGroup, &QWidget::setEnabled);
}

void MainOptionsDialog::BuildOcr() {
    QWidget* page = NewPage(OCR, QStringLiteral("page_ocr"));
    QFormLayout* form = NewGroup(page, QStringLiteral("groupBox_13"), QString());
    tesseractPath_ = new QLineEdit(TesseractDataPath());
    tesseractPath_->setObjectName(QStringLiteral("lineEdit_tesseract_path"));
    auto* browse = new QPushButton(QStringLiteral("..."));
    browse->setObjectName(QStringLiteral("toolButton_browse_tess_lang"));
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(tesseractPath_, 1);
    rowLayout->addWidget(browse);
    form->addRow(tr("Default path to tesseract ocr data files"), row);
    // TesseractDataPath() may give a folder other than the stored one, so the shown path is
    // written only after a change.
    Bind(QStringLiteral("tesseract-5_ocr_path"), [this] { return QVariant(tesseractPath_->text()); }, false);
    installLanguages_ = new QPushButton(tr("Install languages"));
    installLanguages_->setObjectName(QStringLiteral("pushButton_install_lang"));
    form->addRow(installLanguages_);
    UpdateInstallButton();
    connect(browse, &QPushButton::clicked, this, [this] {
        // The new folder may differ in whether it can be written to, so the install button is
        // checked again.
        BrowseFolder(tesseractPath_, true);
        UpdateInstallButton();
    });
    connect(installLanguages_, &QPushButton::pressed, this, [this] {
        if (!Installer()) {
            ShowNotAvailableYet(this, installLanguages_->text(), LaterPart::Scanning);
            return;
        }
        GlobalSettings* s = GlobalSettings::Instance();
        // Saved at once and not at OK, because the installer gets no path as an argument; Cancel
        // does not take this back. After a successful run the field is filled from the setting
        // again.
        GlobalSettings::SetTesseract5OcrPath(s, tesseractPath_->text());
        if (Installer()(nullptr))
            tesseractPath_->setText(s->Value(QStringLiteral("tesseract-5_ocr_path")).toString());
    });
    QLineEdit* config = Line(form, QStringLiteral("lineEdit_tess_config_file"), tr("Additional tesseract ocr config file"),
                             QStringLiteral("tesseract_ocr_config_file"), QString());
    auto* browseConfig = new QPushButton(QStringLiteral("..."));
    browseConfig->setObjectName(QStringLiteral("toolButton_browse_tess_config"));
    form->addRow(QString(), browseConfig);
    connect(browseConfig, &QPushButton::clicked, this, [this, config] {
        const QString file = QFileDialog::getOpenFileName(this, tr("Open File"), config->text());
        if (!file.isEmpty())
            config->setText(QDir::toNativeSeparators(file));
    });
    Check(form, QStringLiteral("checkBox_ocrMaxCpuUsage"), tr("Maximum CPU usage for OCR"),
          QStringLiteral("tesseract_max_cpu_usage"), false);
}

// Finds out by trying: the button is enabled if a temporary file can be created in the folder.
// QTemporaryFile replaces the X's with a unique part and removes the file when probe goes out of
// scope.
void MainOptionsDialog::UpdateInstallButton() {
    QTemporaryFile probe(QDir::fromNativeSeparators(tesseractPath_->text()) + QStringLiteral("/probe-XXXXXX"));
    installLanguages_->setEnabled(probe.open());
}

void MainOptionsDialog::BuildRedaction() {
    QWidget* page = NewPage(Redaction, QStringLiteral("page_redaction"));
    if (RedactionMaker()) {
        // The result bundles the page's widget with optional functions for fonts and saving, which
        // SetFontLists and ApplySettings call later. Without a maker or a widget, the notice below
        // takes the page's place.
        redaction_ = RedactionMaker()(page);
        if (redaction_.widget) {
            page->layout()->addWidget(redaction_.widget);
            return;
        }
    }
    auto* waiting = new QLabel(NotAvailableYetText(UiText::Redaction(), LaterPart::Annotations));
    waiting->setObjectName(QStringLiteral("label_redaction_waiting"));
    waiting->setWordWrap(true);
    page->layout()->addWidget(waiting);
}

void MainOptionsDialog::BuildNetwork() {
    QWidget* page = NewPage(Network, QStringLiteral("page_network"));
    QFormLayout* form = NewGroup(page, QStringLiteral("groupBox_16"), QString());
    GlobalSettings* s = GlobalSettings::Instance();
    auto* direct = new QRadioButton(tr("Direct internet connection"));
    direct->setObjectName(QStringLiteral("radioButton_direct_internet"));
    auto* manual = new QRadioButton(tr("Manual proxy configuration"));
    manual->setObjectName(QStringLiteral("radioButton_proxy"));
    form->addRow(direct);
    form->addRow(manual);
    (s->Value(QStringLiteral("manual_proxy_configuration"), false).toBool() ? manual : direct)->setChecked(true);
    Bind(QStringLiteral("manual_proxy_configuration"), [manual] { return QVariant(manual->isChecked()); });
    auto* proxyGroup = new QGroupBox(page);
    proxyGroup->setObjectName(QStringLiteral("groupBox_proxy"));
    page->layout()->addWidget(proxyGroup);
    auto* proxy = new QFormLayout(proxyGroup);
    auto* http = new QRadioButton(tr("HTTP Proxy"));
    http->setObjectName(QStringLiteral("radioButton_http_proxy"));
    auto* socks = new QRadioButton(tr("SOCKS 5 Proxy"));
    socks->setObjectName(QStringLiteral("radioButton_socks5_proxy"));
    proxy->addRow(http);
    proxy->addRow(socks);
    (s->Value(QStringLiteral("proxy_socks5"), true).toBool() ? socks : http)->setChecked(true);
    Bind(QStringLiteral("proxy_socks5"), [socks] { return QVariant(socks->isChecked()); });
    Line(proxy, QStringLiteral("lineEdit_proxy_host"), tr("Host"), QStringLiteral("proxy_host"), QString());
    Spin(proxy, QStringLiteral("spinBox_proxy_port"), tr("Port"), QStringLiteral("proxy_port"), 0, 0, 1000000)
        ->setButtonSymbols(QAbstractSpinBox::NoButtons);
    QFormLayout* auth = nullptr;
    // proxyGroup takes the place of a page here. NewGroup adds through page->layout(), so the form
    // layout must have been given to proxyGroup before this call.
    QGroupBox* authGroup = CheckGroup(proxyGroup, QStringLiteral("groupBox_proxy_authentication"), tr("Authentication"),
                                      QStringLiteral("proxy_authentication"), false, &auth);
    proxy->addRow(authGroup);
    Line(auth, QStringLiteral("lineEdit_proxy_user"), tr("User name"), QStringLiteral("proxy_user"), QString());
    // Handled like the SMTP password: kept for comparison and passed to the store only if the
    // field was changed.
    proxyPasswordLoaded_ = GlobalSettings::GetProxyPw(s);
    proxyPassword_ = new QLineEdit(proxyPasswordLoaded_);
    proxyPassword_->setObjectName(QStringLiteral("lineEdit_proxy_pw"));
    // Shows the characters while they are typed and hides them once the field is left.
    proxyPassword_->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    auth->addRow(tr("Password"), proxyPassword_);
    if (!SecretsPersist()) {
        auto* notice = new QLabel(tr("No keyring answers: the password is kept only until the program exits."));
        notice->setObjectName(QStringLiteral("label_proxy_keyring"));
        notice->setWordWrap(true);
        auth->addRow(notice);
    }
    // The starting state by hand; the connection then follows the radio button.
    proxyGroup->setEnabled(manual->isChecked());
    connect(manual, &QRadioButton::toggled, proxyGroup, &QWidget::setEnabled);
}

void MainOptionsDialog::BuildCertificates() {
    QWidget* page = NewPage(Certificates, QStringLiteral("page_cert"));
    QFormLayout* form = NewGroup(page, QStringLiteral("groupBox_17"), QString());
    auto* info = new QLabel(tr("Certificates and identities are kept in Pardeel's certificate store; trusted roots are "
                               "the system's and your own."));
    info->setObjectName(QStringLiteral("label_sert_info"));
    info->setWordWrap(true);
    form->addRow(info);
    Check(form, QStringLiteral("checkBox_strong_sig"), tr("Strong verification of signatures"),
          QStringLiteral("strong_verification_sig"), false);
    auto* manager = new QPushButton(tr("Certificate Manager"));
    manager->setObjectName(QStringLiteral("pushButton_cert_manager"));
    form->addRow(manager);
    connect(manager, &QPushButton::pressed, this, [this] {
        // Runs modally above this dialog. None of its contents are bound here.
        CertificateManagerDialog dialog(this);
        dialog.exec();
    });
}

void MainOptionsDialog::BuildLanguage() {
    QWidget* page = NewPage(Language, QStringLiteral("page_lang"));
    QFormLayout* form = NewGroup(page, QStringLiteral("groupBox_7"), QString());
    language_ = new QComboBox;
    language_->setObjectName(QStringLiteral("comboBox_language"));
    language_->setMaxVisibleItems(30);
    language_->addItem(tr("Built-in"), QStringLiteral("default"));
    // The separator takes index 1 and has no data, so list positions do not match LanguageCodes().
    // Entries are therefore found by their data and not by index.
    language_->insertSeparator(1);
    for (const auto& language : Languages())
        language_->addItem(QString::fromUtf8(language.first), QLatin1String(language.second));
    form->addRow(new QLabel(tr("Please choose the interface language")));
    form->addRow(language_);
    auto* note = new QLabel(tr("It's required to restart the program so the changes take effect."));
    note->setObjectName(QStringLiteral("label_2"));
    form->addRow(note);
    storedLanguage_ = GlobalSettings::Instance()->Value(QStringLiteral("lang")).toString();
    // The codes in the table are lower case, so a stored "Ru_RU" is looked up as "ru_ru". An empty
    // setting stands for "default".
    chosenLanguage_ = storedLanguage_.toLower();
    if (chosenLanguage_.isEmpty())
        chosenLanguage_ = QStringLiteral("default");
    // An unknown code gives -1 and leaves the combo without a choice. chosenLanguage_ still holds
    // the code, so a stored lower-case "xx_xx" survives OK until the user picks a language.
    language_->setCurrentIndex(language_->findData(chosenLanguage_));
    connect(language_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        // Passes over the cleared selection at -1 and the separator, which has no data.
        if (index >= 0 && language_->itemData(index).isValid())
            chosenLanguage_ = language_->itemData(index).toString();
    });
}

void MainOptionsDialog::BuildUpdate() {
    QWidget* page = NewPage(Update, QStringLiteral("page_update"));
    QFormLayout* form = NewGroup(page, QStringLiteral("groupBox_8"), QString());
    IndexCombo(form, QStringLiteral("cb_updates"), tr("Check for Updates Automatically"), QStringLiteral("check_updates"),
               1, {tr("Never"), tr("Weekly"), tr("Monthly"), tr("Once in 3 months")});
}

void MainOptionsDialog::SetToolbarSettings(ToolBarSettings* settings) {
    toolbarPage_->SetToolbarSettings(settings);
}

// The groups appear in the order of this list. The empty title makes AddMenu use the command texts
// without a prefix. Call it once after construction, since each call adds the groups again.
void MainOptionsDialog::AddShortcutMenus(MainWindow* window) {
    Ui_MainWindow* ui = window->Form();
    for (QMenu* menu : {ui->menuFile, ui->menuView, ui->menuInsert, ui->menuEdit, ui->menuComments, ui->menuForms,
                        ui->menuDocument, ui->menuTools, ui->menuHelp})
        keyboard_->AddMenu(menu, QString());
    if (!window->PrintPresetActions().isEmpty())
        keyboard_->AddActions(window->PrintPresetActions(), UiText::Print() + QStringLiteral("-") + MainWindow::tr("Saved Settings"));
}

// Hides only the list row. The page and its binding stay, so the numbers of the pages and their
// help anchors do not shift.
void MainOptionsDialog::HideUpdatePage(bool updatesAllowed) {
    if (updatesAllowed)
        return;
    for (QListWidgetItem* item : list_->findItems(tr("Update"), Qt::MatchExactly))
        item->setHidden(true);
}

// An index outside the stack is ignored. The row is moved along with the stack, so the list does
// not go on marking the page shown before.
void MainOptionsDialog::ShowPage(int index) {
    if (index < 0 || index >= stack_->count())
        return;
    stack_->setCurrentIndex(index);
    list_->setCurrentRow(index);
}

void MainOptionsDialog::buttonBox_accepted() {
    // Writing comes before accept(), so whoever waits for the dialog finds the new settings, and
    // the logging handler runs last.
    ApplySettings();
    accept();
}

// Writes everything the dialog changed and sets restartRequired_ and languageChanged_ for the
// caller. The parts with their own saving go first, then the bindings, the style records, the
// passwords, the language and the toolbars.
void MainOptionsDialog::ApplySettings() {
    GlobalSettings* s = GlobalSettings::Instance();
    // SaveShortcuts returns true only if the page was changed, and new shortcuts need a restart.
    if (keyboard_->SaveShortcuts())
        restartRequired_ = true;
    if (typewriterChanged_)
        typewriterPanel_->SaveDefaults();
    if (calloutChanged_)
        calloutPanel_->SaveDefaults();
    if (redaction_.save)
        redaction_.save();
    for (const Binding& binding : bindings_) {
        const QVariant value = binding.value();
        // An edit is a difference from what was first shown. With a missing key and an untouched
        // input there is none, so defaults stay out of the settings.
        const bool edited = !SameValue(value, binding.shown);
        // A correction replaces a stored value that the input could not show, such as index 9 in a
        // list of three. It needs a stored value and a normalising binding.
        const bool corrected = binding.normalize && binding.stored.isValid() && !SameValue(value, binding.stored);
        if (edited || corrected)
            s->SetValue(binding.key, value);
        // Only an edit asks for a restart; a silent correction does not.
        if (edited && binding.restart)
            restartRequired_ = true;
    }
    // The comment styles: only the values the user changed.
    for (int i = 0; i < commentStyles_.size(); ++i) {
        const CommentStyle& now = commentStyles_.at(i);
        const CommentStyle& before = commentStylesLoaded_.at(i);
        if (now.opacity != before.opacity)
            s->SetValue(now.prefix + QStringLiteral("_opacity"), now.opacity);
        if (now.color.rgba() != before.color.rgba())
            s->SetValue(now.prefix + QStringLiteral("_color"), now.color);
        // Index 0 is highlight, which has no line width.
        if (i > 0 && !qFuzzyCompare(now.width, before.width))
            s->SetValue(now.prefix + QStringLiteral("_lineWidth"), now.width);
    }
    if (commentStyles_.size() >= 3) {
        // Records 0 to 2 are highlight, strikeout and underline. A change of opacity, colour or
        // width removes the matching key, such as "current_strikeout_color"; measurements and
        // drawings have no such step.
        for (int i = 0; i < 3; ++i) {
            const CommentStyle& now = commentStyles_.at(i);
            const CommentStyle& before = commentStylesLoaded_.at(i);
            if (now.opacity != before.opacity || now.color.rgba() != before.color.rgba() ||
                !qFuzzyCompare(now.width, before.width))
                s->Remove(QStringLiteral("current_") + now.prefix + QStringLiteral("_color"));
        }
    }
    // The form-field styles: only the fields the user changed.
    for (int i = 0; i < fieldStyles_.size(); ++i) {
        // Both maps have the same keys, because set() only replaces existing fields. If just the
        // border colour of check boxes changed, "Check_box_border_color" is the one key written.
        const QVariantMap& now = fieldStyles_.at(i).second;
        const QVariantMap& before = fieldStylesLoaded_.at(i).second;
        for (auto it = now.constBegin(); it != now.constEnd(); ++it)
            if (!SameValue(it.value(), before.value(it.key())))
                s->SetValue(fieldStyles_.at(i).first + it.key(), it.value());
    }
    // Passwords go to the credential store, and only when typed.
    if (smtpPassword_->text() != smtpPasswordLoaded_)
        GlobalSettings::SetSmtpPassword(s, smtpPassword_->text());
    if (proxyPassword_->text() != proxyPasswordLoaded_)
        GlobalSettings::SetProxyPw(s, proxyPassword_->text());
    // The language: a change of a stored language needs a restart and new toolbar titles.
    const QString storedCode = storedLanguage_;
    // With nothing stored before, a first choice sets neither flag. A change from "de_de" to
    // "fr_fr" sets both.
    if (!storedCode.isEmpty() && storedCode != chosenLanguage_) {
        restartRequired_ = true;
        languageChanged_ = true;
    }
    // An empty setting already means "default", so that pair is not written. Choosing "ru_ru" with
    // nothing stored is.
    if (storedCode != chosenLanguage_ && !(storedCode.isEmpty() && chosenLanguage_ == QLatin1String("default")))
        GlobalSettings::SetLang(s, chosenLanguage_);
    toolbarPage_->WriteSettings();
    // Comes last, so that it covers everything written above.
    GlobalSettings::Sync();
}

void MainOptionsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first showing moves the focus; later ones leave it where the user had it.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // The page list takes the keyboard first: typing a page's name chooses it.
    list_->setFocus(Qt::ActiveWindowFocusReason);
}
