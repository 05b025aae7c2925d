// Fills the controller's page-command table with the page view's handlers (once; later calls do
// nothing). Installing the page view's factory and making a page view's page both call it.
#pragma once

void FillPageCommandTable();
