/*
 * Builds a form of three check boxes above OK and Cancel, and copies flags into and out of those
 * boxes. The constructor checks none of them, so SetOptions has to run before the dialog is shown
 * if the current flags are to appear. The buttons only close the dialog with a result. GetOptions
 * reads the boxes as they stand, also after Cancel, so the caller must test the result first.
 */
#include "pages/decoration_dialogs/appearanceoptionsdlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QSpacerItem>

AppearanceOptionsDlg::AppearanceOptionsDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AppearanceOptionsDlg"));
    setWindowTitle(tr("Appearance Options"));
    resize(657, 171);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    print_ = new QCheckBox(tr("Show when printing"), this);
    print_->setObjectName(QStringLiteral("checkBox_print"));
    screen_ = new QCheckBox(tr("Show when displaying on screen"), this);
    screen_->setObjectName(QStringLiteral("checkBox_screen"));
    keepPosition_ =
        new QCheckBox(tr("Keep position and size of watermark text constant when printing on different page sizes"),
                      this);
    keepPosition_->setObjectName(QStringLiteral("checkBox_keepPos"));
    keepPosition_->setToolTip(
        tr("Stored with the watermark; this program's printing still scales the watermark with its page."));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(print_, 0, 0);
    grid->addWidget(screen_, 1, 0);
    grid->addWidget(keepPosition_, 2, 0);
    // The expanding spacer row takes the spare height, which keeps the boxes together at the top
    // and the buttons at the bottom.
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0);
    grid->addWidget(buttons, 4, 0);
}

void AppearanceOptionsDlg::SetOptions(bool showPrint, bool showScreen, bool keepPosition, bool keepPositionShown) {
    print_->setChecked(showPrint);
    screen_->setChecked(showScreen);
    keepPosition_->setChecked(keepPosition);
    keepPosition_->setVisible(keepPositionShown);
}

// Without withKeepPosition the caller's keepPosition keeps the value it had, so a box that was
// hidden cannot overwrite it.
void AppearanceOptionsDlg::GetOptions(bool& showPrint, bool& showScreen, bool& keepPosition,
                                      bool withKeepPosition) const {
    showPrint = print_->isChecked();
    showScreen = screen_->isChecked();
    if (withKeepPosition)
        keepPosition = keepPosition_->isChecked();
}
