#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "engine/core/fx_stream.h"
#include "engine/parser/cpdf_object.h"

class CPDF_CryptoHandler;

// An allocator whose vectors leave new elements uninitialised when they grow: a loaded file's
// buffer is filled by the read at once, and zeroing many megabytes first costs about as much
// as the read itself.
template <class T>
struct CPDF_UninitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = CPDF_UninitAllocator<U>;
    };
    CPDF_UninitAllocator() noexcept = default;
    template <class U>
    CPDF_UninitAllocator(const CPDF_UninitAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using CPDF_FileBytes = std::vector<uint8_t, CPDF_UninitAllocator<uint8_t>>;

// Bytes shared between the parser and the streams that point into the loaded file: read into
// `bytes`, or a read-only mapping of the file (Map), which costs neither a copy nor fresh pages.
struct CPDF_SharedBytes {
    CPDF_FileBytes bytes;
    // The file the bytes were read from, while it stays unchanged (none for memory loads).
    CFX_SourceFile source;

    CPDF_SharedBytes() = default;
    CPDF_SharedBytes(const CPDF_SharedBytes&) = delete;
    CPDF_SharedBytes& operator=(const CPDF_SharedBytes&) = delete;
    ~CPDF_SharedBytes();

    // Maps the file read-only in place of reading it; false (nothing mapped) when it cannot.
    // Only for files that nothing else should change while they are open (a file just written
    // beside its target), since a mapping sees later changes to the file. A file cut short
    // underneath reads as zeros past its new end instead of ending the program: WasCutShort()
    // then says that what was read cannot be trusted. A file of at most kReadBelow bytes is read
    // into `bytes` instead: setting up and tearing down a mapping costs more than copying a few
    // pages.
    bool Map(const char* utf8Path);
    static constexpr int64_t kReadBelow = int64_t(64) << 10;
    bool WasCutShort() const;

    const uint8_t* data() const { return m_pMapped ? m_pMapped : bytes.data(); }
    size_t size() const { return m_pMapped ? m_MappedSize : bytes.size(); }
    bool empty() const { return size() == 0; }
    uint8_t operator[](size_t i) const { return data()[i]; }

private:
    // Reads size bytes of the open file into `bytes`; false when nothing could be read.
    bool ReadOpenFile(int fd, size_t size);

    const uint8_t* m_pMapped = nullptr;
    size_t m_MappedSize = 0;
    int m_Slot = -1;  // where the bus-error handler finds the mapping
};

class CPDF_Stream final : public CPDF_Object {
public:
    // An empty stream with an empty dictionary.
    CPDF_Stream();
    // Copies the bytes; takes ownership of dict (a new empty one when null).
    CPDF_Stream(const uint8_t* data, size_t size, CPDF_Dictionary* dict);
    CPDF_Stream(const uint8_t* data, size_t size, std::unique_ptr<CPDF_Dictionary> dict);
    CPDF_Stream(std::vector<uint8_t> data, std::unique_ptr<CPDF_Dictionary> dict);
    ~CPDF_Stream() override;

    Type GetType() const override { return STREAM; }
    CPDF_Dictionary* GetDict() const override { return m_pDict.get(); }

    // Replaces bytes and dictionary (dictionary kept when null).
    void InitStream(const uint8_t* data, size_t size, CPDF_Dictionary* dict);
    void InitStream(const uint8_t* data, size_t size, std::unique_ptr<CPDF_Dictionary> dict);
    // Parser use: the raw bytes are a window of the shared file bytes (no copy).
    void InitFromFile(std::shared_ptr<const CPDF_SharedBytes> file,
                      size_t offset,
                      size_t size,
                      std::unique_ptr<CPDF_Dictionary> dict);

    // Raw (still encoded, possibly encrypted) bytes.
    size_t GetRawSize() const { return m_Size; }
    const uint8_t* GetRawData() const;
    std::vector<uint8_t> GetRawBytes() const;

    // compressed = false: the bytes are plain data; Filter and DecodeParms are removed.
    // compressed = true: the bytes are stored as they are and the filter entries stay.
    // Both set Length, and the stream is no longer decrypted on reading.
    void SetData(const uint8_t* data, size_t size, bool compressed = false);
    void SetData(std::vector<uint8_t> data, bool compressed = false);

    // Decrypt this stream with the given handler when reading it (not owned; null: none).
    void SetCryptoHandler(CPDF_CryptoHandler* handler) { m_pCryptoHandler = handler; }
    CPDF_CryptoHandler* GetCryptoHandler() const { return m_pCryptoHandler; }
    // True while the raw bytes are the file's (not replaced since loading).
    bool IsFileBased() const { return m_pFile != nullptr; }
    // The loaded file the raw bytes lie in, shared (null once they were replaced).
    const std::shared_ptr<const CPDF_SharedBytes>& GetSharedFile() const { return m_pFile; }

    std::unique_ptr<CPDF_Object> Clone() const override;
    std::unique_ptr<CPDF_Stream> CloneStream() const;

protected:
    bool IsIdenticalTo(const CPDF_Object* other, int depth) const override;
    std::unique_ptr<CPDF_Object> CloneResolving(CPDF_CloneContext& ctx, int depth) const override;

private:
    void SetDictOwned(std::unique_ptr<CPDF_Dictionary> dict);

    std::unique_ptr<CPDF_Dictionary> m_pDict;
    std::vector<uint8_t> m_Owned;
    std::shared_ptr<const CPDF_SharedBytes> m_pFile;
    size_t m_Offset = 0;
    size_t m_Size = 0;
    CPDF_CryptoHandler* m_pCryptoHandler = nullptr;
};
