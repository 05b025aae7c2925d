/*
 * Checks the colour combo box: its standard list, the "More..." entry that opens a colour dialog,
 * selection by colour and the two colour signals, with a short check of a spin box's number text
 * at the end. The tests call emitActivatedColor and emitHighlightedColor with an index instead of
 * clicking in a popup. Where that opens the dialog, the call does not return until the dialog is
 * closed, so AnswerColourDialog has to be called first to queue the answer. Indexes follow the
 * list order, in which "More...", when enabled, stays last.
 */
#include <QColorDialog>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include "app/widgets/qcustomdoublespinbox.h"
#include "app/widgets/qtcolorcombobox.h"

class TestColorComboBox : public QObject {
    Q_OBJECT

    // Answers the colour dialog that the "More..." entry opens.
    void AnswerColourDialog(const QColor& colour) {
        // The zero timer cannot fire until an event loop runs, and the next one to run is the
        // dialog's own, by which time the dialog is the active modal widget. Called after the
        // dialog had opened, this would come too late, because the opening call blocks.
        QTimer::singleShot(0, this, [colour] {
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // An invalid colour stands for a user who cancels.
            if (colour.isValid()) {
                dialog->setCurrentColor(colour);
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
    }

private slots:
    void standardColours() {
        QtColorComboBox box(nullptr, true);
        // With true the list ends in a transparent entry, which makes 18; the calls without an
        // argument give 17.
        box.AddStandardColors(true);
        QCOMPARE(box.ColorCount(), 18);
        QCOMPARE(box.itemText(0), QString("Black"));
        QCOMPARE(box.ColorAt(3), QColor(Qt::darkRed));
        QCOMPARE(box.itemText(16), QString("Light gray"));
        QCOMPARE(box.ColorAt(17), QColor(Qt::transparent));
        // The transparent entry shows a white swatch.
        const QImage swatch = box.itemIcon(17).pixmap(box.SwatchSize()).toImage();
        // The centre pixel is taken so that a border drawn at the edge could not affect the
        // result.
        QCOMPARE(swatch.pixelColor(box.SwatchSize() / 2, box.SwatchSize() / 2), QColor(Qt::white));
        QCOMPARE(box.SwatchSize(), box.logicalDpiX() > 100 ? 24 : 12);
    }

    void dialogEntry() {
        QtColorComboBox box(nullptr, true);
        box.AddStandardColors();
        box.SetColorDialogEnabled(true);
        // Enabling twice must not add a second "More...": 17 colours and one entry make 18.
        box.SetColorDialogEnabled(true);
        QCOMPARE(box.count(), 18);
        QCOMPARE(box.ColorCount(), 17);
        QCOMPARE(box.itemText(17), QString("More..."));
        // "More..." is counted by count() but not by ColorCount(), and an invalid colour marks it
        // as no colour of its own.
        QVERIFY(!box.ColorAt(17).isValid());
        // An index far beyond the end is accepted, and the new colour still lands before
        // "More...".
        box.InsertColor(100, QColor(1, 2, 3), "x");
        QCOMPARE(box.itemText(box.count() - 1), QString("More..."));
        box.SetColorDialogEnabled(false);
        // Now 17 standard colours and the inserted one, with "More..." gone.
        QCOMPARE(box.count(), 18);
        QCOMPARE(box.ColorCount(), 18);

        // Built with false, the box shows swatches without names, and the dialog entry shrinks to
        // bare dots.
        QtColorComboBox bare(nullptr, false);
        bare.AddStandardColors();
        bare.SetColorDialogEnabled(true);
        QCOMPARE(bare.itemText(0), QString());
        QCOMPARE(bare.itemText(bare.count() - 1), QString("..."));
    }

    void setCurrentColour() {
        QtColorComboBox box(nullptr, true);
        box.AddStandardColors();
        box.SetCurrentColor(Qt::blue);
        QCOMPARE(box.currentIndex(), 6);
        // A colour not in the list is put in at index 0, named by its hex value, and selected.
        // Asking for it again finds that entry, so the count stays at 17 + 1 = 18.
        box.SetCurrentColor(QColor(0x12, 0x34, 0x56));
        QCOMPARE(box.currentIndex(), 0);
        QCOMPARE(box.itemText(0), QString("#123456"));
        QCOMPARE(box.count(), 18);
        box.SetCurrentColor(QColor(0x12, 0x34, 0x56));
        QCOMPARE(box.count(), 18);
        QCOMPARE(box.CurrentColor(), QColor(0x12, 0x34, 0x56));
    }

    void signals_() {
        QtColorComboBox box(nullptr, true);
        box.AddStandardColors();
        box.SetColorDialogEnabled(true);
        // The signature in the string picks the QColor signal; QComboBox has activated and
        // highlighted signals of its own with other arguments.
        QSignalSpy activated(&box, SIGNAL(activated(QColor)));
        QSignalSpy highlighted(&box, SIGNAL(highlighted(QColor)));
        box.emitActivatedColor(2);
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.at(0).at(0).value<QColor>(), QColor(Qt::red));
        box.emitHighlightedColor(4);
        box.emitHighlightedColor(box.count() - 1);  // "More..." highlights nothing
        QCOMPARE(highlighted.size(), 1);
        QCOMPARE(highlighted.at(0).at(0).value<QColor>(), QColor(Qt::green));
    }

    void moreEntry() {
        QtColorComboBox box(nullptr, true);
        box.AddStandardColors();
        box.SetColorDialogEnabled(true);
        // Gives the box a known colour to return to when the dialog is cancelled.
        box.SetCurrentColor(Qt::red);
        QSignalSpy activated(&box, SIGNAL(activated(QColor)));
        const int more = box.count() - 1;

        // Cancelling leaves the previous colour selected and says nothing.
        box.setCurrentIndex(more);
        AnswerColourDialog(QColor());
        box.emitActivatedColor(more);
        QCOMPARE(activated.size(), 0);
        QCOMPARE(box.CurrentColor(), QColor(Qt::red));
        QCOMPARE(box.count(), 18);

        // Choosing the same colour twice adds two entries just before "More...".
        for (int i = 0; i < 2; ++i) {
            // The index of "More..." is read afresh in each pass, because the pass before has
            // moved it by one.
            box.setCurrentIndex(box.count() - 1);
            AnswerColourDialog(QColor(10, 20, 30));
            box.emitActivatedColor(box.count() - 1);
        }
        QCOMPARE(activated.size(), 2);
        // 18 entries and two new ones: the colours sit at 17 and 18 and "More..." has moved to 19.
        // Unlike SetCurrentColor, the dialog path does not reuse an equal colour.
        QCOMPARE(box.count(), 20);
        QCOMPARE(box.ColorAt(17), QColor(10, 20, 30));
        QCOMPARE(box.ColorAt(18), QColor(10, 20, 30));
        QCOMPARE(box.currentIndex(), 18);
        QCOMPARE(box.itemText(19), QString("More..."));
    }

    void cancelWithoutColourAddsNothing() {
        QtColorComboBox box(nullptr, true);
        box.AddStandardColors();
        box.SetColorDialogEnabled(true);
        // Here the colour to return to is chosen by index and not by SetCurrentColor, so the box
        // has to remember it from the index change alone.
        box.setCurrentIndex(3);
        box.setCurrentIndex(box.count() - 1);
        AnswerColourDialog(QColor());
        box.emitActivatedColor(box.count() - 1);
        QCOMPARE(box.count(), 18);
        QCOMPARE(box.currentIndex(), 3);
    }

    void sizeHintFitsUserColourText() {
        QtColorComboBox box(nullptr, true);
        // The box is empty, so the width must be reserved for such a text and cannot come from an
        // entry.
        QVERIFY(box.sizeHint().width() > box.fontMetrics().horizontalAdvance("User Color 99"));
    }

    void shortestSpinBoxText_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("2.5") << 2.5 << "2.5";
        QTest::newRow("3") << 3.0 << "3";
        // 0.1 has no exact binary form, so printing too many digits would show here.
        QTest::newRow("0.1") << 0.1 << "0.1";
    }
    void shortestSpinBoxText() {
        QFETCH(double, value);
        QFETCH(QString, text);
        // Must come before the box is built, since a widget without a parent starts with the
        // default locale. A comma locale would give "2,5".
        QLocale::setDefault(QLocale::c());
        QCustomDoubleSpinBox box;
        QCOMPARE(box.textFromValue(value), text);
    }
};

QTEST_MAIN(TestColorComboBox)
#include "tst_colorcombobox.moc"
