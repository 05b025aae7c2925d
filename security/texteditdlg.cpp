/*
 * A dialog for editing rich text with a format bar, buttons that insert placeholders, and a
 * QTextEdit. Control runs both ways: the bar changes the text through MergeFormat and Align, and
 * the editor's signals set the bar through CurrentCharFormatChanged and CursorPositionChanged. The
 * shared flag busy_ keeps one direction from setting off the other. SetHtml and GetHtml carry the
 * text in and out.
 */
#include "security/texteditdlg.h"

#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/widgets/qtcolorcombobox.h"

// Builds all widgets first and connects them afterwards, so that setting them up does not call the
// handlers while editor_ or a button is still missing.
TextEditDlg::TextEditDlg(const QSize& editorSize, QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Text Editor"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    family_ = new QFontComboBox(this);
    family_->setObjectName(QStringLiteral("fontComboBox"));
    family_->setToolTip(tr("<html><head/><body><p><span style=\" font-weight:600;\">Font family</span></p><p>Change the "
                           "font family</p></body></html>"));
    fontColor_ = new QtColorComboBox(this, false);
    fontColor_->setObjectName(QStringLiteral("comboBox_fontColor"));
    fillColor_ = new QtColorComboBox(this, false);
    fillColor_->setObjectName(QStringLiteral("comboBox_fillColor"));
    for (QtColorComboBox* box : {fontColor_, fillColor_}) {
        box->AddStandardColors(true);
        box->SetColorDialogEnabled(true);
    }
    fontColor_->setToolTip(tr("<html><head/><body><p><span style=\" font-weight:600;\">Font color</span></p><p>Change "
                              "the font color</p></body></html>"));
    fillColor_->setToolTip(tr("<html><head/><body><p><span style=\" font-weight:600;\">Font background "
                              "color</span></p><p>Change the background color</p></body></html>"));
    size_ = new QSpinBox(this);
    size_->setObjectName(QStringLiteral("spinBox_size"));
    bar->addWidget(family_);
    bar->addWidget(fontColor_);
    bar->addWidget(fillColor_);
    bar->addWidget(size_);
    auto tool = [this, bar](const char* name, const char* icon, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setCheckable(true);
        b->setIcon(QIcon::fromTheme(QLatin1String(icon)));
        b->setToolTip(tip);
        // Where the platform has no icon theme, the button shows the first letter of its
        // translated tip, for example B for Bold.
        if (b->icon().isNull())
            b->setText(tip.left(1));
        bar->addWidget(b);
        return b;
    };
    bold_ = tool("toolButton_bold", "format-text-bold", tr("Bold"));
    italic_ = tool("toolButton_italic", "format-text-italic", tr("Italic"));
    underline_ = tool("toolButton_u", "format-text-underline", tr("Underline"));
    strike_ = tool("toolButton_s", "format-text-strikethrough", tr("Strikethrough"));
    left_ = tool("toolButton_align_left", "format-justify-left", tr("Left"));
    center_ = tool("toolButton_align_center", "format-justify-center", tr("Center"));
    right_ = tool("toolButton_align_right", "format-justify-right", tr("Right"));
    bar->addStretch();
    layout->addLayout(bar);

    auto* middle = new QHBoxLayout;
    auto* add = new QGroupBox(tr("Add Information"), this);
    add->setObjectName(QStringLiteral("groupBox_addText"));
    auto* addLayout = new QVBoxLayout(add);
    // QT_TR_NOOP only marks the labels for translation; tr() translates them in the loop. The
    // placeholders are inserted as they stand, in every language.
    const struct {
        const char* name;
        const char* label;
        const char* placeholder;
    } buttons[] = {{"pushButton_name", QT_TR_NOOP("Name"), "<<name>>"},
                   {"pushButton_organization", QT_TR_NOOP("Organization"), "<<organization>>"},
                   {"pushButton_orgUnit", QT_TR_NOOP("Organization unit"), "<<org_unit>>"},
                   {"pushButton_serialNumber", QT_TR_NOOP("Serial number"), "<<serial_number>>"},
                   {"pushButton_email", QT_TR_NOOP("Email"), "<<email>>"},
                   {"pushButton_from", QT_TR_NOOP("Valid since"), "<<from>>"},
                   {"pushButton_to", QT_TR_NOOP("Valid till"), "<<to>>"},
                   {"pushButton_date", QT_TR_NOOP("Date"), "<<date>>"}};
    for (const auto& entry : buttons) {
        auto* b = new QPushButton(tr(entry.label), add);
        b->setObjectName(QLatin1String(entry.name));
        // Push buttons in a QDialog are auto-default, so Enter in another field could otherwise
        // press one of these and insert its placeholder.
        b->setAutoDefault(false);
        const QString placeholder = QLatin1String(entry.placeholder);
        connect(b, &QPushButton::clicked, this, [this, placeholder] { AddPlaceholder(placeholder); });
        addLayout->addWidget(b);
    }
    addLayout->addStretch();
    middle->addWidget(add);
    auto* previewBox = new QGroupBox(tr("Preview"), this);
    previewBox->setObjectName(QStringLiteral("groupBox_preview"));
    auto* previewLayout = new QGridLayout(previewBox);
    editor_ = new QTextEdit(previewBox);
    editor_->setObjectName(QStringLiteral("textEdit"));
    // The editor keeps the size the caller asked for; when the dialog is maximized the group box
    // around it grows, not the editor.
    editor_->setFixedSize(editorSize);
    QPalette p = editor_->palette();
    // The colors are set for all three groups, so the text stays black on white under a dark theme
    // and when the window loses focus.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Highlight, QColor(65, 139, 212));
        p.setColor(g, QPalette::Text, Qt::black);
        p.setColor(g, QPalette::Base, Qt::white);
    }
    editor_->setPalette(p);
    // A default style sheet affects HTML set after this point, not content already there, so it
    // must come before SetHtml.
    editor_->document()->setDefaultStyleSheet(QStringLiteral("body { color : black; size:10}"));
    previewLayout->addWidget(editor_, 0, 0);
    middle->addWidget(previewBox, 1);
    layout->addLayout(middle, 1);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(editor_, &QTextEdit::textChanged, this, &TextEditDlg::textChanged);
    connect(editor_, &QTextEdit::currentCharFormatChanged, this, &TextEditDlg::CurrentCharFormatChanged);
    connect(editor_, &QTextEdit::cursorPositionChanged, this, &TextEditDlg::CursorPositionChanged);
    connect(fontColor_, &QtColorComboBox::activated, this, &TextEditDlg::FontColor);
    connect(fillColor_, &QtColorComboBox::activated, this, &TextEditDlg::FillColor);
    // The font box's activated comes from a choice by the user, but valueChanged and toggled,
    // connected below, also fire when code sets the value. Those are the ones that make busy_
    // necessary.
    connect(family_, QOverload<const QString&>::of(&QFontComboBox::activated), this, &TextEditDlg::TextFamily);
    connect(size_, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int v) { TextSize(v); });
    connect(bold_, &QToolButton::toggled, this, &TextEditDlg::TextBold);
    connect(italic_, &QToolButton::toggled, this, &TextEditDlg::TextItalic);
    connect(underline_, &QToolButton::toggled, this, &TextEditDlg::TextUnderline);
    connect(strike_, &QToolButton::toggled, this, &TextEditDlg::TextStrikethrough);
    // The on or off state is ignored, so the three buttons act as a group: clicking Left when it
    // is already down releases it, and Align presses it again.
    connect(left_, &QToolButton::toggled, this, [this](bool) { Align(Qt::AlignLeft | Qt::AlignAbsolute); });
    connect(center_, &QToolButton::toggled, this, [this](bool) { Align(Qt::AlignHCenter); });
    connect(right_, &QToolButton::toggled, this, [this](bool) { Align(Qt::AlignRight | Qt::AlignAbsolute); });
    // Gives the still empty editor a starting size of 10 points, by the same path as a change in
    // the spin box.
    TextSize(10);
    editor_->setFocus();
}

// Replaces the whole content, and the editor's signals then bring the bar in line with it.
void TextEditDlg::SetHtml(const QString& html) {
    editor_->setHtml(html);
}

// Returns a complete HTML document as Qt writes it, with its own inline styles, so it will not
// equal the string given to SetHtml.
QString TextEditDlg::GetHtml() const {
    return editor_->document()->toHtml();
}

// Merging changes just the properties set in format and leaves the others alone, which is why the
// callers fill in as little as they need. A call made while busy_ is set is dropped.
void TextEditDlg::MergeFormat(const QTextCharFormat& format) {
    if (busy_)
        return;
    busy_ = true;
    // This is a copy of the editor's cursor, so selecting the word under it does not alter the
    // selection the user sees.
    QTextCursor cursor = editor_->textCursor();
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    cursor.mergeCharFormat(format);
    // Sets the format for what is typed next; without it a change made where there is no word
    // would be lost.
    editor_->mergeCurrentCharFormat(format);
    editor_->setFocus();
    busy_ = false;
}

void TextEditDlg::TextFamily(const QString& family) {
    // A fresh format that keeps everything of the current one but the family.
    const QTextCharFormat current = editor_->currentCharFormat();
    QTextCharFormat f;
    f.setFontFamily(family);
    // fontPointSize() is 0 if the text has no point size, and that must not be written as a real
    // size.
    if (current.fontPointSize() > 0)
        f.setFontPointSize(current.fontPointSize());
    f.setForeground(current.foreground());
    f.setBackground(current.background());
    // Text without a stored weight gets 50, the value TextBold uses for text that is not bold.
    f.setFontWeight(current.hasProperty(QTextFormat::FontWeight) ? current.fontWeight() : 50);
    f.setFontItalic(current.fontItalic());
    f.setUnderlineStyle(current.underlineStyle());
    f.setFontStrikeOut(current.fontStrikeOut());
    MergeFormat(f);
}

void TextEditDlg::TextSize(double size) {
    QTextCharFormat f;
    f.setFontPointSize(size);
    MergeFormat(f);
}

void TextEditDlg::FontColor(const QColor& color) {
    QTextCharFormat f;
    f.setForeground(color);
    MergeFormat(f);
}

void TextEditDlg::FillColor(const QColor& color) {
    QTextCharFormat f;
    f.setBackground(color);
    MergeFormat(f);
}

void TextEditDlg::TextBold(bool on) {
    QTextCharFormat f;
    // CurrentCharFormatChanged compares with exactly 75 to press the Bold button, so the two
    // places must change together.
    f.setFontWeight(on ? 75 : 50);
    MergeFormat(f);
}

void TextEditDlg::TextItalic(bool on) {
    QTextCharFormat f;
    f.setFontItalic(on);
    MergeFormat(f);
}

void TextEditDlg::TextUnderline(bool on) {
    QTextCharFormat f;
    f.setUnderlineStyle(on ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline);
    MergeFormat(f);
}

void TextEditDlg::TextStrikethrough(bool on) {
    QTextCharFormat f;
    f.setFontStrikeOut(on);
    MergeFormat(f);
}

// Sets the paragraph's alignment and leaves exactly one of the three buttons down. The setChecked
// calls fire toggled, which calls Align again; busy_ ends those inner calls at once.
void TextEditDlg::Align(Qt::Alignment alignment) {
    if (busy_)
        return;
    busy_ = true;
    // Left and right arrive combined with AlignAbsolute, so they are tested by their bit, while
    // center arrives alone and can be compared. AlignRight | AlignAbsolute gives off, off, on.
    left_->setChecked(alignment & Qt::AlignLeft);
    center_->setChecked(alignment == Qt::AlignHCenter);
    right_->setChecked(alignment & Qt::AlignRight);
    editor_->setAlignment(alignment);
    editor_->setFocus();
    busy_ = false;
}

void TextEditDlg::AddPlaceholder(const QString& placeholder) {
    // Inserted as plain text, since in HTML the angle brackets of <<name>> would be read as
    // markup. A selection is replaced.
    editor_->textCursor().insertText(placeholder);
    editor_->setFocus();
}

// Shows the format at the cursor in the bar. Setting the boxes and buttons fires their signals,
// and without busy_ each would be merged back into the text.
void TextEditDlg::CurrentCharFormatChanged(const QTextCharFormat& format) {
    if (busy_)
        return;
    busy_ = true;
    fontColor_->SetCurrentColor(format.foreground().color());
    // A format without a background has a brush with no style, whose color is still black; showing
    // that color would be wrong, so transparent is shown.
    fillColor_->SetCurrentColor(format.background().style() == Qt::NoBrush ? QColor(Qt::transparent)
                                                                          : format.background().color());
    family_->setCurrentFont(format.font());
    // Fractions are cut off: 10.5 points shows as 10. As busy_ is set, the 10 is not written back
    // to the text.
    size_->setValue(int(format.fontPointSize()));
    bold_->setChecked(format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() == 75);
    italic_->setChecked(format.fontItalic());
    strike_->setChecked(format.fontStrikeOut());
    underline_->setChecked(format.fontUnderline());
    busy_ = false;
}

// Alignment belongs to the paragraph, so moving to another one can change it while the character
// format stays the same; hence a handler of its own.
void TextEditDlg::CursorPositionChanged() {
    if (busy_)
        return;
    busy_ = true;
    const Qt::Alignment a = editor_->alignment();
    left_->setChecked(a & Qt::AlignLeft);
    // Left is tested first, then center, then right, so at most one button ends up down even if
    // several bits are set.
    center_->setChecked(!(a & Qt::AlignLeft) && (a & Qt::AlignHCenter));
    right_->setChecked(!(a & Qt::AlignLeft) && !(a & Qt::AlignHCenter) && (a & Qt::AlignRight));
    busy_ = false;
}

void TextEditDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The layout has given the buttons their real width by now, which it had not in the
    // constructor. A tool button 24 pixels wide limits each color box to 48.
    fontColor_->setMaximumWidth(2 * bold_->width());
    fillColor_->setMaximumWidth(2 * bold_->width());
    editor_->setFocus();
}
