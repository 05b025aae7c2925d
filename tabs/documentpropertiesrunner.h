// How a document tab reaches the document properties dialog of the security subsystem, which
// sits above it: the program installs a runner that shows the dialog over the tab.
#pragma once

class QPDFDocument;
class QWidget;
class QString;

class DocumentPropertiesRunner {
public:
    virtual ~DocumentPropertiesRunner() = default;
    // Shows the dialog on `tab` (0 information to 4 actions). True when it was accepted; the
    // edited security record is then with the controller for its next save.
    virtual bool Run(QWidget* parent, QPDFDocument* document, const QString& filePath, int tab) = 0;
};
