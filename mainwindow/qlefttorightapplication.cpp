/*
 * Resets the layout only when another direction arrives, so the change caused by the reset does
 * nothing more.
 */
#include "mainwindow/qlefttorightapplication.h"

QLeftToRightApplication::QLeftToRightApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void QLeftToRightApplication::LayoutDirectionChanged(Qt::LayoutDirection direction) {
    if (direction != Qt::LeftToRight)
        setLayoutDirection(Qt::LeftToRight);
}
