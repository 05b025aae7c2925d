/*
 * Asks which pages to delete and hands the choice to the caller; it deletes nothing itself. The
 * constructor puts a PageRangeWidget into the group box, and SetPages can preset it. OK goes
 * through buttonBox_accepted, which checks the range and collects the pages, then through accept
 * to done, which checks once more before the dialog closes.
 */
#include "panels/dialogdeletepages.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QSpacerItem>
#include <cmath>

#include "app/constants.h"
#include "app/util/uitext.h"
#include "panels/pagerangewidget.h"

DialogDeletePages::DialogDeletePages(int currentPage, int pageCount, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DialogDeletePages"));
    resize(467, 280);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    groupBox_ = new QGroupBox(this);
    groupBox_->setObjectName(QStringLiteral("groupbox_PageRange"));
    groupBox_->setMinimumSize(0, 105);
    auto* inner = new QGridLayout(groupBox_);
    inner->setObjectName(QStringLiteral("gridLayout"));
    inner->setSpacing(0);
    inner->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(groupBox_, 0, 0);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("label"));
    grid->addWidget(label_, 1, 0);
    grid->addItem(new QSpacerItem(20, 43, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0);
    buttonBox_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttonBox_->setObjectName(QStringLiteral("buttonBox"));
    grid->addWidget(buttonBox_, 3, 0);
    RetranslateUi();
    connect(buttonBox_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    range_ = new PageRangeWidget(this, pageCount, currentPage, 1);
    inner->addWidget(range_);
    connect(buttonBox_, &QDialogButtonBox::accepted, this, &DialogDeletePages::buttonBox_accepted);
}

DialogDeletePages::~DialogDeletePages() = default;

void DialogDeletePages::RetranslateUi() {
    setWindowTitle(tr("Delete Page(s)"));
    label_->setText(tr("The removed page(s) cannot be recovered with undo operation."));
}

void DialogDeletePages::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
}

void DialogDeletePages::SetPages(const QList<int>& pages) {
    // An empty list leaves the selection the range widget already has.
    if (!pages.isEmpty())
        range_->SetPages(&pages);
}

void DialogDeletePages::GetPages(QList<int>& pages) {
    // Reads the range widget afresh rather than handing out pages_, and drops whatever the
    // caller's list held.
    pages.clear();
    range_->GetPages(pages, 3);
}

void DialogDeletePages::buttonBox_accepted() {
    // Returning without accept keeps the dialog open, so the user can correct the range.
    if (!range_->CheckPageRange())
        return;
    range_->GetPages(pages_, 3);
    // A range can pass the check and still yield no page; the user is told and the dialog stays
    // open.
    if (pages_.isEmpty()) {
        QMessageBox box(QMessageBox::NoIcon, QLatin1String(Pardeel::kProductName), UiText::NoPagesSelected(),
                        QMessageBox::Ok);
        box.exec();
        return;
    }
    accept();
}

void DialogDeletePages::done(int result) {
    // QDialog::accept ends up here, so an accept that bypasses the OK handler is checked too.
    // Cancel skips the check and closes even with an invalid range.
    if (result == QDialog::Accepted && !range_->CheckPageRange())
        return;
    QDialog::done(result);
}

QRect DialogDeletePages::ScaledGeometry(const QRect& geometry, int dpi) {
    if (dpi <= 110)
        return geometry;
    // At 144 dpi a 467 by 280 dialog becomes 611 by 367. The left edge moves out by half the added
    // width, 72, so the dialog stays centred horizontally, while the top edge stays put.
    const double factor = dpi / 110.0;
    const int width = static_cast<int>(std::lround(geometry.width() * factor));
    const int height = static_cast<int>(std::lround(geometry.height() * factor));
    const int left = geometry.left() - (width - geometry.width()) / 2;
    return QRect(left, geometry.top(), width, height);
}

void DialogDeletePages::showEvent(QShowEvent* event) {
    // Runs first because QDialog may still move the dialog here, and the scaling starts from the
    // resulting geometry.
    QDialog::showEvent(event);
    setGeometry(ScaledGeometry(geometry(), logicalDpiX()));
}
