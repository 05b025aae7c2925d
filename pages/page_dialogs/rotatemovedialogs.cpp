/*
 * Collects the pages to rotate or move, along with a direction or a destination. Both dialogs take
 * the pages from a PageRangeWidget and send OK through AcceptPageRange, so they close as accepted
 * only with a range that passes. The caller may preselect pages with SetPages, and reads the
 * getters after the dialog is accepted. AddQuarterTurns is a separate helper that keeps a rotation
 * within 0 to 3.
 */
#include "pages/page_dialogs/rotatemovedialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/util/uitext.h"
#include "pages/page_dialogs/dialogmessages.h"
#include "panels/pagerangewidget.h"

// Two checks in order: the widget judges the range itself, then mode 2 is refused with a message
// if it yields no pages. In other modes an empty list passes.
bool AcceptPageRange(QWidget* dialog, PageRangeWidget* range) {
    if (!range->CheckPageRange())
        return false;
    QList<int> pages;
    range->GetPages(pages, 3);
    if (range->GetRangeMode() == 2 && pages.isEmpty()) {
        PageDialogMessages::Show(dialog, UiText::NoPagesSelected());
        return false;
    }
    return true;
}

// Works for negative sums too, because 4 is added before the second remainder: 0 with -1 turn
// gives 3, and 3 with 2 turns gives 1.
int AddQuarterTurns(int rotation, int turns) {
    return ((rotation + turns) % 4 + 4) % 4;
}

RotatePagesDlg::RotatePagesDlg(int currentPage, int pageCount, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("RotatePagesDlg"));
    resize(448, 336);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout_3"));
    auto* rangeBox = new QGroupBox(this);
    rangeBox->setObjectName(QStringLiteral("groupBoxPageRange"));
    auto* rangeGrid = new QGridLayout(rangeBox);
    rangeGrid->setObjectName(QStringLiteral("gridLayoutPageRange"));
    range_ = new PageRangeWidget(this, pageCount, currentPage, 0);
    rangeGrid->addWidget(range_, 0, 0);
    grid->addWidget(rangeBox, 0, 0);
    groupBox = new QGroupBox(this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto* directionGrid = new QGridLayout(groupBox);
    directionGrid->setObjectName(QStringLiteral("gridLayout"));
    comboBox = new QComboBox(groupBox);
    comboBox->setObjectName(QStringLiteral("comboBox"));
    // Three empty entries are made first because Retranslate sets texts by index and needs the
    // items to exist.
    comboBox->addItems({QString(), QString(), QString()});
    directionGrid->addWidget(comboBox, 0, 0);
    directionGrid->addItem(new QSpacerItem(282, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);
    grid->addWidget(groupBox, 1, 0);
    grid->addItem(new QSpacerItem(20, 18, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    grid->addWidget(buttons, 3, 0);
    connect(buttons, &QDialogButtonBox::accepted, this, &RotatePagesDlg::buttonBox_accepted);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Has to come after groupBox and comboBox are created, as it uses both.
    Retranslate();
    // Enlarges the minimum size on denser screens. At 96 dpi a size of 448 by 336 gives 96 * 448 /
    // 91 = 472 and 96 * 336 / 91 = 354; multiplying first keeps the integer division from rounding
    // the scale down to 1.
    const int dpi = logicalDpiX();
    if (dpi > 91)
        setMinimumSize(dpi * width() / 91, dpi * height() / 91);
}

// Used for the first texts and again after a language change. Replacing the item texts in place
// keeps the user's selected direction, which clearing and refilling the list would lose.
void RotatePagesDlg::Retranslate() {
    setWindowTitle(tr("Rotate Pages"));
    groupBox->setTitle(tr("Direction"));
    comboBox->setItemText(0, tr("Clockwise 90 degrees"));
    comboBox->setItemText(1, tr("180 degrees"));
    comboBox->setItemText(2, tr("Counterclockwise 90 degrees"));
}

void RotatePagesDlg::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        Retranslate();
    // The base class still gets every event, including the language change handled above.
    QDialog::changeEvent(event);
}

void RotatePagesDlg::SetPages(const QList<int>& pages) {
    range_->SetPages(&pages);
}

// Returns the row, not a number of turns: 0 is 90 degrees clockwise, 1 is 180 degrees and 2 is 90
// degrees counterclockwise. The order of the items in Retranslate is therefore part of the result.
int RotatePagesDlg::GetDirection() const {
    return comboBox->currentIndex();
}

QList<int> RotatePagesDlg::GetPages() const {
    QList<int> pages;
    range_->GetPages(pages, 3);
    return pages;
}

// On a refused range accept is not called, so the dialog stays open for correction.
void RotatePagesDlg::buttonBox_accepted() {
    if (AcceptPageRange(this, range_))
        accept();
}

// pageCount is kept because GetTarget needs it for the choice after the last page.
MovePagesDialog::MovePagesDialog(int currentPage, int pageCount, QWidget* parent)
    : QDialog(parent), pageCount_(pageCount) {
    setObjectName(QStringLiteral("MovePagesDialog"));
    setWindowTitle(tr("Move Pages"));
    resize(765, 457);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout_3"));
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame_pageRange"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    auto* frameGrid = new QGridLayout(frame);
    auto* box = new QVBoxLayout();
    box->setObjectName(QStringLiteral("verticalLayout_pageRange"));
    frameGrid->addLayout(box, 0, 0);
    range_ = new PageRangeWidget(this, pageCount, currentPage, 1);
    range_->SelectOption(0);
    box->addWidget(range_);
    // Measured after the range widget has joined the layout, so that the hint includes it and the
    // frame cannot be squeezed below its height.
    frame->setMinimumHeight(frame->minimumSizeHint().height());
    grid->addWidget(frame, 0, 0);
    auto* destination = new QGroupBox(tr("Destination:"), this);
    destination->setObjectName(QStringLiteral("groupBox_destination"));
    auto* destGrid = new QGridLayout(destination);
    rb_page_ = new QRadioButton(tr("Page"), destination);
    rb_page_->setObjectName(QStringLiteral("rb_page"));
    rb_page_->setChecked(true);
    sp_destinationPage = new QSpinBox(destination);
    sp_destinationPage->setObjectName(QStringLiteral("sp_destinationPage"));
    sp_destinationPage->setMinimumWidth(100);
    // The upper limit is at least 1, which keeps the range valid for a page count of 0.
    sp_destinationPage->setRange(1, std::max(1, pageCount));
    rb_beforeFirst = new QRadioButton(tr("Before first page"), destination);
    rb_beforeFirst->setObjectName(QStringLiteral("rb_beforeFirst"));
    rb_afterLast = new QRadioButton(tr("After last page"), destination);
    rb_afterLast->setObjectName(QStringLiteral("rb_afterLast"));
    destGrid->addWidget(rb_page_, 0, 0);
    destGrid->addWidget(sp_destinationPage, 0, 1);
    destGrid->addWidget(rb_beforeFirst, 0, 2);
    destGrid->addWidget(rb_afterLast, 0, 3);
    destGrid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 4);
    grid->addWidget(destination, 1, 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    grid->addWidget(buttons, 2, 0);
    connect(buttons, &QDialogButtonBox::accepted, this, &MovePagesDialog::buttonBox_accepted);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Page starts checked and the spin box starts enabled, so no first call to these slots is
    // needed.
    connect(rb_page_, &QRadioButton::toggled, this, &MovePagesDialog::rb_page);
    connect(rb_beforeFirst, &QRadioButton::toggled, this, &MovePagesDialog::rb_first);
    connect(rb_afterLast, &QRadioButton::toggled, this, &MovePagesDialog::rb_last);
    // Replaces the size set at the top, and comes last because the hint depends on all the widgets
    // added before.
    resize(minimumSizeHint());
}

// The three slots do the same thing: the page number can be edited only while Page is chosen. A
// switch fires two of them, and since each reads the button itself, both reach the same answer.
void MovePagesDialog::rb_page(bool) {
    sp_destinationPage->setEnabled(rb_page_->isChecked());
}

void MovePagesDialog::rb_first(bool) {
    sp_destinationPage->setEnabled(rb_page_->isChecked());
}

void MovePagesDialog::rb_last(bool) {
    sp_destinationPage->setEnabled(rb_page_->isChecked());
}

void MovePagesDialog::SetPages(const QList<int>& pages) {
    range_->SetPages(&pages);
}

// Describes the destination as a page counted from 1 and a side. In a 10-page document, before the
// first gives page 1 with after false, after the last gives page 10 with after true, and a typed 4
// gives page 4 with after true, which is the gap between pages 4 and 5.
void MovePagesDialog::GetTarget(QList<int>& pages, int& page, bool& after) const {
    after = true;
    if (rb_beforeFirst->isChecked()) {
        after = false;
        page = 1;
    } else {
        page = rb_afterLast->isChecked() ? pageCount_ : sp_destinationPage->value();
    }
    // Clears what the caller's list held, so that the result consists of the chosen range alone.
    pages.clear();
    range_->GetPages(pages, 3);
}

void MovePagesDialog::buttonBox_accepted() {
    if (AcceptPageRange(this, range_))
        accept();
}
