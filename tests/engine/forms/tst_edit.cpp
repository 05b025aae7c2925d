// The editable text of focused fields: limits, line breaks, selection, undo and layout.
#include <QtTest>

#include "engine/forms/ifx_edit.h"

// Drives a bare edit object, without a form, page or font, through text changes, caret moves and
// layout, and checks the resulting text, selection and word positions. Each test builds its own
// edit, so none depends on another. Limits and modes are set before the text they should act on,
// since the order of calls decides what is kept. Positions count characters from 0, and a caret at
// n stands before character n.
class TestEdit : public QObject {
    Q_OBJECT
private slots:
    void maxLenCutsInsertions();
    void singleLineDropsBreaks();
    void undoRedoRestoreTextAndCaret();
    void shiftArrowsSelect();
    void passwordShowsSubstitutes();
    void combCellsSpreadCharacters();
    void multiLineCaretMovesDown();
};

void TestEdit::maxLenCutsInsertions() {
    IFX_Edit edit;
    edit.SetLimitChar(5);
    edit.SetText(L"abc");
    bool full = false;
    // Three of five places are taken, so two of the four characters fit. The call only reports
    // this: the insertion below still starts from "abc".
    QCOMPARE(QString::fromStdWString(edit.FitChange(3, 3, L"defg", &full).str()), QString("de"));
    QVERIFY(full);
    // A partly cut insertion still counts as a success; only one that adds nothing, as with "x"
    // below, returns false.
    QVERIFY(edit.InsertText(L"defg"));
    QCOMPARE(QString::fromStdWString(edit.GetText().str()), QString("abcde"));
    QVERIFY(!edit.InsertText(L"x"));
    edit.SetSel(0, 2);
    QVERIFY(edit.InsertText(L"XYZ"));  // two places freed, two characters fit
    QCOMPARE(QString::fromStdWString(edit.GetText().str()), QString("XYcde"));
}

void TestEdit::singleLineDropsBreaks() {
    IFX_Edit edit;
    edit.SetText(L"a\nb");
    QCOMPARE(QString::fromStdWString(edit.GetText().str()), QString("ab"));
    edit.SetMultiLine(true);
    edit.SetText(L"a");
    // The pair \r\n is stored as a single \n.
    QVERIFY(edit.InsertText(L"\r\nb"));
    QCOMPARE(QString::fromStdWString(edit.GetText().str()), QString("a\nb"));
}

void TestEdit::undoRedoRestoreTextAndCaret() {
    IFX_Edit edit;
    edit.SetText(L"hello");
    edit.SetCaret(5);
    QVERIFY(edit.InsertText(L" world"));
    QVERIFY(edit.Backspace());
    QCOMPARE(QString::fromStdWString(edit.GetText().str()), QString("hello worl"));
    // The first undo brings back the deleted "d", the second removes " world" as one step.
    QVERIFY(edit.Undo());
    QVERIFY(edit.Undo());
    QCOMPARE(QString::fromStdWString(edit.GetText().str()), QString("hello"));
    QCOMPARE(edit.GetCaret(), 5);
    // Setting the text left no step of its own to undo.
    QVERIFY(!edit.Undo());
    // Redoes the insertion alone. The deletion is still waiting, and that is the branch the next
    // insertion drops.
    QVERIFY(edit.Redo());
    QCOMPARE(QString::fromStdWString(edit.GetText().str()), QString("hello world"));
    // A new change drops the redo branch.
    QVERIFY(edit.InsertText(L"!"));
    QVERIFY(!edit.CanRedo());
}

void TestEdit::shiftArrowsSelect() {
    IFX_Edit edit;
    edit.SetText(L"abcdef");
    edit.MoveLeft(true);
    edit.MoveLeft(true);
    QCOMPARE(QString::fromStdWString(edit.GetSelText().str()), QString("ef"));
    // The anchor stays at 6 while the caret goes from 4 to 0, so the selection grows to the whole
    // text.
    edit.MoveHome(true);
    QCOMPARE(QString::fromStdWString(edit.GetSelText().str()), QString("abcdef"));
    // Without shift the selection collapses to its right end, 6, instead of the caret stepping
    // from 0 to 1.
    edit.MoveRight(false);
    QVERIFY(!edit.IsSelected());
    QCOMPARE(edit.GetCaret(), 6);
}

void TestEdit::passwordShowsSubstitutes() {
    IFX_Edit edit;
    edit.SetPasswordChar(L'*');
    edit.SetText(L"secret");
    QCOMPARE(QString::fromStdWString(edit.GetDisplayText().str()), QString("******"));
    for (const IFX_Edit::Word& w : edit.GetWords())
        QCOMPARE(w.unicode, L'*');
}

void TestEdit::combCellsSpreadCharacters() {
    IFX_Edit edit;
    edit.SetPlateRect(CFX_FloatRect(0, 0, 100, 20));
    // The limit doubles as the number of cells: 100 / 4 gives 25 a cell, with centres at 12.5,
    // 37.5, 62.5 and 87.5.
    edit.SetLimitChar(4);
    edit.SetCharArray(true);
    edit.SetText(L"abcd");
    auto words = edit.GetWords();
    QCOMPARE(int(words.size()), 4);
    // Each character is centred in its quarter of the plate.
    for (int i = 0; i < 4; ++i)
        QVERIFY(qAbs(words[size_t(i)].x + words[size_t(i)].width / 2 - (12.5f + 25 * i)) < 0.01f);
}

void TestEdit::multiLineCaretMovesDown() {
    IFX_Edit edit;
    edit.SetPlateRect(CFX_FloatRect(0, 0, 200, 100));
    edit.SetMultiLine(true);
    edit.SetText(L"first\nsecond");
    edit.SetCaret(1);
    CFX_FloatRect before = edit.GetCaretRect();
    edit.MoveDown(false);
    // "first" and its break take positions 0 to 5, so the second line starts at 6; more than 6
    // means the caret did not just land at its start.
    QVERIFY(edit.GetCaret() > 6);
    // Plate space has y upwards, so a lower line has a smaller top.
    QVERIFY(edit.GetCaretRect().top < before.top);
}

QTEST_GUILESS_MAIN(TestEdit)
#include "tst_edit.moc"
