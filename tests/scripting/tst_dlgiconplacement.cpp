// The icon placement dialog: loading an icon-fit dictionary into its controls, the enabled
// states that follow, the preview and the dictionary it builds.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "scripting/dlgiconplacement.h"

namespace {

// An icon-fit dictionary; empty names, fb -1 and an empty position leave the entry out.
std::unique_ptr<CPDF_Dictionary> MakeFit(const QString& sw,
                                         const QString& s,
                                         int fb,
                                         const QVariantList& at) {
    // Entries are written only when asked for, so a row can tell a missing entry from one holding
    // the default. With "", "", -1 and {} the result is an empty dictionary.
    auto dict = std::make_unique<CPDF_Dictionary>();
    if (!sw.isEmpty())
        dict->SetAtName("SW", sw.toLatin1().constData());
    if (!s.isEmpty())
        dict->SetAtName("S", s.toLatin1().constData());
    // fb has three states: -1 leaves FB out, 0 writes an explicit false and 1 writes true.
    if (fb >= 0)
        dict->SetAtBoolean("FB", fb == 1);
    // The list is written at whatever length it has. The one-number row relies on this to get an A
    // array too short to be a position.
    if (!at.isEmpty()) {
        auto array = std::make_unique<CPDF_Array>();
        for (const QVariant& v : at)
            array->AddNumber(v.toFloat());
        dict->SetAt("A", std::move(array));
    }
    return dict;
}

// The dialog's widgets, found by object name. The dialog owns them, so a Controls must not be used
// after its dialog is gone. A name missing from the form gives a null pointer, which is why tests
// check Complete() before touching the members.
struct Controls {
    QComboBox* scale;
    QComboBox* proportionally;
    QCheckBox* fit;
    QWidget* panel;
    QSlider* horizontal;
    QSlider* vertical;
    QLabel* value;
    explicit Controls(DlgIconPlacement& d)
        : scale(d.findChild<QComboBox*>("comboBox_scale")),
          proportionally(d.findChild<QComboBox*>("comboBox_proportionally")),
          fit(d.findChild<QCheckBox*>("checkBox_fit")),
          panel(d.findChild<QWidget*>("widget")),
          horizontal(d.findChild<QSlider*>("horizontalSlider")),
          vertical(d.findChild<QSlider*>("verticalSlider")),
          value(d.findChild<QLabel*>("label_v")) {}
    bool Complete() const {
        return scale && proportionally && fit && panel && horizontal && vertical && value;
    }
};

}  // namespace

// Each test builds its own dialog and never shows it, so enabled states, values and geometry are
// read from an unshown window and no state passes between tests.
class TestDlgIconPlacement : public QObject {
    Q_OBJECT

private slots:
    // Pins the fixed parts of the form. The item order matters most: the other tests choose items
    // by index, so scale 0 to 3 must stay Always, Never, too big, too small.
    void form() {
        DlgIconPlacement dialog;
        Controls c(dialog);
        QVERIFY(c.Complete());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Icon Placement"));
        QCOMPARE(dialog.size(), QSize(495, 440));
        QStringList scaleItems, proportionItems;
        for (int i = 0; i < c.scale->count(); ++i)
            scaleItems << c.scale->itemText(i);
        for (int i = 0; i < c.proportionally->count(); ++i)
            proportionItems << c.proportionally->itemText(i);
        QCOMPARE(scaleItems, (QStringList{"Always", "Never", "Icon is too big", "Icon is too small"}));
        QCOMPARE(proportionItems, (QStringList{"Proportionally", "Non-Proportionally"}));
        // This is the label before either slider has moved. After a move it shows the two values,
        // as in "50/80" further down.
        QCOMPARE(c.value->text(), QStringLiteral("100/100"));
        QVERIFY(dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Reset));
    }

    // The first four columns feed MakeFit; the rest are what the controls must show afterwards. An
    // absent entry falls back to Always, Proportionally, unchecked and 50/50.
    void load_data() {
        QTest::addColumn<QString>("sw");
        QTest::addColumn<QString>("s");
        QTest::addColumn<int>("fb");
        QTest::addColumn<QVariantList>("at");
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("proportion");
        QTest::addColumn<bool>("fitChecked");
        QTest::addColumn<int>("horizontal");
        QTest::addColumn<int>("vertical");
        QTest::addColumn<bool>("positionEnabled");
        QTest::addColumn<bool>("proportionEnabled");
        QTest::newRow("nothing set") << ""
                                     << "" << -1 << QVariantList() << 0 << 0 << false << 50 << 50 << true
                                     << true;
        // Always scaling without keeping proportions leaves no spare room to place the icon in, so
        // the position controls are expected to be disabled.
        QTest::newRow("stretched") << "A"
                                   << "A" << 0 << QVariantList() << 0 << 1 << false << 50 << 50 << false
                                   << true;
        // Also stretched, but an icon that is never scaled can still be placed. The position stays
        // enabled and the proportion choice is locked, though it still shows index 1.
        QTest::newRow("never, stretched")
            << "N"
            << "A" << -1 << QVariantList() << 1 << 1 << false << 50 << 50 << true << false;
        QTest::newRow("too big, fit")
            << "B"
            << "P" << 1 << QVariantList{0.25, 0.75} << 2 << 0 << true << 25 << 75 << true << true;
        // Fractions become whole percentages: 0.333 gives 33 and 0.004 gives 0.
        QTest::newRow("too small") << "S"
                                   << "" << -1 << QVariantList{0.333, 0.004} << 3 << 0 << false << 33 << 0
                                   << true << true;
        // Positions beyond the button end at the slider's limits: 1.2 would be 120 and becomes
        // 100, -0.1 becomes 0.
        QTest::newRow("outside the button")
            << ""
            << "" << -1 << QVariantList{1.2, -0.1} << 0 << 0 << false << 100 << 0 << true << true;
        // A single number is not half a position. Both sliders stay at 50, and the 0.1 is not
        // taken for the horizontal one.
        QTest::newRow("one number") << ""
                                    << "" << -1 << QVariantList{0.1} << 0 << 0 << false << 50 << 50 << true
                                    << true;
    }
    void load() {
        QFETCH(QString, sw);
        QFETCH(QString, s);
        QFETCH(int, fb);
        QFETCH(QVariantList, at);
        DlgIconPlacement dialog;
        Controls c(dialog);
        QVERIFY(c.Complete());
        // The temporary dictionary is destroyed at the end of this statement, so the checks below
        // see only what the dialog has taken over from it.
        dialog.SetIconFit(MakeFit(sw, s, fb, at).get());
        QTEST(c.scale->currentIndex(), "scale");
        QTEST(c.proportionally->currentIndex(), "proportion");
        QTEST(c.fit->isChecked(), "fitChecked");
        QTEST(c.horizontal->value(), "horizontal");
        QTEST(c.vertical->value(), "vertical");
        QTEST(c.panel->isEnabled(), "positionEnabled");
        // The fit check box is enabled together with the position panel, so both are compared with
        // the same column.
        QTEST(c.fit->isEnabled(), "positionEnabled");
        QTEST(c.proportionally->isEnabled(), "proportionEnabled");
    }

    // What the controls show is what the dialog builds, in the dictionary's own names.
    void build_data() {
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("proportion");
        QTest::addColumn<bool>("fit");
        QTest::addColumn<int>("horizontal");
        QTest::addColumn<int>("vertical");
        QTest::addColumn<QString>("sw");
        QTest::addColumn<QString>("s");
        QTest::newRow("defaults") << 0 << 0 << false << 50 << 50 << "A"
                                  << "P";
        // The proportion combo box is disabled once the scale is "Never", but setting its index
        // from code still works, and the built dictionary must still carry S as A.
        QTest::newRow("never") << 1 << 1 << true << 0 << 100 << "N"
                               << "A";
        QTest::newRow("too big") << 2 << 0 << false << 20 << 80 << "B"
                                 << "P";
        QTest::newRow("too small") << 3 << 1 << true << 100 << 0 << "S"
                                   << "A";
    }
    // Goes both ways: controls to dictionary, then that dictionary into a second dialog. An error
    // that cancels itself out in the round trip is still caught by the direct checks on the
    // entries.
    void build() {
        QFETCH(int, scale);
        QFETCH(int, proportion);
        QFETCH(bool, fit);
        QFETCH(int, horizontal);
        QFETCH(int, vertical);
        DlgIconPlacement dialog;
        Controls c(dialog);
        QVERIFY(c.Complete());
        c.scale->setCurrentIndex(scale);
        c.proportionally->setCurrentIndex(proportion);
        c.fit->setChecked(fit);
        c.horizontal->setValue(horizontal);
        c.vertical->setValue(vertical);
        const std::unique_ptr<CPDF_Dictionary> built = dialog.GetIconFit();
        QVERIFY(built);
        QTEST(QString::fromLatin1(built->GetNameBy("SW").c_str()), "sw");
        QTEST(QString::fromLatin1(built->GetNameBy("S").c_str()), "s");
        QVERIFY(built->KeyExist("FB"));
        // The default passed is the opposite of the expected value, so an entry that cannot be
        // read as a boolean fails the comparison instead of matching by luck.
        QCOMPARE(built->GetBooleanBy("FB", !fit), fit);
        CPDF_Array* at = built->GetArrayBy("A");
        QVERIFY(at && at->GetCount() == 2);
        // Positions are stored as fractions, and a float such as 0.2 times 100 need not be exactly
        // 20. Rounding removes that error before the comparison.
        QCOMPARE(qRound(at->GetNumberAt(0) * 100), horizontal);
        QCOMPARE(qRound(at->GetNumberAt(1) * 100), vertical);

        // Loaded into a new dialog, the built dictionary shows the same controls.
        DlgIconPlacement again;
        Controls d(again);
        again.SetIconFit(built.get());
        QCOMPARE(d.scale->currentIndex(), scale);
        QCOMPARE(d.proportionally->currentIndex(), proportion);
        QCOMPARE(d.fit->isChecked(), fit);
        QCOMPARE(d.horizontal->value(), horizontal);
        QCOMPARE(d.vertical->value(), vertical);
    }

    // Choosing "Never" after a stretched fit frees the position and locks the scale kind.
    void enabledStatesFollowChoices() {
        // The states must follow each later choice, not only the loading. Index 1 is "Never" and
        // index 0 is "Always"; the proportion stays on non-proportional throughout, so returning
        // to 0 locks the position again.
        DlgIconPlacement dialog;
        Controls c(dialog);
        dialog.SetIconFit(MakeFit("A", "A", -1, {}).get());
        QVERIFY(!c.fit->isEnabled() && !c.panel->isEnabled());
        c.scale->setCurrentIndex(1);
        QVERIFY(c.fit->isEnabled() && c.panel->isEnabled());
        QVERIFY(!c.proportionally->isEnabled());
        c.scale->setCurrentIndex(0);
        QVERIFY(c.proportionally->isEnabled() && !c.panel->isEnabled());
    }

    // The vertical slider counts from the bottom, the preview from the top; Reset centres both.
    void sliderMovesPreview() {
        DlgIconPlacement dialog;
        Controls c(dialog);
        IconPreview* preview = dialog.Preview();
        QVERIFY(preview && preview->parentWidget() == dialog.findChild<QWidget*>("frame"));
        // A fixed size gives the icon box known room to move in, since the dialog is never laid
        // out on screen. The starting top is kept for the comparison after the move.
        preview->resize(193, 193);
        const int centredTop = preview->IconBox().top();
        // 80 from the bottom is 20 from the top, so the preview holds 100 - 80 = 20 and the box
        // moves up. The label keeps the slider's own number.
        c.vertical->setValue(80);
        QCOMPARE(preview->Vertical(), 20.0);
        QCOMPARE(c.value->text(), QStringLiteral("50/80"));
        QVERIFY(preview->IconBox().top() < centredTop);
        c.horizontal->setValue(0);
        QCOMPARE(preview->IconBox().left(), 0);
        QCOMPARE(c.value->text(), QStringLiteral("0/80"));

        // All three are moved off their defaults first; otherwise a Reset that cleared them too
        // would pass unnoticed.
        c.scale->setCurrentIndex(2);
        c.proportionally->setCurrentIndex(1);
        c.fit->setChecked(true);
        auto* box = dialog.findChild<QDialogButtonBox*>("buttonBox");
        box->button(QDialogButtonBox::Reset)->click();
        QCOMPARE(c.horizontal->value(), 50);
        QCOMPARE(c.vertical->value(), 50);
        // Reset keeps the combo boxes and the check box.
        QCOMPARE(c.scale->currentIndex(), 2);
        QCOMPARE(c.proportionally->currentIndex(), 1);
        QVERIFY(c.fit->isChecked());
        QCOMPARE(preview->Horizontal(), 50.0);
        // Reset must not accept the dialog. Rejected is also the result a dialog starts with, so
        // this shows that the click left it alone.
        QVERIFY(dialog.isVisible() == false && dialog.result() == QDialog::Rejected);
    }
};

// The dialog is a widget and needs an application object before it is built; this macro creates
// one and then runs the slots.
QTEST_MAIN(TestDlgIconPlacement)
#include "tst_dlgiconplacement.moc"
