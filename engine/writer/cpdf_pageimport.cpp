/*
 * Turns a page range such as "1-3,7" into 0-based indices, and copies pages at such indices from
 * one document into another or into the same one. The import checks every index, then builds a new
 * page dictionary for each, and one importer shared by the whole call carries over what the pages
 * refer to. Form fields are merged once all copies exist. Only then do the copies enter the
 * destination's page list, from which the page tree is rebuilt.
 */
#include "engine/writer/cpdf_pageimport.h"

#include <algorithm>
#include <mutex>

#include "engine/parser/cpdf_document.h"
#include "engine/parser/cpdf_object.h"
#include "engine/writer/cpdf_formmerge.h"
#include "engine/writer/cpdf_objectimporter.h"
#include "engine/writer/cpdf_pagetree.h"

namespace {

// A range can name pages repeatedly; this bounds the list it expands to.
constexpr size_t kMaxImportedPages = 1000000;

bool ParseNumber(const std::string& text, size_t& pos, long long* value) {
    size_t start = pos;
    long long v = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Once v reaches 100000000000 further digits are consumed but not added, so v stays below
        // 10^12 and cannot overflow. Such a value still exceeds any int page count, so the caller
        // rejects it.
        if (v < 100000000000LL)
            v = v * 10 + (text[pos] - '0');
        ++pos;
    }
    *value = v;
    // False when no digit was read, which is how "-3", "1,,2" and a trailing comma fail.
    return pos > start;
}

}  // namespace

bool PDF_ParsePageRange(const char* range, int pageCount, std::vector<int>* pages) {
    if (!pages)
        return false;
    pages->clear();
    if (!range)
        return false;
    std::string text;
    for (const char* p = range; *p; ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != '\f' && *p != '\v')
            text.push_back(*p);
    }
    // An empty or all-blank range succeeds with no pages.
    if (text.empty())
        return true;
    size_t pos = 0;
    while (true) {
        long long first = 0;
        if (!ParseNumber(text, pos, &first))
            return false;
        long long last = first;
        if (pos < text.size() && text[pos] == '-') {
            ++pos;
            if (!ParseNumber(text, pos, &last))
                return false;
        }
        // Descending ranges such as "5-3" fail here. Since last cannot exceed pageCount, the cast
        // to int below loses nothing.
        if (first < 1 || last < first || last > pageCount)
            return false;
        // Tested before expanding, so the list never grows past the limit. After a failure, pages
        // may still hold the parts already parsed.
        if (pages->size() + static_cast<size_t>(last - first + 1) > kMaxImportedPages)
            return false;
        for (long long p = first; p <= last; ++p)
            pages->push_back(static_cast<int>(p - 1));
        if (pos == text.size())
            return true;
        if (text[pos] != ',')
            return false;
        ++pos;
    }
}

bool PDF_ImportPages(CPDF_Document* dest, CPDF_Document* src, const std::vector<int>& pages, int index) {
    if (!dest || !src)
        return false;
    std::unique_lock<std::recursive_mutex> destLock(dest->GetMutex(), std::defer_lock);
    std::unique_lock<std::recursive_mutex> srcLock(src->GetMutex(), std::defer_lock);
    // std::lock takes both mutexes without deadlock, even if another thread imports in the
    // opposite direction.
    if (dest == src)
        destLock.lock();
    else
        std::lock(destLock, srcLock);

    // A bad index fails the call before dest is changed.
    for (int p : pages) {
        if (p < 0 || p >= src->GetPageCount() || !src->GetPage(p))
            return false;
    }
    if (pages.empty())
        return true;
    CPDF_ObjectImporter importer(dest, src);
    std::vector<CPDF_Dictionary*> copies;
    std::vector<std::pair<CPDF_Dictionary*, CPDF_Dictionary*>> copied;
    copies.reserve(pages.size());
    for (int p : pages) {
        CPDF_Dictionary* srcPage = src->GetPage(p);
        auto copy = std::make_unique<CPDF_Dictionary>();
        for (const auto& entry : *srcPage) {
            // Parent would lead back into the source's page tree.
            if (entry.first == "Parent" || !entry.second)
                continue;
            copy->SetAt(entry.first, entry.second->Clone());
        }
        // Without Parent the copy can inherit nothing, so inherited values are written into it;
        // the page's own entries win.
        for (const char* key : kInheritablePageKeys) {
            if (copy->KeyExist(key))
                continue;
            CPDF_Object* value = CPDF_Document::GetInheritedAttribute(srcPage, key);
            if (!value)
                continue;
            // An indirect value stays shared through the object map.
            if (value->GetObjNum())
                copy->SetAt(key, std::make_unique<CPDF_Reference>(src, value->GetObjNum()));
            else
                copy->SetAt(key, value->Clone());
        }
        copy->SetAtName("Type", "Page");
        FX_DWORD num = dest->AddIndirectObject(std::move(copy));
        if (!num)
            return false;
        CPDF_Dictionary* page = dest->GetIndirectObject(num)->AsDictionary();
        // Objects pointing back at the source page (annotation /P) point at its copy.
        if (srcPage->GetObjNum())
            importer.SetMapping(srcPage->GetObjNum(), num);
        // Must follow SetMapping, so that references to the source page find its copy.
        importer.UpdateReference(page);
        copies.push_back(page);
        copied.emplace_back(srcPage, page);
    }
    PDF_MergeImportedFields(dest, src, &importer, copied);

    if (!copies.empty()) {
        CPDF_Dictionary* catalog = dest->GetRoot();
        if (!catalog)
            return false;
        // The copies go into the page list; the flat rebuild below makes the tree match it.
        index = std::max(0, std::min(index, dest->GetPageCount()));
        // Inserting after the copy loop keeps source indices valid when dest is src. With index 2,
        // three copies land at 2, 3 and 4, in the order requested.
        for (size_t i = 0; i < copies.size(); ++i)
            dest->InsertPageToList(index + static_cast<int>(i), copies[i]);
    }
    if (CPDF_Dictionary* info = dest->GetOrCreateInfo())
        info->SetAtString("Producer", CFX_WideString(L"Pardeel"));
    RebuildFlatPageTree(dest);
    return true;
}
