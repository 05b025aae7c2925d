// Main window subsystem.
