#include "engine/parser/cpdf_stream.h"

#include <cstring>

#ifdef __linux__
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

namespace {

// A mapped file that is cut short underneath (another process truncates it, a network share
// drops what it had) raises SIGBUS on the next read of a page past its new end, which would kill
// the program. The handler below puts a page of zeros where such a read faults inside one of our
// mappings and marks that mapping cut short; the reader goes on over zeros and its owner asks
// WasCutShort() before trusting what it read. Faults elsewhere go to whatever handled them before.
constexpr int kMappingSlots = 64;
// One registered mapping. A start of 0 means free and 1 means claimed but not yet filled in. The
// fields are atomics because the handler can run at any moment and must not wait for a lock.
struct MappingSlot {
    std::atomic<uintptr_t> start{0};
    std::atomic<size_t> size{0};
    std::atomic<bool> cut{false};
};
MappingSlot g_Slots[kMappingSlots];
struct sigaction g_PreviousBus;
uintptr_t g_PageSize = 4096;

void OnBusError(int sig, siginfo_t* info, void* context) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (MappingSlot& slot : g_Slots) {
        const uintptr_t start = slot.start.load(std::memory_order_acquire);
        if (!start || address < start || address - start >= slot.size.load(std::memory_order_acquire))
            continue;
        // mmap needs a page-aligned address: with 4096-byte pages, a fault at 0x12345 gives
        // 0x12000. MAP_FIXED replaces just that page, so the rest of the mapping keeps its
        // contents, and returning runs the read again over zeros.
        void* page = reinterpret_cast<void*>(address & ~(g_PageSize - 1));
        if (mmap(page, g_PageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            slot.cut.store(true, std::memory_order_release);
            return;
        }
        break;
    }
    // SA_SIGINFO tells which member of the saved action is valid, the three-argument sa_sigaction
    // or the one-argument sa_handler. SIG_DFL and SIG_IGN are not functions to call, so both lead
    // to the last branch.
    if ((g_PreviousBus.sa_flags & SA_SIGINFO) && g_PreviousBus.sa_sigaction) {
        g_PreviousBus.sa_sigaction(sig, info, context);
    } else if (!(g_PreviousBus.sa_flags & SA_SIGINFO) && g_PreviousBus.sa_handler != SIG_DFL &&
               g_PreviousBus.sa_handler != SIG_IGN) {
        g_PreviousBus.sa_handler(sig);
    } else {
        // The default course: the faulting read runs again and ends the program as it would have.
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigaction(sig, &fallback, nullptr);
    }
}

// Registering once per process keeps g_PreviousBus from ending up as OnBusError, which would then
// call itself without end. A failure is remembered too: later calls return false without trying
// again.
bool InstallBusHandler() {
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        const long page = sysconf(_SC_PAGESIZE);
        // Set before sigaction, since the handler may need g_PageSize as soon as it is installed.
        if (page > 0)
            g_PageSize = static_cast<uintptr_t>(page);
        struct sigaction action = {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        installed = sigaction(SIGBUS, &action, &g_PreviousBus) == 0;
    });
    return installed;
}

// A free slot for a mapping, -1 when all are taken (the file is then read instead).
int TakeSlot(const uint8_t* start, size_t size) {
    for (int i = 0; i < kMappingSlots; ++i) {
        uintptr_t expected = 0;
        // Claim with a placeholder, give the size, then publish the start the handler matches.
        if (g_Slots[i].start.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
            g_Slots[i].cut.store(false, std::memory_order_relaxed);
            g_Slots[i].size.store(size, std::memory_order_release);
            g_Slots[i].start.store(reinterpret_cast<uintptr_t>(start), std::memory_order_release);
            return i;
        }
    }
    return -1;
}

}  // namespace
#endif

CPDF_SharedBytes::~CPDF_SharedBytes() {
#ifdef __linux__
    if (m_pMapped) {
        // The slot is given up while the range is still mapped. After munmap the system may hand
        // the same addresses to another mapping, and a slot still matching them would let the
        // handler put zeros there.
        g_Slots[m_Slot].size.store(0, std::memory_order_release);
        g_Slots[m_Slot].start.store(0, std::memory_order_release);
        munmap(const_cast<uint8_t*>(m_pMapped), m_MappedSize);
    }
#endif
}

bool CPDF_SharedBytes::WasCutShort() const {
#ifdef __linux__
    return m_pMapped && g_Slots[m_Slot].cut.load(std::memory_order_acquire);
#else
    return false;
#endif
}

#ifdef __linux__
bool CPDF_SharedBytes::ReadOpenFile(int fd, size_t size) {
    try {
        bytes.resize(size);
    } catch (...) {
        return false;
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, bytes.data() + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    // A file cut short since its size was taken holds what could be read; one that cannot be read
    // holds nothing.
    bytes.resize(done);
    return done > 0;
}
#endif

bool CPDF_SharedBytes::Map(const char* utf8Path) {
#ifndef __linux__
    (void)utf8Path;
    return false;
#else
    if (m_pMapped || !bytes.empty() || !utf8Path)
        return false;
    const int fd = open(utf8Path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // An empty file has nothing to map; the reader's own path says what is wrong with it.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        close(fd);
        return false;
    }
    if (st.st_size <= kReadBelow) {
        const bool ok = ReadOpenFile(fd, static_cast<size_t>(st.st_size));
        close(fd);
        return ok;
    }
    void* mapped = MAP_FAILED;
    if (InstallBusHandler())
        mapped = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED)
        return false;
    const int slot = TakeSlot(static_cast<const uint8_t*>(mapped), static_cast<size_t>(st.st_size));
    if (slot < 0) {
        munmap(mapped, static_cast<size_t>(st.st_size));
        return false;
    }
    m_pMapped = static_cast<const uint8_t*>(mapped);
    m_MappedSize = static_cast<size_t>(st.st_size);
    m_Slot = slot;
    return true;
#endif
}

CPDF_Stream::CPDF_Stream() {
    SetDictOwned(std::make_unique<CPDF_Dictionary>());
}

CPDF_Stream::CPDF_Stream(const uint8_t* data, size_t size, CPDF_Dictionary* dict)
    : CPDF_Stream(data, size, std::unique_ptr<CPDF_Dictionary>(dict)) {}

CPDF_Stream::CPDF_Stream(const uint8_t* data, size_t size, std::unique_ptr<CPDF_Dictionary> dict) {
    SetDictOwned(dict ? std::move(dict) : std::make_unique<CPDF_Dictionary>());
    if (data && size)
        m_Owned.assign(data, data + size);
    m_Size = m_Owned.size();
}

CPDF_Stream::CPDF_Stream(std::vector<uint8_t> data, std::unique_ptr<CPDF_Dictionary> dict) {
    SetDictOwned(dict ? std::move(dict) : std::make_unique<CPDF_Dictionary>());
    m_Owned = std::move(data);
    m_Size = m_Owned.size();
}

CPDF_Stream::~CPDF_Stream() = default;

// Needs a non-null dict, which is dereferenced at once; the constructors and Init methods deal
// with null first. The container link must name this object, so a cloned dictionary also has to
// pass through here.
void CPDF_Stream::SetDictOwned(std::unique_ptr<CPDF_Dictionary> dict) {
    m_pDict = std::move(dict);
    m_pDict->SetContainer(this);
    m_pDict->SetObjNum(0);
}

void CPDF_Stream::InitStream(const uint8_t* data, size_t size, CPDF_Dictionary* dict) {
    InitStream(data, size, std::unique_ptr<CPDF_Dictionary>(dict));
}

void CPDF_Stream::InitStream(const uint8_t* data, size_t size, std::unique_ptr<CPDF_Dictionary> dict) {
    // A caller may pass back the dictionary this stream already owns. Two unique_ptrs then hold
    // one object, and release() lets go of the parameter without deleting it; for null it does
    // nothing.
    if (dict && dict.get() != m_pDict.get())
        SetDictOwned(std::move(dict));
    else
        dict.release();
    m_pFile.reset();
    m_Offset = 0;
    if (data && size)
        m_Owned.assign(data, data + size);
    else
        m_Owned.clear();
    m_Size = m_Owned.size();
    m_pCryptoHandler = nullptr;
    m_pDict->SetAtInteger("Length", static_cast<int>(m_Size));
    NotifyModified();
}

void CPDF_Stream::InitFromFile(std::shared_ptr<const CPDF_SharedBytes> file,
                               size_t offset,
                               size_t size,
                               std::unique_ptr<CPDF_Dictionary> dict) {
    if (dict)
        SetDictOwned(std::move(dict));
    m_Owned.clear();
    m_pFile = std::move(file);
    // The offset is clamped first so that total - offset cannot wrap. In a file of 1000 bytes,
    // offset 900 with size 200 gives 100 bytes, and offset 1200 becomes 1000 with size 0. A null
    // file counts as 0 bytes.
    size_t total = m_pFile ? m_pFile->size() : 0;
    if (offset > total)
        offset = total;
    if (size > total - offset)
        size = total - offset;
    m_Offset = offset;
    m_Size = size;
}

const uint8_t* CPDF_Stream::GetRawData() const {
    if (m_pFile)
        return m_pFile->data() + m_Offset;
    return m_Owned.data();
}

std::vector<uint8_t> CPDF_Stream::GetRawBytes() const {
    const uint8_t* p = GetRawData();
    return p ? std::vector<uint8_t>(p, p + m_Size) : std::vector<uint8_t>();
}

void CPDF_Stream::SetData(const uint8_t* data, size_t size, bool compressed) {
    std::vector<uint8_t> copy;
    if (data && size)
        copy.assign(data, data + size);
    SetData(std::move(copy), compressed);
}

void CPDF_Stream::SetData(std::vector<uint8_t> data, bool compressed) {
    m_pFile.reset();
    m_Offset = 0;
    m_Owned = std::move(data);
    m_Size = m_Owned.size();
    // The new bytes are not encrypted, so a handler left in place would garble them on the next
    // decoded read.
    m_pCryptoHandler = nullptr;
    if (!compressed) {
        m_pDict->RemoveAt("Filter");
        m_pDict->RemoveAt("DecodeParms");
    }
    m_pDict->SetAtInteger("Length", static_cast<int>(m_Size));
    NotifyModified();
}

std::unique_ptr<CPDF_Object> CPDF_Stream::Clone() const {
    return CloneStream();
}

// A file-based copy shares the file bytes through the shared_ptr, while owned bytes are
// duplicated. The crypto handler is copied as a bare pointer, so it must outlive the copy too.
std::unique_ptr<CPDF_Stream> CPDF_Stream::CloneStream() const {
    auto copy = std::make_unique<CPDF_Stream>();
    copy->SetDictOwned(m_pDict->CloneDictionary());
    copy->m_pFile = m_pFile;
    copy->m_Owned = m_Owned;
    copy->m_Offset = m_Offset;
    copy->m_Size = m_Size;
    copy->m_pCryptoHandler = m_pCryptoHandler;
    return copy;
}

std::unique_ptr<CPDF_Object> CPDF_Stream::CloneResolving(CPDF_CloneContext& ctx, int depth) const {
    auto copy = CloneStream();
    const CPDF_Object* base = m_pDict.get();
    std::unique_ptr<CPDF_Object> dict = base->CloneResolving(ctx, depth + 1);
    copy->SetDictOwned(std::unique_ptr<CPDF_Dictionary>(static_cast<CPDF_Dictionary*>(dict.release())));
    return copy;
}

bool CPDF_Stream::IsIdenticalTo(const CPDF_Object* other, int depth) const {
    const CPDF_Stream* o = static_cast<const CPDF_Stream*>(other);
    if (o->m_Size != m_Size || !IsIdenticalObjects(m_pDict.get(), o->m_pDict.get(), depth))
        return false;
    // Zero is tested first because an empty stream may have a null data pointer, which memcmp must
    // not be given.
    return m_Size == 0 || memcmp(GetRawData(), o->GetRawData(), m_Size) == 0;
}
