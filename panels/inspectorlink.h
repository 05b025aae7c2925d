#pragma once

#include <QObject>
#include <QString>

class ObjectInspector;
class QTabPage;
class layerForm;

// The inspector of a tab page: it shows the page view's active object (or nothing), the layers
// of the layers panel, the document's folder and fonts, and formats the text of the pages'
// in-place editors; its change signals reach the tab's document (ConnectInspectorToDocument).
class InspectorLink : public QObject {
    Q_OBJECT
public:
    // Made by the tab's panels; it goes with the inspector.
    InspectorLink(ObjectInspector* inspector, QTabPage* tab);
    // The layers panel, once made: the layer combo follows its tree.
    void SetLayersPanel(layerForm* layers);

    // After the document was read (again): its folder, layers and fonts.
    void Load();
    // The inspector shows the page view's active object (or nothing).
    void ShowSelection();
    // The installed fonts and then the document's own fonts go into the inspector's pickers.
    void ApplyFontLists();

private:
    ObjectInspector* inspector_;
    QTabPage* tab_;
    layerForm* layers_ = nullptr;
    // The document whose path and fonts the inspector was given last.
    QString path_;
};
