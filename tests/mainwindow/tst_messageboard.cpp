// Banners: the queue by priority, closing, removing, button handlers and sizes.
#include <QLabel>
#include <QToolButton>
#include <QtTest>

#include "app/widgets/messageboardrightbutton.h"
#include "mainwindow/messageboard.h"

namespace {

// Drives MessageBoard and the banners from CreateMessage through Qt Test, comparing the types
// shown and the types pending after each step. Each test builds its own parent widget and, where
// it needs one, its own board, whose second argument is how many banners fit at once. Nothing is
// shared between tests except QT_FONT_DPI, which main settles before the application starts. Types
// keeps the list's order, so one comparison covers both which banners are there and how they are
// stacked.
QList<int> Types(const QList<MessageBase*>& messages) {
    QList<int> types;
    for (MessageBase* message : messages)
        types << message->Type();
    return types;
}

}  // namespace

class TestMessageBoard : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs this with texts() by the _data suffix and runs texts() once for each row.
    void texts_data() {
        // The enum travels as int: QFETCH must name the same type as the column, and texts() casts
        // the value back to MessageType.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<int>("priority");
        QTest::newRow("xfa") << int(XFAWarning)
                             << "This document is XFA-based.  XFA-based PDF documents can be viewed, but they cannot be edited."
                             << QStringList{" Learn More "} << 1;
        QTest::newRow("static xfa") << int(StaticXFAWarning)
                                    << "This document contains static XFA forms.  Static XFA forms will be converted into "
                                       "PDF forms.  This behavior can be changed in settings."
                                    << QStringList{" Learn More ", " Open Settings "} << 1;
        QTest::newRow("autosave") << int(Autosave) << "Autosave on. Document will be saved automatically."
                                  << QStringList{} << 0;
        QTest::newRow("forms") << int(InteractiveForms) << "This document contains interactive form fields."
                               << QStringList{" Highlight Fields "} << 1;
        QTest::newRow("protected") << int(ProtectedDocument)
                                   << "This document is protected.  You do not have permissions to edit this document"
                                   << QStringList{" Change "} << 1;
        QTest::newRow("layers") << int(LayersHidden)
                                << "Some layers are hidden. You can enable them in the layers tab." << QStringList{}
                                << 1;
    }
    void texts() {
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(QStringList, buttons);
        QFETCH(int, priority);
        QWidget parent;
        // Declared after parent, so it is destroyed first and drops out of the parent's child
        // list; the parent then has nothing left to delete a second time.
        std::unique_ptr<MessageBase> message(CreateMessage(MessageType(type), &parent));
        QVERIFY(message);
        // The four leading spaces are part of the banner's text but are left out of the data rows.
        QCOMPARE(message->Text(), QStringLiteral("    ") + text);
        QStringList shown;
        for (MessageBoardRightButton* button : message->RightButtons())
            shown << button->text();
        // Checks number, order and the padding spaces of the captions; the rows with an empty list
        // require a banner without buttons on the right.
        QCOMPARE(shown, buttons);
        QCOMPARE(message->Priority(), priority);
        // 27 and 24 pixels at 96 dpi and below, twice that at 192 dpi.
        const int scale = qEnvironmentVariableIntValue("QT_FONT_DPI") >= 192 ? 2 : 1;
        QCOMPARE(message->height(), 27 * scale);
        QCOMPARE(message->CloseButton()->size(), QSize(24, 24) * scale);
        for (MessageBoardRightButton* button : message->RightButtons())
            QCOMPARE(button->height(), 24 * scale);
    }

    void unknownType() {
        QWidget parent;
        // 2 and 7 are values without a banner: creation returns null, and ShowMessage leaves the
        // board empty.
        QVERIFY(!CreateMessage(MessageType(2), &parent));
        MessageBoard board(&parent, 2);
        board.ShowMessage(MessageType(7));
        QVERIFY(board.ShownMessages().isEmpty());
    }

    // Fills a board of two with priorities 0 and 1, then adds a second banner of priority 1, so
    // that one has to give way.
    void queueByPriority() {
        QWidget parent;
        MessageBoard board(&parent, 2);
        board.ShowMessage(Autosave);
        board.ShowMessage(InteractiveForms);
        QCOMPARE(Types(board.ShownMessages()), (QList<int>{Autosave, InteractiveForms}));
        // A banner of priority 1 pushes the priority-0 one aside and goes to the bottom.
        board.ShowMessage(ProtectedDocument);
        QCOMPARE(Types(board.ShownMessages()), (QList<int>{InteractiveForms, ProtectedDocument}));
        QCOMPARE(Types(board.PendingMessages()), (QList<int>{Autosave}));
        // Showing a type that is shown or pending changes nothing.
        board.ShowMessage(Autosave);
        // Autosave is pending and InteractiveForms is shown at this point, so the two calls cover
        // both kinds of duplicate; the pending count stays at 1.
        board.ShowMessage(InteractiveForms);
        QCOMPARE(Types(board.ShownMessages()), (QList<int>{InteractiveForms, ProtectedDocument}));
        QCOMPARE(board.PendingMessages().size(), 1);
        // Closing a shown banner brings the pending one back at the bottom.
        board.CloseMessage(InteractiveForms);
        // Autosave stood first before it was pushed aside but returns last: a displaced banner
        // does not get its old place back.
        QCOMPARE(Types(board.ShownMessages()), (QList<int>{ProtectedDocument, Autosave}));
        QVERIFY(board.PendingMessages().isEmpty());
    }

    // Three banners of priority 1 fill the board, so neither Autosave (0) nor LayersHidden (1)
    // gets in. An equal priority is not enough to push a shown banner aside.
    void lowPriorityWaits() {
        QWidget parent;
        MessageBoard board(&parent, 3);
        board.ShowMessage(InteractiveForms);
        board.ShowMessage(StaticXFAWarning);
        board.ShowMessage(XFAWarning);
        board.ShowMessage(Autosave);
        board.ShowMessage(LayersHidden);
        QCOMPARE(Types(board.ShownMessages()), (QList<int>{InteractiveForms, StaticXFAWarning, XFAWarning}));
        QCOMPARE(Types(board.PendingMessages()), (QList<int>{Autosave, LayersHidden}));
        // The highest priority comes back first.
        board.CloseMessage(StaticXFAWarning);
        // LayersHidden overtakes Autosave, although it was queued after it, because 1 beats 0.
        QCOMPARE(Types(board.ShownMessages()), (QList<int>{InteractiveForms, XFAWarning, LayersHidden}));
    }

    // Shows how the two calls differ: CloseMessage leaves a pending banner in the queue, while
    // RemoveMessage takes out a pending or a shown one.
    void closeAndRemovePending() {
        QWidget parent;
        MessageBoard board(&parent, 1);
        board.ShowMessage(InteractiveForms);
        board.ShowMessage(LayersHidden);
        QCOMPARE(Types(board.PendingMessages()), (QList<int>{LayersHidden}));
        board.CloseMessage(LayersHidden);
        QCOMPARE(Types(board.PendingMessages()), (QList<int>{LayersHidden}));
        board.RemoveMessage(LayersHidden);
        QVERIFY(board.PendingMessages().isEmpty());
        QCOMPARE(Types(board.ShownMessages()), (QList<int>{InteractiveForms}));
        board.RemoveMessage(InteractiveForms);
        QVERIFY(board.ShownMessages().isEmpty());
        // A removed type no longer counts as shown or pending, so asking for it again is not
        // dropped as a duplicate.
        board.ShowMessage(InteractiveForms);
        QCOMPARE(Types(board.ShownMessages()), (QList<int>{InteractiveForms}));
    }

    void buttonHandlers() {
        QWidget parent;
        MessageBoard board(&parent, 3);
        int settings = 0;
        // The handler is registered by type and button index before the banner exists, and must
        // still reach the one created by the next call. Index 1 is the second button, " Open
        // Settings ".
        board.SetButtonHandler(StaticXFAWarning, 1, [&] { ++settings; });
        board.ShowMessage(StaticXFAWarning);
        MessageBase* banner = board.ShownMessages().first();
        // Button 0 has no handler here, so its click must leave the counter at 0 rather than run
        // the handler of button 1.
        QTest::mouseClick(banner->RightButtons().at(0), Qt::LeftButton);
        QCOMPARE(settings, 0);
        QTest::mouseClick(banner->RightButtons().at(1), Qt::LeftButton);
        QCOMPARE(settings, 1);
    }

    void closeButtonFades() {
        QWidget parent;
        MessageBoard board(&parent, 2);
        board.ShowMessage(Autosave);
        board.ShowMessage(LayersHidden);
        parent.show();
        MessageBase* banner = board.ShownMessages().first();
        // QPointer turns null when the banner is destroyed, which lets the test observe the
        // deletion without touching a dangling pointer.
        QPointer<MessageBase> guard(banner);
        QTest::mouseClick(banner->CloseButton(), Qt::LeftButton);
        // The space is held while the banner fades.
        QCOMPARE(board.ShownMessages().size(), 2);
        // The waiting macros keep the event loop running, which the fade needs, and return as soon
        // as the condition holds; 60000 ms is only the upper limit. Leaving the board and being
        // deleted are awaited separately, as the second may come later.
        QTRY_COMPARE_WITH_TIMEOUT(board.ShownMessages().size(), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 60000);
    }
};

// Written out instead of using QTEST_MAIN because the variable has to be in place before
// QApplication is constructed. A value given by the run is kept, and texts() scales its expected
// sizes by it.
int main(int argc, char** argv) {
    // Sizes follow the screen's logical resolution: 96 dpi unless the test run asks for another.
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "96");
    QApplication app(argc, argv);
    TestMessageBoard test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_messageboard.moc"
