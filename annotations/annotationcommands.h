// The main window's commands that the annotation tools serve: Redaction Properties.
#pragma once

class MainWindow;

void AttachAnnotationCommands(MainWindow* window);
