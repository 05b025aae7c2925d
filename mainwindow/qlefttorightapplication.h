#pragma once

#include <QApplication>

// The program's application class. It keeps the interface left to right whatever direction a
// translation asks for.
class QLeftToRightApplication : public QApplication {
    Q_OBJECT
public:
    QLeftToRightApplication(int& argc, char** argv);

public slots:
    // Connected to layoutDirectionChanged: sets the direction back to left to right.
    void LayoutDirectionChanged(Qt::LayoutDirection direction);
};
