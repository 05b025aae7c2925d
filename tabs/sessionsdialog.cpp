/*
 * Fills a tree with the sessions stored in one settings group and lets the rows be created,
 * cloned, renamed, removed, imported, exported or opened. The constructor reads the group into
 * rows, the buttons change these rows in memory, and the destructor clears the stored sessions and
 * writes the remaining rows back. Column 0 of a row is its working name; on_ItemChanged() checks
 * it and copies it into the row's session. A current session that is itself a managed one is tied
 * to its row by name alone, through previousName, so names have to stay unique and previousName
 * may change only after that comparison. Opening a session closes the dialog first and then emits
 * sessionOpened().
 */
#include "tabs/sessionsdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/settings/globalsettings.h"
#include "app/theme/iconmakers.h"
#include "app/util/files.h"

namespace {

const char kGroup[] = "ManagedSessions";

// Gives "ManagedSessions/", for lookups by full key; OpenGroup() takes the bare group name
// instead.
QString GroupPrefix() {
    return QLatin1String(kGroup) + QLatin1Char('/');
}

// The keys of the managed-sessions group (without the group prefix), in key order.
QStringList GroupKeys() {
    const QString prefix = GroupPrefix();
    QStringList keys;
    // The prefix may also stand further inside a key, and the cut then leaves a wrong rest:
    // "ab/ManagedSessions/x" loses its first 16 characters and becomes "ns/x". The lookup of
    // "ManagedSessions/ns/x" finds nothing, so that key is dropped.
    for (const QString& key : GlobalSettings::Instance()->KeysContaining(prefix)) {
        // KeysContaining cuts the prefix's length off the front of every full key holding it.
        if (!key.isEmpty() && GlobalSettings::Instance()->ValueAbsolute(prefix + key).isValid())
            keys << key;
    }
    keys.sort();
    return keys;
}

// Goes by the type of the stored value, so a value of another type in the same group is not taken
// for a session and survives the clearing in the destructor.
bool IsStoredSession(const QString& key) {
    const QVariant value = GlobalSettings::Instance()->ValueAbsolute(GroupPrefix() + key);
    return value.userType() == AppSessionMetaTypeId();
}

// Uses the locale kept in the session, not the application's default one, so two rows can show
// their dates in different formats.
QString DateText(const app_session& s, const QDateTime& time) {
    return s.locale.toString(time, QLocale::ShortFormat);
}

}  // namespace

// ---- form ------------------------------------------------------------------------------------------

void Ui_SessionsDialog::setupUi(QDialog* dialog) {
    dialog->setObjectName(QStringLiteral("SessionsDialog"));
    dialog->resize(900, 550);
    auto* grid = new QGridLayout(dialog);
    grid->setObjectName(QStringLiteral("gridLayout_2"));

    label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("label"));
    grid->addWidget(label, 0, 0);

    SessionList = new QTreeWidget(dialog);
    SessionList->setObjectName(QStringLiteral("SessionList"));
    SessionList->setColumnCount(4);
    SessionList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SessionList->setTextElideMode(Qt::ElideRight);
    SessionList->header()->setStretchLastSection(true);
    grid->addWidget(SessionList, 1, 0);

    auto* buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("HorizontalLayout"));
    buttons->setContentsMargins(-1, 0, -1, -1);
    // The object name given here is more than a label: connectSlotsByName() below uses it to find
    // the slot, so "NewButton" leads to on_NewButton_clicked(). Renaming one without the other
    // leaves the button without effect.
    auto makeButton = [dialog, buttons](const char* name) {
        auto* b = new QPushButton(dialog);
        b->setObjectName(QLatin1String(name));
        // Push buttons in a QDialog are auto-default otherwise, and Enter could then trigger one
        // of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    NewButton = makeButton("NewButton");
    CloneButton = makeButton("CloneButton");
    SwitchButton = makeButton("SwitchButton");
    ImportButton = makeButton("ImportButton");
    ExportButton = makeButton("ExportButton");
    RenameButton = makeButton("RenameButton");
    RemoveButton = makeButton("RemoveButton");
    RemoveAllButton = makeButton("RemoveAllButton");
    grid->addLayout(buttons, 2, 0);

    auto* vertical = new QVBoxLayout();
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    vertical->setContentsMargins(-1, 0, -1, -1);
    relativePaths = new QCheckBox(dialog);
    relativePaths->setObjectName(QStringLiteral("relativePaths"));
    vertical->addWidget(relativePaths);
    grid->addLayout(vertical, 4, 0);

    ButtonBox = new QDialogButtonBox(dialog);
    ButtonBox->setObjectName(QStringLiteral("ButtonBox"));
    ButtonBox->setOrientation(Qt::Horizontal);
    ButtonBox->setStandardButtons(QDialogButtonBox::Close);
    grid->addWidget(ButtonBox, 8, 0);

    retranslateUi(dialog);
    QObject::connect(ButtonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    // Close has the reject role, so this is the connection that the box's one button uses.
    QObject::connect(ButtonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Has to come after the widgets exist and have their names, since it searches the dialog's
    // children. on_ItemChanged() and on_SelectionChanged() do not fit the object_signal pattern;
    // the constructor connects them by hand.
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_SessionsDialog::retranslateUi(QDialog* dialog) {
    auto tr = [](const char* text) { return QCoreApplication::translate("SessionsDialog", text); };
    dialog->setWindowTitle(tr("Dialog"));
    label->setText(tr("Managed Sessions"));
    // The order is that of the column numbers used for the row texts, the name delegate, the
    // column widths and the stored sort column; a new or moved column has to be changed in all of
    // them.
    SessionList->setHeaderLabels({tr("Session name"), tr("Created"), tr("Last Modified"), tr("Document count")});
    NewButton->setText(tr("New"));
    CloneButton->setText(tr("Clone"));
    SwitchButton->setText(tr("Switch to"));
    ImportButton->setText(tr("Import"));
    ExportButton->setText(tr("Export"));
    RenameButton->setText(tr("Rename"));
    RemoveButton->setText(tr("Remove"));
    RemoveAllButton->setText(tr("Remove All"));
    relativePaths->setText(tr("Store paths to documents relative to session file when exporting sessions"));
}

// ---- rows ------------------------------------------------------------------------------------------

QTreeItemSessionData::QTreeItemSessionData(const app_session& s) : session(s), previousName(s.name) {
    setText(0, s.name);
    setText(1, DateText(s, s.created));
    setText(2, DateText(s, s.modified));
    setText(3, QString::number(s.documents.size()));
    // Needed by editItem(), which does not open an editor on an item without this flag. The tree
    // itself has no edit triggers, so a double click opens the session instead of editing its
    // name.
    setFlags(flags() | Qt::ItemIsEditable);
}

// The base class still moves the text between the model and this editor, through the line edit's
// text property. The limit holds for in-place editing; a name typed in the New question or taken
// from an imported file does not pass through here.
QWidget* LimitTextDelegate::createEditor(QWidget* parent,
                                         const QStyleOptionViewItem&,
                                         const QModelIndex&) const {
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(40);
    return edit;
}

// ---- dialog ----------------------------------------------------------------------------------------

SessionsDialog::SessionsDialog(QWidget* parent, app_session* session)
    : QDialog(parent), ui(new Ui_SessionsDialog), currentSession(session) {
    AppSessionMetaTypeId();
    ui->setupUi(this);
    QTreeWidget* tree = ui->SessionList;
    connect(tree, &QTreeWidget::itemDoubleClicked, this, &SessionsDialog::OpenSession);
    connect(tree, &QTreeWidget::itemChanged, this, &SessionsDialog::on_ItemChanged);
    connect(tree, &QTreeWidget::itemSelectionChanged, this, &SessionsDialog::on_SelectionChanged);

    int sortColumn = 0;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    {
        GlobalSettings* settings = GlobalSettings::OpenGroup(QLatin1String(kGroup));
        auto closer = qScopeGuard([settings] { GlobalSettings::CloseManagedSessionsGroup(settings); });
        // setupUi() has already connected the check box to its slot. Unblocked, setChecked() could
        // run that slot, which would open the group a second time and write back the value just
        // read.
        const QSignalBlocker block(ui->relativePaths);
        ui->relativePaths->setChecked(GlobalSettings::GetSaveRelativePath(settings));
        sortColumn = GlobalSettings::GetSortColumn(settings);
        sortOrder = GlobalSettings::GetSortOrder(settings);
    }
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The view does not take ownership of a delegate, so the tree is made its parent to have it
    // deleted.
    tree->setItemDelegateForColumn(0, new LimitTextDelegate(tree));

    {
        const QSignalBlocker block(tree);
        for (const QString& key : GroupKeys()) {
            bool ok = false;
            // The group's keys are not filtered by type here; one that does not load as a session
            // gets no row.
            const app_session s = LoadAppSessionFromSettings(key, &ok);
            if (ok)
                AppendRow(s);
        }
    }

    QHeaderView* header = tree->header();
    // A stored column outside the table is brought back into 0 to 3, so 7 becomes 3 and -1 becomes
    // 0.
    header->setSortIndicator(qBound(0, sortColumn, 3), sortOrder);
    const int widths[] = {350, 175, 175, 125};
    for (int c = 0; c < 4; ++c) {
        header->setSectionResizeMode(c, QHeaderView::Interactive);
        header->resizeSection(c, widths[c]);
    }
    header->setSectionsClickable(true);
    // Switching sorting on sorts at once by the header's indicator, so the indicator is set before
    // this. It also comes after the rows are loaded, which spares sorting while they are added.
    tree->setSortingEnabled(true);

    // No selection signal has come yet, so the buttons get their first state by a direct call.
    on_SelectionChanged();
    using ThemeManagerUtils::MakeActionIcon;
    ThemeManagerUtils::EnsureIconResources();
    ui->NewButton->setIcon(MakeActionIcon(QStringLiteral("document-new-insert")).Current());
    ui->CloneButton->setIcon(MakeActionIcon(QStringLiteral("edit-copy")).Current());
    ui->ImportButton->setIcon(MakeActionIcon(QStringLiteral("document-import")).Current());
    ui->ExportButton->setIcon(MakeActionIcon(QStringLiteral("document-export")).Current());
    ui->RenameButton->setIcon(MakeActionIcon(QStringLiteral("draw-pencil")).Current());
    ui->RemoveButton->setIcon(MakeActionIcon(QStringLiteral("document-delete-pages")).Current());
    ui->RemoveAllButton->setIcon(MakeActionIcon(QStringLiteral("edit-delete")).Current());
}

// The stored sessions are removed first and the rows saved afterwards. This order is what makes
// removals and renames last: a removed row is not written again, and a renamed one leaves no entry
// under its old name.
SessionsDialog::~SessionsDialog() {
    {
        GlobalSettings* settings = GlobalSettings::OpenGroup(QLatin1String(kGroup));
        auto closer = qScopeGuard([settings] { GlobalSettings::CloseManagedSessionsGroup(settings); });
        for (const QString& key : GroupKeys())
            if (IsStoredSession(key))
                settings->Remove(key);
        // The header is read while the form still exists; the constructor restores both values the
        // next time.
        const QHeaderView* header = ui->SessionList->header();
        GlobalSettings::SetSortOrder(settings, header->sortIndicatorOrder());
        GlobalSettings::SetSortColumn(settings, header->sortIndicatorSection());
    }
    for (QTreeItemSessionData* row : Rows()) {
        row->session.name = row->text(0);
        row->session.SaveToSettings();
        // The caller's session is written through the pointer here, so it has to outlive the
        // dialog; null is allowed. It takes over the row's state only if it is a managed session
        // with the row's name. If its row was removed, nothing matches and it stays as it is.
        if (currentSession && currentSession->name == row->previousName && currentSession->inSettings)
            *currentSession = row->session;
    }
    GlobalSettings::Sync();
    delete ui;
}

// An empty name passes this test; the callers deal with it separately.
bool SessionsDialog::IsValidSessionName(const QString& name) {
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

QTreeWidget* SessionsDialog::SessionList() const {
    return ui->SessionList;
}

// Gives the rows in display order, which changes with the sorting. The cast relies on top-level
// items being created by AppendRow().
QList<QTreeItemSessionData*> SessionsDialog::Rows() const {
    QList<QTreeItemSessionData*> rows;
    for (int i = 0; i < ui->SessionList->topLevelItemCount(); ++i)
        rows << static_cast<QTreeItemSessionData*>(ui->SessionList->topLevelItem(i));
    return rows;
}

// The result is a separate list of pointers, so callers can add or delete rows while they walk
// through it.
QList<QTreeItemSessionData*> SessionsDialog::SelectedRows() const {
    QList<QTreeItemSessionData*> rows;
    for (QTreeItemSessionData* row : Rows())
        if (row->isSelected())
            rows << row;
    return rows;
}

// The tree owns the new row. With its signals blocked, on_ItemChanged() does not run for the
// addition, so a caller that needs the name checked calls it afterwards. Sorting may move the row
// later: keep the pointer, not an index.
QTreeItemSessionData* SessionsDialog::AppendRow(const app_session& session) {
    auto* row = new QTreeItemSessionData(session);
    const QSignalBlocker block(ui->SessionList);
    ui->SessionList->addTopLevelItem(row);
    return row;
}

// Compares with the texts shown in the rows, case-sensitively, and returns a free name unchanged.
// With rows "A" and "A_1", asking for "A" tries "A_1", finds it taken and gives "A_2". The row
// being renamed counts too, with the text it has at that moment.
QString SessionsDialog::GetUniqueSessionName(QString name) {
    QStringList names;
    for (QTreeItemSessionData* row : Rows())
        names << row->text(0);
    if (!names.contains(name))
        return name;
    for (int n = 1; n < 9999999; ++n) {
        const QString candidate = name + QLatin1Char('_') + QString::number(n);
        if (!names.contains(candidate))
            return candidate;
    }
    return name + QStringLiteral("_9999999");
}

QTreeItemSessionData* SessionsDialog::AddSessionItem(app_session* session) {
    if (!session)
        return nullptr;
    // This changes the caller's session, not just the copy made for the row.
    if (session->name.isEmpty() || session->name == QCoreApplication::translate("app_session", "Autosave session"))
        session->name = QStringLiteral("New session");
    app_session copy = *session;
    // Runs from the end because removing an entry shifts those behind it; the indexes still to be
    // visited stay right. Documents without a path are dropped from the row's copy.
    for (int i = copy.documents.size() - 1; i >= 0; --i)
        if (copy.documents.at(i).path.isEmpty())
            copy.documents.removeAt(i);
    // The name of a session from outside the settings may be a file path, so the folder and
    // everything from the first dot are cut: "/a/work.v2.jxvsession" becomes "work". This also
    // removes slashes that a managed name may not hold.
    if (!session->inSettings) {
        copy.name = QFileInfo(session->name).baseName();
        copy.inSettings = true;
    }
    QTreeItemSessionData* row = AppendRow(copy);
    row->previousName = copy.name;
    // Has to happen before on_ItemChanged(): the current session now carries the row's name and
    // counts as managed, so it follows if the row is renamed as a duplicate, for example from
    // "report" to "report_1".
    if (!session->inSettings && session == currentSession)
        *currentSession = row->session;
    on_ItemChanged(row);
    ui->SessionList->editItem(row, 0);
    return row;
}

// At entry the row's text is the new name, while session.name and previousName still hold the old
// one. An empty, invalid or duplicate text is replaced by a name built from the old one. With rows
// "A" and "B", renaming "A" to "B" gives "A" again, since no row shows "A" at that moment; a fresh
// clone of "A" finds it taken and becomes "A_1".
void SessionsDialog::on_ItemChanged(QTreeWidgetItem* p_item) {
    auto* row = static_cast<QTreeItemSessionData*>(p_item);
    if (!row || m_handlingChange)
        return;
    // The setText() calls below emit itemChanged again; the flag makes these nested calls return
    // at once. The scope guard clears it on every way out.
    m_handlingChange = true;
    auto done = qScopeGuard([this] { m_handlingChange = false; });

    if (!IsValidSessionName(row->text(0))) {
        // The message quotes the rejected text, so it is shown before the text is cleared.
        // Clearing it then leads into the empty-name case below, which finds a replacement.
        ShowError(tr("A session name cannot hold \"/\" or \"\\\":") + QStringLiteral("\n") + row->text(0));
        row->setText(0, QString());
    }
    if (row->text(0).isEmpty()) {
        row->setText(0, GetUniqueSessionName(row->session.name));
        row->session.name = row->text(0);
    }
    for (QTreeItemSessionData* other : Rows()) {
        if (other != row && other->text(0) == row->text(0)) {
            row->setText(0, GetUniqueSessionName(row->session.name));
            row->session.name = row->text(0);
            break;
        }
    }
    // Needs the old name, so it comes before session.name is overwritten. Where a replacement was
    // chosen above, both names are already equal and no rename is reported.
    if (row->session.name != row->text(0))
        emit itemRenamed(row->session.name, row->text(0));
    row->session.name = row->text(0);
    // The match needs the name from before the change, so previousName is updated after it.
    if (currentSession && currentSession->name == row->previousName && currentSession->inSettings)
        currentSession->name = row->session.name;
    row->previousName = row->session.name;
}

// Adding rows does not change the selection and so does not lead here by itself; code that adds or
// removes rows calls this or sets the affected button.
void SessionsDialog::on_SelectionChanged() {
    const int selected = ui->SessionList->selectedItems().size();
    ui->RemoveAllButton->setEnabled(ui->SessionList->topLevelItemCount() > 0);
    ui->RemoveButton->setEnabled(selected > 0);
    ui->ExportButton->setEnabled(selected > 0);
    ui->RenameButton->setEnabled(selected == 1);
    ui->SwitchButton->setEnabled(selected == 1);
    ui->CloneButton->setEnabled(selected == 1);
    ui->NewButton->setEnabled(true);
    ui->ImportButton->setEnabled(true);
}

void SessionsDialog::on_NewButton_clicked() {
    const QString suggestion = GetUniqueSessionName(tr("New session"));
    QString name = AskNewSessionName(suggestion);
    if (name.isEmpty())
        name = tr("New session");
    if (!IsValidSessionName(name)) {
        ShowError(tr("A session name cannot hold \"/\" or \"\\\":") + QStringLiteral("\n") + name);
        return;
    }
    app_session session;
    session.created = QDateTime::currentDateTime();
    session.modified = session.created;
    // The suggestion was free, but the user may have typed a name that is taken.
    session.name = GetUniqueSessionName(name);
    // Marks the session as managed before it is added, so AddSessionItem() keeps the name whole;
    // otherwise "Plan 1.2" would be cut to "Plan 1".
    session.inSettings = true;
    QTreeItemSessionData* row = AddSessionItem(&session);
    // Accepting hides the dialog and ends its exec() loop but does not destroy the rows, so the
    // row can still be used below. The new session reaches the settings in the destructor; until
    // then a receiver of the signal has to work with the session passed to it.
    accept();
    row->session.inSettings = true;
    emit sessionOpened(row->session);
    on_SelectionChanged();
}

void SessionsDialog::on_CloneButton_clicked() {
    for (QTreeItemSessionData* source : SelectedRows()) {
        QTreeItemSessionData* row = AppendRow(source->session);
        // The clone starts with its source's name, and this call gives it a free one.
        on_ItemChanged(row);
    }
    on_SelectionChanged();
}

// Shared by the Switch button and the double click. The session is marked as managed even if it
// has not been stored yet, because the destructor will write its row.
void SessionsDialog::SwitchTo(QTreeItemSessionData* row) {
    if (!row)
        return;
    accept();
    row->session.inSettings = true;
    emit sessionOpened(row->session);
}

void SessionsDialog::on_SwitchButton_clicked() {
    const QList<QTreeItemSessionData*> rows = SelectedRows();
    if (rows.size() == 1)
        SwitchTo(rows.first());
}

void SessionsDialog::OpenSession(QTreeWidgetItem* p_session) {
    SwitchTo(static_cast<QTreeItemSessionData*>(p_session));
}

void SessionsDialog::on_RenameButton_clicked() {
    // Taken before the selection is cleared, as SelectedRows() would be empty afterwards. The new
    // name is handled by on_ItemChanged() once the editor commits it.
    const QList<QTreeItemSessionData*> rows = SelectedRows();
    ui->SessionList->clearSelection();
    if (!rows.isEmpty())
        ui->SessionList->editItem(rows.first(), 0);
}

void SessionsDialog::on_RemoveButton_clicked() {
    for (QTreeItemSessionData* row : SelectedRows()) {
        // The name is read from the row, so the signal goes out before the row is deleted.
        // Deleting an item also takes it out of the tree; its stored entry goes when the
        // destructor clears the group.
        emit itemRemoved(row->session.name);
        delete row;
    }
    if (ui->SessionList->topLevelItemCount() == 0)
        ui->RemoveAllButton->setEnabled(false);
    on_SelectionChanged();
}

void SessionsDialog::on_RemoveAllButton_clicked() {
    // Deletes the rows, so the destructor still clears the stored sessions but finds nothing to
    // write back.
    ui->SessionList->clear();
    ui->RemoveAllButton->setEnabled(false);
    on_SelectionChanged();
}

// Unlike the rows, this option is stored at once. A checked box reports 2 and an unchecked one 0,
// hence the comparison with 0.
void SessionsDialog::on_relativePaths_stateChanged(int checkedState) {
    GlobalSettings* settings = GlobalSettings::OpenGroup(QLatin1String(kGroup));
    auto closer = qScopeGuard([settings] { GlobalSettings::CloseManagedSessionsGroup(settings); });
    GlobalSettings::SetSaveRelativePath(settings, checkedState != 0);
}

void SessionsDialog::on_ExportButton_clicked() {
    QList<app_session> sessions;
    for (QTreeItemSessionData* row : SelectedRows()) {
        // Exports work on copies, so changes made to a session while it is written do not reach
        // its row.
        sessions << row->session;
        sessions.last().name = row->text(0);
    }
    if (sessions.isEmpty())
        return;
    QString folder = GlobalSettings::GetSaveFilePath(GlobalSettings::Instance(), QString());
    // Falls back to the documents folder if no folder is remembered or the remembered one no
    // longer exists.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = DocumentsFolder() + QDir::separator();
    const bool single = sessions.size() == 1;
    const QString target = ChooseExportTarget(single, folder, single ? sessions.first().name : QString());
    if (target.isEmpty())
        return;
    QStringList failed;
    for (app_session& s : sessions) {
        // For one session the target is the file itself; for several it is a folder, and the names
        // make the files: "A" in "/tmp/out" goes to "/tmp/out/A.jxvsession". A failed file does
        // not stop the others; the failures are reported together.
        const QString file =
            single ? target : target + QDir::separator() + s.name + QStringLiteral(".jxvsession");
        if (!s.SaveToFile(file))
            failed << file;
    }
    if (!failed.isEmpty())
        ShowError(tr("The session could not be written:") + QStringLiteral("\n") + failed.join(QLatin1Char('\n')));
}

void SessionsDialog::on_ImportButton_clicked() {
    const QStringList files = ChooseImportFiles();
    if (files.isEmpty())
        return;
    QStringList failed;
    for (const QString& path : files) {
        if (path.isEmpty())
            continue;
        bool ok = false;
        app_session session = LoadAppSessionFromFile(path, &ok);
        if (!ok) {
            failed << path;
            continue;
        }
        // The name comes from the file, up to its first dot, and replaces the one stored inside.
        // Rows are added as the loop goes, so "work.jxvsession" and "work.v2.jxvsession" imported
        // together become "work" and "work_1".
        QString name = QFileInfo(path).baseName();
        for (QTreeItemSessionData* row : Rows()) {
            if (row->text(0) == name) {
                name = GetUniqueSessionName(name);
                break;
            }
        }
        session.name = name;
        session.inSettings = true;
        AppendRow(session);
    }
    if (!failed.isEmpty()) {
        QString text = tr("Failed to load sessions:") + QStringLiteral("\n");
        for (const QString& path : failed)
            text += path + QStringLiteral("\n");
        ShowError(text);
    }
    // The new rows are not selected, so on_SelectionChanged() has not run and the button is
    // enabled here.
    if (ui->SessionList->topLevelItemCount() > 0)
        ui->RemoveAllButton->setEnabled(true);
}

// ---- questions -------------------------------------------------------------------------------------

QString SessionsDialog::AskNewSessionName(const QString& suggestion) {
    // Cancelling gives the same empty string as confirming an empty field; the caller cannot tell
    // them apart.
    return QInputDialog::getText(this, tr("New session name"), tr("Please write new session name:"),
                                 QLineEdit::Normal, suggestion);
}

QStringList SessionsDialog::ChooseImportFiles() {
    return QFileDialog::getOpenFileNames(this, tr("Open File"), QString(), tr("JXV session files (*.jxvsession)"));
}

QString SessionsDialog::ChooseExportTarget(bool single, const QString& folder, const QString& proposed) {
    QFileDialog dialog(this, tr("Save As..."));
    dialog.setOption(QFileDialog::DontResolveSymlinks);
    if (single) {
        dialog.setNameFilter(tr("JXV Session file (*.jxvsession)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
    } else {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setViewMode(QFileDialog::List);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
    }
    // Set before the file is selected, so that the proposed bare name is taken relative to this
    // folder.
    dialog.setDirectory(folder);
    if (single)
        dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return QDir::toNativeSeparators(dialog.selectedFiles().first());
}

// Modal: the caller goes on after the user has closed the message.
void SessionsDialog::ShowError(const QString& text) {
    QMessageBox::critical(this, tr("Error."), text, QMessageBox::Ok);
}
