/*
 * Lets the Object Inspector run without real dialogs: embedded panels are empty named widgets,
 * editors report that nothing was accepted, and the link picker is a small working widget. Callers
 * reach these answers through Current(), which follows the pointer set by Install and otherwise
 * returns one shared fallback object.
 */
#include "inspectordialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>

#include "engine/parser/cpdf_dictionary.h"

namespace {

// Not owned, so a maker must be uninstalled before it is destroyed.
InspectorDialogs* g_installed = nullptr;

// The parent owns the widget, and the object name lets it be found among the children.
QWidget* StandIn(QWidget* parent, const char* name)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

QWidget* InspectorDialogs::CreateTextInspector(QWidget* parent)
{
    return StandIn(parent, "AnnotTextInspectorDlg");
}

QWidget* InspectorDialogs::CreateMeasurePanel(QWidget* parent)
{
    return StandIn(parent, "DistanceToolDlg");
}

void InspectorDialogs::SetTextInspectorFonts(QWidget* /*panel*/, const QList<sys_font_list_t>* /*fonts*/) {}

void InspectorDialogs::SetMeasurementType(QWidget* /*panel*/, int /*kind*/) {}

bool InspectorDialogs::EditScript(QString& /*script*/)
{
    return false;
}

bool InspectorDialogs::EditActionSmall(QWidget*, PDFActionList&, int, const dest_t&, const QString&)
{
    return false;
}

bool InspectorDialogs::EditActionFull(QWidget*, PDFActionList&, int, const QStringList&)
{
    return false;
}

std::unique_ptr<CPDF_Dictionary> InspectorDialogs::EditIconFit(const CPDF_Dictionary*)
{
    return nullptr;
}

namespace {

// A plain picker: the three answers as buttons and the zoom box.
class StandInLinkPicker : public LinkPicker {
public:
    StandInLinkPicker()
    {
        setObjectName(QStringLiteral("SetLinkDlg"));
        auto* layout = new QHBoxLayout(this);
        zoom_ = new QCheckBox(tr("Set current zoom"), this);
        layout->addWidget(zoom_);
        const std::pair<QString, int> answers[] = {{tr("Set Link"), 1}, {tr("Custom"), 2}, {tr("Cancel"), 0}};
        for (const auto& a : answers) {
            auto* button = new QPushButton(a.first, this);
            const int result = a.second;
            // The answer is captured by value because the loop variable is gone when the click
            // comes. The click only reports; the window stays open until the receiver acts.
            connect(button, &QPushButton::clicked, this, [this, result] { emit CloseSetLinkDlg(result); });
            layout->addWidget(button);
        }
    }
    bool IsCurrentZoom() const override { return zoom_->isChecked(); }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Closing the window counts as Cancel, also when a receiver calls close() after another
        // answer.
        emit CloseSetLinkDlg(0);
        LinkPicker::closeEvent(event);
    }

private:
    QCheckBox* zoom_;
};

} // namespace

LinkPicker* InspectorDialogs::CreateLinkPicker()
{
    return new StandInLinkPicker;
}

InspectorDialogs* InspectorDialogs::Current()
{
    static InspectorDialogs fallback;
    return g_installed ? g_installed : &fallback;
}

void InspectorDialogs::Install(InspectorDialogs* maker)
{
    g_installed = maker;
}
