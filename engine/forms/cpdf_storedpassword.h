// Password fields never keep a value in the file.
#pragma once

class CPDF_Dictionary;

// A password field given a typed value: the value it stored in the file (/V and /RV, on the
// field or on the ancestor it inherits them from) goes, since the typed one replaces it and is
// never written.
void CPDF_RemoveStoredPassword(CPDF_Dictionary* fieldDict);
