#pragma once

class ObjectInspector;
class QPDFDocument;

// The document side of the inspector's change path, as a tab page holds it: each change signal
// of the panel reaches the document method of the same name; the option codes read their values
// back from the panel first. The connections end with either object.
void ConnectInspectorToDocument(ObjectInspector* inspector, QPDFDocument* document);
