/*
 * Lays out a caption, a row of page buttons and the widget that holds the thumbnails, and wires
 * the buttons up. Two buttons come out as the form's own signals, while the other three set off
 * signals of the thumbnail list, so whoever listens to the list hears them too. The list's
 * setEnabledEditingButtons switches all the buttons together. The form runs no page operation
 * itself.
 */
#include "panels/thumbnailform.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "app/theme/iconmakers.h"
#include "app/theme/thememanager.h"
#include "app/util/uitext.h"
#include "panels/qthumbnailslist.h"

namespace {

QFrame* VerticalLine(QWidget* parent, const char* name) {
    auto* line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

// The layout makes held a child of the form, so it is deleted with the form. list is stored and
// connected but not placed here; the caller has to put it inside held.
ThumbnailForm::ThumbnailForm(QThumbnailsList* list, QWidget* held, QWidget* parent) : QWidget(parent), list_(list) {
    setObjectName(QStringLiteral("ThumbnailForm"));
    resize(400, 300);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout"));
    grid->addLayout(row, 0, 0, 1, 2);
    auto* listGrid = new QGridLayout();
    listGrid->setObjectName(QStringLiteral("gridLayoutThumbnailList"));
    grid->addLayout(listGrid, 1, 0, 1, 2);

    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("labelThumnails"));
    row->addWidget(label_);
    struct ButtonRow {
        const char* name;
        QString tip;
        const char* icon;
    };
    // An entry without a name stands for a separator, and its icon text then serves as the object
    // name of the line.
    const ButtonRow buttons[] = {
        {"toolButton_insertBlankPages", UiText::InsertBlankPages(), "document-new-insert"},
        {"toolButton_deletePages", UiText::DeletePages(), "document-delete-pages"},
        {nullptr, QString(), "line"},
        {"toolButton_insertPages", UiText::InsertPages(), "document-import"},
        {"toolButton_extractPages", UiText::ExtractPages(), "document-export"},
        {nullptr, QString(), "line_2"},
        {"toolButton_rotatePages", UiText::RotatePages(), "document-rotate"},
    };
    QSharedPointer<ThemeManager> theme = ThemeManager::Instance();
    const QSize iconSize = ThemeManager::ToolbarIconSizeForWidget(this);
    for (const ButtonRow& b : buttons) {
        if (!b.name) {
            row->addWidget(VerticalLine(this, b.icon));
            continue;
        }
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(b.name));
        button->setText(QStringLiteral("..."));
        button->setPopupMode(QToolButton::InstantPopup);
        button->setAutoRaise(true);
        button->setToolTip(b.tip);
        button->setIconSize(iconSize);
        const ThemeManagerUtils::Icon icon = ThemeManagerUtils::MakeActionIcon(QLatin1String(b.icon));
        if (theme)
            theme->SetIcon(button, icon);
        row->addWidget(button);
        connect(list_, &QThumbnailsList::setEnabledEditingButtons, button, &QToolButton::setEnabled);
    }
    row->addStretch(1);
    listGrid->addWidget(held, 0, 0);
    label_->setText(tr("Pages"));

    // These connections have to follow the loop, and their names must match the table, because
    // Button finds the children by object name. A name that matches none gives null, and that
    // connection is not made.
    connect(Button("toolButton_insertBlankPages"), &QToolButton::clicked, this, &ThumbnailForm::signalInsertBlankPages);
    connect(Button("toolButton_deletePages"), &QToolButton::clicked, list_, &QThumbnailsList::deletePages);
    connect(Button("toolButton_insertPages"), &QToolButton::clicked, list_, &QThumbnailsList::insertPages);
    connect(Button("toolButton_extractPages"), &QToolButton::clicked, list_, &QThumbnailsList::extractPages);
    connect(Button("toolButton_rotatePages"), &QToolButton::clicked, this, &ThumbnailForm::signalRotatePages);
}

ThumbnailForm::~ThumbnailForm() = default;

QToolButton* ThumbnailForm::Button(const char* objectName) const {
    return findChild<QToolButton*>(QLatin1String(objectName));
}
