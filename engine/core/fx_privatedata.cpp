/*
 * Keeps one list entry per key and calls the entry's free function, if both it and the data are
 * non-null, when the data is replaced by other data, removed or cleared.
 */
#include "engine/core/fx_privatedata.h"

void CFX_PrivateData::SetPrivateData(void* key, void* data, PD_CALLBACK_FREEDATA freeFn) {
    for (Entry& e : m_Entries) {
        if (e.key == key) {
            // Storing the same pointer again must not free it, as the entry goes on using it.
            if (e.freeFn && e.data && e.data != data)
                e.freeFn(e.data);
            e.data = data;
            e.freeFn = freeFn;
            return;
        }
    }
    m_Entries.push_back({key, data, freeFn});
}

void* CFX_PrivateData::GetPrivateData(void* key) const {
    for (const Entry& e : m_Entries)
        if (e.key == key)
            return e.data;
    return nullptr;
}

bool CFX_PrivateData::RemovePrivateData(void* key) {
    for (size_t i = 0; i < m_Entries.size(); ++i) {
        if (m_Entries[i].key == key) {
            // Copied and erased first, so a callback that returns to this object no longer finds
            // the key.
            Entry e = m_Entries[i];
            m_Entries.erase(m_Entries.begin() + i);
            if (e.freeFn && e.data)
                e.freeFn(e.data);
            return true;
        }
    }
    return false;
}

void CFX_PrivateData::ClearAll() {
    // Callbacks run over a detached list, so changes they make to m_Entries can't disturb the
    // loop.
    std::vector<Entry> entries;
    entries.swap(m_Entries);
    for (const Entry& e : entries)
        if (e.freeFn && e.data)
            e.freeFn(e.data);
}
