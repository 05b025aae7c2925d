// File > New > From Scanner, Optimize Scanned Pages and Convert to Scanned Pages.
#pragma once

class MainWindow;

void ScanIntoWindow(MainWindow* window);
void OptimizeScannedInWindow(MainWindow* window);
void MakeLookScannedInWindow(MainWindow* window);
