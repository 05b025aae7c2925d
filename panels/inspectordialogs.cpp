#include "inspectordialogs.h"

namespace {

InspectorDialogs* g_installed = nullptr;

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

void InspectorDialogs::SetMeasurementType(QWidget* /*panel*/, int /*kind*/) {}

bool InspectorDialogs::EditScript(QString& /*script*/)
{
    return false;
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
