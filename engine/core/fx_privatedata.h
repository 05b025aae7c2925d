// Caller data attached to pages and documents under a key, freed with the caller's function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

typedef void (*PD_CALLBACK_FREEDATA)(void* data);

class CFX_PrivateData {
public:
    CFX_PrivateData() = default;
    CFX_PrivateData(const CFX_PrivateData&) = delete;
    CFX_PrivateData& operator=(const CFX_PrivateData&) = delete;
    ~CFX_PrivateData() { ClearAll(); }

    // Replaces (and frees) any data stored under the key.
    void SetPrivateData(void* key, void* data, PD_CALLBACK_FREEDATA freeFn);
    void SetPrivateData(uintptr_t key, void* data, PD_CALLBACK_FREEDATA freeFn) {
        SetPrivateData(reinterpret_cast<void*>(key), data, freeFn);
    }
    void* GetPrivateData(void* key) const;
    void* GetPrivateData(uintptr_t key) const { return GetPrivateData(reinterpret_cast<void*>(key)); }
    // Frees the data under the key; false when there was none.
    bool RemovePrivateData(void* key);
    bool RemovePrivateData(uintptr_t key) { return RemovePrivateData(reinterpret_cast<void*>(key)); }
    void ClearAll();

private:
    struct Entry {
        void* key;
        void* data;
        PD_CALLBACK_FREEDATA freeFn;
    };
    std::vector<Entry> m_Entries;
};
