/*
 * Runs the Document Properties dialog: the setters copy the document's state into the widgets, the
 * user edits, and pb_ok writes back only what was touched. Four change flags, for the view, the
 * opening view, the information and the actions, decide which save step has work to do; loading_
 * keeps the setters from raising them. Security follows another path: record_ is edited through
 * the password and certificate dialogs and collected by the caller after OK. SetDocument must run
 * before SetOpenDestination and SetOpenAction, because both use document_.
 */
#include "security/filesettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/util/notavailable.h"
#include "app/util/onlinehelp.h"
#include "document/qpdfdocument.h"
#include "engine/core/fx_string.h"
#include "engine/doc/cpdf_dest.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_parser.h"
#include "engine/parser/cpdf_standardsecurityhandler.h"
#include "engine_ext/actions/pdfactionlist.h"
#include "engine_ext/annotwriter/annotwriter.h"
#include "engine_ext/doc/openaction.h"
#include "panels/inspectordialogs.h"
#include "security/certificatesecuritydialog.h"
#include "security/securitydialog.h"
#include "security/securityprompts.h"

namespace {

// Indexed by the rows of the pageMode_ combo, so both must keep the same order.
const char* const kPageModes[] = {"UseNone", "UseOutlines", "UseThumbs", "UseOC", "UseAttachments"};
// Indexed by the rows of the pageLayout_ combo. Row 0, the default, has no name, because
// SaveViewerPreferences then removes the entry instead of writing one.
const char* const kLayouts[] = {"", "SinglePage", "OneColumn", "TwoPageLeft", "TwoColumnLeft", "TwoPageRight",
                                "TwoColumnRight"};
const char* const kActionKinds[] = {"GoTo", "Launch", "URI", "ResetForm", "Hide", "SubmitForm", "JavaScript"};

QCheckBox* checkBox(const char* name, const QString& text, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QLineEdit* lineEdit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// The zoom as the combo shows it: at most six significant digits, then "%".
QString percentText(double zoom) {
    // A factor of 1.5 becomes "150%", which ZoomOfText turns back into 1.5.
    return QString::number(zoom * 100.0, 'g', 6) + QLatin1Char('%');
}

}  // namespace

FileSettings::FileSettings(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Document Properties"));
    resize(528, 551);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabWidget"));
    layout->addWidget(tabs_);

    // Document Info
    auto* infoTab = new QWidget(tabs_);
    auto* infoLayout = new QVBoxLayout(infoTab);
    auto* infoGroup = new QGroupBox(tr("PDF Information"), infoTab);
    auto* infoForm = new QVBoxLayout(infoGroup);
    title_ = lineEdit("le_pdf_title", infoGroup);
    subject_ = lineEdit("le_pdf_subject", infoGroup);
    author_ = lineEdit("le_pdf_author", infoGroup);
    creator_ = lineEdit("le_pdf_creator", infoGroup);
    producer_ = lineEdit("le_pdf_producer", infoGroup);
    keywords_ = new QPlainTextEdit(infoGroup);
    keywords_->setObjectName(QStringLiteral("le_pdf_keywords"));
    const QList<QPair<QString, QWidget*>> infoRows = {{tr("Title"), title_},     {tr("Subject"), subject_},
                                                      {tr("Author"), author_},   {tr("Creator"), creator_},
                                                      {tr("Producer"), producer_}, {tr("Keywords"), keywords_}};
    for (const auto& row : infoRows) {
        infoForm->addWidget(new QLabel(row.first, infoGroup));
        infoForm->addWidget(row.second);
    }
    infoLayout->addWidget(infoGroup);
    tabs_->addTab(infoTab, tr("Document Info"));

    // Security
    auto* securityTab = new QWidget(tabs_);
    auto* securityLayout = new QVBoxLayout(securityTab);
    auto* methodRow = new QHBoxLayout;
    security_ = new QComboBox(securityTab);
    security_->setObjectName(QStringLiteral("cb_security"));
    security_->addItems({tr("No Encryption"), tr("Password Encryption"), tr("Certificate Encryption")});
    change_ = new QPushButton(tr("Change"), securityTab);
    change_->setObjectName(QStringLiteral("pushButton_change"));
    auto* methodLabel = new QLabel(tr("Security &Method:"), securityTab);
    methodLabel->setBuddy(security_);
    methodRow->addWidget(methodLabel);
    methodRow->addWidget(security_, 1);
    methodRow->addWidget(change_);
    securityLayout->addLayout(methodRow);
    auto* protect = new QGroupBox(tr("Permissions"), securityTab);
    protect->setObjectName(QStringLiteral("gb_pdf_protect"));
    auto* protectLayout = new QVBoxLayout(protect);
    // The order must match the flags array in UpdateSecurityTab. It differs from that of
    // SecurityCertificateDialog: here Assemble comes after Commenting.
    permissionBoxes_ = {checkBox("ch_pdf_print", tr("Printing the document"), protect),
                        checkBox("ch_pdf_highprint", tr("Print a high resolution version of the document"), protect),
                        checkBox("ch_pdf_accessible", tr("Content copying for accessibility"), protect),
                        checkBox("ch_pdf_copy", tr("Extract the content of the document"), protect),
                        checkBox("ch_pdf_fillandsign", tr("Fill in existing form or signature fields"), protect),
                        checkBox("ch_pdf_editnotes", tr("Commenting"), protect),
                        checkBox("ch_pdf_assemble", tr("Manage Pages and bookmarks"), protect),
                        checkBox("ch_pdf_edit", tr("Modifying document"), protect)};
    for (QCheckBox* box : permissionBoxes_) {
        // Only a display of record_; permissions are changed in the dialogs behind the Change
        // button.
        box->setEnabled(false);
        protectLayout->addWidget(box);
    }
    securityLayout->addWidget(protect);
    securityLayout->addStretch();
    tabs_->addTab(securityTab, tr("Security"));

    // Initial View
    auto* viewTab = new QWidget(tabs_);
    auto* viewLayout = new QVBoxLayout(viewTab);
    auto* destGroup = new QGroupBox(tr("Layout and Destination"), viewTab);
    auto* destForm = new QFormLayout(destGroup);
    pageMode_ = new QComboBox(destGroup);
    pageMode_->setObjectName(QStringLiteral("cb_pageMode"));
    pageMode_->addItems(
        {tr("Page Only"), tr("Bookmarks Panel"), tr("Pages Panel"), tr("Layers Panel"), tr("Attachments Panel")});
    pageLayout_ = new QComboBox(destGroup);
    pageLayout_->setObjectName(QStringLiteral("comboBox_page_layout"));
    pageLayout_->addItems({tr("Default"), tr("Single Page"), tr("Single Page Continuous"), tr("Two-Up (Facing)"),
                           tr("Two-Up Continuous (Facing)"), tr("Two-Up (Cover Page)"),
                           tr("Two-Up Continuous (Cover Page)")});
    zoom_ = new QComboBox(destGroup);
    zoom_->setObjectName(QStringLiteral("comboBox_zoom"));
    zoom_->setEditable(true);
    // A typed zoom must not become a list item, since the first six rows are addressed by number
    // when the view is loaded and read back.
    zoom_->setInsertPolicy(QComboBox::NoInsert);
    // The six named rows are tied to the row numbers in SetOpenDestination and in kNamed of
    // GetOpenViewChoice. The percentages after them are only suggestions, and their text is parsed
    // like typed input.
    zoom_->addItems({tr("Default"), tr("Actual Size"), tr("Fit Page"), tr("Fit Width"), tr("Fit Height"),
                     tr("Fit Visible"), "25%", "50%", "75%", "100%", "125%", "150%", "200%", "300%", "400%",
                     "600%"});
    auto* pageRow = new QHBoxLayout;
    openPage_ = new QSpinBox(destGroup);
    openPage_->setObjectName(QStringLiteral("sp_openpage"));
    openPage_->setMinimum(1);
    openPageLabel_ = new QLabel(tr("of :"), destGroup);
    openPageLabel_->setObjectName(QStringLiteral("label_openpage"));
    pageRow->addWidget(openPage_);
    pageRow->addWidget(openPageLabel_, 1);
    destForm->addRow(tr("Navigation Tab:"), pageMode_);
    destForm->addRow(tr("Page layout:"), pageLayout_);
    destForm->addRow(tr("Zoom:"), zoom_);
    destForm->addRow(tr("Open to Page:"), pageRow);
    viewLayout->addWidget(destGroup);
    auto* windowGroup = new QGroupBox(tr("Windows Options"), viewTab);
    auto* windowLayout = new QVBoxLayout(windowGroup);
    centerWindow_ = checkBox("checkBox_center_window", tr("Center window on screen"), windowGroup);
    docTitle_ = checkBox("checkBox_doc_title", tr("Display document title"), windowGroup);
    fullScreen_ = checkBox("checkBox_full_screen", tr("Open in Full Screen mode"), windowGroup);
    for (QCheckBox* box : {centerWindow_, docTitle_, fullScreen_})
        windowLayout->addWidget(box);
    viewLayout->addWidget(windowGroup);
    auto* uiGroup = new QGroupBox(tr("User Interface Options"), viewTab);
    auto* uiLayout = new QVBoxLayout(uiGroup);
    hideMenuBar_ = checkBox("checkBox_hide_menu_bar", tr("Hide menu bar"), uiGroup);
    hideToolBar_ = checkBox("checkBox_hide_tool_bar", tr("Hide tool bar"), uiGroup);
    hideWindowControls_ = checkBox("checkBox_hide_window_controls", tr("Hide Window Controls"), uiGroup);
    for (QCheckBox* box : {hideMenuBar_, hideToolBar_, hideWindowControls_})
        uiLayout->addWidget(box);
    viewLayout->addWidget(uiGroup);
    viewLayout->addStretch();
    tabs_->addTab(viewTab, tr("Initial View"));

    // Fonts
    fonts_ = new QTreeWidget(tabs_);
    fonts_->setObjectName(QStringLiteral("treeWidget"));
    fonts_->setColumnCount(1);
    fonts_->setHeaderLabels({tr("Fonts used in this document")});
    tabs_->addTab(fonts_, tr("Fonts"));

    // Actions
    auto* actionsTab = new QWidget(tabs_);
    auto* actionsLayout = new QVBoxLayout(actionsTab);
    auto* openGroup = new QGroupBox(tr("Document Open Actions"), actionsTab);
    auto* openLayout = new QVBoxLayout(openGroup);
    auto* addGroup = new QGroupBox(tr("Add an Action"), openGroup);
    auto* addRow = new QHBoxLayout(addGroup);
    actionKind_ = new QComboBox(addGroup);
    actionKind_->setObjectName(QStringLiteral("comboBox_action"));
    actionKind_->addItems({tr("Goto a Page View"), tr("Open/execute a File"), tr("Open a web link"),
                           tr("Reset form"), tr("Show/Hide fields"), tr("Submit a form"), tr("Run a JavaScript")});
    auto* add = new QPushButton(tr("Add"), addGroup);
    add->setObjectName(QStringLiteral("pushButton_addAction"));
    addRow->addWidget(new QLabel(tr("Action"), addGroup));
    addRow->addWidget(actionKind_, 1);
    addRow->addWidget(add);
    openLayout->addWidget(addGroup);
    auto* listGroup = new QGroupBox(tr("Actions"), openGroup);
    auto* listLayout = new QHBoxLayout(listGroup);
    actions_ = new QTreeWidget(listGroup);
    actions_->setObjectName(QStringLiteral("treeWidget_action"));
    actions_->setHeaderHidden(true);
    auto* actionButtons = new QVBoxLayout;
    actionEdit_ = new QPushButton(tr("Edit"), listGroup);
    actionEdit_->setObjectName(QStringLiteral("pushButton_action_edit"));
    actionDelete_ = new QPushButton(tr("Delete"), listGroup);
    actionDelete_->setObjectName(QStringLiteral("pushButton_action_delete"));
    actionEdit_->setEnabled(false);
    actionDelete_->setEnabled(false);
    actionButtons->addWidget(actionEdit_);
    actionButtons->addWidget(actionDelete_);
    actionButtons->addStretch();
    listLayout->addWidget(actions_, 1);
    listLayout->addLayout(actionButtons);
    openLayout->addWidget(listGroup);
    actionsLayout->addWidget(openGroup);
    tabs_->addTab(actionsTab, tr("Actions"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help,
                                         this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &FileSettings::pb_ok);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::Help), &QPushButton::clicked, this, [this] {
        // One anchor for each tab, in the order in which the tabs were added; a new tab needs its
        // anchor at the same place.
        static const char* const kAnchors[] = {"#document-info", "#security", "#initial-view", "#fonts", "#action"};
        OpenOnlineHelp(QStringLiteral("document-properties/"), QLatin1String(kAnchors[tabs_->currentIndex()]));
    });
    connect(security_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &FileSettings::cb_security_currentIndexChanged);
    connect(change_, &QPushButton::clicked, this, &FileSettings::pushButton_change_password);
    // These three small handlers only raise a flag, and only outside loading. Without the loading_
    // test, filling the dialog would look like an edit, and OK would rewrite parts of the document
    // that the user left alone.
    auto viewChanged = [this] {
        if (!loading_)
            viewChanged_ = true;
    };
    connect(pageMode_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, viewChanged);
    connect(pageLayout_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, viewChanged);
    for (QCheckBox* box : {centerWindow_, docTitle_, fullScreen_, hideMenuBar_, hideToolBar_, hideWindowControls_})
        connect(box, &QCheckBox::toggled, this, viewChanged);
    auto openViewChanged = [this] {
        if (!loading_)
            openViewChanged_ = true;
    };
    // Both signals are needed to see typed text as well as a row picked from the list.
    connect(zoom_, &QComboBox::editTextChanged, this, openViewChanged);
    connect(zoom_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, openViewChanged);
    connect(openPage_, QOverload<int>::of(&QSpinBox::valueChanged), this, openViewChanged);
    auto infoChanged = [this] {
        if (!loading_)
            infoChanged_ = true;
    };
    for (QLineEdit* edit : {title_, subject_, author_, creator_, producer_})
        connect(edit, &QLineEdit::textChanged, this, infoChanged);
    connect(keywords_, &QPlainTextEdit::textChanged, this, infoChanged);
    connect(add, &QPushButton::clicked, this, &FileSettings::addAction);
    connect(actionEdit_, &QPushButton::clicked, this, &FileSettings::editAction);
    connect(actionDelete_, &QPushButton::clicked, this, &FileSettings::pushButton_action_delete);
    connect(actions_, &QTreeWidget::itemClicked, this, &FileSettings::itemClicked);
    connect(actions_, &QTreeWidget::itemDoubleClicked, this, &FileSettings::itemClicked);
    tabs_->setCurrentIndex(0);
    // Shows the state of the still empty record, so that the tab is consistent before
    // SetSecurityInfo is called.
    UpdateSecurityTab();
}

FileSettings::~FileSettings() = default;

void FileSettings::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
}

// Adds one top item for each font with its details as children. Nothing is cleared first, so a
// second call would list the fonts twice.
void FileSettings::SetFonts(const QList<DocumentFontInfo>& fonts) {
    for (const DocumentFontInfo& font : fonts) {
        auto* item = new QTreeWidgetItem(fonts_, {font.name});
        static const char* const kTypes[] = {"", "TYPE 1", "TRUE TYPE", "TYPE 3", "CID FONT"};
        // Types outside 1 to 4 are shown with an empty type, which also keeps the index inside
        // kTypes.
        const QString type = font.fontType >= 1 && font.fontType <= 4 ? QLatin1String(kTypes[font.fontType]) : QString();
        new QTreeWidgetItem(item, {tr("Obj ID: ") + QString::number(font.objectNumber)});
        new QTreeWidgetItem(item, {tr("Family Name: ") + font.family});
        new QTreeWidgetItem(item, {tr("Type: ") + type});
        new QTreeWidgetItem(item, {tr("Embedded: ") + (font.embedded ? tr("True") : tr("False"))});
    }
}

// A documentType of 1, which the runner passes for dynamic XFA, disables Security, Initial View
// and Actions and leaves Document Info and Fonts. Neither pointer is owned here, and both must
// outlive the dialog.
void FileSettings::SetDocument(CPDF_Document* document, QPDFDocument* controller, int documentType) {
    document_ = document;
    controller_ = controller;
    if (documentType == 1)
        for (int tab : {1, 2, 4})
            tabs_->setTabEnabled(tab, false);
    if (document_)
        LoadViewerPreferences();
}

void FileSettings::SetSecurityInfo(const DocSecurityInfo& record) {
    record_ = record;
    UpdateSecurityTab();
}

void FileSettings::SetDocInfo(const DocInfo& info) {
    loading_ = true;
    title_->setText(info.title);
    subject_->setText(info.subject);
    author_->setText(info.author);
    creator_->setText(info.creator);
    producer_->setText(info.producer);
    keywords_->setPlainText(info.keywords);
    loading_ = false;
}

void FileSettings::SetPageLayout(int index) {
    loading_ = true;
    // An index outside the seven rows is pulled to the nearest one, so 9 selects the last row.
    pageLayout_->setCurrentIndex(qBound(0, index, 6));
    loading_ = false;
}

// Translates a destination array into a zoom row and a page number. Without an array it ends at
// page 1 and Default. GetOpenViewChoice goes the other way and uses the same fit numbers.
void FileSettings::SetOpenDestination(CPDF_Array* destination, int pageCount) {
    loading_ = true;
    pageCount_ = pageCount;
    int page = 0;
    int fit = 0;
    double zoom = 0;
    if (destination) {
        CPDF_Dest dest(destination);
        // A page that cannot be found gives a negative index and is shown as the first page.
        page = qMax(0, dest.GetPageIndex(document_));
        // The position in this list is the fit number used in the switch below, in kNamed and for
        // WriteOpenDestination. An unknown mode name leaves fit at 0 and is treated like XYZ.
        static const char* const kModes[] = {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};
        const CFX_ByteString mode = dest.GetModeName();
        for (int i = 0; i < 8; ++i)
            if (mode == kModes[i])
                fit = i;
        // An XYZ array is page, mode, left, top, zoom, so the zoom is element 4 and exists only
        // from five elements on. A null or any other non-number there means no zoom of its own and
        // becomes 0.
        if (fit == 0 && destination->GetCount() > 4) {
            CPDF_Object* z = destination->GetElementValue(4);
            zoom = z && z->IsNumber() ? destination->GetNumberAt(4) : 0;
        }
    }
    switch (fit) {
    case 1:
        zoom_->setCurrentIndex(2);
        break;
    case 2:
        zoom_->setCurrentIndex(3);
        break;
    case 3:
        zoom_->setCurrentIndex(4);
        break;
    case 6:
        zoom_->setCurrentIndex(5);
        break;
    case 0:
        // For XYZ, 1.0 or a negative zoom shows Actual Size, 0 shows Default, and any other value
        // is shown as text: 0.75 gives "75%". FitR, FitB and FitBV have no row of their own and
        // end in the default branch.
        if (zoom == 1.0 || zoom < 0)
            zoom_->setCurrentIndex(1);
        else if (zoom > 0)
            zoom_->setEditText(percentText(zoom));
        else
            zoom_->setCurrentIndex(0);
        break;
    default:
        zoom_->setCurrentIndex(0);
        break;
    }
    // The range goes first, because the spin box would cut a value above its old maximum. A count
    // of 0 still allows page 1. The box counts from 1, the destination from 0.
    openPage_->setRange(1, qMax(1, pageCount));
    openPage_->setValue(page + 1);
    openPageLabel_->setText(tr("of :") + QLatin1Char(' ') + QString::number(pageCount));
    loading_ = false;
}

void FileSettings::SetOpenAction(CPDF_Dictionary* action) {
    // The list gets the action's object number, or -1 if there is no action or it is written
    // directly into its parent and so has no number.
    actionList_ = std::make_unique<PDFActionList>(action && int(action->GetObjNum()) > 0 ? int(action->GetObjNum()) : -1,
                                                  action, nullptr, document_);
    UpdateActionList();
}

void FileSettings::SetCurrentTab(int index) {
    tabs_->setCurrentIndex(qBound(0, index, 4));
}

void FileSettings::SetFilePath(const QString& path) {
    // Kept for the action editor, which receives it in RunActionEditor.
    folder_ = QFileInfo(path).absolutePath();
}

// ---- security --------------------------------------------------------------------------------

void FileSettings::UpdateSecurityTab() {
    // Saved and restored instead of being set to false, so that a call made while loading does not
    // end the loading state of its caller. Changing the combo below would otherwise run
    // cb_security_currentIndexChanged and open a dialog.
    const bool wasLoading = loading_;
    loading_ = true;
    const bool flags[] = {record_.print,     record_.printHighQuality, record_.accessibility, record_.copy,
                          record_.fillForms, record_.annotate,         record_.assemble,      record_.modify};
    for (int i = 0; i < permissionBoxes_.size(); ++i)
        permissionBoxes_[i]->setChecked(flags[i]);
    // The method is worked out from the contents of record_: a password wins, then any recipient
    // data, and without either there is no encryption. Calling this after a refused or cancelled
    // change therefore puts the combo back to the method that still applies.
    if (!record_.ownerPassword.isEmpty() || !record_.userPassword.isEmpty()) {
        security_->setCurrentIndex(1);
        change_->setEnabled(true);
    } else if (record_.recipientTexts.isEmpty() && record_.recipientNames.isEmpty() &&
               record_.recipientSerials.isEmpty()) {
        // A document opened with its user password alone shows its password security too.
        const bool passwordProtected = record_.handlerKind == 1 && !record_.changed;
        security_->setCurrentIndex(passwordProtected ? 1 : 0);
        change_->setEnabled(passwordProtected);
    } else {
        security_->setCurrentIndex(2);
        change_->setEnabled(true);
    }
    loading_ = wasLoading;
}

// Decides whether the security settings may be changed, and asks for the permissions password only
// if nothing else settles it. The user gets one attempt for each call. Declining returns false
// without a message, a wrong password returns false with one.
bool FileSettings::AskPermissionsPassword() {
    const bool hasRecipients = !record_.recipientSerials.isEmpty() || !record_.recipientNames.isEmpty();
    // Certificate security may be changed only by a user who opened the document with full access.
    if (hasRecipients)
        return record_.fullAccess;
    // No question if the document is open with full access and has no passwords, if the owner
    // password is already known, or if permissions is -1, where every bit is set and nothing is
    // restricted.
    if ((record_.fullAccess && record_.userPassword.isEmpty() && record_.ownerPassword.isEmpty()) ||
        !record_.ownerPassword.isEmpty() || record_.permissions == -1)
        return true;
    CPDF_Parser* parser = document_ ? document_->GetParser() : nullptr;
    CPDF_SecurityHandler* handler = parser ? parser->GetSecurityHandler() : nullptr;
    CPDF_StandardSecurityHandler* standard = handler ? handler->GetStandardHandler() : nullptr;
    // Without a standard security handler there is no permissions password to compare with.
    if (!standard)
        return true;
    if (standard->IsOwner())
        return true;
    QString password;
    if (!SecurityPrompts::AskPassword(this, tr("Password"),
                                      tr("The document is protected. Please enter a permissions password:"),
                                      password))
        return false;
    // The same typed text can be encoded in more than one way, depending on the handler's
    // revision, so each form is tried as the owner password until one fits.
    for (const QByteArray& form : PasswordForms(password, standard->GetRevision())) {
        if (standard->CheckPassword(CFX_ByteString(form.constData(), form.size()), true)) {
            // Remembered in the record, so the next call returns early and the user is not asked
            // again while the dialog is open.
            record_.ownerPassword = password;
            record_.fullAccess = true;
            standard->SetOwnerAccess();
            return true;
        }
    }
    SecurityPrompts::Message(tr("Incorrect password. Please input the owner password."));
    return false;
}

// Picking an encryption method opens its dialog at once; picking No Encryption clears the record
// after the permission check. In both cases UpdateSecurityTab has the last word on which row is
// shown.
void FileSettings::cb_security_currentIndexChanged(int index) {
    if (loading_)
        return;
    loading_ = true;
    if (index == 1 || index == 2) {
        // Lowered before the call, because UpdateSecurityTab puts loading_ back to the value it
        // finds. Left raised, it would stay so and mute the change flags from then on.
        loading_ = false;
        pushButton_change_password();
        return;
    }
    if (AskPermissionsPassword()) {
        // Passwords and all three recipient lists must go together, since UpdateSecurityTab would
        // read any remainder as a method still in use.
        record_.userPassword.clear();
        record_.ownerPassword.clear();
        record_.permissions = -1;
        record_.changed = true;
        record_.handlerKind = 0;
        record_.recipientNames.clear();
        record_.recipientTexts.clear();
        record_.recipientSerials.clear();
        // Runs after permissions is set to -1, so that the separate permission fields are derived
        // from the new value and the boxes show it.
        DocumentPermissions::FromFlags(record_);
    }
    loading_ = false;
    UpdateSecurityTab();
}

// Edits a copy of the record in the dialog for the shown method and takes it over only when that
// dialog is accepted. Reached from the Change button and from a new choice in the combo; with No
// Encryption selected it opens nothing.
void FileSettings::pushButton_change_password() {
    // Disabled for as long as the inner dialogs run; each way out passes through
    // UpdateSecurityTab, which sets it again to suit the record.
    change_->setEnabled(false);
    const int method = security_->currentIndex();
    if ((method == 1 || method == 2) && !AskPermissionsPassword()) {
        UpdateSecurityTab();
        return;
    }
    if (method == 1) {
        SecurityDialog dialog(this);
        dialog.SetSecurityInfo(record_);
        if (dialog.exec() == QDialog::Accepted) {
            record_ = dialog.GetSecurityInfo();
            // Accepting the dialog with both passwords empty means no encryption, so the kind
            // becomes 0 and not 1.
            record_.handlerKind = record_.userPassword.isEmpty() && record_.ownerPassword.isEmpty() ? 0 : 1;
        }
    } else if (method == 2) {
        SecurityCertificateDialog dialog(this);
        dialog.SetSecurityInfo(record_);
        if (dialog.exec() == QDialog::Accepted)
            record_ = dialog.GetSecurityInfo();
    }
    UpdateSecurityTab();
}

// ---- initial view ----------------------------------------------------------------------------

void FileSettings::LoadViewerPreferences() {
    CPDF_Dictionary* root = document_ ? document_->GetRoot() : nullptr;
    if (!root)
        return;
    loading_ = true;
    CFX_ByteString nonFullScreen;
    if (CPDF_Dictionary* prefs = root->GetDictBy("ViewerPreferences")) {
        // Only a real boolean that is true checks a box; a missing entry or one of another type
        // counts as false.
        auto flag = [prefs](const char* key) {
            CPDF_Object* value = prefs->GetDirectObjectBy(key);
            return value && value->IsBoolean() && value->GetInteger() != 0;
        };
        centerWindow_->setChecked(flag("CenterWindow"));
        docTitle_->setChecked(flag("DisplayDocTitle"));
        hideMenuBar_->setChecked(flag("HideMenubar"));
        hideToolBar_->setChecked(flag("HideToolbar"));
        hideWindowControls_->setChecked(flag("HideWindowUI"));
        CPDF_Object* mode = prefs->GetDirectObjectBy("NonFullScreenPageMode");
        if (mode && mode->IsName())
            nonFullScreen = mode->GetString();
    }
    CPDF_Object* mode = root->GetDirectObjectBy("PageMode");
    if (mode && mode->IsName()) {
        CFX_ByteString shown = mode->GetString();
        // FullScreen takes the place of the panel to show in PageMode, so that panel is stored
        // apart in NonFullScreenPageMode. The combo shows that second name, and the check box
        // stands for the first.
        if (shown == "FullScreen") {
            fullScreen_->setChecked(true);
            shown = nonFullScreen;
        }
        // Starts at 1, since UseNone and unknown names simply leave the combo on its first row.
        for (int i = 1; i < 5; ++i)
            if (shown == kPageModes[i])
                pageMode_->setCurrentIndex(i);
    }
    loading_ = false;
}

// The reverse of LoadViewerPreferences. It writes the whole tab, not single entries, and pb_ok
// therefore calls it only after a change. Full screen with the Bookmarks Panel, for example, gives
// PageMode FullScreen and NonFullScreenPageMode UseOutlines.
void FileSettings::SaveViewerPreferences() {
    CPDF_Dictionary* root = document_ ? document_->GetRoot() : nullptr;
    if (!root)
        return;
    const CFX_ByteString mode = kPageModes[qBound(0, pageMode_->currentIndex(), 4)];
    CPDF_Dictionary* prefs = root->GetDictBy("ViewerPreferences");
    if (!prefs) {
        root->SetAt("ViewerPreferences", std::make_unique<CPDF_Dictionary>());
        // Fetched again, because ownership of the new dictionary has passed to the catalog and the
        // local pointer is still null.
        prefs = root->GetDictBy("ViewerPreferences");
    }
    if (fullScreen_->isChecked()) {
        root->SetAtName("PageMode", "FullScreen");
        prefs->SetAtName("NonFullScreenPageMode", mode);
    } else {
        // Outside full screen this entry has no meaning and PageMode names the panel directly; an
        // old value would only linger.
        prefs->RemoveAt("NonFullScreenPageMode");
        root->SetAtName("PageMode", mode);
    }
    prefs->SetAtBoolean("CenterWindow", centerWindow_->isChecked());
    prefs->SetAtBoolean("DisplayDocTitle", docTitle_->isChecked());
    prefs->SetAtBoolean("HideMenubar", hideMenuBar_->isChecked());
    prefs->SetAtBoolean("HideToolbar", hideToolBar_->isChecked());
    prefs->SetAtBoolean("HideWindowUI", hideWindowControls_->isChecked());
    const int layout = pageLayout_->currentIndex();
    // The default is expressed by having no entry, which leaves the layout to the viewer.
    if (layout <= 0)
        root->RemoveAt("PageLayout");
    else
        root->SetAtName("PageLayout", kLayouts[qMin(layout, 6)]);
}

float FileSettings::ZoomOfText(const QString& text) {
    QString number = text;
    number.remove(QLatin1Char('%'));
    bool ok = false;
    const double value = number.trimmed().toDouble(&ok) / 100.0;
    return ok && value > 0 ? float(value) : 1.0f;
}

FileSettings::OpenView FileSettings::GetOpenViewChoice() const {
    OpenView view;
    // From the spin box's count from 1 to the page index from 0.
    view.page = openPage_->value() - 1;
    const QString text = zoom_->currentText();
    // Row of the combo, fit number, zoom factor. Fit Visible, for example, is row 5 and gives fit
    // 6, FitBH. Default and Actual Size share fit 0 and differ only in the zoom, 0 against 1.
    static const struct {
        int index;
        int fit;
        float zoom;
    } kNamed[] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}, {3, 2, 0}, {4, 3, 0}, {5, 6, 0}};
    for (const auto& named : kNamed) {
        // Compared by text and not by the current row, because the combo is editable and typed
        // text need not agree with the row last picked.
        if (text == zoom_->itemText(named.index)) {
            view.fitMode = named.fit;
            view.zoom = named.zoom;
            return view;
        }
    }
    view.zoom = ZoomOfText(text);
    return view;
}

// OpenAction holds either an action or a plain destination, and this chooses between them. Changed
// actions win; if none are left, the destination from the Initial View tab is written in their
// place. With the actions unchanged, the destination is written only if the user touched it and no
// action exists, since it would overwrite that action.
void FileSettings::SaveOpenAction() {
    CPDF_Dictionary* root = document_ ? document_->GetRoot() : nullptr;
    if (!root)
        return;
    const int actionCount = actionList_ ? actionList_->Count() : 0;
    if (actionsChanged_ && actionList_) {
        const int first = actionList_->Save();
        root->RemoveAt("OpenAction");
        // A number above 0 is the object of the first saved action. Anything else means that there
        // is nothing to refer to, and the code goes on to write the destination.
        if (first > 0) {
            root->SetAtReference("OpenAction", document_, FX_DWORD(first));
            return;
        }
    } else if (!openViewChanged_ || actionCount > 0) {
        // Untouched, the opening action stays as the document has it.
        return;
    }
    const OpenView view = GetOpenViewChoice();
    // The page's height serves as the top coordinate, so the view begins at the upper edge of the
    // page; without a controller it is 0.
    const int top = controller_ ? int(controller_->DestPageHeight(view.page)) : 0;
    WriteOpenDestination(document_, view.page, view.fitMode, top, view.zoom);
}

// ---- document information ----------------------------------------------------------------------

void FileSettings::SaveDocInfo() {
    // Creates the information dictionary if the document has none. All six texts are then written,
    // including empty ones, which is how a cleared field reaches the document.
    CPDF_Dictionary* info = document_ ? document_->GetOrCreateInfo() : nullptr;
    if (!info)
        return;
    const QPair<const char*, QString> texts[] = {{"Title", title_->text()},       {"Subject", subject_->text()},
                                                 {"Author", author_->text()},     {"Creator", creator_->text()},
                                                 {"Producer", producer_->text()}, {"Keywords", keywords_->toPlainText()}};
    for (const auto& text : texts)
        info->SetAtString(text.first, CFX_WideString::FromQString(text.second));
}

// The only place where the dialog writes the view, information and actions into the document, so
// Cancel leaves them as they were. The security record is not written here, and wrote_ does not
// cover it: the caller checks its changed flag separately.
void FileSettings::pb_ok() {
    if (document_) {
        wrote_ = viewChanged_ || infoChanged_ || openViewChanged_ || actionsChanged_;
        if (viewChanged_)
            SaveViewerPreferences();
        // Called without a test of its own, because two flags and the number of actions decide
        // together, and SaveOpenAction weighs them itself.
        SaveOpenAction();
        if (infoChanged_)
            SaveDocInfo();
    }
    accept();
}

// ---- opening actions ---------------------------------------------------------------------------

void FileSettings::UpdateActionList() {
    // Rebuilt from the list after each change, since the items carry row numbers: once row 0 of
    // three is deleted, the old rows 1 and 2 must become 0 and 1. No item is current afterwards,
    // hence the disabled buttons.
    actions_->clear();
    actionEdit_->setEnabled(false);
    actionDelete_->setEnabled(false);
    const int count = actionList_ ? actionList_->Count() : 0;
    for (int row = 0; row < count; ++row) {
        const int type = actionList_->GetActionType(row);
        auto* item = new QTreeWidgetItem(actions_, {GetActionTypeName(type)});
        // This pair marks an item as an action. The click, edit and delete handlers accept an item
        // only if its data has exactly two elements, and take the row from the first.
        item->setData(0, Qt::UserRole, QVariantList{row, type});
    }
    // With an opening action the page number would not be saved, so the field is open only while
    // the list is empty.
    openPage_->setEnabled(count == 0);
}

void FileSettings::itemClicked(QTreeWidgetItem* item, int) {
    const QVariantList data = item ? item->data(0, Qt::UserRole).toList() : QVariantList();
    actionDelete_->setEnabled(data.size() == 2);
    actionEdit_->setEnabled(data.size() == 2);
}

// Edits the action at index within the list and returns whether the editor accepted it. A missing
// list or an index out of range returns false, which addAction and editAction treat like Cancel.
bool FileSettings::RunActionEditor(int index) {
    if (!actionList_ || index < 0 || index >= actionList_->Count())
        return false;
    const int type = actionList_->GetActionType(index);
    InspectorDialogs* dialogs = InspectorDialogs::Current();
    // The action's type picks the editor: the small one takes a view and the document's folder,
    // the full one the names of the form fields.
    if (type == 1 || type == 2 || type == 3 || type == 4 || type == 6 || type == 10) {
        dest_t view;
        // This dialog has no page view of its own to offer as a target, so the page is left at -1.
        view.pageId = -1;
        return dialogs->EditActionSmall(this, *actionList_, index, view, folder_);
    }
    return dialogs->EditActionFull(this, *actionList_, index, GetFormFieldNames(document_, true, 0));
}

void FileSettings::addAction(bool) {
    // Indexed by the rows of the actionKind_ combo; the range check below keeps a missing
    // selection, -1, away from the array.
    static const char* const kSubtypes[] = {"GoTo", "Launch", "URI", "ResetForm", "Hide", "SubmitForm", "JavaScript"};
    const int kind = actionKind_->currentIndex();
    if (!actionList_ || kind < 0 || kind >= int(sizeof(kSubtypes) / sizeof(kSubtypes[0])))
        return;
    // The action has to be in the list before it can be edited, because the editor works on a list
    // and an index. actionsChanged_ is raised only after acceptance, so an abandoned attempt does
    // not cause a save.
    const int index = actionList_->AddAction(kSubtypes[kind]);
    // An action the editor does not accept goes again, as after Cancel.
    if (!RunActionEditor(index)) {
        actionList_->RemoveAction(index);
        return;
    }
    actionsChanged_ = true;
    UpdateActionList();
}

void FileSettings::editAction(bool) {
    QTreeWidgetItem* item = actions_->currentItem();
    const QVariantList data = item ? item->data(0, Qt::UserRole).toList() : QVariantList();
    if (data.size() != 2)
        return;
    // The list is rebuilt and flagged only if the editor accepts, so Cancel also keeps the
    // selected item.
    if (RunActionEditor(data[0].toInt())) {
        actionsChanged_ = true;
        UpdateActionList();
    }
}

void FileSettings::pushButton_action_delete(bool) {
    QTreeWidgetItem* item = actions_->currentItem();
    const QVariantList data = item ? item->data(0, Qt::UserRole).toList() : QVariantList();
    if (data.size() != 2)
        return;
    const int row = data[0].toInt();
    if (!actionList_ || row < 0 || row >= actionList_->Count())
        return;
    // The list holds copies: the document's actions go only on OK.
    actionList_->RemoveAction(row);
    actionsChanged_ = true;
    UpdateActionList();
}
