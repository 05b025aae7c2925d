// The document's opening action and destination, as read from the catalog.
#pragma once

class CPDF_Document;
class CPDF_Dictionary;
class CPDF_Object;

// The opening destination: the catalog's OpenAction when it is an array; for a GoTo or GoToR
// action its D (an array, or a name or string resolved through the named destinations); null
// otherwise.
CPDF_Object* GetOpenAction(CPDF_Document* doc);

// The catalog's OpenAction when it is an action dictionary; null for an array or when missing.
CPDF_Dictionary* GetOpenActionDict(CPDF_Document* doc);
