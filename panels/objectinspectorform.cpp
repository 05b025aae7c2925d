/*
 * Builds the widgets of an object inspector panel in stages and keeps their texts translatable.
 * setupUi comes first, because setupSectionPage fills a page that it makes and setupSections hangs
 * the section headers and bodies under its FormPage. The Maker helpers create named widgets, place
 * them in grids and append to m_texts a closure for each text to translate. Each stage ends by
 * running the closures it has added, and retranslateUi replays the whole list. The closures hold
 * plain pointers to widgets and string literals, so those widgets must still exist whenever the
 * list runs.
 */
#include "panels/objectinspectorform.h"

namespace {

// The context string is half of the lookup key, so it must match the context used in the
// translation catalog. When no translation is found, Qt returns the source text itself, so a
// missing entry shows up as English and not as an empty widget.
QString Tr(const char* text)
{
    return QCoreApplication::translate("ObjectInspector", text);
}

// Makes the named widgets of the form into grid cells and records how each text is set, so that
// retranslateUi can set them all again.
struct Maker {
    // A reference to the caller's list: a Maker is a short-lived local, while the closures it
    // appends stay behind in m_texts and are run again later.
    std::vector<std::function<void()>>& texts;

    // The parent given here owns the widget. Being a child does not yet place it: a grid cell, a
    // stack page or a tab needs its own add call.
    template <typename W>
    W* Named(QWidget* parent, const char* name)
    {
        auto* w = new W(parent);
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }
    // The parent is taken from the grid, so the grid must already be installed on a widget. Grid
    // guarantees that by constructing the layout on its widget, and the new widget is then a child
    // of the right parent before addWidget runs.
    template <typename W>
    W* Cell(QGridLayout* g, const char* name, int row, int col, int rows = 1, int cols = 1)
    {
        W* w = Named<W>(g->parentWidget(), name);
        g->addWidget(w, row, col, rows, cols);
        return w;
    }
    // A negative margin or spacing means "leave the style's default", while 0 is a real value that
    // removes the gap. Grid(w, name, 3, -1) sets margins of 3 and keeps the default spacing. The
    // layout becomes the layout of w, and a widget can have just one, so call this once per
    // widget.
    QGridLayout* Grid(QWidget* w, const char* name, int margins = -1, int spacing = -1)
    {
        auto* g = new QGridLayout(w);
        g->setObjectName(QString::fromLatin1(name));
        if (margins >= 0)
            g->setContentsMargins(margins, margins, margins, margins);
        if (spacing >= 0)
            g->setSpacing(spacing);
        return g;
    }
    // Records the text but does not set it, so the widget stays blank until the list is run. The
    // closure keeps the pointer and not a copy of the characters, so pass a string literal or
    // something else that lives as long as the list.
    template <typename W>
    W* Text(W* w, const char* text)
    {
        texts.push_back([w, text] { w->setText(Tr(text)); });
        return w;
    }
    QLabel* Label(QGridLayout* g, const char* name, const char* text, int row, int col, int rows = 1, int cols = 1)
    {
        return Text(Cell<QLabel>(g, name, row, col, rows, cols), text);
    }
    // Setting the weight on the label's own font stops it from inheriting a bold weight from an
    // ancestor such as the enclosing group box.
    QLabel* RegularLabel(QGridLayout* g, const char* name, const char* text, int row, int col)
    {
        QLabel* l = Label(g, name, text, row, col);
        QFont f = l->font();
        f.setBold(false);
        f.setWeight(QFont::Normal);
        l->setFont(f);
        return l;
    }
    template <typename W>
    W* Texted(QGridLayout* g, const char* name, const char* text, int row, int col, int rows = 1, int cols = 1)
    {
        return Text(Cell<W>(g, name, row, col, rows, cols), text);
    }
    // The items are added blank at once and get their text from the closure. The item count is
    // therefore fixed before the texts arrive, which lets callers use setCurrentIndex straight
    // away, and a language change keeps the selected index. Code should identify a choice by its
    // index, as the shown text varies with the language.
    QComboBox* Combo(QGridLayout* g, const char* name, std::vector<const char*> items, int row, int col,
                     int rows = 1, int cols = 1)
    {
        auto* c = Cell<QComboBox>(g, name, row, col, rows, cols);
        for (std::size_t i = 0; i < items.size(); ++i)
            c->addItem(QString());
        // Captures items by value, since the parameter is gone when the closure runs. What is
        // copied are the pointers, so the strings themselves must be literals.
        texts.push_back([c, items] {
            for (std::size_t i = 0; i < items.size(); ++i)
                c->setItemText(int(i), Tr(items[i]));
        });
        return c;
    }
    // A null title gives a box without a caption and adds nothing to the list, so Tr is not called
    // with a null pointer.
    QGroupBox* Group(QGridLayout* g, const char* name, const char* title, int row, int col, int rows = 1,
                     int cols = 1)
    {
        auto* box = Cell<QGroupBox>(g, name, row, col, rows, cols);
        if (title)
            texts.push_back([box, title] { box->setTitle(Tr(title)); });
        return box;
    }
    // Takes up one cell with an expanding spacer: sideways by default, downwards when vertical is
    // true. It pushes its neighbours to one side or keeps content at the top. The layout owns the
    // spacer.
    void Stretch(QGridLayout* g, int row, int col, bool vertical = false)
    {
        g->addItem(vertical ? new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding)
                            : new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum),
                   row, col);
    }
    // Body and Header make plain children of the holder without adding them to a layout, so they
    // have no managed position until they are placed somewhere.
    QWidget* Body(QWidget* holder, const char* name) { return Named<QWidget>(holder, name); }
    // The arrow is just the starting icon beside the text. Nothing is connected to the button
    // here.
    QToolButton* Header(QWidget* holder, const char* name, const char* text, Qt::ArrowType arrow)
    {
        auto* b = Text(Named<QToolButton>(holder, name), text);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setArrowType(arrow);
        return b;
    }
};

// Minimum and maximum height are both h, which pins the height, while the minimum width of 0 and
// the very large maximum leave the width to the layout.
void FixHeight(QWidget* w, int h)
{
    w->setMinimumSize(0, h);
    w->setMaximumSize(16777215, h);
}

// Settings shared by treeWidget and mainTree. They show rows without letting the user select or
// edit the items themselves.
void TwoColumnTree(QTreeWidget* t)
{
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->setIconSize(QSize(32, 32));
    t->setRootIsDecorated(false);
    t->setAnimated(true);
    t->setAllColumnsShowFocus(true);
    t->setLineWidth(0);
    // A hidden header still controls the column widths, so the section sizes below take effect.
    // The minimum of 0 lets a column shrink as far as needed.
    t->header()->setVisible(false);
    t->header()->setMinimumSectionSize(0);
    t->header()->setDefaultSectionSize(23);
    t->setColumnCount(2);
}

} // namespace

void Ui_ObjectInspector::setupUi(QWidget* ObjectInspector)
{
    // A name that the caller has already given is kept.
    if (ObjectInspector->objectName().isEmpty())
        ObjectInspector->setObjectName(QStringLiteral("ObjectInspector"));
    // Entries from an earlier run would point at the widgets of that run, so the list starts empty
    // for the ones made now.
    m_texts.clear();
    Maker m{m_texts};

    gridLayout_4 = m.Grid(ObjectInspector, "gridLayout_4", 1);
    // The numbering of the stack follows the addWidget calls below: widget is 0, page 1, FormPage
    // 2, page_2 3, page_3 4 and page_4 5. Creating a child of the stack does not make it a page,
    // so moving an addWidget call changes the indexes.
    stackedWidget = m.Cell<QStackedWidget>(gridLayout_4, "stackedWidget", 0, 0);

    // Page 0: title, Settings tree, "nothing selected".
    widget = m.Named<QWidget>(stackedWidget, "widget");
    QGridLayout* gridLayout_3 = m.Grid(widget, "gridLayout_3", 1);
    // Grid has left the spacing at the style's default. This closes the gap between the title, the
    // tree and the message, and keeps the horizontal spacing.
    gridLayout_3->setVerticalSpacing(0);
    label_ObjectInspector = m.Label(gridLayout_3, "label_ObjectInspector", "Object Inspector", 0, 0);
    FixHeight(label_ObjectInspector, 20);
    // font() returns a copy, so the change takes effect only when the copy is handed back with
    // setFont.
    QFont bold = label_ObjectInspector->font();
    bold.setBold(true);
    label_ObjectInspector->setFont(bold);
    label_ObjectInspector->setAlignment(Qt::AlignCenter);
    treeWidget = m.Cell<QTreeWidget>(gridLayout_3, "treeWidget", 1, 0);
    // The Maximum policy stops the tree from growing beyond its size hint, and the cap of 100
    // pixels holds even if that hint is larger.
    treeWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    treeWidget->setMaximumHeight(100);
    treeWidget->setFrameShape(QFrame::NoFrame);
    TwoColumnTree(treeWidget);
    treeWidget->header()->setStretchLastSection(true);
    treeWidget->setHeaderLabels({QStringLiteral("1"), QStringLiteral("2")});
    {
        // One top row with one child, the same pairing that setupSectionPage makes for mainTree.
        // Both rows are blank here.
        auto* top = new QTreeWidgetItem(treeWidget);
        top->setFlags(Qt::ItemIsSelectable | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled);
        new QTreeWidgetItem(top);
    }
    label = m.Cell<QLabel>(gridLayout_3, "label", 2, 0);
    // The two sentences are separate catalog entries joined by a line break, so Text cannot record
    // them with its single string. The closure reads the label through this object when it runs.
    m_texts.push_back([this] { label->setText(Tr("No Properties") + QLatin1Char('\n') + Tr("There is no object selections.")); });
    QFont small = label->font();
    small.setPointSize(9);
    label->setFont(small);
    label->setFrameShape(QFrame::NoFrame);
    label->setAlignment(Qt::AlignCenter);
    // A panel narrower than the text wraps it instead of cutting it off.
    label->setWordWrap(true);
    stackedWidget->addWidget(widget);

    // Page 1: the section page; its title and tree wait for setupSectionPage.
    page = m.Named<QWidget>(stackedWidget, "page");
    stackedWidget->addWidget(page);

    // Pages 2 to 4 hold the section widgets until the panel moves them into the trees.
    FormPage = m.Named<QWidget>(stackedWidget, "FormPage");
    // page_2 is also the first parent of the Settings header and body made below.
    page_2 = m.Named<QWidget>(stackedWidget, "page_2");
    page_3 = m.Named<QWidget>(stackedWidget, "page_3");
    page_4 = m.Named<QWidget>(stackedWidget, "page_4");
    stackedWidget->addWidget(FormPage);
    stackedWidget->addWidget(page_2);
    stackedWidget->addWidget(page_3);
    gridLayout_57 = m.Grid(page_4, "gridLayout_57");
    stackedWidget->addWidget(page_4);

    // The Settings header and body, in the tree of page 0.
    toolButton_Settings = m.Header(page_2, "toolButton_Settings", "Settings", Qt::DownArrow);
    widget_Settings = m.Body(page_2, "widget_Settings");
    {
        QGridLayout* g60 = m.Grid(widget_Settings, "gridLayout_60");
        checkBox_ObjectInspector =
            m.Texted<QCheckBox>(g60, "checkBox_ObjectInspector", "Always show Object Inspector", 1, 0);
    }

    // Selects page_2. The call has to follow the addWidget calls, because Qt ignores an index that
    // has no page yet.
    stackedWidget->setCurrentIndex(3);
    // The list holds four entries at this point: the title, the message, the Settings button and
    // its check box. sectionsMade must still be false here, because retranslateUi would otherwise
    // touch label_Currency before it is made.
    retranslateUi(ObjectInspector);
}

// Fills the page that setupUi left blank. mainTree doubles as the "already done" mark: it must be
// null before the first call, and later calls return without making anything.
void Ui_ObjectInspector::setupSectionPage() {
    if (mainTree)
        return;
    // Remembers where this method's entries begin, so that the loop at the end leaves the older
    // ones alone. Called right after setupUi, first is 4 and the loop runs entry 4, the text of
    // info_label.
    const std::size_t first = m_texts.size();
    Maker m{m_texts};
    QGridLayout* gridLayout_5 = m.Grid(page, "gridLayout_5", 1);
    // "Text" is a recorded placeholder. retranslateUi puts it back each time, so code that shows
    // something else in this label has to set it again after a language change.
    info_label = m.Label(gridLayout_5, "info_label", "Text", 1, 0);
    FixHeight(info_label, 20);
    QFont info = info_label->font();
    info.setPointSize(10);
    info.setBold(true);
    info_label->setFont(info);
    info_label->setAlignment(Qt::AlignCenter);
    // Row 0 of the grid is left without a widget: the label is in row 1 and the tree in row 2.
    mainTree = m.Cell<QTreeWidget>(gridLayout_5, "mainTree", 2, 0);
    mainTree->setFocusPolicy(Qt::NoFocus);
    TwoColumnTree(mainTree);
    mainTree->setAlternatingRowColors(false);
    // Lets each row have its own height. With uniform heights, Qt would measure one row and use
    // the result for the others, which does not suit rows of differing size.
    mainTree->setUniformRowHeights(false);
    mainTree->setItemsExpandable(true);
    mainTree->header()->setCascadingSectionResizes(false);
    // Translated once here and not recorded in m_texts. TwoColumnTree has hidden the header that
    // would show these labels.
    mainTree->setHeaderLabels({Tr("Property"), Tr("Value")});
    // The inner new makes a top-level row and the outer one gives that row a child, so the tree
    // ends up with 14 pairs, numbered 0 to 13. That range covers the section numbers used in
    // setupSections.
    for (int i = 0; i < 14; ++i)
        new QTreeWidgetItem(new QTreeWidgetItem(mainTree));
    // Runs the new entries only. The older ones have their text already, and running them again
    // would overwrite whatever has been shown in those widgets since.
    for (std::size_t i = first; i < m_texts.size(); ++i)
        m_texts[i]();
}

// Makes the header buttons and section bodies as children of FormPage, so setupUi must have run.
// Unlike setupSectionPage it has no guard: a second call would make a second set of widgets and
// append their texts again, so the caller has to call it once.
void Ui_ObjectInspector::setupSections() {
    // Same scheme as in setupSectionPage: entries from this index on belong to this method. The
    // value depends on what ran before, being 4 after setupUi alone and 5 if setupSectionPage ran
    // as well.
    const std::size_t first = m_texts.size();
    Maker m{m_texts};
    QWidget* holder = FormPage;

    // Header buttons.
    toolButton_geometry = m.Header(holder, "toolButton_geometry", "Geometry", Qt::DownArrow);
    // Font and Style start with an up arrow, the other headers with a down arrow.
    toolButton_font = m.Header(holder, "toolButton_font", "Font", Qt::UpArrow);
    toolButton_style = m.Header(holder, "toolButton_style", "Style", Qt::UpArrow);
    toolButton_matrix = m.Header(holder, "toolButton_matrix", "Matrix", Qt::DownArrow);
    toolButton_cliping = m.Header(holder, "toolButton_cliping", "Clipping Path", Qt::DownArrow);
    toolButton_general = m.Header(holder, "toolButton_general", "General", Qt::DownArrow);
    toolButton_appearance = m.Header(holder, "toolButton_appearance", "Appearance", Qt::DownArrow);
    toolButton_options = m.Header(holder, "toolButton_options", "Options", Qt::DownArrow);
    toolButton_actions = m.Header(holder, "toolButton_actions", "Actions", Qt::DownArrow);
    toolButton_format = m.Header(holder, "toolButton_format", "Format", Qt::DownArrow);
    // Shares the source text "Options" with toolButton_options, and toolButton_rtf shares "Format"
    // with toolButton_format. With one context in Tr, such pairs get the same translation, so tell
    // the buttons apart by their object name.
    toolButton_comment = m.Header(holder, "toolButton_comment", "Options", Qt::DownArrow);
    toolButton_selection_change = m.Header(holder, "toolButton_selection_change", "Selection change", Qt::DownArrow);
    toolButton_rtf = m.Header(holder, "toolButton_rtf", "Format", Qt::DownArrow);
    // The fourteenth button. Counted from 0, the buttons follow the section numbers below:
    // toolButton_options is 7 and this one is 13. Number 12, toolButton_rtf, gets no body in this
    // method.
    toolButton_Layer = m.Header(holder, "toolButton_Layer", "Layer", Qt::DownArrow);

    // Section 0, Geometry.
    widget_geometry = m.Body(holder, "widget_geometry");
    {
        QGridLayout* outer = m.Grid(widget_geometry, "gridLayout_11");
        QGroupBox* box = m.Group(outer, "groupBox_geometry", nullptr, 0, 0);
        box->setStyleSheet(QString());
        // A grid kept in a member stays reachable after this method, unlike the local ones. Cells
        // without a widget, such as columns 1 and 3 beside the labels of rows 0 and 1, can be
        // filled through it later.
        gridLayout_2 = m.Grid(box, "gridLayout_2");
        m.Label(gridLayout_2, "label_2", "Left", 0, 0);
        m.Label(gridLayout_2, "label_3", "Width", 0, 2);
        m.Label(gridLayout_2, "label_4", "Top", 1, 0);
        m.Label(gridLayout_2, "label_5", "Height", 1, 2);
        m.Label(gridLayout_2, "label_27", "Coordinates", 2, 0, 1, 2);
        comboBox_coordinates = m.Combo(gridLayout_2, "comboBox_coordinates", {"Absolute", "Relative"}, 2, 2, 1, 2);
        // Spans the four columns used above. Rows 3 and 6 of this grid receive nothing here, so
        // they stay free, and a row without content takes no height of its own.
        ch_aspect_ratio = m.Texted<QCheckBox>(gridLayout_2, "ch_aspect_ratio", "Maintain aspect ratio", 4, 0, 1, 4);
        widget_rotate = m.Cell<QWidget>(gridLayout_2, "widget_rotate", 5, 0, 1, 4);
        gridLayout_51 = m.Grid(widget_rotate, "gridLayout_51");
        m.Stretch(gridLayout_51, 0, 0);
        label_rotate = m.Label(gridLayout_51, "label_rotate", "Rotate", 0, 1);
        widget_units = m.Cell<QWidget>(gridLayout_2, "widget_units", 7, 0, 1, 4);
        // Zero margins and spacing keep this nested grid from being indented against the rows
        // around it.
        gridLayout_56 = m.Grid(widget_units, "gridLayout_56", 0, 0);
        m.Label(gridLayout_56, "label_59", "Units", 1, 0);
        comboBox_grid_units = m.Combo(gridLayout_56, "comboBox_grid_units", {"Points", "Inches", "Millimeters"}, 1, 1);
        toolsAlignAndMoveToLayer = m.Cell<QWidget>(gridLayout_56, "toolsAlignAndMoveToLayer", 2, 0, 1, 2);
        toolsAlignAndMoveToLayer->setStyleSheet(QString());
        gridLayout_67 = m.Grid(toolsAlignAndMoveToLayer, "gridLayout_67");
        // Holds the address of the member pointer and not its value, so one loop can create the
        // buttons and store each in its own field.
        struct Arrange {
            QToolButton** button;
            const char* name;
            const char* tip;
            int row, col;
        };
        // The columns start at 6, and 0 to 5 are unused in this grid. The four stacking buttons of
        // row 1 sit below the first four alignment buttons.
        const Arrange arrange[] = {
            {&toolbutton_alignLeft, "toolbutton_alignLeft", "Align Left", 0, 6},
            {&toolbutton_alignRight, "toolbutton_alignRight", "Align Right", 0, 7},
            {&toolbutton_alignTop, "toolbutton_alignTop", "Align Top", 0, 8},
            {&toolbutton_alignBottom, "toolbutton_alignBottom", "Align Bottom", 0, 9},
            {&toolbutton_alignCenterHorizontal, "toolbutton_alignCenterHorizontal", "Align Center Horizontal", 0, 10},
            {&toolbutton_alignCenterVertical, "toolbutton_alignCenterVertical", "Align Center Vertical", 0, 11},
            {&toolbutton_sendToBack, "toolbutton_sendToBack", "Send To Back", 1, 6},
            {&toolbutton_sendBackward, "toolbutton_sendBackward", "Send Backward", 1, 7},
            {&toolbutton_bringForward, "toolbutton_bringForward", "Bring Forward", 1, 8},
            {&toolbutton_bringToFront, "toolbutton_bringToFront", "Bring To Front", 1, 9},
        };
        for (const Arrange& a : arrange) {
            QToolButton* b = m.Cell<QToolButton>(gridLayout_67, a.name, a.row, a.col);
            // Set directly and not through Text, because the dots are the same in any language.
            // The translated part is the tooltip.
            b->setText(QStringLiteral("..."));
            // The buttons start disabled, so whatever makes them usable must enable them.
            b->setEnabled(false);
            b->setPopupMode(QToolButton::InstantPopup);
            b->setAutoRaise(true);
            // Copies the pointer out of the table entry. The arrange array ends with this block,
            // so a closure that referred to the entry itself would read dead memory when
            // retranslateUi runs.
            const char* tip = a.tip;
            m_texts.push_back([b, tip] { b->setToolTip(Tr(tip)); });
            *a.button = b;
        }
        // Must follow the loop above, which is what fills these three fields.
        for (QToolButton* b : {toolbutton_alignTop, toolbutton_alignRight, toolbutton_alignLeft}) {
            b->setStatusTip(QString());
            b->setWhatsThis(QString());
        }
    }

    // Section 1, Font.
    widget_font = m.Body(holder, "widget_font");
    {
        QGridLayout* outer = m.Grid(widget_font, "gridLayout_12");
        QGroupBox* box = m.Group(outer, "groupBox_font", nullptr, 0, 1);
        // The expanding spacer below the box takes the spare height, so the box stays at the top
        // and is not stretched.
        m.Stretch(outer, 1, 1, true);
        gridLayout_16 = m.Grid(box, "gridLayout_16");
        // The tuples in the braced list must deduce to one and the same type, here two string
        // pointers and an int, or the loop does not compile.
        for (auto [name, text, row] : {std::tuple{"label_19", "Font Family", 0}, std::tuple{"label_8", "Size", 1}}) {
            QLabel* l = m.Label(gridLayout_16, name, text, row, 0);
            l->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
            l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        }
        // Placed in row 5 and the spacing box in row 6, leaving rows 2 to 4 of gridLayout_16 free.
        QGroupBox* options = m.Group(gridLayout_16, "groupBox_font_option", nullptr, 5, 0, 1, 3);
        gridLayout_font_option = m.Grid(options, "gridLayout_font_option");
        m.Label(gridLayout_font_option, "label_26", "Type", 0, 0);
        // The order of the items fixes their indexes: "Fill text" is 0 and "Invisible" is 3. Add
        // new modes at the end to keep the existing numbers.
        comboTextMode = m.Combo(gridLayout_font_option, "comboTextMode",
                                {"Fill text", "Stroke Text", "Fill and Stroke", "Invisible"}, 0, 1);
        comboTextMode->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        comboTextMode->setEditable(false);
        comboTextMode->setInsertPolicy(QComboBox::NoInsert);
        // Column 1 beside these four labels is left free.
        m.RegularLabel(gridLayout_font_option, "label_21", "Fill Color", 1, 0);
        m.RegularLabel(gridLayout_font_option, "label_25", "Stroke Color", 2, 0);
        m.RegularLabel(gridLayout_font_option, "label_24", "Line Width", 3, 0);
        m.RegularLabel(gridLayout_font_option, "label_20", "Opacity", 4, 0);
        QGroupBox* spacing = m.Group(gridLayout_16, "groupBox_3", nullptr, 6, 0, 1, 3);
        gridLayout_6 = m.Grid(spacing, "gridLayout_6");
        m.Label(gridLayout_6, "label_23", "Character spacing", 0, 0);
        m.Label(gridLayout_6, "label_22", "Word spacing", 1, 0);
        m.Label(gridLayout_6, "label_55", "Line spacing", 2, 0);
        lineSpacing_spaceWidget = m.Cell<QWidget>(gridLayout_6, "lineSpacing_spaceWidget", 2, 1);
        lineSpacing_spaceWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        QGridLayout* g53 = m.Grid(lineSpacing_spaceWidget, "gridLayout_53", 2, 2);
        // The spacer in column 0 pushes the two size buttons to the right edge.
        m.Stretch(g53, 0, 0);
        toolButton_fontSize_down = m.Cell<QToolButton>(g53, "toolButton_fontSize_down", 0, 1);
        toolButton_fontSize_up = m.Cell<QToolButton>(g53, "toolButton_fontSize_up", 0, 2);
        // The signs are not recorded in m_texts, so they stay as they are when the language
        // changes.
        toolButton_fontSize_down->setText(QStringLiteral("-"));
        toolButton_fontSize_up->setText(QStringLiteral("+"));
        // Fixed policies hold the buttons at their size hint, and the minimum width keeps them at
        // least 25 pixels wide, however narrow the sign is.
        for (QToolButton* b : {toolButton_fontSize_down, toolButton_fontSize_up}) {
            b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            b->setMinimumWidth(25);
        }
    }

    // Section 2, Style.
    widget_type = m.Body(holder, "widget_type");
    {
        gridLayout_10 = m.Grid(widget_type, "gridLayout_10");
        QLabel* type = m.Label(gridLayout_10, "label_18", "Type", 0, 0);
        type->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        type->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        comboPathMode = m.Combo(gridLayout_10, "comboPathMode", {"Fill", "Stroke", "Fill and Stroke"}, 0, 1);
        comboPathMode->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        comboPathMode->setEditable(false);
        // Read from the inside out: Group places a titled box in the outer grid, and Grid installs
        // the inner layout on that box. The box pointer is not kept, but its parent owns it.
        gridLayout_7 = m.Grid(m.Group(gridLayout_10, "groupBox", "Fill", 1, 0, 1, 2), "gridLayout_7");
        m.RegularLabel(gridLayout_7, "label_6", "Color", 0, 0);
        m.RegularLabel(gridLayout_7, "label_9", "Opacity", 1, 0);
        gridLayout_9 = m.Grid(m.Group(gridLayout_10, "groupBox_2", "Stroke", 2, 0, 1, 2), "gridLayout_9");
        // The source text "Color" is used in the Fill box too, but the object names differ, which
        // keeps lookups by name unambiguous.
        m.RegularLabel(gridLayout_9, "label_7", "Color", 0, 0);
        m.RegularLabel(gridLayout_9, "label_10", "Opacity", 1, 0);
        m.RegularLabel(gridLayout_9, "label_11", "Line Width", 2, 0);
    }

    // Section 3, Matrix.
    widget_matrix = m.Body(holder, "widget_matrix");
    {
        QGridLayout* outer = m.Grid(widget_matrix, "gridLayout_13");
        QGroupBox* box = m.Group(outer, "groupBox_matrix", nullptr, 0, 0);
        box->setStyleSheet(QString());
        gridLayout_8 = m.Grid(box, "gridLayout_8");
        // The labels run in letter order, two to a row, but the numbers in the object names do
        // not: B is label_14 and D is label_13.
        m.Label(gridLayout_8, "label_12", "A", 0, 0);
        m.Label(gridLayout_8, "label_14", "B", 0, 2);
        m.Label(gridLayout_8, "label_15", "C", 1, 0);
        m.Label(gridLayout_8, "label_13", "D", 1, 2);
        m.Label(gridLayout_8, "label_16", "E", 2, 0);
        m.Label(gridLayout_8, "label_17", "F", 2, 2);
    }

    // Section 4, Clipping path.
    widget_cliping = m.Body(holder, "widget_cliping");
    {
        QGridLayout* g = m.Grid(widget_cliping, "gridLayout_14");
        // Pushes the button to the right edge of the section.
        m.Stretch(g, 0, 0);
        clippingButton = m.Texted<QPushButton>(g, "clippingButton", "Remove", 0, 1);
    }

    // Section 5, General.
    widget_General = m.Body(holder, "widget_General");
    {
        QGridLayout* outer = m.Grid(widget_General, "gridLayout_21");
        QGridLayout* g = m.Grid(m.Group(outer, "groupBox_General", nullptr, 0, 0), "gridLayout_18");
        // Goes into the outer grid, below the box, so that the spare height collects under the box
        // and not between its rows.
        m.Stretch(outer, 1, 0, true);
        m.Label(g, "label_28", "Name", 0, 0);
        lineEdit_name = m.Cell<QLineEdit>(g, "lineEdit_name", 0, 1);
        m.Label(g, "label_29", "ToolTip", 1, 0);
        lineEdit_tooltip = m.Cell<QLineEdit>(g, "lineEdit_tooltip", 1, 1);
        QGridLayout* g17 = m.Grid(m.Group(g, "groupBox_6", nullptr, 2, 0, 1, 2), "gridLayout_17");
        m.Label(g17, "label_37", "Orientation", 0, 0);
        // The items step by 90 degrees, so the index times 90 gives the angle: index 3 is 270.
        comboBox_orientation = m.Combo(g17, "comboBox_orientation",
                                       {"0 Degrees", "90 Degrees", "180 Degrees", "270 Degrees"}, 0, 1);
        // Added by hand because Stretch fills a single cell, and this spacer spans rows 0 and 1.
        // It separates the combo boxes from the check boxes in column 3.
        g17->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2, 2, 1);
        ch_readonly = m.Texted<QCheckBox>(g17, "ch_readonly", "Read Only", 0, 3);
        m.Label(g17, "label_38", "Form Field", 1, 0);
        comboBox_visible = m.Combo(g17, "comboBox_visible",
                                   {"Visible", "Hidden", "Visible but doesn't print", "Hidden but printable"}, 1, 1);
        ch_required = m.Texted<QCheckBox>(g17, "ch_required", "Required", 1, 3);
        checkBox_Locked = m.Texted<QCheckBox>(g, "checkBox_Locked", "Locked", 3, 0, 1, 2);
    }

    // Section 6, Appearance.
    widget_Appearance = m.Body(holder, "widget_Appearance");
    {
        QGridLayout* g = m.Grid(widget_Appearance, "gridLayout");
        gridLayout_19 = m.Grid(m.Group(g, "groupBox_Borders", "Borders and Colors", 0, 0), "gridLayout_19");
        m.Label(gridLayout_19, "label_30", "Line Style", 0, 0);
        comboBoxBorderStyle = m.Combo(gridLayout_19, "comboBoxBorderStyle",
                                      {"Solid", "Dashed", "Beveled", "Inset", "Underline"}, 0, 1);
        m.Label(gridLayout_19, "label_31", "Line Thickness", 1, 0);
        comboBoxBorderWidth = m.Combo(gridLayout_19, "comboBoxBorderWidth", {"Thin", "Medium", "Thick"}, 1, 1);
        m.Label(gridLayout_19, "label_32", "Fill Color", 2, 0);
        m.Label(gridLayout_19, "label_33", "Border Color", 3, 0);
        gridLayout_20 = m.Grid(m.Group(g, "groupBox_fontInfo", "Text", 1, 0), "gridLayout_20");
        // With the Maximum policy a label does not grow beyond its text, so extra width goes to
        // the other columns.
        for (auto [name, text, row, col] :
             {std::tuple{"label_35", "Size", 0, 0}, std::tuple{"label_36", "Color", 0, 2}, std::tuple{"label_34", "Font", 1, 0}})
            m.Label(gridLayout_20, name, text, row, col)->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    }

    // Section 7, Options: one page per field kind.
    widget_options = m.Body(holder, "widget_options");
    {
        QGridLayout* g62 = m.Grid(widget_options, "gridLayout_62");
        // Changes the top margin alone. Reading the margins first keeps the style's values on the
        // other three sides.
        QMargins mg = g62->contentsMargins();
        mg.setTop(3);
        g62->setContentsMargins(mg);
        stackedWidget_form = m.Cell<QStackedWidget>(g62, "stackedWidget_form", 0, 0);
        // Adds a page holding one frame, and returns the frame with the grid inside it. The page's
        // own grid is named after the page, so "page_button" gives "page_button_grid". The calls
        // must stay in order, because the position of a page in stackedWidget_form is its index.
        // With stretch set, a spacer below the frame takes up the spare height.
        auto framePage = [&](const char* pageName, const char* frameName, const char* gridName, bool stretch) {
            QWidget* p = m.Named<QWidget>(stackedWidget_form, pageName);
            QGridLayout* pg = m.Grid(p, (QByteArray(pageName) + "_grid").constData());
            auto* frame = m.Cell<QFrame>(pg, frameName, 0, 0);
            if (stretch)
                m.Stretch(pg, 1, 0, true);
            stackedWidget_form->addWidget(p);
            return std::pair{frame, m.Grid(frame, gridName)};
        };

        // Page 0, push button.
        QGridLayout* g59 = framePage("page_button", "frame_7", "gridLayout_59", false).second;
        m.Label(g59, "label_89", "Layout", 0, 0, 1, 2);
        comboBox_button_layout = m.Combo(g59, "comboBox_button_layout",
                                         {"Label only", "Icon only", "Icon top, label bottom", "Label top, icon bottom",
                                          "Icon left, label right", "label left, icon right", "Label over icon"},
                                         0, 2);
        pushButton_icon_advanced = m.Texted<QPushButton>(g59, "pushButton_icon_advanced", "Advanced", 0, 3);
        m.Label(g59, "label_78", "Behavior", 1, 0, 1, 2);
        comboBox_button_behavior = m.Combo(g59, "comboBox_button_behavior", {"None", "Push", "Outline", "Invert"}, 1, 2);
        // Preselects "Push". This works although the items are still blank, because Combo has
        // already added them.
        comboBox_button_behavior->setCurrentIndex(1);
        QGridLayout* g25 = m.Grid(m.Group(g59, "groupBox_icon_and_label", "Icon and Label", 3, 0, 1, 4), "gridLayout_25");
        // This page asks framePage for no spacer and has its own one inside the frame, below the
        // group box.
        m.Stretch(g59, 4, 1, true);
        m.Label(g25, "label_62", "State", 2, 0)->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        m.Label(g25, "label_77", "Label", 2, 1, 1, 3);
        lineEdit_label = m.Cell<QLineEdit>(g25, "lineEdit_label", 2, 4, 1, 4);
        listWidget_button_state = m.Cell<QListWidget>(g25, "listWidget_button_state", 3, 0, 3, 1);
        listWidget_button_state->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
        // The rows must exist before the closure below runs, as it looks them up by position.
        for (int i = 0; i < 3; ++i)
            new QListWidgetItem(listWidget_button_state);
        // Expects items 0 to 2 to be present each time. item() returns null for a missing row, so
        // code that changes this list must keep at least three rows in it.
        m_texts.push_back([this] {
            const char* states[] = {"Up", "Down", "Rollover"};
            for (int i = 0; i < 3; ++i)
                listWidget_button_state->item(i)->setText(Tr(states[i]));
        });
        // Covers rows 3 to 5 and columns 2 to 5, which leaves column 6 for the two buttons beside
        // it.
        label_icon = m.Cell<QLabel>(g25, "label_icon", 3, 2, 3, 4);
        label_icon->setFrameShape(QFrame::Box);
        // Stretches the picture to the size of the label, without keeping its proportions.
        label_icon->setScaledContents(true);
        label_icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        pushButton_select_icon = m.Texted<QPushButton>(g25, "pushButton_select_icon", "Choose Icon...", 3, 6);
        pushButton_clear_icon = m.Texted<QPushButton>(g25, "pushButton_clear_icon", "Clear", 4, 6);

        // Page 1, list and combo box.
        auto [frame10, g29] = framePage("page_combo", "frame_10", "gridLayout_29", true);
        frame10->setFrameShape(QFrame::NoFrame);
        m.Label(g29, "label_81", "Item", 0, 0);
        lineEdit_listbox = m.Cell<QLineEdit>(g29, "lineEdit_listbox", 0, 1);
        pushButton_ListBox_AddItem = m.Texted<QPushButton>(g29, "pushButton_ListBox_AddItem", "Add", 0, 2);
        m.Label(g29, "label_82", "Export Value", 1, 0);
        lineEdit_listbox_export = m.Cell<QLineEdit>(g29, "lineEdit_listbox_export", 1, 1);
        pushButton_ListBox_DeleteItem = m.Texted<QPushButton>(g29, "pushButton_ListBox_DeleteItem", "Delete", 1, 2);
        // The list covers rows 2 to 4. The spacer beside it in row 2 takes the spare height, so Up
        // and Down stay together at its lower end in rows 3 and 4.
        listWidget_listbox = m.Cell<QListWidget>(g29, "listWidget_listbox", 2, 0, 3, 2);
        m.Stretch(g29, 2, 2, true);
        pushButton_ListBox_UpItem = m.Texted<QPushButton>(g29, "pushButton_ListBox_UpItem", "Up", 3, 2);
        pushButton_ListBox_DownItem = m.Texted<QPushButton>(g29, "pushButton_ListBox_DownItem", "Down", 4, 2);
        for (QPushButton* b : {pushButton_ListBox_AddItem, pushButton_ListBox_UpItem, pushButton_ListBox_DownItem})
            b->setMinimumWidth(81);
        checkBox_listbox_sort = m.Texted<QCheckBox>(g29, "checkBox_listbox_sort", "Sort Items", 5, 0, 1, 3);
        checkBox_listbox_mselect = m.Texted<QCheckBox>(g29, "checkBox_listbox_mselect", "Multiple selection", 6, 0, 1, 3);
        checkBox_listbox_commit =
            m.Texted<QCheckBox>(g29, "checkBox_listbox_commit", "Commit selected value immediately", 7, 0, 1, 3);
        checkBox_ComBox_textEdit =
            m.Texted<QCheckBox>(g29, "checkBox_ComBox_textEdit", "Allow user to enter custom text", 8, 0, 1, 3);

        // Page 2, text field.
        auto [frame15, g52] = framePage("page_editbox", "frame_15", "gridLayout_52", true);
        frame15->setFrameShadow(QFrame::Plain);
        label_textfield_value = m.Label(g52, "label_textfield_value", "Value", 0, 0);
        m.Label(g52, "label_83", "Alignment", 0, 1);
        comboBox_textfiled_aligment = m.Combo(g52, "comboBox_textfiled_aligment", {"Left", "Center", "Right"}, 0, 2, 1, 2);
        // Spans rows 1 to 3, next to three check boxes. The default value edit does the same for
        // rows 5 to 7, with its label in row 4 between them.
        plainTextEdit_textfield = m.Cell<QPlainTextEdit>(g52, "plainTextEdit_textfield", 1, 0, 3, 1);
        checkBox_AllowRichText = m.Texted<QCheckBox>(g52, "checkBox_AllowRichText", "Allow Rich Text formatting", 1, 1, 1, 3);
        checkBox_MultipleLineText = m.Texted<QCheckBox>(g52, "checkBox_MultipleLineText", "Multi-line", 2, 1, 1, 3);
        checkBox_Password = m.Texted<QCheckBox>(g52, "checkBox_Password", "Password", 3, 1, 1, 3);
        m.Label(g52, "label_84", "Default Value", 4, 0)->setWordWrap(true);
        checkBox_ScrollLongText = m.Texted<QCheckBox>(g52, "checkBox_ScrollLongText", "Scrollable", 4, 1, 1, 3);
        plainTextEdit_textfield_def = m.Cell<QPlainTextEdit>(g52, "plainTextEdit_textfield_def", 5, 0, 3, 1);
        checkBox_spelling = m.Texted<QCheckBox>(g52, "checkBox_spelling", "Check spelling", 5, 1, 1, 3);
        checkBox_maxchar = m.Texted<QCheckBox>(g52, "checkBox_maxchar", "Limit to", 6, 1);
        spinBox_maxchar = m.Cell<QSpinBox>(g52, "spinBox_maxchar", 6, 2);
        m.Label(g52, "label_85", "chars", 6, 3);
        checkBox_comb_char = m.Texted<QCheckBox>(g52, "checkBox_comb_char", "Split into", 7, 1);
        spinBox_maxchar_comb = m.Cell<QSpinBox>(g52, "spinBox_maxchar_comb", 7, 2);
        m.Label(g52, "label_86", "cells", 7, 3);
        // Both boxes start disabled. The range also limits values set from code: setValue(120)
        // would store 99, so a larger limit needs a wider range first.
        for (QSpinBox* s : {spinBox_maxchar, spinBox_maxchar_comb}) {
            s->setEnabled(false);
            s->setRange(0, 99);
        }

        // Page 3, check box and radio button.
        QGridLayout* g27 = framePage("page_checkbox", "frame_9", "gridLayout_27", true).second;
        m.Label(g27, "label_87", "Style", 0, 0)->setMinimumWidth(141);
        comboBox_Check_style =
            m.Combo(g27, "comboBox_Check_style", {"Check", "Circle", "Cross", "Diamond", "Square", "Star"}, 0, 1);
        m.Label(g27, "label_88", "Export Value", 1, 0);
        lineEdit_checkbox_export = m.Cell<QLineEdit>(g27, "lineEdit_checkbox_export", 1, 1);
        checkBox_Check_Def = m.Texted<QCheckBox>(g27, "checkBox_Check_Def", "Checked by Default", 2, 0);
        // The check box has no text of its own, because a QCheckBox cannot wrap a long line. The
        // sentence is in a separate wrapping label, so a click on the sentence does not toggle the
        // box.
        widget_ch_unison = m.Cell<QWidget>(g27, "widget_ch_unison", 3, 0, 1, 3);
        QGridLayout* g58 = m.Grid(widget_ch_unison, "gridLayout_58", 0, 0);
        checkBox_Check_Un = m.Cell<QCheckBox>(g58, "checkBox_Check_Un", 0, 0);
        checkBox_Check_Un->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m.Stretch(g58, 0, 1);
        m.Label(g58, "label_61", "Buttons with the same name and value are selected in unison", 0, 2)->setWordWrap(true);
        m.Stretch(g27, 0, 2);
        m.Stretch(g27, 1, 2);
        // Spans columns 1 and 2 of row 2, which the single cell of Stretch cannot do.
        g27->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 1, 1, 2);

        // Page 4, link.
        gridLayout_23 = framePage("page_link", "frame_link", "gridLayout_23", true).second;
        m.Label(gridLayout_23, "label_91", "Line Thickness", 0, 0);
        spinBox_link = m.Cell<QSpinBox>(gridLayout_23, "spinBox_link", 0, 1);
        // Values outside 0 to 12 are clamped, so setting 15 leaves 12 in the box.
        spinBox_link->setRange(0, 12);
        m.Label(gridLayout_23, "label_92", "Border Color", 1, 0);
        m.Label(gridLayout_23, "label_93", "Line Style", 2, 0);
        comboBox_link_linestyle = m.Combo(gridLayout_23, "comboBox_link_linestyle", {"Solid", "Dashed", "Underline"}, 2, 1);
        m.Label(gridLayout_23, "label_94", "Highlight", 3, 0);
        comboBox_link_highlight =
            m.Combo(gridLayout_23, "comboBox_link_highlight", {"None", "Invert", "OutLine", "Insert"}, 3, 1);
        // Preselects "Invert".
        comboBox_link_highlight->setCurrentIndex(1);

        // Page 5, signature.
        QGridLayout* g36 = framePage("page_sig", "frame_11", "gridLayout_36", false).second;
        // Created without a text and not recorded, so a language change leaves its content alone.
        label_95 = m.Cell<QLabel>(g36, "label_95", 0, 0);

        // Page 6, barcode.
        QWidget* barcode = m.Named<QWidget>(stackedWidget_form, "page_barcode");
        // This page is built without framePage, as it has no frame. It must still be added after
        // the six pages above to become index 6.
        QGridLayout* g61 = m.Grid(barcode, "gridLayout_61");
        stackedWidget_form->addWidget(barcode);
        m.Label(g61, "label_54", "Symbology", 0, 0);
        comboBox_Symbology = m.Combo(g61, "comboBox_Symbology", {"PDF417", "QRCode", "DataMatrix"}, 0, 1);
        m.Label(g61, "label_56", "ECC Level", 1, 0);
        comboBox_ECC_Level = m.Cell<QComboBox>(g61, "comboBox_ECC_Level", 1, 1);
        // Nine entries, 0 to 8, whose index equals the number shown. Plain digits need no
        // translation, so they are not recorded.
        for (int i = 0; i <= 8; ++i)
            comboBox_ECC_Level->addItem(QString::number(i));
        m.Stretch(g61, 1, 2);
        m.Label(g61, "label_X_Dimension", "X Dimension", 2, 0);
        // This box and comboBox_XY_Ratio get no items here, so their current index is -1 until
        // they are filled.
        comboBox_X_Dimension = m.Cell<QComboBox>(g61, "comboBox_X_Dimension", 2, 1);
        m.Label(g61, "label_XY_Ratio", "X/Y Ratio", 3, 0);
        comboBox_XY_Ratio = m.Cell<QComboBox>(g61, "comboBox_XY_Ratio", 3, 1);
        QGridLayout* g22 = m.Grid(m.Group(g61, "groupBox_4", "Value", 4, 0, 1, 3), "gridLayout_22");
        // Three choices face two pages in the stack below, where fields is 0 and js is 1.
        // "JavaScript" is choice 2, so the index cannot be passed on as a page number.
        comboBox_Encode_Using = m.Combo(g22, "comboBox_Encode_Using",
                                        {"Encode using Tab Delmited", "Encode using XML", "JavaScript"}, 0, 1);
        m.Stretch(g22, 0, 2);
        stackedWidget_value_barcode = m.Cell<QStackedWidget>(g22, "stackedWidget_value_barcode", 1, 0, 1, 3);
        QWidget* fields = m.Named<QWidget>(stackedWidget_value_barcode, "page_fields");
        QGridLayout* g63 = m.Grid(fields, "gridLayout_63");
        plainTextEdit_value_fields = m.Cell<QPlainTextEdit>(g63, "plainTextEdit_value_fields", 0, 0, 2, 1);
        plainTextEdit_value_fields->setReadOnly(true);
        pushButton_pick_fields = m.Texted<QPushButton>(g63, "pushButton_pick_fields", "Pick...", 0, 1);
        m.Stretch(g63, 0, 2);
        m.Stretch(g63, 1, 1, true);
        checkBox_Include_field_names = m.Texted<QCheckBox>(g63, "checkBox_Include_field_names", "Include field names", 2, 0);
        QWidget* js = m.Named<QWidget>(stackedWidget_value_barcode, "page_js");
        QGridLayout* g64 = m.Grid(js, "gridLayout_64");
        textEdit_barcode_js = m.Cell<QTextEdit>(g64, "textEdit_barcode_js", 0, 0, 1, 2);
        m.Stretch(g64, 1, 0);
        pushButton_barcode_edit_js = m.Texted<QPushButton>(g64, "pushButton_barcode_edit_js", "Edit", 1, 1);
        // The order of these two calls sets the page numbers, whatever the order in which the
        // pages were created.
        stackedWidget_value_barcode->addWidget(fields);
        stackedWidget_value_barcode->addWidget(js);
        stackedWidget_value_barcode->setCurrentIndex(0);
        // Shows the text field page, index 2, until another is chosen.
        stackedWidget_form->setCurrentIndex(2);
    }

    // Section 8, Actions.
    widget_actions = m.Body(holder, "widget_actions");
    {
        QGridLayout* g32 = m.Grid(widget_actions, "gridLayout_32");
        QGridLayout* g30 = m.Grid(m.Group(g32, "groupBox_5", "Add an Action", 0, 0), "gridLayout_30");
        m.Label(g30, "label_trigger", "Trigger", 0, 0);
        // The index runs from 0 for "Mouse Up" to 5 for "On Lose Focus".
        comboBox_trigger = m.Combo(g30, "comboBox_trigger",
                                   {"Mouse Up", "Mouse Down", "Mouse Enter", "Mouse Exit", "On Receive Focus",
                                    "On Lose Focus"},
                                   0, 1);
        m.Stretch(g30, 0, 2);
        m.Label(g30, "label_57", "Action", 1, 0);
        comboBox_action = m.Combo(g30, "comboBox_action",
                                  {"Goto a Page View", "Open/execute a File", "Open a web link", "Reset form",
                                   "Show/Hide fields", "Submit a form", "Run a JavaScript"},
                                  1, 1);
        pushButton_addAction = m.Texted<QPushButton>(g30, "pushButton_addAction", "Add", 1, 2);
        pushButton_addAction->setMinimumWidth(121);
        QGridLayout* g31 = m.Grid(m.Group(g32, "groupBox_8", "Actions", 1, 0), "gridLayout_31");
        treeWidget_action = m.Cell<QTreeWidget>(g31, "treeWidget_action", 0, 0, 1, 3);
        treeWidget_action->setColumnCount(1);
        // One blank label matches the single column. The header is hidden in the next step.
        treeWidget_action->setHeaderLabels({QString()});
        treeWidget_action->header()->setVisible(false);
        treeWidget_action->setAlternatingRowColors(true);
        m.Stretch(g31, 1, 0);
        pushButton_action_edit = m.Texted<QPushButton>(g31, "pushButton_action_edit", "Edit", 1, 1);
        pushButton_action_delete = m.Texted<QPushButton>(g31, "pushButton_action_delete", "Delete", 1, 2);
        // Edit and Delete start disabled, as the new tree has no action for them to work on.
        pushButton_action_edit->setEnabled(false);
        pushButton_action_delete->setEnabled(false);
    }

    // Section 9, Format.
    widget_format = m.Body(holder, "widget_format");
    {
        QGridLayout* g43 = m.Grid(widget_format, "gridLayout_43");
        groupBox_12 = m.Group(g43, "groupBox_12", nullptr, 0, 0);
        groupBox_12->setAutoFillBackground(true);
        QGridLayout* g39 = m.Grid(groupBox_12, "gridLayout_39");
        tabWidget_format = m.Cell<QTabWidget>(g39, "tabWidget_format", 0, 0);
        tabWidget_format->setAutoFillBackground(true);
        tabWidget_format->setTabPosition(QTabWidget::North);
        tabWidget_format->setTabShape(QTabWidget::Rounded);
        tabWidget_format->setElideMode(Qt::ElideNone);
        // Overrides the style's own tab sizes: a tab may shrink to almost nothing and grow to 300
        // pixels. ElideNone above keeps its text from being shortened with dots.
        tabWidget_format->setStyleSheet(
            QStringLiteral("QTabBar::tab {\tmin-height: 1px; min-width: 1px;max-width: 300px; }"));
        // Makes a tab page with margins of 3 and returns its grid. The closure remembers the tab
        // by its index, so removing or reordering tabs would put the text on the wrong one at the
        // next language change.
        auto tab = [&](const char* name, const char* text, const char* gridName, int spacing) {
            QWidget* t = m.Named<QWidget>(tabWidget_format, name);
            QGridLayout* g = m.Grid(t, gridName, 3, spacing);
            const int index = tabWidget_format->addTab(t, QString());
            m_texts.push_back([this, index, text] { tabWidget_format->setTabText(index, Tr(text)); });
            return g;
        };
        QGridLayout* g38 = tab("tab", "Format", "gridLayout_38", -1);
        QGridLayout* g40 = tab("tab_2", "Validate", "gridLayout_40", 2);
        QGridLayout* g37 = tab("tab_3", "Calculate", "gridLayout_37", 2);
        tabWidget_format->setCurrentIndex(0);

        auto* frame = m.Cell<QFrame>(g38, "frame", 0, 1);
        // A blank strip 15 pixels high above the category row.
        FixHeight(frame, 15);
        frame->setFrameShape(QFrame::NoFrame);
        frame->setFrameShadow(QFrame::Raised);
        m.Label(g38, "label_43", "Format category", 1, 0);
        comboBox_format_category = m.Combo(
            g38, "comboBox_format_category", {"None", "Number", "Percentage", "Date", "Time", "Special", "Custom"}, 1, 1);
        comboBox_format_category->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
        stackedWidget_format = m.Cell<QStackedWidget>(g38, "stackedWidget_format", 2, 0, 1, 2);
        stackedWidget_format->setAutoFillBackground(true);
        // Sits in row 3, below stackedWidget_format and not inside it, so it is shown or hidden
        // independently of the page chosen there.
        widget_format_custom = m.Cell<QWidget>(g38, "widget_format_custom", 3, 0, 1, 2);
        m.Stretch(g38, 4, 1, true);
        QGridLayout* g42 = m.Grid(widget_format_custom, "gridLayout_42", 3, 2);
        m.Label(g42, "label_40", "Format Script", 0, 0);
        textEdit_Format = m.Cell<QTextEdit>(g42, "textEdit_Format", 1, 0, 1, 2);
        m.Stretch(g42, 2, 0);
        pushButton_edit_format = m.Texted<QPushButton>(g42, "pushButton_edit_format", "Edit", 2, 1);
        m.Label(g42, "label_39", "KeyStroke Script", 3, 0);
        textEdit_KeyStroke = m.Cell<QTextEdit>(g42, "textEdit_KeyStroke", 4, 0, 1, 2);
        m.Stretch(g42, 5, 0);
        pushButton_edit_keystrike = m.Texted<QPushButton>(g42, "pushButton_edit_keystrike", "Edit", 5, 1);

        // Adds a page to stackedWidget_format and returns its grid. The calls below give number 0,
        // date 1, time 2 and special 3. The category box has seven entries, so its index is not
        // the page number: "Date" is entry 3 but page 1.
        auto page = [&](const char* name, const char* gridName) {
            QWidget* p = m.Named<QWidget>(stackedWidget_format, name);
            stackedWidget_format->addWidget(p);
            return m.Grid(p, gridName);
        };
        QGridLayout* g41 = page("page_number", "gridLayout_41");
        m.Label(g41, "label_44", "Decimal Places", 0, 0, 1, 2);
        comboBox_decimal = m.Cell<QComboBox>(g41, "comboBox_decimal", 0, 2);
        // Eleven entries, 0 to 10, so the index is the number of decimal places.
        for (int i = 0; i <= 10; ++i)
            comboBox_decimal->addItem(QString::number(i));
        m.Label(g41, "label_45", "Separation Style", 1, 0, 1, 2);
        comboBox_separation = m.Combo(g41, "comboBox_separation", {"1,234.56", "1234.56", "1.234,56", "1234,56"}, 1, 2);
        label_Currency = m.Label(g41, "label_Currency", "Currency Symbol", 2, 0);
        label_Currency->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        lineEdit_currency = m.Cell<QLineEdit>(g41, "lineEdit_currency", 2, 1);
        lineEdit_currency->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
        // The edit holds a short currency symbol: it gives way first when the panel is narrow,
        // and the label keeps its whole text (its width follows the text, see retranslateUi).
        lineEdit_currency->setMinimumWidth(lineEdit_currency->fontMetrics().horizontalAdvance(QStringLiteral("MMMMM")));
        // The symbols must reach Tr as UTF-8, since translate reads its source text in that
        // encoding. "None" is index 0 and "Custom" is 6.
        comboBox_currency = m.Combo(g41, "comboBox_currency",
                                    {"None", "Dollar ($)", "Euro (\u20ac)", "Pound (\u00a3)", "Yen (\u00a5)",
                                     "Ruble (\u20bd)", "Custom"},
                                    2, 2);
        m.Stretch(g41, 3, 0);
        checkBox_parentheses = m.Texted<QCheckBox>(g41, "checkBox_parentheses", "Show parentheses", 3, 1, 1, 2);
        checkBox_red_text = m.Texted<QCheckBox>(g41, "checkBox_red_text", "Use red text", 4, 1, 1, 2);
        m.Stretch(g41, 5, 0, true);

        // Shared by the date and time pages, which differ in names and label text alone. It calls
        // page, so each use also takes the next index in the stack. The combo box is returned
        // without items.
        auto patternPage = [&](const char* name, const char* grid, const char* box, const char* inner, const char* label,
                               const char* text, const char* comboName, const char* editName) {
            QGridLayout* outer = page(name, grid);
            QGridLayout* g = m.Grid(m.Group(outer, box, nullptr, 0, 0), inner);
            m.Label(g, label, text, 0, 0);
            auto* combo = m.Cell<QComboBox>(g, comboName, 0, 1);
            auto* edit = m.Cell<QLineEdit>(g, editName, 1, 0, 1, 2);
            m.Stretch(g, 2, 0, true);
            return std::pair{combo, edit};
        };
        // std::tie assigns the returned pair to the two members in order, so the combo box must
        // come first on both sides.
        std::tie(comboBox_date, lineEdit_date) = patternPage("page_date", "gridLayout_44", "groupBox_13", "gridLayout_47",
                                                             "label_46", "Date Options", "comboBox_date", "lineEdit_date");
        std::tie(comboBox_time, lineEdit_time) = patternPage("page_time", "gridLayout_45", "groupBox_14", "gridLayout_48",
                                                             "label_47", "Time Options", "comboBox_time", "lineEdit_time");
        QGridLayout* g46 = page("page_special", "gridLayout_46");
        m.Label(g46, "label_48", "Special Options", 0, 0);
        comboBox_special = m.Cell<QComboBox>(g46, "comboBox_special", 1, 0);
        m.Stretch(g46, 1, 1);
        m.Stretch(g46, 2, 0, true);
        stackedWidget_format->setCurrentIndex(0);

        // Fills the grid of an existing tab with a label, a script edit and an Edit button, and
        // returns the last two for std::tie.
        auto scriptTab = [&](QGridLayout* g, const char* label, const char* text, const char* editName,
                             const char* buttonName) {
            m.Label(g, label, text, 0, 0);
            auto* edit = m.Cell<QTextEdit>(g, editName, 1, 0, 1, 2);
            m.Stretch(g, 2, 0);
            return std::pair{edit, m.Texted<QPushButton>(g, buttonName, "Edit", 2, 1)};
        };
        std::tie(textEdit_Validate, pushButton_edit_validation) =
            scriptTab(g40, "label_41", "Validation Script", "textEdit_Validate", "pushButton_edit_validation");
        std::tie(textEdit_Calculate, pushButton_edit_calculation) =
            scriptTab(g37, "label_42", "Calculation Script", "textEdit_Calculate", "pushButton_edit_calculation");
        // Read-only blocks typing, while code can still set the text. The loop needs the four
        // fields assigned, so it comes last.
        for (QTextEdit* e : {textEdit_Format, textEdit_KeyStroke, textEdit_Validate, textEdit_Calculate})
            e->setReadOnly(true);
    }

    // Section 10, Comment.
    widget_comment = m.Body(holder, "widget_comment");
    {
        QGridLayout* g50 = m.Grid(widget_comment, "gridLayout_50");
        m.Label(g50, "label_52", "Author", 0, 0, 1, 2);
        lineEdit_Author = m.Cell<QLineEdit>(g50, "lineEdit_Author", 0, 2);
        m.Label(g50, "label_51", "Subject", 1, 0, 1, 2);
        lineEdit_Subject = m.Cell<QLineEdit>(g50, "lineEdit_Subject", 1, 2);
        m.Label(g50, "label_53", "Text", 3, 0);
        textEdit_text = m.Cell<QTextEdit>(g50, "textEdit_text", 3, 1, 1, 2);
        // Keeps a long comment from pushing the rows below it out of view. Beyond 200 pixels the
        // edit scrolls.
        textEdit_text->setMaximumHeight(200);
        label_comment_type = m.Label(g50, "label_comment_type", "Type", 4, 0, 1, 2);
        // Gets no items here, and neither does comboBox_comment_status.
        comboBox_comment_type = m.Cell<QComboBox>(g50, "comboBox_comment_type", 4, 2);
        gridLayout_49 = m.Grid(m.Group(g50, "groupBox_color", nullptr, 5, 0, 1, 3), "gridLayout_49");
        m.RegularLabel(gridLayout_49, "label_50", "Color", 0, 0);
        label_comment_opacity = m.RegularLabel(gridLayout_49, "label_comment_opacity", "Opacity", 1, 0);
        label_comment_linewidth = m.Label(gridLayout_49, "label_comment_linewidth", "Line Width", 2, 0);
        m.Label(g50, "label_49", "Status", 6, 1);
        comboBox_comment_status = m.Cell<QComboBox>(g50, "comboBox_comment_status", 6, 2);
        checkBox_Locked_comment = m.Texted<QCheckBox>(g50, "checkBox_Locked_comment", "Locked", 7, 0, 1, 3);
    }

    // Section 11, Selection change.
    widget_selection_change = m.Body(holder, "widget_selection_change");
    {
        QGridLayout* g54 = m.Grid(widget_selection_change, "gridLayout_54");
        QGridLayout* g55 = m.Grid(m.Group(g54, "groupBox_selection_change", nullptr, 0, 0), "gridLayout_55");
        // Both radio buttons are children of the same group box, so Qt makes them exclusive.
        // Neither is checked here, so until one is set the group has no choice.
        rb_do_nothing = m.Texted<QRadioButton>(g55, "rb_do_nothing", "Do nothing", 0, 0, 1, 2);
        radioButton_script = m.Texted<QRadioButton>(g55, "radioButton_script", "Execute this script", 1, 0, 1, 2);
        textEdit_selection_script = m.Cell<QPlainTextEdit>(g55, "textEdit_selection_script", 2, 0, 1, 2);
        textEdit_selection_script->setReadOnly(true);
        m.Stretch(g55, 3, 0);
        pushButton_selection_script = m.Texted<QPushButton>(g55, "pushButton_selection_script", "Edit", 3, 1);
    }

    // Section 13, Layer.
    widget_layerSettings = m.Body(holder, "widget_layerSettings");
    {
        QGridLayout* g65 = m.Grid(widget_layerSettings, "gridLayout_65");
        QGridLayout* g66 = m.Grid(m.Group(g65, "groupBox_7", nullptr, 0, 0), "gridLayout_66");
        m.Label(g66, "label_58", "Layer", 0, 0);
        // The closure rewrites item 0 at each language change. Layer names added later must go
        // after it, as a name inserted at 0 would be replaced by this text.
        comboBox_layers = m.Combo(g66, "comboBox_layers", {"<No layer>"}, 0, 1);
    }

    // From here on retranslateUi may touch label_Currency, which exists by now.
    sectionsMade = true;
    for (std::size_t i = first; i < m_texts.size(); ++i)
        m_texts[i]();
    // Must follow the loop, because before it the label has no text to measure. The old minimum is
    // cleared first, since it can feed into the size hint: if the text needs 100 pixels in one
    // language and 60 in the next, the label ends up at 60 and does not stay at 100.
    label_Currency->setMinimumWidth(0);
    label_Currency->setMinimumWidth(label_Currency->sizeHint().width());
}

// Call this after the application's language has changed. It runs the entries in the order they
// were recorded and works after any of the stages, because the list holds just what has been made
// so far.
void Ui_ObjectInspector::retranslateUi(QWidget* /*ObjectInspector*/)
{
    for (const auto& apply : m_texts)
        apply();
    // Before setupSections has run there is no label_Currency to measure, so the method stops
    // here.
    if (!sectionsMade)
        return;
    // The new language may need a different width, so the label is measured again as at the end of
    // setupSections.
    label_Currency->setMinimumWidth(0);
    label_Currency->setMinimumWidth(label_Currency->sizeHint().width());
}
