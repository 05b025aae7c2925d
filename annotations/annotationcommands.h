// The main window's commands that the annotation tools serve: Redaction Properties, the stamp
// picker in Comments ▸ Stamp, the initials picker with Create New Initials in Objects ▸ Place
// Initials, and the form and comment data commands (formcommentdata.h).
#pragma once

class MainWindow;

void AttachAnnotationCommands(MainWindow* window);
