/*
 * Two modal dialogs edit one entry of a PDFActionList, addressed by its position. SetAction asks
 * the list for the entry's type number, brings up the matching page of a stacked widget and fills
 * it; on OK the accepted slot asks for the type again and writes the widgets back through the
 * list's setters. SetCurrentView or SetFieldNames has to come before SetAction, which uses the
 * page height or the field names while filling. The list is borrowed as a raw pointer, so it must
 * outlive the dialog. Neither dialog saves the list.
 */
#include "scripting/actioneditors.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/constants.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_document.h"
#include "engine_ext/actions/pdfactionlist.h"
#include "scripting/jsedit.h"

namespace {

// Wires up Cancel alone. Each editor connects accepted to its own slot, because the widgets must
// be written to the list before the dialog closes.
QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// A spin box shows its special text in place of its minimum, so 0 reads as "auto" here. The code
// that reads the top box treats 0 as no value given.
QSpinBox* AutoSpin(QWidget* parent, const char* name, const QString& suffix = QString()) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(0, 10000);
    box->setSpecialValueText(QObject::tr("auto"));
    box->setSuffix(suffix);
    return box;
}

// Fit modes by the zoom-mode box and back.
constexpr int kFitOfMode[] = {0, 1, 2, 3, 6};
// The inverse of kFitOfMode: fit 6 is entry 4 of the box, and 4 maps back to 6. Fits with no entry
// of their own, 4, 5 and 7, show as entry 0, Custom.
int ModeOfFit(int fit) {
    switch (fit) {
        case 1: return 1;
        case 2: return 2;
        case 3: return 3;
        case 6: return 4;
        default: return 0;
    }
}

// Indexed like formats_: FDF, HTML, XFDF, PDF. FDF is the absence of the other three bits, hence
// the 0.
const int kFormatFlags[] = {0, 4, 32, 256};
// The mask, 292, that separates the format from the other submit flags, which have to survive a
// change of format.
constexpr int kFormatBits = 4 | 32 | 256;

}  // namespace

// ---- EditActionSmallForm ---------------------------------------------------------------------

EditActionSmallForm::EditActionSmallForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("EditActionSmallForm"));
    setWindowTitle(tr("Action"));
    resize(539, 213);
    auto* layout = new QVBoxLayout(this);
    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("stackedWidget"));
    layout->addWidget(stack_);

    // Page 0 of the stack serves three action types, file, web link and named action. SetAction
    // changes the captions to suit, so the group, label and button are kept as members.
    auto* filePage = new QWidget;
    fileGroup_ = new QGroupBox(tr("Open/execute a File"), filePage);
    fileGroup_->setObjectName(QStringLiteral("groupBox_6"));
    auto* fileLayout = new QHBoxLayout(fileGroup_);
    fileLabel_ = new QLabel(tr("Enter a file:"), fileGroup_);
    file_ = new QLineEdit(fileGroup_);
    file_->setObjectName(QStringLiteral("lineEdit"));
    browse_ = new QPushButton(tr("Browse"), fileGroup_);
    browse_->setObjectName(QStringLiteral("pushButton_browse"));
    fileLayout->addWidget(fileLabel_);
    fileLayout->addWidget(file_);
    fileLayout->addWidget(browse_);
    (new QVBoxLayout(filePage))->addWidget(fileGroup_);
    stack_->addWidget(filePage);

    // Page 1 of the stack, for go-to actions. SetAction selects pages by number, so the order of
    // the addWidget calls matters.
    auto* goToPage = new QWidget;
    auto* goTo = new QGroupBox(tr("Goto a page"), goToPage);
    goTo->setObjectName(QStringLiteral("groupBox_5"));
    auto* grid = new QGridLayout(goTo);
    const QStringList labels = {tr("Page Number"), tr("Zoom Mode"), tr("Zoom (%)"), tr("X"), tr("Y")};
    for (int i = 0; i < labels.size(); ++i)
        grid->addWidget(new QLabel(labels[i], goTo), 0, i);
    page_ = new QSpinBox(goTo);
    page_->setObjectName(QStringLiteral("spinBox_pageNo"));
    // A provisional range; SetAction narrows it to the pages that exist once it has a document.
    page_->setRange(0, 10000);
    page_->setValue(1);
    zoomMode_ = new QComboBox(goTo);
    zoomMode_->setObjectName(QStringLiteral("comboBox_zoom_mode"));
    // The order is that of kFitOfMode and of the index tests in comboBox_zoom_mode. A new entry
    // needs a change in all three places and in ModeOfFit.
    zoomMode_->addItems({tr("Custom"), tr("Fit Page"), tr("Fit Width"), tr("Fit Height"), tr("Fit Visible")});
    // Zoom is held in percent here and as a factor in the destination, so 150 in the box is 1.5 in
    // the file.
    zoom_ = AutoSpin(goTo, "spinBox_zoom");
    zoom_->setSingleStep(25);
    left_ = AutoSpin(goTo, "spinBox_left", tr(" px"));
    top_ = AutoSpin(goTo, "spinBox_top", tr(" px"));
    grid->addWidget(page_, 1, 0);
    grid->addWidget(zoomMode_, 1, 1);
    grid->addWidget(zoom_, 1, 2);
    grid->addWidget(left_, 1, 3);
    grid->addWidget(top_, 1, 4);
    auto* legend = new QLabel(tr("auto") + QStringLiteral(" =  -1"), goTo);
    legend->setObjectName(QStringLiteral("label_6"));
    grid->addWidget(legend, 2, 0, 1, 5);
    (new QVBoxLayout(goToPage))->addWidget(goTo);
    stack_->addWidget(goToPage);

    QDialogButtonBox* buttons = OkCancel(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &EditActionSmallForm::buttonBox_accepted);
    layout->addWidget(buttons);
    // Connected after the entries are in, so filling the box does not reach the slot; the call at
    // the end of the constructor sets the first enabled state instead.
    connect(zoomMode_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &EditActionSmallForm::comboBox_zoom_mode);
    connect(browse_, &QPushButton::clicked, this, &EditActionSmallForm::pushButton_browse);
    comboBox_zoom_mode(0);
}

// Call it once per dialog and after SetCurrentView. The captions it changes and the button it
// hides are not put back, so a second action of another type would show the wrong ones. A null
// list counts as type 0: nothing is loaded, and OK merely closes the dialog.
void EditActionSmallForm::SetAction(PDFActionList* list, int position, const QString& documentFolder) {
    list_ = list;
    position_ = position;
    folder_ = documentFolder;
    // Page numbers stay within the document's pages.
    if (CPDF_Document* doc = list ? list->GetDocument() : nullptr)
        page_->setRange(1, std::max(1, doc->GetPageCount()));
    // The type numbers are those of the list: 1 is go-to, 4 a file, 6 a web link and 10 a named
    // action. The accepted slot switches on the same numbers.
    switch (list ? list->GetActionType(position) : 0) {
        case 1: {
            stack_->setCurrentIndex(1);
            CPDF_Array* dest = list->GetDest(position);
            // Without a destination array the page keeps the constructor's defaults.
            if (!dest)
                break;
            // The box counts pages from 1; the accepted slot subtracts 1 when it looks the page
            // up.
            page_->setValue(list->GetDestPageNumber(position));
            // A destination array holds the page first, then the name of the fit, then the numbers
            // that this fit takes, starting at index 2.
            const CFX_ByteString fit = dest->GetStringAt(1);
            static const char* const kFits[] = {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};
            // A missing or unknown name stays at 0 and is read as XYZ. The position in kFits is
            // the fit number used throughout.
            int fitMode = 0;
            for (int i = 0; i < 8; ++i)
                if (fit == kFits[i])
                    fitMode = i;
            zoomMode_->setCurrentIndex(ModeOfFit(fitMode));
            // setCurrentIndex emits nothing when the index stays the same, as for Custom in a new
            // dialog, so the enabled state is set by hand.
            comboBox_zoom_mode(zoomMode_->currentIndex());
            // PDF allows null for a coordinate, meaning that the viewer keeps its present value.
            // The lambda turns null, a missing entry or a non-number into the fallback, so that it
            // can be told from a real 0.
            auto number = [dest](int index, double fallback) {
                CPDF_Object* value = dest->GetDirectObjectAt(index);
                return value && value->IsNumber() ? double(dest->GetNumberAt(index)) : fallback;
            };
            // -1 stands for no top and ends up as "auto" below.
            double top = -1;
            // XYZ carries left, top and zoom at 2, 3 and 4. A null zoom becomes 0, which the box
            // shows as "auto".
            if (fitMode == 0) {
                left_->setValue(int(number(2, 0)));
                top = number(3, -1);
                zoom_->setValue(int(number(4, 0) * 100));
            } else if (fitMode == 2 || fitMode == 6) {
                // FitH and FitBH have one number, the top.
                top = number(2, -1);
            } else if (fitMode == 3 || fitMode == 7) {
                // FitV and FitBV have one number too, but it is the left edge.
                left_->setValue(int(number(2, 0)));
            }
            // PDF measures upwards from the bottom of the page, the box downwards from its top.
            // With a page height of 792, a stored top of 700 shows as 92. A top of 0 or less shows
            // as "auto".
            top_->setValue(top > 0 ? int(view_.pageHeight - top) : 0);
            break;
        }
        case 4:
            stack_->setCurrentIndex(0);
            file_->setText(list->GetFilePath(position));
            break;
        // A web link borrows the file page under other captions. Browse is hidden because there is
        // no local file to choose.
        case 6:
            stack_->setCurrentIndex(0);
            fileGroup_->setTitle(tr("Open a web link"));
            fileLabel_->setText(tr("Enter a web site:"));
            browse_->hide();
            file_->setText(list->GetURI(position));
            break;
        // Named actions use the same line edit for the bare name of the action.
        case 10:
            stack_->setCurrentIndex(0);
            fileGroup_->setTitle(tr("Named Action"));
            fileLabel_->setText(tr("Action") + QStringLiteral(":"));
            browse_->hide();
            file_->setText(list->GetNamedAction(position));
            break;
        default:
            break;
    }
}

// Enables the boxes whose numbers the chosen fit uses: Custom takes all three, Fit Width and Fit
// Visible the top, Fit Height the left edge, Fit Page none. Disabling a box leaves its value in
// place.
void EditActionSmallForm::comboBox_zoom_mode(int index) {
    zoom_->setEnabled(index == 0);
    left_->setEnabled(index == 0 || index == 3);
    top_->setEnabled(index == 0 || index == 2 || index == 4);
}

// Stores the chosen file relative to the document's folder where it can, so that the link still
// works when both are moved together. Cancelling the file dialog returns an empty string and
// leaves the line edit as it was.
void EditActionSmallForm::pushButton_browse() {
    const QString chosen = QFileDialog::getOpenFileName(this, tr("Open File"), folder_, tr("All Files (*.*)"));
    if (chosen.isEmpty())
        return;
    // With the folder /docs, the choice /docs/a/b.pdf becomes a/b.pdf. Without a folder the
    // absolute path stays. On Windows a file on another drive has no relative form and stays
    // absolute too.
    QString path = folder_.isEmpty() ? chosen : QDir(folder_).relativeFilePath(chosen);
    if (!folder_.isEmpty() && path.startsWith(folder_)) {
        path = path.mid(folder_.size());
        // The folder may come without a closing separator. The separator left at the front would
        // make the remainder look like an absolute path.
        if (path.startsWith('/') || path.startsWith('\\'))
            path = path.mid(1);
    }
    file_->setText(path);
}

// Writes the widgets back to the entry that SetAction loaded. The position is used as it was then,
// so the list must not gain or lose entries before it while the dialog is open.
void EditActionSmallForm::buttonBox_accepted() {
    switch (list_ ? list_->GetActionType(position_) : 0) {
        case 1: {
            CPDF_Document* doc = list_->GetDocument();
            // The page lookup counts from 0. If it finds no page the action stays as it was, and
            // the dialog still closes.
            CPDF_Dictionary* page = doc ? doc->GetPage(page_->value() - 1) : nullptr;
            if (!page)
                break;
            const int mode = zoomMode_->currentIndex();
            // Undoes the flip done on loading: 92 on a page 792 high gives 700 again, and "auto"
            // gives -1.
            const int top = top_->value() > 0 ? int(view_.pageHeight - top_->value()) : -1;
            // The target is named by the object number of the page, not by its index. Percent
            // turns back into a factor, so 150 is passed as 1.5 and "auto" as 0, and the table
            // turns the box entry into a fit number.
            list_->SetDestination(int(page->GetObjNum()), left_->value(), top, float(zoom_->value() / 100.0),
                                  kFitOfMode[mode], position_);
            break;
        }
        // The path goes out as UTF-8, while the web address and the action name below go out as
        // Latin-1.
        case 4: list_->SetFilePath(file_->text().toUtf8(), position_); break;
        case 6: list_->SetURI(file_->text().toLatin1(), position_); break;
        case 10: list_->SetNamedAction(file_->text().toLatin1(), position_); break;
        default: break;
    }
    accept();
}

// ---- EditActionForm --------------------------------------------------------------------------

EditActionForm::EditActionForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("EditActionForm"));
    setWindowTitle(tr("Action"));
    resize(514, 485);
    auto* layout = new QVBoxLayout(this);
    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("stackedWidget"));
    layout->addWidget(stack_);

    // Page 0 of the stack holds the script editor.
    auto* scriptPage = new QWidget;
    auto* scriptGroup = new QGroupBox(tr("Java script editor"), scriptPage);
    scriptGroup->setObjectName(QStringLiteral("groupBox_4"));
    script_ = new JSEdit(scriptGroup);
    (new QVBoxLayout(scriptGroup))->addWidget(script_);
    (new QVBoxLayout(scriptPage))->addWidget(scriptGroup);
    stack_->addWidget(scriptPage);

    // Page 1 is shared by show/hide and form reset. SetAction hides the controls that the other
    // use needs: the two select buttons for show/hide, the two radio buttons for reset.
    auto* fieldsPage = new QWidget;
    fieldsGroup_ = new QGroupBox(tr("Select Fields"), fieldsPage);
    fieldsGroup_->setObjectName(QStringLiteral("groupBox_7"));
    auto* fieldsLayout = new QVBoxLayout(fieldsGroup_);
    fieldsLabel_ = new QLabel(tr("Select Fields"), fieldsGroup_);
    fields_ = new QListWidget(fieldsGroup_);
    fields_->setObjectName(QStringLiteral("listWidget_forms"));
    selectAll_ = new QPushButton(tr("Select All"), fieldsGroup_);
    selectAll_->setObjectName(QStringLiteral("pushButton_select"));
    deselectAll_ = new QPushButton(tr("Deselect All"), fieldsGroup_);
    deselectAll_->setObjectName(QStringLiteral("pushButton_deselect"));
    // Radio buttons with the same parent exclude each other, so Hide and Show need no button
    // group. The formats and the two login choices rely on this as well, each pair or set inside
    // its own group box.
    hide_ = new QRadioButton(tr("Hide"), fieldsGroup_);
    hide_->setObjectName(QStringLiteral("radioButton_hide"));
    show_ = new QRadioButton(tr("Show"), fieldsGroup_);
    show_->setObjectName(QStringLiteral("radioButton_show"));
    auto* selectRow = new QHBoxLayout;
    selectRow->addWidget(selectAll_);
    selectRow->addWidget(deselectAll_);
    selectRow->addStretch();
    selectRow->addWidget(hide_);
    selectRow->addWidget(show_);
    fieldsLayout->addWidget(fieldsLabel_);
    fieldsLayout->addWidget(fields_);
    fieldsLayout->addLayout(selectRow);
    (new QVBoxLayout(fieldsPage))->addWidget(fieldsGroup_);
    stack_->addWidget(fieldsPage);

    // Page 2 holds form submission: format, fields, method with address, and the login for FTP.
    auto* submitPage = new QWidget;
    auto* submitLayout = new QVBoxLayout(submitPage);
    auto* format = new QGroupBox(tr("Format"), submitPage);
    format->setObjectName(QStringLiteral("groupBox"));
    auto* formatRow = new QHBoxLayout(format);
    const char* const formatNames[] = {"radioButton_fdf", "radioButton_html", "radioButton_xfdf", "radioButton_pdf"};
    const QStringList formatTexts = {tr("FDF"), tr("HTML"), tr("XFDF"), tr("PDF")};
    // The index in formats_ is also the index in kFormatFlags, so the names, texts and flags have
    // to stay in one order.
    for (int i = 0; i < 4; ++i) {
        formats_[i] = new QRadioButton(formatTexts[i], format);
        formats_[i]->setObjectName(QLatin1String(formatNames[i]));
        formatRow->addWidget(formats_[i]);
    }
    formats_[0]->setChecked(true);
    submitLayout->addWidget(format);
    auto* submitFieldsGroup = new QGroupBox(tr("Select Fields"), submitPage);
    submitFieldsGroup->setObjectName(QStringLiteral("groupBox_3"));
    auto* submitFieldsLayout = new QVBoxLayout(submitFieldsGroup);
    submitFields_ = new QListWidget(submitFieldsGroup);
    submitFields_->setObjectName(QStringLiteral("listWidget_forms_2"));
    auto* select2 = new QPushButton(tr("Select All"), submitFieldsGroup);
    select2->setObjectName(QStringLiteral("pushButton_select_2"));
    auto* deselect2 = new QPushButton(tr("Deselect All"), submitFieldsGroup);
    deselect2->setObjectName(QStringLiteral("pushButton_deselect_2"));
    auto* select2Row = new QHBoxLayout;
    select2Row->addWidget(select2);
    select2Row->addWidget(deselect2);
    select2Row->addStretch();
    submitFieldsLayout->addLayout(select2Row);
    submitFieldsLayout->addWidget(submitFields_);
    submitLayout->addWidget(submitFieldsGroup);
    auto* methodGroup = new QGroupBox(tr("Method"), submitPage);
    methodGroup->setObjectName(QStringLiteral("groupBox_2"));
    auto* methodRow = new QHBoxLayout(methodGroup);
    method_ = new QComboBox(methodGroup);
    method_->setObjectName(QStringLiteral("comboBox_method"));
    // SetURL, BuildURL and comboBox_method use these positions as numbers: 0 is a local file, 1
    // e-mail, 2 FTP and 3 HTTP.
    method_->addItems({tr("Local file"), tr("E-mail"), tr("FTP"), tr("HTTP")});
    address_ = new QLineEdit(methodGroup);
    address_->setObjectName(QStringLiteral("lineEdit_method"));
    browse_ = new QPushButton(tr("Browse"), methodGroup);
    browse_->setObjectName(QStringLiteral("pushButton_browse_2"));
    methodRow->addWidget(method_);
    methodRow->addWidget(address_);
    methodRow->addWidget(browse_);
    submitLayout->addWidget(methodGroup);
    ftp_ = new QGroupBox(submitPage);
    ftp_->setObjectName(QStringLiteral("groupBox_9"));
    auto* ftpLayout = new QFormLayout(ftp_);
    anonymous_ = new QRadioButton(tr("Use anonymous"), ftp_);
    anonymous_->setObjectName(QStringLiteral("radioButton"));
    anonymous_->setChecked(true);
    needPassword_ = new QRadioButton(tr("Need user name and password"), ftp_);
    needPassword_->setObjectName(QStringLiteral("radioButton_ftp_need_pw"));
    user_ = new QLineEdit(ftp_);
    user_->setObjectName(QStringLiteral("lineEdit_ftp_name"));
    password_ = new QLineEdit(ftp_);
    password_->setObjectName(QStringLiteral("lineEdit_ftp_pw"));
    password_->setEchoMode(QLineEdit::Password);
    // Matches the anonymous choice checked above. The toggled connections below act on changes
    // alone, so the starting state is set here.
    user_->setEnabled(false);
    password_->setEnabled(false);
    ftpLayout->addRow(anonymous_);
    ftpLayout->addRow(needPassword_);
    ftpLayout->addRow(tr("User name"), user_);
    ftpLayout->addRow(tr("Password"), password_);
    submitLayout->addWidget(ftp_);
    stack_->addWidget(submitPage);

    QDialogButtonBox* buttons = OkCancel(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &EditActionForm::buttonBox_accepted);
    layout->addWidget(buttons);
    // Choosing anonymous unchecks this button, which emits toggled(false), so one signal serves
    // both directions.
    connect(needPassword_, &QRadioButton::toggled, user_, &QLineEdit::setEnabled);
    connect(needPassword_, &QRadioButton::toggled, password_, &QLineEdit::setEnabled);
    connect(method_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &EditActionForm::comboBox_method);
    connect(browse_, &QPushButton::clicked, this, &EditActionForm::pushButton_browse);
    // The lambdas below capture by value and so carry their own copy of this one, which keeps it
    // usable after the constructor has returned.
    auto checkAll = [](QListWidget* list, bool on) {
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    };
    connect(selectAll_, &QPushButton::clicked, this, [=] { checkAll(fields_, true); });
    connect(deselectAll_, &QPushButton::clicked, this, [=] { checkAll(fields_, false); });
    connect(select2, &QPushButton::clicked, this, [=] { checkAll(submitFields_, true); });
    connect(deselect2, &QPushButton::clicked, this, [=] { checkAll(submitFields_, false); });
    comboBox_method(0);
}

// Gives every known field a checkbox. An empty list of names means that the action covers the
// whole form, so all boxes are checked; with fields A, B and C and the name B, only B is.
// SetFieldNames has to come first, since the rows come from fieldNames_.
void EditActionForm::FillCheckable(QListWidget* list, const QStringList& named) {
    list->clear();
    for (const QString& name : fieldNames_) {
        // Passing the list to the item's constructor appends the item and makes the list its
        // owner.
        auto* item = new QListWidgetItem(name, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(named.isEmpty() || named.contains(name) ? Qt::Checked : Qt::Unchecked);
    }
}

// The counterpart of FillCheckable. It returns the names in the order of the rows, which is that
// of fieldNames_; with A, B and C in the list and A and C checked it gives A, C.
QStringList EditActionForm::CheckedNames(QListWidget* list) const {
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            names << list->item(i)->text();
    // Every field checked: the action names none and so covers all.
    return names.size() == list->count() ? QStringList() : names;
}

// Loads one action and keeps its field names, flags and format as they were, so that the accepted
// slot can tell what the user changed. For show/hide and submit actions, parts that are the same
// are then not written again.
void EditActionForm::SetAction(PDFActionList* list, int position) {
    list_ = list;
    position_ = position;
    const int type = list ? list->GetActionType(position) : 0;
    originalNames_.clear();
    // The list is tested in the loop condition, so a null list passes through with no names and
    // type 0.
    for (int i = 0; list && i < list->GetFieldCount(position); ++i)
        originalNames_ << list->GetFieldName(position, i);
    // Type 14 is a script, 11 a submission, 9 show/hide and 12 a form reset; the accepted slot
    // uses the same numbers.
    switch (type) {
        case 14:
            stack_->setCurrentIndex(0);
            script_->setPlainText(list->GetJavaScript(position));
            script_->setFocus();
            break;
        case 11: {
            stack_->setCurrentIndex(2);
            // The whole flag word is kept because it holds more than the format, and the other
            // bits are written back unchanged.
            originalFlags_ = list->GetFlags(position);
            const int format = originalFlags_ & kFormatBits;
            // Flags of 34 masked with 292 leave 32, which selects index 2, XFDF. No format bit, or
            // more than one, selects index 0, FDF.
            originalFormat_ = format == 4 ? 1 : format == 32 ? 2 : format == 256 ? 3 : 0;
            formats_[originalFormat_]->setChecked(true);
            FillCheckable(submitFields_, originalNames_);
            // SetURL splits the address over the method, address and login widgets.
            SetURL(list->GetFilePath(position));
            break;
        }
        // Show/hide works with the current row rather than with checkboxes, so the plain names are
        // added and the two select buttons go away.
        case 9: {
            fieldsGroup_->setTitle(tr("Show/Hide Fields"));
            fieldsLabel_->setText(tr("Select Field"));
            selectAll_->hide();
            deselectAll_->hide();
            stack_->setCurrentIndex(1);
            (list->GetHideState(position) ? hide_ : show_)->setChecked(true);
            fields_->clear();
            fields_->addItems(fieldNames_);
            // The T entry may be one name or an array of them, so both forms are read into one
            // list.
            QStringList targets;
            CPDF_Dictionary* action = list->GetAction(position);
            if (CPDF_Array* many = action->GetArrayBy("T")) {
                for (int i = 0; i < many->GetCount(); ++i)
                    targets << many->GetUnicodeTextAt(i).ToQString();
            } else {
                targets << action->GetUnicodeTextBy("T").ToQString();
            }
            // The first row serves as a start so that the list has a current item even if no
            // target is found. Of several targets, the last one in row order ends up current.
            if (fields_->count() > 0)
                fields_->setCurrentRow(0);
            for (int i = 0; i < fields_->count(); ++i)
                if (targets.contains(fields_->item(i)->text()))
                    fields_->setCurrentRow(i);
            // The target list stays as it is unless the user picks a field.
            connect(fields_, &QListWidget::itemClicked, this, [this] { hideListEdited_ = true; });
            break;
        }
        // A reset action shares the page but has no hidden state, so the two radio buttons are
        // removed from view.
        case 12:
            fieldsGroup_->setTitle(tr("Reset Form"));
            hide_->hide();
            show_->hide();
            stack_->setCurrentIndex(1);
            FillCheckable(fields_, originalNames_);
            break;
        default:
            break;
    }
}

void EditActionForm::SetURL(const QString& url) {
    const QString lower = url.toLower();
    if (!lower.startsWith(QLatin1String("ftp://"))) {
        // Secure web addresses are web addresses too, not local files.
        const bool web = lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"));
        method_->setCurrentIndex(lower.startsWith(QLatin1String("mailto:")) ? 1 : web ? 3 : 0);
        // Called by hand because setCurrentIndex does not emit when the method is already the
        // right one.
        comboBox_method(method_->currentIndex());
        address_->setText(url);
        return;
    }
    method_->setCurrentIndex(2);
    comboBox_method(2);
    const QString rest = url.mid(6);
    // The first @ ends the login; in the example it is at 9. An @ inside a password is written %40
    // and does not cut it short. The search starts at 1, so an @ at the very front does not count
    // as the end of an empty login.
    const int at = rest.indexOf('@', 1);
    if (at < 0) {
        address_->setText(rest);
        anonymous_->setChecked(true);
        return;
    }
    // Also enables the two login boxes through the toggled connections.
    needPassword_->setChecked(true);
    address_->setText(rest.mid(at + 1));
    const QString login = rest.left(at);
    // In the example the colon is at 3, which gives the user bob and the password s@x after
    // decoding. The search starts at 1 here too, so a user name is at least one character long.
    const int colon = login.indexOf(':', 1);
    // User and password travel percent-encoded in the address.
    auto decode = [](const QString& s) { return QUrl::fromPercentEncoding(s.toUtf8()); };
    user_->setText(decode(colon < 0 ? login : login.left(colon)));
    // A login without a colon has no password; the box is cleared so that no older text remains in
    // it.
    password_->setText(colon < 0 ? QString() : decode(login.mid(colon + 1)));
}

// Puts the address together from the widgets, the reverse of SetURL. A scheme that the user typed
// is kept and a missing one is added, so loading and building again does not double it.
QString EditActionForm::BuildURL() const {
    QString text = address_->text();
    const QString lower = text.toLower();
    switch (method_->currentIndex()) {
        case 1: return lower.startsWith(QLatin1String("mailto:")) ? text : QStringLiteral("mailto:") + text;
        case 3:
            return lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"))
                       ? text
                       : QStringLiteral("http://") + text;
        case 2: {
            if (anonymous_->isChecked())
                return lower.startsWith(QLatin1String("ftp://")) ? text : QStringLiteral("ftp://") + text;
            // The login belongs between the scheme and the host, so a typed scheme is taken off
            // and put back in front of the login below.
            if (lower.startsWith(QLatin1String("ftp://")))
                text = text.mid(6);
            auto encode = [](const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
            const QString u = encode(user_->text());
            const QString p = encode(password_->text());
            // Both boxes empty amounts to no login, so no stray @ is written.
            if (u.isEmpty() && p.isEmpty())
                return QStringLiteral("ftp://") + text;
            // A password needs a name before it, so an empty user name becomes "anonymous".
            if (u.isEmpty())
                return QStringLiteral("ftp://anonymous:") + p + QLatin1Char('@') + text;
            if (p.isEmpty())
                return QStringLiteral("ftp://") + u + QLatin1Char('@') + text;
            return QStringLiteral("ftp://") + u + QLatin1Char(':') + p + QLatin1Char('@') + text;
        }
        // A local path is used as it was typed, with no scheme.
        default: return text;
    }
}

// The login group belongs to FTP and Browse to a local file. SetURL calls this as well as the
// method box.
void EditActionForm::comboBox_method(int index) {
    ftp_->setVisible(index == 2);
    browse_->setVisible(index == 0);
}

// Uses the save dialog because the form data is to be written to this file, which need not exist
// yet.
void EditActionForm::pushButton_browse() {
    QString path = QFileDialog::getSaveFileName(this, tr("Open File"), QString(), tr("All Files (*.*)"));
    if (!path.isEmpty())
        address_->setText(path);
}

// Writes back the loaded action by type. The script is set each time; submit, reset and show/hide
// actions are compared with the loaded state first and written where they differ.
void EditActionForm::buttonBox_accepted() {
    switch (list_ ? list_->GetActionType(position_) : 0) {
        case 14: list_->SetJavaScript(position_, script_->toPlainText().toUtf8()); break;
        case 11: {
            int chosen = 0;
            for (int i = 0; i < 4; ++i)
                if (formats_[i]->isChecked())
                    chosen = i;
            // Only the format bits change, and only when the user chose another format.
            if (chosen != originalFormat_)
                list_->SetFlags(position_, (originalFlags_ & ~kFormatBits) | kFormatFlags[chosen]);
            // Built once, so that the address the user is asked about is the one that is stored.
            const QString url = BuildURL();
            // The question comes up for an FTP login with a password, and only when the address
            // differs from the stored one. Pressing OK on an unchanged action therefore does not
            // ask again.
            if (method_->currentIndex() == 2 && needPassword_->isChecked() && !password_->text().isEmpty() &&
                url != list_->GetFilePath(position_)) {
                const auto answer = QMessageBox::question(
                    this, QLatin1String(Pardeel::kProductName),
                    tr("The password is written into the document as plain text: everyone with a copy of the "
                       "document can read it. Write it anyway?"));
                // Returning before accept() keeps the dialog open, so the login can be changed.
                if (answer != QMessageBox::Yes)
                    return;
            }
            if (url != list_->GetFilePath(position_))
                list_->SetFilePath(url.toUtf8(), position_);
            // An empty result stands for all fields, as it does in an action that names none, so
            // the two lists can be compared directly.
            const QStringList names = CheckedNames(submitFields_);
            if (names != originalNames_)
                list_->SetFields(position_, names);
            break;
        }
        case 12: {
            const QStringList names = CheckedNames(fields_);
            if (names != originalNames_)
                list_->SetFields(position_, names);
            break;
        }
        // Setting the target replaces what the action names with the single current field. An
        // action with several targets keeps them as long as no row was clicked.
        case 9:
            if (hideListEdited_ && fields_->currentItem())
                list_->SetHideTarget(position_, fields_->currentItem()->text().toUtf8());
            if (hide_->isChecked() != list_->GetHideState(position_))
                list_->SetHideState(hide_->isChecked(), position_);
            break;
        default: break;
    }
    // Reached for unknown types and for a null list too, so OK closes the dialog there without
    // writing.
    accept();
}
