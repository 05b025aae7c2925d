#pragma once

// Makes SIGTERM, SIGINT and SIGHUP end the event loop normally (QCoreApplication::quit), so a
// program closed by the session or from a terminal still destroys its window and writes its
// settings back. Call once, after the application object exists.
void QuitOnTerminationSignals();
