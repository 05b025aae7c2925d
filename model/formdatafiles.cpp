/*
 * Turns an XFDF file into an in-memory FDF form and sorts the field names of such a form by
 * whether an interactive form has them. The reader streams the XML once, keeping the open field
 * elements on a stack, and writes one flat entry per field that has a value. The name check walks
 * the entries recursively and rebuilds dotted names from partial ones, so it takes flat entries as
 * well as nested ones with Kids. Both share the nesting limit but react differently: the reader
 * rejects the file, the walk just stops descending.
 */
#include "model/formdatafiles.h"

#include <QFile>
#include <QXmlStreamReader>

#include <set>

#include "engine/forms/cfdf_document.h"
#include "engine/forms/cpdf_formfield.h"
#include "engine/forms/cpdf_interform.h"
#include "engine/parser/cpdf_array.h"
#include "engine/parser/cpdf_dictionary.h"
#include "engine/parser/cpdf_string.h"

namespace {

// The deepest nesting of field entries followed, as the engine's own import.
constexpr int kMaxFieldDepth = 32;

void CollectNames(const CPDF_InterForm* form, const CPDF_Array* entries, const QString& prefix, int depth,
                  std::set<const CPDF_Dictionary*>& visited, QStringList& known, QStringList& unknown) {
    if (!entries || depth > kMaxFieldDepth)
        return;
    for (int i = 0; i < entries->GetCount(); ++i) {
        const CPDF_Dictionary* entry = entries->GetDictAt(i);
        // Each dictionary is handled once per walk, so a Kids array that leads back to an ancestor
        // cannot loop, and a shared entry counts under the first name it is reached by.
        if (!entry || !visited.insert(entry).second)
            continue;
        // An entry without a T of its own keeps its parent's name: prefix "a" with T "b" gives
        // "a.b", with no T it stays "a".
        const QString partial = entry->GetUnicodeTextBy("T").ToQString();
        const QString name = prefix.isEmpty()    ? partial
                             : partial.isEmpty() ? prefix
                                                 : prefix + QLatin1Char('.') + partial;
        if (entry->GetElementValue("V") && !name.isEmpty()) {
            const CFX_WideString wide = CFX_WideString::FromQString(name);
            bool found = false;
            // A hit of the lookup is not enough; the field's full name must equal the wanted one.
            for (int j = 0; !found && j < form->CountFields(wide); ++j) {
                CPDF_FormField* field = form->GetField(j, wide);
                found = field && field->GetFullName() == wide;
            }
            QStringList& list = found ? known : unknown;
            if (!list.contains(name))
                list.append(name);
        }
        CollectNames(form, entry->GetArrayBy("Kids"), name, depth + 1, visited, known, unknown);
    }
}

}  // namespace

bool IsXfdfPath(const QString& path) {
    return path.endsWith(QLatin1String(".xfdf"), Qt::CaseInsensitive);
}

std::unique_ptr<CFDF_Document> ReadXfdfFormData(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > qint64(CFDF_Document::kMaxFileSize))
        return nullptr;
    std::unique_ptr<CFDF_Document> fdf = CFDF_Document::CreateNewDoc();
    CPDF_Dictionary* main = fdf ? fdf->GetFDFDict() : nullptr;
    if (!main)
        return nullptr;
    main->SetAt("Fields", std::make_unique<CPDF_Array>());
    CPDF_Array* fields = main->GetArrayBy("Fields");

    QXmlStreamReader xml(&file);
    bool rootSeen = false;
    // Field elements nest: the full name joins the names of the open ones with dots.
    QStringList names;
    // Runs parallel to names: one list of values per open field, pushed and popped together.
    QList<QStringList> values;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringRef element = xml.name();
            if (!rootSeen) {
                if (element != QLatin1String("xfdf"))
                    return nullptr;
                rootSeen = true;
            } else if (element == QLatin1String("field")) {
                if (names.size() >= kMaxFieldDepth)
                    return nullptr;
                names.append(xml.attributes().value(QLatin1String("name")).toString());
                values.append(QStringList());
            } else if (element == QLatin1String("value") && !names.isEmpty()) {
                // Reads on past the closing value tag; a child element inside raises a reader
                // error, which makes the result null below.
                values.last().append(xml.readElementText());
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("field") &&
                   !names.isEmpty()) {
            const QString name = names.join(QLatin1Char('.'));
            const QStringList fieldValues = values.takeLast();
            names.removeLast();
            // Fields that only group others have no value and give no entry, whereas an empty
            // value element counts as one empty string and does.
            if (fieldValues.isEmpty() || name.isEmpty())
                continue;
            auto entry = std::make_unique<CPDF_Dictionary>();
            entry->SetAtString("T", CFX_WideString::FromQString(name));
            if (fieldValues.size() == 1) {
                entry->SetAtString("V", CFX_WideString::FromQString(fieldValues.first()));
            } else {
                auto array = std::make_unique<CPDF_Array>();
                for (const QString& value : fieldValues)
                    array->Add(std::make_unique<CPDF_String>(CFX_WideString::FromQString(value)));
                entry->SetAt("V", std::move(array));
            }
            fields->Add(std::move(entry));
        }
    }
    // The loop also ends on a parse error, so the entries gathered until then are dropped rather
    // than returned.
    if (xml.hasError() || !rootSeen)
        return nullptr;
    return fdf;
}

void CollectFormDataNames(const CPDF_InterForm* form, const CPDF_Array* fields, QStringList& known,
                          QStringList& unknown) {
    std::set<const CPDF_Dictionary*> visited;
    if (form)
        CollectNames(form, fields, QString(), 0, visited, known, unknown);
}
