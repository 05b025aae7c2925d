/*
 * Builds a small dialog with a page spin box and, on OK, emits the chosen page as a 0-based
 * number. The user types pages counted from 1, and the shift to 0 happens just before the signal
 * goes out. Cancel closes the dialog without emitting.
 */
#include "panels/dlggotopage.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

DlgGoToPage::DlgGoToPage(int pageCount, QWidget* parent) : QDialog(parent) {
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DlgGoToPage"));
    resize(280, 120);
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHeightForWidth(sizePolicy().hasHeightForWidth());
    setSizePolicy(policy);
    setMaximumSize(280, 120);
    auto* outer = new QGridLayout(this);
    outer->setObjectName(QStringLiteral("gridLayout_2"));
    outer->setSizeConstraint(QLayout::SetFixedSize);
    auto* grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout"));
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("label"));
    pagesSpinBox_ = new QSpinBox(this);
    pagesSpinBox_->setObjectName(QStringLiteral("pagesSpinBox"));
    pagesSpinBox_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    pagesSpinBox_->setMinimum(1);
    maxPagesLabel_ = new QLabel(this);
    maxPagesLabel_->setObjectName(QStringLiteral("maxPagesLabel"));
    grid->addWidget(label_, 0, 0);
    grid->addWidget(pagesSpinBox_, 0, 1);
    grid->addWidget(maxPagesLabel_, 0, 2);
    outer->addLayout(grid, 0, 0);
    buttonBox_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttonBox_->setObjectName(QStringLiteral("buttonBox"));
    buttonBox_->setLayoutDirection(Qt::LeftToRight);
    buttonBox_->setCenterButtons(true);
    outer->addWidget(buttonBox_, 1, 0);
    setWindowTitle(tr("Go to page"));
    label_->setText(tr("Go to page"));
    maxPagesLabel_->setText(tr("/0"));
    connect(buttonBox_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Finds the child named "buttonBox" and wires its accepted signal to on_buttonBox_accepted, so
    // that object name must be set before this call. Being connected after QDialog::accept, the
    // slot runs once the dialog is already accepted.
    QMetaObject::connectSlotsByName(this);

    setFocusProxy(pagesSpinBox_);
    maxPagesLabel_->setText(QStringLiteral("/ ") + QString::number(pageCount));
    // With a count of 0 Qt also lowers the minimum from 1 to 0 to keep the range ordered.
    pagesSpinBox_->setMaximum(pageCount);
}

DlgGoToPage::~DlgGoToPage() = default;

void DlgGoToPage::on_buttonBox_accepted() {
    // Page 5 goes out as 4; the clamp turns the -1 of an empty document into 0.
    emit goToPage(std::max(0, pagesSpinBox_->value() - 1));
}
