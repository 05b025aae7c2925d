// The main window's commands that the annotation tools serve: Redaction Properties, the stamp
// picker in Comments ▸ Stamp and the initials picker with Create New Initials in Objects ▸
// Place Initials.
#pragma once

class MainWindow;

void AttachAnnotationCommands(MainWindow* window);
