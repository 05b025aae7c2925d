var args = scriptArgs;
function fullName(o) {
  var parts = [];
  for (var n = 0; o && n < 50; ++n) {
    var t = o.get("T");
    if (t && !t.isNull()) parts.unshift(t.asString());
    o = o.get("Parent");
    if (!o || o.isNull()) break;
  }
  return parts.join(".");
}
var doc = new PDFDocument(args[0]);
doc.enableJS();
var pairs = args.slice(2);
for (var p = 0; p < doc.countPages(); ++p) {
  var page = doc.loadPage(p);
  var widgets = page.getWidgets();
  for (var i = 0; i < pairs.length; ++i) {
    var eq = pairs[i].indexOf("=");
    var name = pairs[i].substring(0, eq), value = pairs[i].substring(eq + 1);
    for (var w = 0; w < widgets.length; ++w) {
      if (widgets[w].getLabel() == name) { widgets[w].setTextValue(value); }
    }
  }
  page.update();
}
for (var p = 0; p < doc.countPages(); ++p) { doc.loadPage(p).update(); }
doc.save(args[1]);
