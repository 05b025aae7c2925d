// Find Next and Find Previous, and the comment menus of the main window: the Label menu of note
// icons, the text-markup menu with its colour choices and the Comment View menu with its filters.
#include <QAction>
#include <QColor>
#include <QMenu>
#include <QMessageBox>
#include <QResizeEvent>
#include <QWidgetAction>

#include "app/constants.h"
#include "app/settings/globalsettings.h"
#include "app/theme/iconmakers.h"
#include "app/theme/thememanager.h"
#include "app/util/uitext.h"
#include "app/widgets/qimagelabel.h"
#include "document/qpdfdocument.h"
#include "mainwindow/findbox.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindowform.h"
#include "tabs/qdoctab.h"

namespace {

// Sizes the table below and bounds the valid label types, 0 to 18. Raising it without adding an
// entry still compiles: the extra entry is zero-filled, and its null text would show as a second
// "Insert Text".
constexpr int kLabelCount = 19;
// The page tool that places a note with the current icon.
constexpr int kNoteLabelTool = 36;

// One note icon of the Label menu. The text is the untranslated source string, and null selects
// the shared UiText string instead.
struct LabelEntry {
    const char* icon;
    const char* text;
};

// The position in this table is the label type kept in the "label_type" setting and in the data of
// the menu actions. Reordering or inserting entries would therefore change the icon a stored
// number selects; 5, for instance, is Label-InsertText. The strings are only marked for
// translation here, and tr() looks them up when the menu is built.
const LabelEntry kLabels[kLabelCount] = {
    {"Label-Check-Mark", QT_TRANSLATE_NOOP("MainWindow", "Check Mark")},
    {"Label-Circle", QT_TRANSLATE_NOOP("MainWindow", "Circle")},
    {"Label-Comment", QT_TRANSLATE_NOOP("MainWindow", "Comment")},
    {"Label-Cross", QT_TRANSLATE_NOOP("MainWindow", "Cross")},
    {"Label-Help", QT_TRANSLATE_NOOP("MainWindow", "Help")},
    {"Label-InsertText", nullptr},  // the shared "Insert Text"
    {"Label-Key", QT_TRANSLATE_NOOP("MainWindow", "Key")},
    {"Label-NP", QT_TRANSLATE_NOOP("MainWindow", "New Paragraph")},
    {"Label-Text-Note", QT_TRANSLATE_NOOP("MainWindow", "Text Note")},
    {"Label-P", QT_TRANSLATE_NOOP("MainWindow", "Paragraph")},
    {"Label-Right-Arrow", QT_TRANSLATE_NOOP("MainWindow", "Right Arrow")},
    {"Label-Right-Pointer", QT_TRANSLATE_NOOP("MainWindow", "Right Pointer")},
    {"Label-Star", QT_TRANSLATE_NOOP("MainWindow", "Star")},
    {"Label-Arrow-Up", QT_TRANSLATE_NOOP("MainWindow", "Up Arrow")},
    {"Label-Up-Left-Arrow", QT_TRANSLATE_NOOP("MainWindow", "Up Left Arrow")},
    {"Label-Graph", QT_TRANSLATE_NOOP("MainWindow", "Graph")},
    {"Label-Paper-Clip", QT_TRANSLATE_NOOP("MainWindow", "Paper Clip")},
    {"Label-Attachment", QT_TRANSLATE_NOOP("MainWindow", "Attachment")},
    {"Label-Tag", QT_TRANSLATE_NOOP("MainWindow", "Tag")},
};

// A stored label type outside the menu counts as the first entry.
int ValidLabelType(int type) {
    // 18 is kept, while 19 and -1 both become 0, so the result can index kLabels directly.
    return type >= 0 && type < kLabelCount ? type : 0;
}

// Colour choices of the text-markup menu: number 1-4 fixed colours, 5 the tool's default.
struct ColorChoice {
    const char* text;
    const char* color;
};
// The position plus one is the number stored in the settings: Red is 1 and Default is 5. The black
// given to Default is just its starting colour, as setDefaultHighlightColor puts the tool's own
// default there.
const ColorChoice kColorChoices[] = {
    {QT_TRANSLATE_NOOP("MainWindow", "Red"), "#FB5B89"},
    {QT_TRANSLATE_NOOP("MainWindow", "Blue"), "#69AFF1"},
    {QT_TRANSLATE_NOOP("MainWindow", "Yellow"), "#F9CD59"},
    {QT_TRANSLATE_NOOP("MainWindow", "Green"), "#7CC867"},
    {QT_TRANSLATE_NOOP("MainWindow", "Default"), "#000000"},
};
// Counted from one, so the Default entry sits at index kDefaultChoice - 1, which is 4, and the
// loop over the fixed colours stops before it.
constexpr int kDefaultChoice = 5;

// Settings keys of a markup tool: its default colour, its current colour and its choice.
struct MarkupKeys {
    QString defaultColor, currentColor, currentIndex;
    // Used when no default colour is stored for the tool.
    QColor fallback;
};

}  // namespace

// ---- Find --------------------------------------------------------------------------------------

void MainWindow::Find(bool previous) {
    // Chooses between two sources of search terms, the Search panel and the find box, then runs
    // one search in the given direction. A missing find box counts as an empty one, so a panel
    // search can be continued without it.
    QString boxText = m_findBox ? m_findBox->Text() : QString();
    QString text;
    bool caseSensitive = false, wholeWords = false, comments = false;
    QPDFDocument* doc = CurrentDocument();
    // A search of the Search panel goes on until the find box is given a new text.
    const bool panel = doc && (boxText.isEmpty() || boxText == m_lastFindBoxText) &&
                       doc->PanelSearch(text, caseSensitive, wholeWords, comments);
    // With "abc" in the box and "abc" remembered, a panel search goes on; once the box reads
    // "abd", PanelSearch is not even asked and the box takes over.
    if (!panel) {
        if (!m_findBox)
            return;
        // There is nothing to search for yet, so the focus goes to the box for the user to type.
        if (boxText.isEmpty()) {
            m_findBox->FocusBox();
            return;
        }
        if (doc)
            doc->ClearPanelSearch();
        // From now on this text counts as unchanged, which lets a later panel search take
        // precedence until the box is edited again.
        m_lastFindBoxText = boxText;
        text = boxText;
        caseSensitive = m_findBox->IsCaseSensitive();
        wholeWords = m_findBox->IsWholeWordsOnly();
        comments = m_findBox->IsIncludeComments();
    }
    // The message below uses the same variable, so a failed search for "Foo" without case matching
    // is reported as "foo".
    if (!caseSensitive)
        text = text.toLower();
    const bool found = previous ? m_docTab->FindPrevious(text, caseSensitive, wholeWords, comments)
                                : m_docTab->FindNext(text, caseSensitive, wholeWords, comments);
    if (!found)
        QMessageBox::information(this, QLatin1String(Pardeel::kProductName),
                                 tr("Can't find :") + QLatin1Char(' ') + text);
}

void MainWindow::on_actionFind_Next_triggered() {
    Find(false);
}

void MainWindow::on_actionFind_Previous_triggered() {
    Find(true);
}

// ---- note icons --------------------------------------------------------------------------------

void MainWindow::CreateCommentLabelMenu() {
    m_labelType = ValidLabelType(GlobalSettings::Instance()->Value(QStringLiteral("label_type"), 0).toInt());
    QSharedPointer<ThemeManager> theme = ThemeManager::Instance();
    for (int i = 0; i < kLabelCount; ++i) {
        const QString text = kLabels[i].text ? tr(kLabels[i].text) : UiText::InsertText();
        auto* action = new QAction(text, this);
        action->setData(i);
        // Without a theme manager the entries are still added, just without icons.
        if (theme)
            theme->SetIcon(action, ThemeManagerUtils::MakeColorActionIcon(QLatin1String(kLabels[i].icon)));
        ui->menuCommentLabel->addAction(action);
        m_labelActions.append(action);
    }
    // One connection on the menu serves all its entries; the handler tells them apart by their
    // data.
    connect(ui->menuCommentLabel, &QMenu::triggered, this, &MainWindow::CreateNewCommentLabelAction);
}

// Makes the icon of the given action the current one and starts placing notes with it. The choice
// is stored even when no document is open, so it applies to the next one.
void MainWindow::CreateNewCommentLabelAction(QAction* act) {
    if (!act)
        return;
    // Has to come before SetTool below, so that the note tool is the last one chosen.
    on_actionHand_Tool_triggered();
    m_labelType = ValidLabelType(act->data().toInt());
    // Stored before the tool is set, so that code run by SetTool already finds the new icon in the
    // settings.
    GlobalSettings::Instance()->SetValue(QStringLiteral("label_type"), m_labelType);
    if (QPDFDocument* document = CurrentDocument())
        document->SetTool(kNoteLabelTool);
}

void MainWindow::on_labelComment() {
    // Repeats the last icon choice. value() yields null while the list is still empty, and the
    // called method ignores a null action.
    CreateNewCommentLabelAction(m_labelActions.value(ValidLabelType(m_labelType)));
}

// ---- text-markup colours ---------------------------------------------------------------------------

QAction* MainWindow::ActiveMarkupTool() const {
    // If more than one tool were checked, the first in this order would win. Null means that no
    // markup tool is on, and callers have to handle that.
    for (QAction* action : {ui->actionHighlight_Text, ui->actionStrikeout_Text, ui->actionUnderline_Text})
        if (action->isChecked())
            return action;
    return nullptr;
}

namespace {
// Any tool other than strikeout or underline, null included, gets the highlight keys. Callers
// therefore test the tool before writing with them.
MarkupKeys KeysOf(const Ui_MainWindow* ui, const QAction* tool) {
    if (tool == ui->actionStrikeout_Text)
        return {QStringLiteral("strikeout_color"), QStringLiteral("current_strikeout_color"),
                QStringLiteral("current_strikeout_index"), QColor(Qt::red)};
    if (tool == ui->actionUnderline_Text)
        return {QStringLiteral("underline_color"), QStringLiteral("current_underline_color"),
                QStringLiteral("current_underline_index"), QColor(Qt::green)};
    return {QStringLiteral("highlight_color"), QStringLiteral("current_highlight_color"),
            QStringLiteral("current_highlight_index"), QColor(Qt::yellow)};
}
}  // namespace

// Builds the menu from the three markup tools and five colour entries. The entries are appended in
// the order of kColorChoices, so m_colorChoices[i] has the stored number i + 1.
void MainWindow::CreateCommentTextMenu() {
    m_commentTextMenu = new QMenu(this);
    m_commentTextMenu->setObjectName(QStringLiteral("menuCommentText"));
    m_commentTextMenu->addAction(ui->actionHighlight_Text);
    m_commentTextMenu->addAction(ui->actionStrikeout_Text);
    m_commentTextMenu->addAction(ui->actionUnderline_Text);
    m_commentTextMenu->addSeparator();
    for (const ColorChoice& choice : kColorChoices) {
        auto* label = new QImageLabel(nullptr, tr(choice.text), QColor(QLatin1String(choice.color)));
        auto* widgetAction = new QWidgetAction(m_commentTextMenu);
        // The widget action takes ownership of the label, which is why the label is created
        // without a parent. m_colorChoices only borrows the pointers, which stay valid as long as
        // the menu does.
        widgetAction->setDefaultWidget(label);
        m_commentTextMenu->addAction(widgetAction);
        m_colorChoices.append(label);
        connect(label, &QImageLabel::Click, this, &MainWindow::menuCommentColor_Click);
    }
    connect(m_commentTextMenu, &QMenu::aboutToShow, this, &MainWindow::menuCommentText_aboutToShow);
    // triggered comes after the checked state has changed, so ActiveMarkupTool already sees the
    // new state in the slot. Checking a tool from code with setChecked does not emit it.
    for (QAction* tool : {ui->actionHighlight_Text, ui->actionStrikeout_Text, ui->actionUnderline_Text})
        connect(tool, &QAction::triggered, this, &MainWindow::setDefaultHighlightColor);
}

// Brings the colour entries in line with the active tool each time the menu opens: the four fixed
// colours can be chosen only while a markup tool is on.
void MainWindow::menuCommentText_aboutToShow() {
    const bool active = ActiveMarkupTool() != nullptr;
    for (int i = 0; i < kDefaultChoice - 1; ++i) {
        m_colorChoices[i]->setEnabled(active);
        if (!active)
            m_colorChoices[i]->setChecked(false);
    }
    if (!active) {
        m_colorChoices[kDefaultChoice - 1]->setChecked(true);
        GlobalSettings* settings = GlobalSettings::Instance();
        // Only the current colours are dropped; the stored choice numbers stay. With
        // current_highlight_index at 2, switching Highlight on again checks Blue and writes its
        // colour back.
        settings->Remove(QStringLiteral("current_highlight_color"));
        settings->Remove(QStringLiteral("current_underline_color"));
        settings->Remove(QStringLiteral("current_strikeout_color"));
    }
    m_commentTextMenu->adjustSize();
}

// Stores the clicked colour for the active tool and unchecks the entries of other colours. A click
// on Yellow with Highlight on writes that colour to current_highlight_color and 3 to
// current_highlight_index.
void MainWindow::menuCommentColor_Click(QColor color) {
    QAction* tool = ActiveMarkupTool();
    // Without a markup tool the Default choice only shows itself checked; nothing is stored.
    const MarkupKeys keys = KeysOf(ui, tool);
    GlobalSettings* settings = GlobalSettings::Instance();
    if (tool)
        settings->SetValue(keys.currentColor, color);
    for (int i = 0; i < m_colorChoices.size(); ++i) {
        if (m_colorChoices[i]->Color() != color)
            m_colorChoices[i]->setChecked(false);
        else if (tool)
            settings->SetValue(keys.currentIndex, i + 1);
    }
    // The entries are widgets that report through their own Click signal, so the menu is closed
    // here by hand.
    if (m_commentTextMenu)
        m_commentTextMenu->hide();
}

// Restores the stored colour choice of the tool that was just switched on, or shows Default in
// yellow when none is on.
void MainWindow::setDefaultHighlightColor() {
    for (QImageLabel* choice : m_colorChoices)
        choice->setChecked(false);
    QAction* tool = ActiveMarkupTool();
    const MarkupKeys keys = KeysOf(ui, tool);
    GlobalSettings* settings = GlobalSettings::Instance();
    const QColor defaultColor =
        tool ? settings->Value(keys.defaultColor, keys.fallback).value<QColor>() : QColor(Qt::yellow);
    const int number = tool ? settings->Value(keys.currentIndex, 0).toInt() : 0;
    // Must be set before the choice is read below, because Color() of the Default entry is what
    // gets stored when Default is the choice.
    m_colorChoices[kDefaultChoice - 1]->SetColor(defaultColor);
    // 0 means that no choice was stored and selects Default. A stored 2 leads to index 1, so Blue
    // is checked and #69AFF1 becomes the current colour.
    const int checked = number == 0 ? kDefaultChoice : number;
    // A stored number outside 1 to 5 leaves all entries unchecked and the stored current colour as
    // it was.
    if (checked < 1 || checked > kDefaultChoice)
        return;
    m_colorChoices[checked - 1]->setChecked(true);
    if (tool)
        settings->SetValue(keys.currentColor, m_colorChoices[checked - 1]->Color());
}

// ---- Comment View ----------------------------------------------------------------------------------

void MainWindow::CreateCommentViewMenu() {
    m_allCommentsAction = m_commentViewMenu->addAction(tr("Hide All Comments"), this, &MainWindow::MenuAllViewComments);
    // The data names what a click will do and is changed together with the text, so the handler
    // never has to compare translated strings.
    m_allCommentsAction->setData(QStringLiteral("hide_all_comments"));
    m_commentViewMenu->addAction(tr("Show All Comments with text"), this, &MainWindow::MenuAllViewCommentsWithText);
    m_commentViewMenu->addAction(ui->actionShow_Comments_List);
    m_commentViewMenu->addSeparator();
    m_typeFilterMenu = m_commentViewMenu->addMenu(tr("Show by Type"));
    m_typeFilterMenu->setObjectName(QStringLiteral("menuShowByType"));
    m_reviewerFilterMenu = m_commentViewMenu->addMenu(tr("Show by Reviewer"));
    m_reviewerFilterMenu->setObjectName(QStringLiteral("menuShowByReviewer"));
    QAction* all = m_reviewerFilterMenu->addAction(tr("All Reviewers"));
    all->setCheckable(true);
    all->setChecked(true);
    m_statusFilterMenu = m_commentViewMenu->addMenu(tr("Show by Status"));
    m_statusFilterMenu->setObjectName(QStringLiteral("menuShowByStatus"));
    m_commentViewMenu->addSeparator();
    // The argument limits the deletion to the visible comments; this entry passes false, the next
    // one true.
    m_commentViewMenu->addAction(tr("Delete All Comments"), this, [this] { m_docTab->DeleteAllComments(false); });
    m_commentViewMenu->addAction(tr("Delete All Visible Comments"), this,
                                 [this] { m_docTab->DeleteAllComments(true); });
    // The filter handlers are connected to the submenus, not to their entries, so the connections
    // outlast the rebuilding of the entries at each opening.
    connect(m_typeFilterMenu, &QMenu::triggered, this, &MainWindow::MenuViewCommentsType);
    connect(m_reviewerFilterMenu, &QMenu::triggered, this, &MainWindow::MenuViewCommentsReviewer);
    connect(m_statusFilterMenu, &QMenu::triggered, this, &MainWindow::MenuViewCommentsStatus);
    connect(m_commentViewMenu, &QMenu::aboutToShow, this, &MainWindow::MenuViewComments_aboutToShow);
    connect(ui->menuComments, &QMenu::aboutToShow, this, &MainWindow::MenuComments_aboutToShow);
}

// The list can be shown or hidden by other means than this menu, so its text is worked out at each
// opening.
void MainWindow::MenuComments_aboutToShow() {
    ui->actionShow_Comments_List->setText(m_docTab->IsCommentsListShown() ? tr("Hide Comments List")
                                                                          : tr("Show Comments List"));
}

// Brings the whole menu up to date from the tab's state just before it is shown, so the filter
// handlers need not update any check marks themselves.
void MainWindow::MenuViewComments_aboutToShow() {
    MenuComments_aboutToShow();
    if (m_docTab->AreAllCommentsShown()) {
        m_allCommentsAction->setText(tr("Hide All Comments"));
        m_allCommentsAction->setData(QStringLiteral("hide_all_comments"));
    } else {
        m_allCommentsAction->setText(tr("Show All Comments"));
        m_allCommentsAction->setData(QStringLiteral("show_all_comments"));
    }

    // clear() also deletes the old entries, as the menu owns them, so no pointer to them may be
    // kept between openings.
    m_reviewerFilterMenu->clear();
    // This entry carries no data, so a click on it reaches ToggleReviewerFilter as an empty name.
    QAction* all = m_reviewerFilterMenu->addAction(tr("All Reviewers"));
    all->setCheckable(true);
    m_reviewerFilterMenu->addSeparator();
    QStringList reviewers;
    // The call returns the names being filtered on and fills reviewers with the names to list. An
    // empty filter means no restriction, hence the check on All Reviewers.
    const QStringList filter = m_docTab->GetReviewerFilter(reviewers);
    all->setChecked(filter.isEmpty());
    for (const QString& name : reviewers) {
        QAction* entry = m_reviewerFilterMenu->addAction(name);
        entry->setCheckable(true);
        entry->setData(name);
        entry->setChecked(filter.contains(name));
    }

    // An entry's data is its position in texts, and the same number is looked up in the filter. A
    // type filter holding 1 and 4 checks Notes and Stamps, and a click on Stamps sends 4 back. The
    // order of the texts below must therefore match the numbers the tab uses.
    auto fill = [](QMenu* menu, const QStringList& texts, const QList<int>& checked) {
        menu->clear();
        for (int i = 0; i < texts.size(); ++i) {
            QAction* entry = menu->addAction(texts[i]);
            entry->setCheckable(true);
            entry->setData(i);
            entry->setChecked(checked.contains(i));
        }
    };
    fill(m_typeFilterMenu,
         {tr("All Types"), tr("Notes"), tr("Drawing"), tr("Text Editing Markups"), tr("Stamps"), tr("Attachments")},
         m_docTab->GetTypeFilter());
    fill(m_statusFilterMenu,
         {tr("All Status"), tr("None"), UiText::Accepted(), UiText::Cancelled(), UiText::Completed(),
          UiText::Rejected()},
         m_docTab->GetStatusFilter());
}

// Carries out what the entry offered when the menu was opened, going by its data. Other data does
// nothing.
void MainWindow::MenuAllViewComments() {
    const QString data = m_allCommentsAction->data().toString();
    if (data == QLatin1String("hide_all_comments"))
        m_docTab->ShowAllComments(false, false);
    else if (data == QLatin1String("show_all_comments"))
        m_docTab->ShowAllComments(true, false);
}

void MainWindow::MenuAllViewCommentsWithText() {
    m_docTab->ShowAllComments(true, true);
}

// Passes on the position set by fill, where 0 is All Types.
void MainWindow::MenuViewCommentsType(QAction* action) {
    if (action)
        m_docTab->ToggleTypeFilter(action->data().toInt());
}

void MainWindow::MenuViewCommentsStatus(QAction* action) {
    if (action)
        m_docTab->ToggleStatusFilter(action->data().toInt());
}

// Reviewers are identified by name and not by position, since the list can differ from one opening
// to the next.
void MainWindow::MenuViewCommentsReviewer(QAction* action) {
    if (action)
        m_docTab->ToggleReviewerFilter(action->data().toString());
}
