/*
 * Builds the dialog's widgets in code and carries the chosen font and two options between them and
 * the settings. The constructor reads both options into the boxes and remembers them, and
 * SaveOptions later compares the boxes with those remembered values. FillFonts must run before
 * SelectFont, which looks for its entry among those already in the combo box. From then on
 * chosenFont follows the combo box through FontFamilyChange. Accepting the dialog does not write
 * the options; the caller has to call SaveOptions for that.
 */
#include "pageview/dlgchangefont.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>

#include "app/fonts/fontpickers.h"
#include "app/settings/globalsettings.h"
#include "engine/font/cpdf_font.h"

DlgChangeFont::DlgChangeFont(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DlgChangeFont"));
    resize(555, 303);
    setWindowTitle(tr("Change Font"));
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout_2"));

    labelInfo = new QLabel(this);
    labelInfo->setObjectName(QStringLiteral("label_info"));
    labelInfo->setTextFormat(Qt::AutoText);
    labelInfo->setText(tr("This font doesn't contain these characters.\nTry choosing another font."));
    grid->addWidget(labelInfo, 0, 0, 1, 2);

    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("groupBox"));
    auto* groupGrid = new QGridLayout(group);
    groupGrid->setObjectName(QStringLiteral("gridLayout"));
    auto* currentLabel = new QLabel(tr("Current font:"), group);
    currentLabel->setObjectName(QStringLiteral("label_4"));
    groupGrid->addWidget(currentLabel, 0, 0);
    labelCurrentFont = new QLabel(group);
    labelCurrentFont->setObjectName(QStringLiteral("label_current_font"));
    groupGrid->addWidget(labelCurrentFont, 0, 1, 1, 2);
    auto* changeLabel = new QLabel(tr("Change to:"), group);
    changeLabel->setObjectName(QStringLiteral("label_2"));
    groupGrid->addWidget(changeLabel, 1, 0);
    groupGrid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2);
    grid->addWidget(group, 1, 0, 1, 2);

    // A checkable group box disables its children while unchecked, so the exact match option can
    // be altered only while automatic changing is on; its own tick is kept meanwhile.
    checkBoxChangeFont = new QGroupBox(tr("Automatically change font when editing text"), this);
    checkBoxChangeFont->setObjectName(QStringLiteral("checkBox_change_font"));
    checkBoxChangeFont->setCheckable(true);
    checkBoxChangeFont->setFlat(true);
    checkBoxChangeFont->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    checkBoxChangeFont->setLayoutDirection(Qt::LeftToRight);
    auto* optionGrid = new QGridLayout(checkBoxChangeFont);
    optionGrid->setObjectName(QStringLiteral("gridLayout_51"));
    checkBoxChangeFontExact = new QCheckBox(tr("Exact match only"), checkBoxChangeFont);
    checkBoxChangeFontExact->setObjectName(QStringLiteral("checkBox_change_font_exact"));
    optionGrid->addWidget(checkBoxChangeFontExact, 0, 0);
    grid->addWidget(checkBoxChangeFont, 2, 0, 1, 2);

    buttonBox = new QDialogButtonBox(Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    // Cancel is the one standard button. The Change button is added with the accept role, and that
    // role is what makes the box emit accepted().
    buttonBox->setStandardButtons(QDialogButtonBox::Cancel);
    buttonBox->addButton(tr("Change"), QDialogButtonBox::AcceptRole);
    grid->addWidget(buttonBox, 3, 0, 1, 2);

    QFont bold = labelCurrentFont->font();
    bold.setWeight(75);
    labelInfo->setFont(bold);

    fontCombo = new QtFontComboBox(group);
    fontCombo->setToolTip(tr("<html><head/><body><p><span style=\" font-weight:600;\">Font family</span></p><p>Change "
                             "the font family</p></body></html>"));
    fontCombo->setMaxVisibleItems(20);
    groupGrid->addWidget(fontCombo, 1, 1);

    GlobalSettings* settings = GlobalSettings::Instance();
    // Kept as the baseline for SaveOptions, which writes nothing while both boxes still show these
    // values.
    initialChangeFont = GlobalSettings::GetChangeFont(settings);
    initialExactMatch = GlobalSettings::GetChangeFontExact(settings);
    checkBoxChangeFont->setChecked(initialChangeFont);
    checkBoxChangeFontExact->setChecked(initialExactMatch);

    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

DlgChangeFont::~DlgChangeFont() = default;

void DlgChangeFont::FillFonts(const QList<sys_font_list_t>* fontList) {
    FillFontComboBox(fontCombo, fontList, false);
}

void DlgChangeFont::SelectFont(CPDF_Font* font, const QString& fontPath) {
    if (font) {
        const CFX_ByteString& name = font->GetFontName();
        // A font object takes precedence over the path. The name is passed with its length, so the
        // conversion does not depend on a terminator.
        SelectComboItemByText(fontCombo, QString::fromUtf8(name.c_str(), name.GetLength()));
    } else if (!fontPath.isEmpty()) {
        SelectFontByPath(fontCombo, fontPath);
    }
    // Called directly so that chosenFont matches the preselected entry even if the user never
    // touches the combo box. The unique connection lets SelectFont run again without the slot
    // firing twice per choice.
    FontFamilyChange(fontCombo->currentText());
    connect(fontCombo, &QtFontComboBox::activatedFont, this, &DlgChangeFont::FontFamilyChange, Qt::UniqueConnection);
}

void DlgChangeFont::SetCurrentFontText(const QString& text) {
    labelCurrentFont->setText(text);
}

// The text argument is ignored; the entry's user data decides. With no current entry the data is
// an invalid variant, and chosenFont falls back to a default-constructed value.
void DlgChangeFont::FontFamilyChange(const QString&) {
    const QVariant data = fontCombo->currentData(Qt::UserRole);
    if (data.canConvert<sys_font_list_t>())
        chosenFont = data.value<sys_font_list_t>();
    else
        chosenFont = sys_font_list_t();
}

bool DlgChangeFont::SaveOptions() {
    const bool changeFont = checkBoxChangeFont->isChecked();
    const bool exact = checkBoxChangeFontExact->isChecked();
    // Returns true only when something was written. Unticking just the first box, for example,
    // makes one comparison fail, and both options are then stored.
    if (changeFont == initialChangeFont && exact == initialExactMatch)
        return false;
    GlobalSettings* settings = GlobalSettings::Instance();
    GlobalSettings::SetChangeFont(settings, changeFont);
    GlobalSettings::SetChangeFontExact(settings, exact);
    return true;
}
