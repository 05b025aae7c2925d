/*
 * Fills a scrolling column of group boxes with one button per stamp page: first the program's
 * stamp folder, then the custom stamps from the settings, then the user's folder. groupRow_ hands
 * out the rows in that order. The constructor creates the buttons, and LoadPreviews renders their
 * faces as a separate step. Manage Stamps closes the picker, runs the manager and emits
 * reloadSize; ReloadSize rebuilds only the custom buttons.
 */
#include "annotations/stampdlg.h"

#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>

#include "annotations/qstampbutton.h"
#include "annotations/stampmanagedlg.h"
#include "app/settings/globalsettings.h"
#include "app/util/files.h"
#include "engine_ext/annotwriter/annotwriter.h"

StampDlg::StampDlg(QWidget* parent, const QString& applicationFolder)
    : MenuPicker(parent), applicationFolder_(applicationFolder) {
    resize(685, 493);
    setMinimumSize(640, 480);
    setAutoFillBackground(true);
    topGrid_ = new QGridLayout(this);
    topGrid_->setObjectName(QStringLiteral("gridLayout"));
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setWidgetResizable(true);
    auto* contents = new QWidget;
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    contents->setGeometry(0, 0, 665, 424);
    groupsGrid_ = new QGridLayout(contents);
    groupsGrid_->setObjectName(QStringLiteral("gridLayout_2"));
    scroll->setWidget(contents);
    topGrid_->addWidget(scroll, 0, 0);
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("frame"));
    bar->setFrameShape(QFrame::StyledPanel);
    bar->setFrameShadow(QFrame::Raised);
    bar->setAutoFillBackground(true);
    auto* barGrid = new QGridLayout(bar);
    barGrid->setObjectName(QStringLiteral("gridLayout_3"));
    barGrid->addItem(new QSpacerItem(554, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    auto* manage = new QPushButton(tr("Manage Stamps"), bar);
    manage->setObjectName(QStringLiteral("m_pushButton_settings"));
    barGrid->addWidget(manage, 0, 1);
    topGrid_->addWidget(bar, 1, 0);

    scale_ = ScaleForDpi(logicalDpiX());
    connect(manage, &QPushButton::clicked, this, &StampDlg::pushButton_settings);
    // Needed before the folders are read, since NewButton gives the name to each button.
    userName_ = DynamicStampUserName();
    ScanStampFolder(applicationFolder_ + QStringLiteral("/stamps/"));
    LoadCustomStamps();
    ScanStampFolder(StampsFolder());
    // The Custom group stands after the program's groups, below the scroll area's groups.
    groupsGrid_->setRowStretch(groupRow_, 1);
}

StampDlg::~StampDlg() = default;

QStampButton* StampDlg::NewButton(QWidget* group, const QString& path, const QString& name, int page) {
    auto* button = new QStampButton(group);
    button->SetFilePath(path);
    button->SetName(name);
    button->SetUserName(userName_);
    button->SetPageNumber(page);
    button->SetStampMode(true);
    connect(button, &QStampButton::SetStampButton, this, &StampDlg::SetStampButton);
    return button;
}

// Subfolders are handled by recursion and get group boxes of their own; a folder named "stamps"
// has an empty title.
void StampDlg::ScanStampFolder(const QString& folder) {
    const QFileInfo folderInfo(folder);
    const QString own = QFileInfo(folderInfo.absoluteFilePath()).fileName();
    const QString title = own == QLatin1String("stamps") ? QString() : QObject::tr(own.toUtf8().constData());
    QGridLayout* grid = nullptr;
    int slot = 0;
    for (const QFileInfo& entry : StampFolderEntries(folder)) {
        if (entry.isDir()) {
            ScanStampFolder(entry.absoluteFilePath());
            continue;
        }
        // The box is made at the first file, so a folder that holds only subfolders takes no row.
        if (!grid) {
            auto* group = new QGroupBox(title);
            grid = new QGridLayout(group);
            groupsGrid_->addWidget(group, groupRow_++, 0);
        }
        // Each page becomes a button with the same path and name: a file of three pages gives
        // pages 0, 1 and 2.
        const int pages = StampFilePageCount(entry.absoluteFilePath());
        const QString name = QObject::tr(entry.baseName().toUtf8().constData());
        for (int j = 0; j < pages; ++j) {
            QStampButton* button = NewButton(grid->parentWidget(), entry.absoluteFilePath(), name, j);
            builtIn_.append(button);
            AddFiveARow(grid, button, slot);
        }
    }
}

// Also called by ReloadSize, so the group is made once and keeps its row. It stays hidden until a
// stamp with an existing file turns up.
void StampDlg::LoadCustomStamps() {
    if (!customGroup_) {
        customGroup_ = new QGroupBox(tr("Custom"));
        customGroup_->setObjectName(QStringLiteral("groupBox_custom"));
        customGrid_ = new QGridLayout(customGroup_);
        groupsGrid_->addWidget(customGroup_, groupRow_++, 0);
        customGroup_->hide();
    }
    GlobalSettings* s = GlobalSettings::Instance();
    const int count = s->BeginReadArray(QStringLiteral("Stamps"));
    int slot = 0;
    for (int i = 0; i < count; ++i) {
        s->SetArrayIndex(i);
        const QString text = GlobalSettings::GetText(s);
        const QString file = GlobalSettings::GetFileName(s);
        if (file.isEmpty() || !QFileInfo::exists(file))
            continue;
        customGroup_->show();
        QStampButton* button = NewButton(customGroup_, file, text, 0);
        custom_.append(button);
        AddFiveARow(customGrid_, button, slot);
    }
    s->EndArray();
}

void StampDlg::LoadPreviews() {
    for (QList<QStampButton*>* list : {&builtIn_, &custom_})
        for (QStampButton* button : *list) {
            // The flag is never cleared, so once set it also ends later calls at their first
            // button, and the minimum width stays as it was.
            if (stop_)
                return;
            button->LoadStampPreview(scale_);
        }
    // Room for five faces a row without scrolling sideways.
    const int wanted = groupsGrid_->sizeHint().width() + 40;
    // Only ever widens: a hint of 700 gives 740, while 580 gives 620, below the constructor's 640,
    // and changes nothing.
    if (wanted > minimumWidth())
        setMinimumWidth(wanted);
}

void StampDlg::ReloadSize() {
    // Deleting a button also takes it out of its group and grid. The list must be emptied before
    // LoadCustomStamps appends to it, or the loop below would use deleted buttons; the group is
    // hidden because loading shows it again only if a stamp is found.
    qDeleteAll(custom_);
    custom_.clear();
    customGroup_->hide();
    LoadCustomStamps();
    for (QStampButton* button : custom_)
        button->LoadStampPreview(scale_);
}

void StampDlg::SetStampButton(const QString& fileName, const QString& valueName, int PageNo, const QPixmap& pixmap) {
    emit setStampButton(fileName, valueName, PageNo, pixmap);
}

void StampDlg::pushButton_settings(bool) {
    close();
    {
        // The block ends the manager's life before reloadSize is emitted; the manager writes each
        // change to the settings as it is made, so they are current by then.
        StampManageDlg manager(nullptr, applicationFolder_);
        manager.exec();
    }
    emit reloadSize();
}

