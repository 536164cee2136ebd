// The memory source filter: stream, request queue, asynchronous-reader pin.

#include "sound/win32/mem_source_filter.h"


#include <cstring>
#include <initializer_list>
#include <new>

namespace Korvo {

// ---------------------------------------------------------------------------
// Defines
// ---------------------------------------------------------------------------
// Sample times of an asynchronous reader count bytes in these units.
constexpr LONGLONG kUnitsPerByte = 10000000;
// A class id of its own: the filter is never created through COM.
static const GUID MemSourceFilterClass = {0x6b6b6f72, 0x6d65, 0x6d73, {0x72, 0x63, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};

// ---------------------------------------------------------------------------
// K_CMemStream
// ---------------------------------------------------------------------------

K_CMemStream::K_CMemStream(const unsigned char *bytes, int64_t size, int bytesPerMs)
    : data(bytes), length(size), position(0), rate(bytesPerMs), createdMs(K_NowMs())
{
    // The same lock is taken by ReadSample and SyncRead around a SetPointer and Read pair, so a
    // seek and its read happen together. Read also takes it on the same thread, which a critical
    // section allows.
    InitializeCriticalSection(&lock);
}

K_CMemStream::~K_CMemStream()
{
    DeleteCriticalSection(&lock);
}

// Callers hold the stream lock; this does not take it. A position equal to length is allowed and
// leaves nothing to read.
HRESULT K_CMemStream::SetPointer(int64_t to)
{
    if (to < 0 || to > length) {
        return S_FALSE;
    }
    position = to;
    return S_OK;
}

// With a rate, wait until the bytes would have arrived
HRESULT K_CMemStream::Read(unsigned char *buffer, long bytes, long *read)
{
    EnterCriticalSection(&lock);
    // Clamp the read to what is left. For example, with length 1000, position 900 and 256 bytes
    // asked, take is 100.
    int64_t take = bytes < length - position ? bytes : length - position;
    if (take < 0) {
        take = 0;
    }
    // The rate is in bytes per millisecond, and -1 turns this off. With rate 16 and position+take
    // 3200, due is 200 ms; if 50 ms have passed, this sleeps 150 ms while holding the lock.
    if (rate > 0) {
        DWORD due = static_cast<DWORD>((position + take) / rate);
        DWORD elapsed = K_NowMs() - createdMs;
        if (due > elapsed) {
            Sleep(due - elapsed);
        }
    }
    std::memcpy(buffer, data + position, static_cast<size_t>(take));
    position += take;
    *read = static_cast<long>(take);
    LeaveCriticalSection(&lock);
    // A short read, such as one at the end of the data, gives S_FALSE even though bytes were
    // copied.
    return take == bytes ? S_OK : S_FALSE;
}

int64_t K_CMemStream::Size(int64_t *available)
{
    if (available != nullptr) {
        // Bytes that would have arrived since creation at the rate, capped at length; without a
        // rate, the whole length.
        int64_t arrived = rate > 0 ? static_cast<int64_t>(K_NowMs() - createdMs) * rate : length;
        *available = arrived < length ? arrived : length;
    }
    return length;
}

// ---------------------------------------------------------------------------
// K_CReadRequestQueue
// ---------------------------------------------------------------------------

K_CReadRequestQueue::K_CReadRequestQueue(K_CMemStream *source)
    : stream(source), waiting(nullptr), done(nullptr), worker(nullptr), flushing(0), ending(0)
{
    InitializeCriticalSection(&lock);
    // workEvent auto-resets, so each SetEvent wakes the worker once. doneEvent and flushEvent are
    // manual-reset and stay set until they are reset under the lock.
    workEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    doneEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    flushEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

K_CReadRequestQueue::~K_CReadRequestQueue()
{
    // Set ending under the lock and wake the worker. The worker checks ending before each request,
    // so a read already under way finishes before the join returns.
    if (worker != nullptr) {
        EnterCriticalSection(&lock);
        ending = 1;
        LeaveCriticalSection(&lock);
        SetEvent(workEvent);
        WaitForSingleObject(worker, INFINITE);
        CloseHandle(worker);
    }
    // Drop the sample reference that Request took for each request still queued.
    for (K_ReadRequest **list : {&waiting, &done}) {
        while (K_ReadRequest *request = Pop(list)) {
            request->sample->Release();
            delete request;
        }
    }
    CloseHandle(workEvent);
    CloseHandle(doneEvent);
    CloseHandle(flushEvent);
    DeleteCriticalSection(&lock);
}

// Append at the tail, so both lists stay first-in, first-out.
void K_CReadRequestQueue::Push(K_ReadRequest **list, K_ReadRequest *request)
{
    request->next = nullptr;
    while (*list != nullptr) {
        list = &(*list)->next;
    }
    *list = request;
}

K_ReadRequest *K_CReadRequestQueue::Pop(K_ReadRequest **list)
{
    K_ReadRequest *first = *list;
    if (first != nullptr) {
        *list = first->next;
    }
    return first;
}

HRESULT K_CReadRequestQueue::ReadSample(IMediaSample *sample)
{
    REFERENCE_TIME start = 0, stop = 0;
    BYTE *buffer = nullptr;
    if (FAILED(sample->GetTime(&start, &stop)) || FAILED(sample->GetPointer(&buffer))) {
        return E_FAIL;
    }
    // Sample times are byte offsets scaled by kUnitsPerByte. A start of 4096×10^7 and a stop of
    // 8192×10^7 read 4096 bytes from offset 4096.
    LONGLONG position = start / kUnitsPerByte;
    LONGLONG bytes = (stop - start) / kUnitsPerByte;
    // Reject a negative span or one larger than the sample's buffer.
    if (bytes < 0 || bytes > sample->GetSize()) {
        return E_INVALIDARG;
    }
    long read = 0;
    EnterCriticalSection(&stream->lock);
    HRESULT result = stream->SetPointer(position) == S_OK
                         ? stream->Read(buffer, static_cast<long>(bytes), &read)
                         : S_FALSE;
    LeaveCriticalSection(&stream->lock);
    // On a short read, shrink the stop time to the bytes read. If 100 of 4096 bytes are read, stop
    // becomes start + 100×10^7.
    sample->SetActualDataLength(read);
    if (read != bytes) {
        stop = start + read * kUnitsPerByte;
        sample->SetTime(&start, &stop);
    }
    return result;
}

// Queue a read; the worker starts with the first one
HRESULT K_CReadRequestQueue::Request(IMediaSample *sample, DWORD_PTR user)
{
    EnterCriticalSection(&lock);
    HRESULT result = S_OK;
    // No new requests are taken while flushing.
    if (flushing != 0) {
        result = VFW_E_WRONG_STATE;
    } else {
        // The worker is made with the first request. If CreateThread fails, the request is refused
        // and the next call tries again.
        if (worker == nullptr) {
            worker = CreateThread(nullptr, 0, WorkerProc, this, 0, nullptr);
        }
        K_ReadRequest *request =
            worker != nullptr ? new (std::nothrow) K_ReadRequest{sample, user, S_OK, nullptr} : nullptr;
        if (worker == nullptr) {
            result = E_FAIL;
        } else if (request == nullptr) {
            result = E_OUTOFMEMORY;
        } else {
            // The queue holds this reference until WaitForNext hands it to the caller or the
            // destructor releases it.
            sample->AddRef();
            Push(&waiting, request);
            SetEvent(workEvent);
        }
    }
    LeaveCriticalSection(&lock);
    return result;
}

// The oldest finished request; while flushing, the unfinished ones too
HRESULT K_CReadRequestQueue::WaitForNext(DWORD timeoutMs, IMediaSample **sample, DWORD_PTR *user)
{
    *sample = nullptr;
    *user = 0;
    for (;;) {
        EnterCriticalSection(&lock);
        // Finished requests come first. While flushing, unread waiting requests are handed back
        // with VFW_E_WRONG_STATE, so the caller gets every sample it gave.
        K_ReadRequest *request = Pop(&done);
        if (request == nullptr && flushing != 0) {
            request = Pop(&waiting);
            if (request != nullptr) {
                request->result = VFW_E_WRONG_STATE;
            }
        }
        // Reset only when nothing more can be returned, and do it under the lock. The worker
        // pushes and signals under the same lock, so a finished request can never be left behind
        // an unset event.
        if (done == nullptr && (flushing == 0 || waiting == nullptr)) {
            ResetEvent(doneEvent);
        }
        bool flushedEmpty = request == nullptr && flushing != 0;
        LeaveCriticalSection(&lock);
        if (request != nullptr) {
            *sample = request->sample; // the caller takes our reference
            *user = request->user;
            HRESULT result = request->result;
            delete request;
            return result;
        }
        // Flushing with both lists empty: there is nothing left to hand back.
        if (flushedEmpty) {
            return VFW_E_WRONG_STATE;
        }
        HANDLE events[2] = {doneEvent, flushEvent};
        // Each pass waits up to the full timeout and then looks at the lists again. A wake that
        // yields no request starts another wait.
        if (WaitForMultipleObjects(2, events, FALSE, timeoutMs) == WAIT_TIMEOUT) {
            return VFW_E_TIMEOUT;
        }
    }
}

void K_CReadRequestQueue::BeginFlush()
{
    EnterCriticalSection(&lock);
    // Both events are set so that any waiter wakes and drains the lists.
    flushing = 1;
    SetEvent(flushEvent);
    SetEvent(doneEvent);
    LeaveCriticalSection(&lock);
}

void K_CReadRequestQueue::EndFlush()
{
    EnterCriticalSection(&lock);
    flushing = 0;
    ResetEvent(flushEvent);
    // doneEvent stays set if finished requests are still waiting to be collected.
    if (done == nullptr) {
        ResetEvent(doneEvent);
    }
    LeaveCriticalSection(&lock);
}

// Serve waiting requests in order until the queue ends
DWORD WINAPI K_CReadRequestQueue::WorkerProc(void *data)
{
    K_CReadRequestQueue *queue = static_cast<K_CReadRequestQueue *>(data);
    for (;;) {
        // After one wake, the worker serves every waiting request before it waits again.
        WaitForSingleObject(queue->workEvent, INFINITE);
        for (;;) {
            EnterCriticalSection(&queue->lock);
            if (queue->ending != 0) {
                LeaveCriticalSection(&queue->lock);
                return 0;
            }
            // While flushing, the worker takes nothing. Waiting requests are left for WaitForNext
            // to return as failed.
            K_ReadRequest *request = queue->flushing == 0 ? queue->Pop(&queue->waiting) : nullptr;
            LeaveCriticalSection(&queue->lock);
            if (request == nullptr) {
                break;
            }
            // The read runs outside the queue lock, so Request and WaitForNext are not blocked
            // while it copies or sleeps.
            request->result = queue->ReadSample(request->sample);
            EnterCriticalSection(&queue->lock);
            queue->Push(&queue->done, request);
            SetEvent(queue->doneEvent);
            LeaveCriticalSection(&queue->lock);
        }
    }
}

// ---------------------------------------------------------------------------
// K_CMemSourcePin
// ---------------------------------------------------------------------------

K_CMemSourcePin::K_CMemSourcePin(K_CMemSourceFilter *owner, K_CMemStream *source, const AM_MEDIA_TYPE *type)
    : K_CBasePin(owner, PINDIR_OUTPUT, L"Output"), stream(source), offered{}, queue(source)
{
    K_CopyMediaType(&offered, type);
}

K_CMemSourcePin::~K_CMemSourcePin()
{
    K_FreeMediaType(&offered);
}

HRESULT K_CMemSourcePin::CheckMediaType(const AM_MEDIA_TYPE *type)
{
    // Only the major type and subtype are compared; the format block is ignored.
    return type->majortype == offered.majortype && type->subtype == offered.subtype ? S_OK : S_FALSE;
}

HRESULT K_CMemSourcePin::GetMediaType(int index, AM_MEDIA_TYPE *type)
{
    // The pin offers exactly one type, at index 0.
    if (index != 0) {
        return VFW_S_NO_MORE_ITEMS;
    }
    return K_CopyMediaType(type, &offered) ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP K_CMemSourcePin::QueryInterface(REFIID iid, void **out)
{
    // The pin itself serves IAsyncReader; every other interface goes to the base pin.
    if (iid == __uuidof(IAsyncReader)) {
        *out = static_cast<IAsyncReader *>(this);
        AddRef();
        return S_OK;
    }
    return K_CBasePin::QueryInterface(iid, out);
}

// The reader's preferred allocator when it takes the properties, else a platform one
STDMETHODIMP K_CMemSourcePin::RequestAllocator(IMemAllocator *preferred, ALLOCATOR_PROPERTIES *properties,
                                               IMemAllocator **actual)
{
    ALLOCATOR_PROPERTIES granted{};
    // An alignment of 0 becomes 1 before any allocator sees the properties.
    if (properties->cbAlign == 0) {
        properties->cbAlign = 1;
    }
    // The preferred allocator is returned with an added reference when it accepts the properties.
    // Otherwise a memory allocator is made from K_CLSID_MemoryAllocator, and its reference passes
    // to the caller.
    if (preferred != nullptr && SUCCEEDED(preferred->SetProperties(properties, &granted))) {
        preferred->AddRef();
        *actual = preferred;
        return S_OK;
    }
    IMemAllocator *allocator =
        static_cast<IMemAllocator *>(K_CreateComObject(K_CLSID_MemoryAllocator, __uuidof(IMemAllocator)));
    if (allocator == nullptr) {
        return E_FAIL;
    }
    HRESULT result = allocator->SetProperties(properties, &granted);
    if (FAILED(result)) {
        allocator->Release();
        return result;
    }
    *actual = allocator;
    return S_OK;
}

STDMETHODIMP K_CMemSourcePin::Request(IMediaSample *sample, DWORD_PTR user)
{
    return queue.Request(sample, user);
}

STDMETHODIMP K_CMemSourcePin::WaitForNext(DWORD timeout, IMediaSample **sample, DWORD_PTR *user)
{
    return queue.WaitForNext(timeout, sample, user);
}

// This read runs on the caller's thread, bypassing the queue and its worker.
STDMETHODIMP K_CMemSourcePin::SyncReadAligned(IMediaSample *sample)
{
    return queue.ReadSample(sample);
}

STDMETHODIMP K_CMemSourcePin::SyncRead(LONGLONG position, LONG length, BYTE *buffer)
{
    long read = 0;
    EnterCriticalSection(&stream->lock);
    // A position outside the data gives S_FALSE with nothing read.
    HRESULT result = stream->SetPointer(position) == S_OK ? stream->Read(buffer, length, &read) : S_FALSE;
    LeaveCriticalSection(&stream->lock);
    return result;
}

STDMETHODIMP K_CMemSourcePin::Length(LONGLONG *total, LONGLONG *available)
{
    int64_t arrived = 0;
    *total = stream->Size(&arrived);
    *available = arrived;
    return S_OK;
}

STDMETHODIMP K_CMemSourcePin::BeginFlush()
{
    // Flushing touches only the request queue.
    queue.BeginFlush();
    return S_OK;
}

STDMETHODIMP K_CMemSourcePin::EndFlush()
{
    queue.EndFlush();
    return S_OK;
}

// ---------------------------------------------------------------------------
// K_CMemSourceFilter
// ---------------------------------------------------------------------------

K_CMemSourceFilter::K_CMemSourceFilter(K_CMemStream *stream, const AM_MEDIA_TYPE *type, const wchar_t *name)
    : K_CBaseFilter(MemSourceFilterClass, name), pin(this, stream, type)
{
}

// Destroying the pin member destroys its queue, which stops and joins the worker thread. The
// stream is not freed here.
K_CMemSourceFilter::~K_CMemSourceFilter()
{
}

} // namespace Korvo
