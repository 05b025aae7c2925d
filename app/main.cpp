/*
 * Starts the Qt application, shows one titled, otherwise empty main window and returns the event
 * loop's exit code.
 */
#include <QApplication>
#include <QMainWindow>

#include "app/constants.h"

int main(int argc, char** argv) {
    QCoreApplication::setOrganizationName(Pardeel::kOrganizationName);
    QCoreApplication::setApplicationName(Pardeel::kApplicationName);
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(Pardeel::kProductName);
    window.show();
    return app.exec();
}
