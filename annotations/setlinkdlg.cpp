/*
 * Offers three ways to end the choice of a link target and hands the outcome on through
 * CloseSetLinkDlg: 1 for Set Link, 2 for Custom, 0 for Cancel or closing the window. The buttons
 * do not close the window themselves; they only report. The reported_ flag lets one result through
 * per showing, and showEvent clears it for the next use.
 */
#include "annotations/setlinkdlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "app/settings/globalsettings.h"

SetLinkDlg::SetLinkDlg(QWidget* parent) : LinkPicker(parent) {
    setObjectName(QStringLiteral("SetLinkDlg"));
    setWindowTitle(tr("Set Destination"));
    // Qt::Window makes this a window of its own even when it has a parent.
    setWindowFlags(windowFlags() | Qt::Window | Qt::WindowStaysOnTopHint);
    resize(476, 152);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("Use the scrollbars, mouse and zoom tools to select the target view, then press Set "
                                "Link to create the Link destination"),
                             this);
    label->setObjectName(QStringLiteral("label"));
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("widget"));
    auto* grid = new QGridLayout(body);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    zoom_ = new QCheckBox(tr("Set current zoom"), body);
    zoom_->setObjectName(QStringLiteral("checkBox_zoom"));
    zoom_->setChecked(GlobalSettings::GetSetCurrentZoom(GlobalSettings::Instance()));
    grid->addWidget(zoom_, 0, 0, 1, 4);
    grid->setColumnStretch(0, 1);
    auto button = [this, body, grid](const QString& text, const char* name, int column, void (SetLinkDlg::*slot)()) {
        auto* b = new QPushButton(text, body);
        b->setObjectName(QLatin1String(name));
        grid->addWidget(b, 1, column);
        connect(b, &QPushButton::clicked, this, slot);
    };
    button(tr("Set Link"), "pushButton_set", 1, &SetLinkDlg::pushButton_set);
    button(tr("Custom"), "pushButton_custom", 2, &SetLinkDlg::pushButton_custom);
    button(tr("Cancel"), "pushButton_cancel", 3, &SetLinkDlg::pushButton_cancel);
    layout->addWidget(body);
    layout->addStretch();
}

bool SetLinkDlg::IsCurrentZoom() const {
    return zoom_->isChecked();
}

void SetLinkDlg::Report(int result) {
    if (reported_)
        return;
    reported_ = true;
    emit CloseSetLinkDlg(result);
}

void SetLinkDlg::pushButton_set() {
    // Only Set Link remembers the choice of zoom.
    GlobalSettings::SetSetCurrentZoom(GlobalSettings::Instance(), zoom_->isChecked());
    // Sent after the setting is stored, so a receiver that reads the setting finds the new choice.
    Report(1);
}

void SetLinkDlg::pushButton_custom() {
    Report(2);
}

void SetLinkDlg::pushButton_cancel() {
    Report(0);
}

// Closing by the title bar counts as Cancel. After Set Link, Report(1) has already set reported_,
// so the 0 sent from here is dropped.
void SetLinkDlg::closeEvent(QCloseEvent* event) {
    Report(0);
    LinkPicker::closeEvent(event);
}

void SetLinkDlg::showEvent(QShowEvent* event) {
    LinkPicker::showEvent(event);
    reported_ = false;
    // Centres the window at its present size: 476 by 152 in a free area of 1920 by 1040 from the
    // origin puts its corner at 722, 444.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
}
