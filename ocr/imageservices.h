// The image routines this part lends the page view: the scanned look, scanned-page clean-up and
// the erasing of recognised words.
#pragma once

void InstallImageServices();
