// The base under the library's media-graph filters: media types, filter, pins
// and their enumerators.

#include "sound/win32/dshow_base.h"

#include <cstring>
#include <cwchar>
#include <new>

namespace Korvo {

// ---------------------------------------------------------------------------
// Module globals
// ---------------------------------------------------------------------------
const GUID K_CLSID_FilterGraph = {0xe436ebb3, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const GUID K_CLSID_NullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
const GUID K_CLSID_MemoryAllocator = {0x1e651cc0, 0xb199, 0x11d0, {0x82, 0x12, 0x00, 0xc0, 0x4f, 0xc3, 0x2c, 0x45}};
const GUID K_MEDIATYPE_Stream = {0xe436eb83, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const GUID K_MEDIASUBTYPE_MPEG1Audio = {0xe436eb87, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const GUID K_MEDIATYPE_Audio = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const GUID K_MEDIASUBTYPE_PCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const GUID K_FORMAT_WaveFormatEx = {0x05589f81, 0xc356, 0x11ce, {0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// The platform entries the filters call, resolved once and kept for the life
// of the process (with their modules): a conversion given up at the
// application's end may still run the filters after the library's end has let
// its own table of entries, and its modules, go.
struct FilterPlatformEntries {
    // Each entry stays null when its module or export cannot be found. The callers below test for
    // null and fall back: no block, nothing freed, no object, or GetTickCount.
    decltype(&::CoTaskMemAlloc) coTaskMemAlloc;
    decltype(&::CoTaskMemFree) coTaskMemFree;
    decltype(&::CoCreateInstance) coCreateInstance;
    DWORD(WINAPI *timeGetTime)();
};

// The function-local static is built once, on the first call, and the language makes that first
// build thread-safe. The modules it loads are never freed, so the stored addresses stay valid
// until the process ends.
static const FilterPlatformEntries &FilterEntries()
{
    static const FilterPlatformEntries entries = [] {
        FilterPlatformEntries found{};
        if (HMODULE ole32 = LoadLibraryA("ole32.dll")) {
            found.coTaskMemAlloc = reinterpret_cast<decltype(found.coTaskMemAlloc)>(
                reinterpret_cast<void *>(GetProcAddress(ole32, "CoTaskMemAlloc")));
            found.coTaskMemFree = reinterpret_cast<decltype(found.coTaskMemFree)>(
                reinterpret_cast<void *>(GetProcAddress(ole32, "CoTaskMemFree")));
            found.coCreateInstance = reinterpret_cast<decltype(found.coCreateInstance)>(
                reinterpret_cast<void *>(GetProcAddress(ole32, "CoCreateInstance")));
        }
        if (HMODULE winmm = LoadLibraryA("winmm.dll")) {
            found.timeGetTime =
                reinterpret_cast<decltype(found.timeGetTime)>(reinterpret_cast<void *>(GetProcAddress(winmm, "timeGetTime")));
        }
        return found;
    }();
    return entries;
}

// Gives null when the allocator entry is missing, so each caller's out-of-memory path also covers
// a process without ole32.
static void *ComAlloc(size_t bytes)
{
    return FilterEntries().coTaskMemAlloc != nullptr ? FilterEntries().coTaskMemAlloc(bytes) : nullptr;
}

// A null block and a missing entry both do nothing. K_FreeMediaType relies on this for types that
// have no format block.
static void ComFree(void *block)
{
    if (block != nullptr && FilterEntries().coTaskMemFree != nullptr) {
        FilterEntries().coTaskMemFree(block);
    }
}

// A COM string copy of a name (pin ids).
static LPWSTR ComStringCopy(const wchar_t *text)
{
    // The length includes the terminating null. For example, "In" is 3 wide characters, which is 6
    // bytes with Windows' 2-byte wchar_t.
    size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
    LPWSTR copy = static_cast<LPWSTR>(ComAlloc(bytes));
    if (copy != nullptr) {
        std::memcpy(copy, text, bytes);
    }
    return copy;
}

// Reference counting and QueryInterface of a single-interface object.
template <typename Interface>
class K_CSingleInterface : public Interface {
public:
    // The destructor is virtual so that `delete this` in Release destroys the whole derived
    // enumerator.
    virtual ~K_CSingleInterface() {}
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override
    {
        if (iid == IID_IUnknown || iid == __uuidof(Interface)) {
            *out = static_cast<Interface *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Interlocked operations keep the count right when graph threads add and drop references at
    // the same time.
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&references); }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The decremented value is tested and returned, not the member, because the member is gone
        // once the object deletes itself.
        LONG left = InterlockedDecrement(&references);
        if (left == 0) {
            delete this;
        }
        return left;
    }

private:
    // The count starts at 1, so the code that creates the object with new owns the first reference
    // and hands it out without an AddRef.
    LONG references = 1;
};

// Pins of a filter, captured when the enumerator was made.
class K_CEnumPins : public K_CSingleInterface<IEnumPins> {
public:
    // The enumerator holds a reference on the filter, so GetPin stays valid for as long as the
    // enumerator lives.
    K_CEnumPins(K_CBaseFilter *owner, int start) : filter(owner), position(start)
    {
        filter->AddRef();
    }
    ~K_CEnumPins() override { filter->Release(); }
    STDMETHODIMP Next(ULONG count, IPin **pins, ULONG *fetched) override
    {
        // Hands out up to count pins from the current position, each AddRef'd for the caller. It
        // returns S_FALSE when fewer remain. For example, with 2 pins, position 1 and count 3, it
        // yields one pin, fetched 1 and S_FALSE.
        ULONG got = 0;
        while (got < count && position < filter->GetPinCount()) {
            pins[got] = filter->GetPin(position++);
            pins[got]->AddRef();
            ++got;
        }
        if (fetched != nullptr) {
            *fetched = got;
        }
        return got == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override
    {
        // The position moves even past the end. With 2 pins, skipping 3 from position 0 leaves
        // position 3 and returns S_FALSE, and any later Next fetches nothing until Reset.
        position += static_cast<int>(count);
        return position <= filter->GetPinCount() ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override
    {
        position = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumPins **out) override
    {
        *out = new (std::nothrow) K_CEnumPins(filter, position);
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }

private:
    K_CBaseFilter *filter;
    int position;
};

// The preferred media types of a pin.
class K_CEnumMediaTypes : public K_CSingleInterface<IEnumMediaTypes> {
public:
    K_CEnumMediaTypes(K_CBasePin *owner, int start) : pin(owner), position(start)
    {
        // Pins have no count of their own (see AddRef below), so a reference on the pin's filter
        // is what keeps the pin alive.
        pin->filter->AddRef();
    }
    ~K_CEnumMediaTypes() override { pin->filter->Release(); }
    // Asks the pin for one index at a time and stops at the first answer other than S_OK. Each
    // type is copied into a record the caller owns and frees with K_DeleteMediaType. The position
    // advances before the copy, so a failed copy does not offer that index again.
    STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE **types, ULONG *fetched) override
    {
        ULONG got = 0;
        while (got < count) {
            AM_MEDIA_TYPE type{};
            if (pin->GetMediaType(position, &type) != S_OK) {
                break;
            }
            ++position;
            types[got] = K_CreateMediaType(&type);
            K_FreeMediaType(&type);
            if (types[got] == nullptr) {
                break;
            }
            ++got;
        }
        if (fetched != nullptr) {
            *fetched = got;
        }
        return got == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override
    {
        position += static_cast<int>(count);
        // The list's length is known only when GetMediaType stops answering, so a skip cannot be
        // checked here and always succeeds.
        return S_OK;
    }
    STDMETHODIMP Reset() override
    {
        position = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumMediaTypes **out) override
    {
        *out = new (std::nothrow) K_CEnumMediaTypes(pin, position);
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }

private:
    K_CBasePin *pin;
    int position;
};

// ---------------------------------------------------------------------------
// Media-type records
// ---------------------------------------------------------------------------

bool K_CopyMediaType(AM_MEDIA_TYPE *to, const AM_MEDIA_TYPE *from)
{
    *to = *from;
    // The assignment shares the source's format block and pUnk. The record then gets a format
    // block of its own and its own reference on pUnk, so freeing either record leaves the other
    // intact.
    if (from->cbFormat != 0 && from->pbFormat != nullptr) {
        to->pbFormat = static_cast<BYTE *>(ComAlloc(from->cbFormat));
        if (to->pbFormat == nullptr) {
            // The record is left holding nothing from the source, so a later K_FreeMediaType on it
            // releases nothing the source still owns.
            to->cbFormat = 0;
            to->pUnk = nullptr;
            return false;
        }
        std::memcpy(to->pbFormat, from->pbFormat, from->cbFormat);
    } else {
        // A format count without a block, or a block without a count, both become an empty format.
        to->pbFormat = nullptr;
        to->cbFormat = 0;
    }
    if (to->pUnk != nullptr) {
        to->pUnk->AddRef();
    }
    return true;
}

// Frees only what the record owns, not the record itself. It is for records embedded in others,
// such as a pin's connection type or a type on the stack, and it leaves them reusable.
void K_FreeMediaType(AM_MEDIA_TYPE *type)
{
    ComFree(type->pbFormat);
    type->pbFormat = nullptr;
    type->cbFormat = 0;
    if (type->pUnk != nullptr) {
        type->pUnk->Release();
        type->pUnk = nullptr;
    }
}

// The record and its format block both come from ComAlloc, so pair it with K_DeleteMediaType. If
// the copy fails, the record is freed again and null is returned.
AM_MEDIA_TYPE *K_CreateMediaType(const AM_MEDIA_TYPE *from)
{
    AM_MEDIA_TYPE *type = static_cast<AM_MEDIA_TYPE *>(ComAlloc(sizeof(AM_MEDIA_TYPE)));
    if (type != nullptr && !K_CopyMediaType(type, from)) {
        ComFree(type);
        type = nullptr;
    }
    return type;
}

void K_DeleteMediaType(AM_MEDIA_TYPE *type)
{
    if (type != nullptr) {
        K_FreeMediaType(type);
        ComFree(type);
    }
}

// The caller owns the returned reference. The result is null when ole32 is missing or creation
// fails, and the failing HRESULT is not kept. Only in-process servers are asked for.
void *K_CreateComObject(const GUID &classId, const IID &interfaceId)
{
    void *object = nullptr;
    if (FilterEntries().coCreateInstance == nullptr ||
        FAILED(FilterEntries().coCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, interfaceId, &object))) {
        return nullptr;
    }
    return object;
}

// Returns milliseconds from timeGetTime, or from GetTickCount when winmm could not be loaded.
DWORD K_NowMs()
{
    return FilterEntries().timeGetTime != nullptr ? FilterEntries().timeGetTime() : GetTickCount();
}

// ---------------------------------------------------------------------------
// Filter
// ---------------------------------------------------------------------------

K_CBaseFilter::K_CBaseFilter(const GUID &filterClass, const wchar_t *filterName)
    : state(State_Stopped), startTime(0), references(1), classId(filterClass), graph(nullptr), clock(nullptr)
{
    // A critical section can be entered again by the thread that holds it, which Run relies on
    // when it calls Pause while holding the lock.
    InitializeCriticalSection(&filterLock);
    // wcsncpy writes no terminator when the source fills all 127 characters, so the last slot is
    // set explicitly. Longer names are cut.
    std::wcsncpy(name, filterName, 127);
    name[127] = 0;
}

K_CBaseFilter::~K_CBaseFilter()
{
    // Only the clock is released here. JoinFilterGraph stores the graph without taking a
    // reference.
    if (clock != nullptr) {
        clock->Release();
    }
    DeleteCriticalSection(&filterLock);
}

STDMETHODIMP K_CBaseFilter::QueryInterface(REFIID iid, void **out)
{
    // IBaseFilter derives from IMediaFilter, which derives from IPersist, so one IBaseFilter
    // pointer answers all four interfaces.
    if (iid == IID_IUnknown || iid == __uuidof(IPersist) || iid == __uuidof(IMediaFilter) ||
        iid == __uuidof(IBaseFilter)) {
        *out = static_cast<IBaseFilter *>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) K_CBaseFilter::AddRef()
{
    return InterlockedIncrement(&references);
}

// Pins forward their AddRef and Release here, so this count covers references held on any of the
// filter's pins too.
STDMETHODIMP_(ULONG) K_CBaseFilter::Release()
{
    LONG left = InterlockedDecrement(&references);
    if (left == 0) {
        delete this;
    }
    return left;
}

STDMETHODIMP K_CBaseFilter::GetClassID(CLSID *out)
{
    *out = classId;
    return S_OK;
}

// Stopping deactivates every connected pin
STDMETHODIMP K_CBaseFilter::Stop()
{
    // Pins are deactivated only when leaving the paused or running state. A failing pin does not
    // stop the others from being deactivated, and the state becomes stopped even then, with E_FAIL
    // returned.
    EnterCriticalSection(&filterLock);
    HRESULT result = S_OK;
    if (state != State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            if (GetPin(i)->connected != nullptr && FAILED(GetPin(i)->Inactive())) {
                result = E_FAIL;
            }
        }
    }
    state = State_Stopped;
    LeaveCriticalSection(&filterLock);
    return result;
}

// Leaving the stopped state activates every connected pin
STDMETHODIMP K_CBaseFilter::Pause()
{
    EnterCriticalSection(&filterLock);
    HRESULT result = S_OK;
    // Activates pins only when leaving the stopped state, and stops at the first failure. In that
    // case the state stays stopped while pins activated earlier stay active. From running, Pause
    // just sets the paused state.
    if (state == State_Stopped) {
        for (int i = 0; i < GetPinCount() && SUCCEEDED(result); ++i) {
            if (GetPin(i)->connected != nullptr) {
                result = GetPin(i)->Active();
            }
        }
    }
    if (SUCCEEDED(result)) {
        state = State_Paused;
    }
    LeaveCriticalSection(&filterLock);
    return result;
}

STDMETHODIMP K_CBaseFilter::Run(REFERENCE_TIME start)
{
    EnterCriticalSection(&filterLock);
    // From stopped, the pins are first activated through Pause under the same lock. From paused,
    // the filter goes straight to running. The start time is recorded only on success.
    HRESULT result = state == State_Stopped ? Pause() : S_OK;
    if (SUCCEEDED(result)) {
        startTime = start;
        state = State_Running;
    }
    LeaveCriticalSection(&filterLock);
    return result;
}

// The timeout is ignored because every state change here completes before its call returns, so no
// intermediate state is ever reported.
STDMETHODIMP K_CBaseFilter::GetState(DWORD, FILTER_STATE *out)
{
    *out = state;
    return S_OK;
}

STDMETHODIMP K_CBaseFilter::SetSyncSource(IReferenceClock *newClock)
{
    EnterCriticalSection(&filterLock);
    // The new clock gets its reference before the old one is released, so setting the same clock
    // twice does not drop its last reference. A null clock clears the source.
    if (newClock != nullptr) {
        newClock->AddRef();
    }
    if (clock != nullptr) {
        clock->Release();
    }
    clock = newClock;
    LeaveCriticalSection(&filterLock);
    return S_OK;
}

// The caller gets its own reference, or null, and S_OK either way.
STDMETHODIMP K_CBaseFilter::GetSyncSource(IReferenceClock **out)
{
    *out = clock;
    if (clock != nullptr) {
        clock->AddRef();
    }
    return S_OK;
}

STDMETHODIMP K_CBaseFilter::EnumPins(IEnumPins **out)
{
    *out = new (std::nothrow) K_CEnumPins(this, 0);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Pin names are compared exactly, case included. The pin returned is AddRef'd, which means the
// filter's count goes up.
STDMETHODIMP K_CBaseFilter::FindPin(LPCWSTR id, IPin **out)
{
    for (int i = 0; i < GetPinCount(); ++i) {
        if (std::wcscmp(GetPin(i)->name, id) == 0) {
            *out = GetPin(i);
            (*out)->AddRef();
            return S_OK;
        }
    }
    *out = nullptr;
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP K_CBaseFilter::QueryFilterInfo(FILTER_INFO *info)
{
    std::wcsncpy(info->achName, name, MAX_FILTER_NAME - 1);
    info->achName[MAX_FILTER_NAME - 1] = 0;
    // The caller of QueryFilterInfo releases pGraph, so a reference is added for it even though
    // the filter keeps none of its own.
    info->pGraph = graph;
    if (graph != nullptr) {
        graph->AddRef();
    }
    return S_OK;
}

STDMETHODIMP K_CBaseFilter::JoinFilterGraph(IFilterGraph *newGraph, LPCWSTR newName)
{
    EnterCriticalSection(&filterLock);
    // The graph is stored without a reference, and a null graph clears it. A null name keeps the
    // current one.
    graph = newGraph;
    if (newName != nullptr) {
        std::wcsncpy(name, newName, 127);
        name[127] = 0;
    }
    LeaveCriticalSection(&filterLock);
    return S_OK;
}

STDMETHODIMP K_CBaseFilter::QueryVendorInfo(LPWSTR *)
{
    return E_NOTIMPL;
}

// ---------------------------------------------------------------------------
// Pin
// ---------------------------------------------------------------------------

K_CBasePin::K_CBasePin(K_CBaseFilter *owner, PIN_DIRECTION pinDirection, const wchar_t *pinName)
    : filter(owner), direction(pinDirection), connected(nullptr), mediaType{}, segmentStart(0)
{
    // Names are cut to 63 characters, and the terminator is written explicitly for the same reason
    // as the filter's name.
    std::wcsncpy(name, pinName, 63);
    name[63] = 0;
}

// Drops the reference on the connected peer and frees the connection type if the pin is destroyed
// while still connected.
K_CBasePin::~K_CBasePin()
{
    if (connected != nullptr) {
        connected->Release();
    }
    K_FreeMediaType(&mediaType);
}

// The base pin offers no types. Connect and the type enumerator both stop at the first index that
// does not answer S_OK.
HRESULT K_CBasePin::GetMediaType(int, AM_MEDIA_TYPE *)
{
    return VFW_S_NO_MORE_ITEMS;
}

// Subclass hooks: CompleteConnect can veto a connection by failing, BreakConnect undoes what it
// set up, and Active and Inactive run on the filter's state changes. The base versions do nothing.
HRESULT K_CBasePin::CompleteConnect(IPin *)
{
    return S_OK;
}

void K_CBasePin::BreakConnect()
{
}

HRESULT K_CBasePin::Active()
{
    return S_OK;
}

HRESULT K_CBasePin::Inactive()
{
    return S_OK;
}

STDMETHODIMP K_CBasePin::QueryInterface(REFIID iid, void **out)
{
    if (iid == IID_IUnknown || iid == __uuidof(IPin)) {
        *out = static_cast<IPin *>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) K_CBasePin::AddRef()
{
    // A pin has no count of its own. Each AddRef and Release is the filter's, so a pin lives
    // exactly as long as its filter.
    return filter->AddRef();
}

STDMETHODIMP_(ULONG) K_CBasePin::Release()
{
    return filter->Release();
}

// Offer one type; on acceptance keep the connection and let the subclass finish it
HRESULT K_CBasePin::TryConnection(IPin *receivePin, const AM_MEDIA_TYPE *type)
{
    if (CheckMediaType(type) != S_OK) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // The connection and its type are recorded before asking the receiver, so the subclass's
    // CompleteConnect sees them. Each failure path clears them again. If our CompleteConnect fails
    // after the receiver has accepted, the receiver is told to disconnect.
    connected = receivePin;
    connected->AddRef();
    K_FreeMediaType(&mediaType);
    K_CopyMediaType(&mediaType, type);
    HRESULT result = receivePin->ReceiveConnection(this, type);
    if (SUCCEEDED(result)) {
        result = CompleteConnect(receivePin);
        if (SUCCEEDED(result)) {
            return S_OK;
        }
        receivePin->Disconnect();
    }
    BreakConnect();
    connected->Release();
    connected = nullptr;
    K_FreeMediaType(&mediaType);
    return FAILED(result) ? result : VFW_E_TYPE_NOT_ACCEPTED;
}

// Our types first, then the receiver's; a partial type narrows both lists
STDMETHODIMP K_CBasePin::Connect(IPin *receivePin, const AM_MEDIA_TYPE *wanted)
{
    EnterCriticalSection(&filter->filterLock);
    HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
    if (connected != nullptr) {
        result = VFW_E_ALREADY_CONNECTED;
    } else if (filter->state != State_Stopped) {
        result = VFW_E_NOT_STOPPED;
    } else {
        // A partial wanted type matches on the fields it sets. For example, an audio major type
        // with a null subtype accepts every audio subtype, and a null wanted type accepts
        // everything.
        auto matches = [wanted](const AM_MEDIA_TYPE *type) {
            return wanted == nullptr ||
                   ((wanted->majortype == GUID_NULL || wanted->majortype == type->majortype) &&
                    (wanted->subtype == GUID_NULL || wanted->subtype == type->subtype));
        };
        // Tries our types in index order until one connects, freeing each candidate's owned parts
        // whether or not it was tried.
        for (int i = 0; result != S_OK; ++i) {
            AM_MEDIA_TYPE type{};
            if (GetMediaType(i, &type) != S_OK) {
                break;
            }
            if (matches(&type)) {
                result = TryConnection(receivePin, &type);
            }
            K_FreeMediaType(&type);
        }
        IEnumMediaTypes *types = nullptr;
        if (result != S_OK && SUCCEEDED(receivePin->EnumMediaTypes(&types))) {
            AM_MEDIA_TYPE *type = nullptr;
            // Each type from the receiver's enumerator is owned here and deleted after its try.
            while (result != S_OK && types->Next(1, &type, nullptr) == S_OK) {
                if (matches(type)) {
                    result = TryConnection(receivePin, type);
                }
                K_DeleteMediaType(type);
            }
            types->Release();
        }
        // Any specific error from a failed try is replaced, so callers only ever see this code
        // when no type connected.
        if (result != S_OK) {
            result = VFW_E_NO_ACCEPTABLE_TYPES;
        }
    }
    LeaveCriticalSection(&filter->filterLock);
    return result;
}

// The receiving side runs the same checks, then hands over to CompleteConnect. It never calls back
// into the connecting pin.
STDMETHODIMP K_CBasePin::ReceiveConnection(IPin *connector, const AM_MEDIA_TYPE *type)
{
    EnterCriticalSection(&filter->filterLock);
    HRESULT result = S_OK;
    if (connected != nullptr) {
        result = VFW_E_ALREADY_CONNECTED;
    } else if (filter->state != State_Stopped) {
        result = VFW_E_NOT_STOPPED;
    } else if (CheckMediaType(type) != S_OK) {
        result = VFW_E_TYPE_NOT_ACCEPTED;
    } else {
        connected = connector;
        connected->AddRef();
        K_CopyMediaType(&mediaType, type);
        result = CompleteConnect(connector);
        if (FAILED(result)) {
            BreakConnect();
            connected->Release();
            connected = nullptr;
            K_FreeMediaType(&mediaType);
        }
    }
    LeaveCriticalSection(&filter->filterLock);
    return result;
}

STDMETHODIMP K_CBasePin::Disconnect()
{
    EnterCriticalSection(&filter->filterLock);
    HRESULT result = S_FALSE;
    // Only this side is cleared. The peer is not told, and S_FALSE means there was nothing to
    // disconnect.
    if (connected != nullptr) {
        BreakConnect();
        connected->Release();
        connected = nullptr;
        K_FreeMediaType(&mediaType);
        result = S_OK;
    }
    LeaveCriticalSection(&filter->filterLock);
    return result;
}

STDMETHODIMP K_CBasePin::ConnectedTo(IPin **pin)
{
    *pin = connected;
    if (connected == nullptr) {
        return VFW_E_NOT_CONNECTED;
    }
    connected->AddRef();
    return S_OK;
}

STDMETHODIMP K_CBasePin::ConnectionMediaType(AM_MEDIA_TYPE *type)
{
    if (connected == nullptr) {
        // An unconnected pin zeroes the record, so a later K_FreeMediaType on it does nothing.
        // Otherwise the caller owns a copy and frees its parts with K_FreeMediaType.
        std::memset(type, 0, sizeof(*type));
        return VFW_E_NOT_CONNECTED;
    }
    return K_CopyMediaType(type, &mediaType) ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP K_CBasePin::QueryPinInfo(PIN_INFO *info)
{
    // The caller of QueryPinInfo releases pFilter, so a reference is added for it.
    info->pFilter = filter;
    filter->AddRef();
    info->dir = direction;
    std::wcsncpy(info->achName, name, MAX_PIN_NAME - 1);
    info->achName[MAX_PIN_NAME - 1] = 0;
    return S_OK;
}

STDMETHODIMP K_CBasePin::QueryDirection(PIN_DIRECTION *out)
{
    *out = direction;
    return S_OK;
}

STDMETHODIMP K_CBasePin::QueryId(LPWSTR *id)
{
    *id = ComStringCopy(name);
    return *id != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP K_CBasePin::QueryAccept(const AM_MEDIA_TYPE *type)
{
    // Any answer from CheckMediaType other than S_OK becomes S_FALSE.
    return CheckMediaType(type) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP K_CBasePin::EnumMediaTypes(IEnumMediaTypes **out)
{
    *out = new (std::nothrow) K_CEnumMediaTypes(this, 0);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP K_CBasePin::QueryInternalConnections(IPin **, ULONG *)
{
    return E_NOTIMPL;
}

STDMETHODIMP K_CBasePin::EndOfStream()
{
    return S_OK;
}

STDMETHODIMP K_CBasePin::BeginFlush()
{
    return S_OK;
}

STDMETHODIMP K_CBasePin::EndFlush()
{
    return S_OK;
}

STDMETHODIMP K_CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME, double)
{
    // Only the segment's start is kept. The stop time and rate are dropped.
    segmentStart = start;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Input pin that takes samples
// ---------------------------------------------------------------------------

K_CMemInputPin::K_CMemInputPin(K_CBaseFilter *owner, const wchar_t *pinName)
    : K_CBasePin(owner, PINDIR_INPUT, pinName), allocator(nullptr)
{
}

void K_CMemInputPin::BreakConnect()
{
    // The allocator is dropped when the connection ends, so the next connection negotiates one
    // anew.
    if (allocator != nullptr) {
        allocator->Release();
        allocator = nullptr;
    }
}

STDMETHODIMP K_CMemInputPin::QueryInterface(REFIID iid, void **out)
{
    if (iid == __uuidof(IMemInputPin)) {
        *out = static_cast<IMemInputPin *>(this);
        AddRef();
        return S_OK;
    }
    return K_CBasePin::QueryInterface(iid, out);
}

STDMETHODIMP K_CMemInputPin::GetAllocator(IMemAllocator **out)
{
    // An allocator is created on the first request, when none was given. The pin keeps one
    // reference and hands the caller another.
    if (allocator == nullptr) {
        allocator = static_cast<IMemAllocator *>(K_CreateComObject(K_CLSID_MemoryAllocator, __uuidof(IMemAllocator)));
        if (allocator == nullptr) {
            *out = nullptr;
            return VFW_E_NO_ALLOCATOR;
        }
    }
    allocator->AddRef();
    *out = allocator;
    return S_OK;
}

STDMETHODIMP K_CMemInputPin::NotifyAllocator(IMemAllocator *given, BOOL)
{
    // The new allocator is AddRef'd before the old one is released, so being given the same
    // allocator twice keeps it alive. The read-only flag is ignored.
    if (given != nullptr) {
        given->AddRef();
    }
    if (allocator != nullptr) {
        allocator->Release();
    }
    allocator = given;
    return S_OK;
}

STDMETHODIMP K_CMemInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES *)
{
    return E_NOTIMPL;
}

STDMETHODIMP K_CMemInputPin::ReceiveMultiple(IMediaSample **samples, long count, long *done)
{
    HRESULT result = S_OK;
    *done = 0;
    // Samples go to Receive one at a time until one answers other than S_OK. The count includes
    // the sample that stopped it. For example, with 3 samples where the second answers S_FALSE,
    // done is 2 and S_FALSE is returned.
    while (*done < count && result == S_OK) {
        result = Receive(samples[*done]);
        ++*done;
    }
    return result;
}

STDMETHODIMP K_CMemInputPin::ReceiveCanBlock()
{
    // S_OK tells the upstream pin that Receive may block.
    return S_OK;
}

} // namespace Korvo
