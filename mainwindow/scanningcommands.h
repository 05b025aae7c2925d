// The window's scanning and recognition commands. Their dialogs live in a later part of the
// program, which installs the handlers at start-up; until then the commands wait.
#pragma once

#include <functional>

class MainWindow;

struct ScanningCommands {
    std::function<void(MainWindow*)> recognizeText;     // Document > OCR
    std::function<void(MainWindow*)> fromScanner;       // File > New > From Scanner, the start page
    std::function<void(MainWindow*)> optimizeScanned;   // Document > Optimize Scanned Pages
    std::function<void(MainWindow*)> makeLookScanned;   // Document > Convert to Scanned Pages
};

void SetScanningCommands(const ScanningCommands& commands);
const ScanningCommands& InstalledScanningCommands();
// Connects the window's four commands to the installed handlers (a command without one keeps
// the not-available message).
void ConnectScanningCommands(MainWindow* window);
