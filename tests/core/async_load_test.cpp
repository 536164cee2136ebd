// Asynchronous loading: packed parameters, job order and concurrency, the
// main-thread requests and the pending loads of handles.

#include "core/threads/async_load.h"

#include "core/memory/handle_manager.h"
#include "core/threads/thread_event.h"
#include "core/threads/thread_record.h"
#include "tests/core/async_queue_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Korvo;

namespace {

using KorvoTest::WaitUntil;

// ---------------------------------------------------------------------------
// Packed parameters
// ---------------------------------------------------------------------------

TEST(AsyncParamsTest, ItemsReadBackInOrderAndMeasuringMatchesWriting)
{
    const unsigned char block[3] = {1, 2, 0xFF};
    auto putAll = [&](void *area, int *offset) {
        PutAsyncParamInt(area, offset, -123456);
        PutAsyncParamBytes(area, offset, block, 3);
        PutAsyncParamString(area, offset, "img/back.png");
        PutAsyncParamString(area, offset, nullptr);
        PutAsyncParamString(area, offset, "");
        PutAsyncParamInt(area, offset, 7);
    };
    int measured = 0;
    putAll(nullptr, &measured);
    // The nullptr pass only measures: an int takes 4 bytes and every other item a 2-byte length
    // word plus its data, so "img/back.png" costs 2 + 12 + 1 terminator = 15. A null string is the
    // bare word (2), while "" keeps its terminator (3). That gives 4 + 5 + 15 + 2 + 3 + 4 = 33.
    EXPECT_EQ(measured, 4 + (2 + 3) + (2 + 13) + 2 + (2 + 1) + 4);

    std::vector<unsigned char> area(static_cast<size_t>(measured));
    int written = 0;
    putAll(area.data(), &written);
    // The writing pass must advance the offset by exactly the measured amount, or the sized area
    // would overflow.
    EXPECT_EQ(written, measured);

    // Reading uses its own offset from zero and must take items in the order they were put.
    int offset = 0;
    EXPECT_EQ(TakeAsyncParamInt(area.data(), &offset), -123456);
    EXPECT_EQ(std::memcmp(TakeAsyncParamBytes(area.data(), &offset), block, 3), 0);
    EXPECT_STREQ(TakeAsyncParamString(area.data(), &offset), "img/back.png");
    // A null string reads back as nullptr, distinct from the empty string read next.
    EXPECT_EQ(TakeAsyncParamString(area.data(), &offset), nullptr);
    const char *empty = TakeAsyncParamString(area.data(), &offset);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(TakeAsyncParamInt(area.data(), &offset), 7);
    EXPECT_EQ(offset, measured);
}

TEST(AsyncParamsTest, ItemTooLongForItsLengthWordIsRefused)
{
    std::string text(70000, 'x');
    int offset = 0;
    // A refused item returns -1 and leaves the offset untouched, here without writing anything
    // since the area is nullptr.
    EXPECT_EQ(PutAsyncParamString(nullptr, &offset, text.c_str()), -1);
    EXPECT_EQ(PutAsyncParamBytes(nullptr, &offset, text.data(), 65534), -1);
    EXPECT_EQ(offset, 0);
    // The limit is on the whole item: 65533 data bytes plus the 2-byte word is 65535 and is
    // accepted, while 65534 would make 65536 and is refused.
    EXPECT_EQ(PutAsyncParamBytes(nullptr, &offset, text.data(), 65533), 0);
    EXPECT_EQ(offset, 65535);
}

// ---------------------------------------------------------------------------
// The queue
// ---------------------------------------------------------------------------

// Jobs of these tests: an id and the shared record of what ran.
struct JobLog {
    // ran is appended from worker threads, so it is read and written only under mutex. running
    // counts jobs inside RecordingJob, mostRunning keeps the highest such count, and gateOpen lets
    // gated jobs finish.
    std::mutex mutex;
    std::vector<int> ran;
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};
    std::atomic<int> gateOpen{0};
};
// Callbacks receive only the job, so they reach the fixture's log through this global, set by
// StartQueue and cleared in TearDown.
JobLog *CurrentLog = nullptr;

int RecordingJob(AsyncLoadJob *job)
{
    int offset = 0;
    int id = TakeAsyncParamInt(job->params, &offset);
    int waitForGate = TakeAsyncParamInt(job->params, &offset);
    int now = CurrentLog->running.fetch_add(1) + 1;
    int most = CurrentLog->mostRunning.load();
    // compare_exchange_weak reloads most on failure, so the loop ends once mostRunning is at least
    // now.
    while (now > most && !CurrentLog->mostRunning.compare_exchange_weak(most, now)) {
    }
    // A gated job holds its worker place until the test opens the gate, which lets tests fill the
    // running limit on purpose.
    while (waitForGate && CurrentLog->gateOpen.load() == 0) {
        SleepMilliseconds(1);
    }
    {
        std::lock_guard<std::mutex> guard(CurrentLog->mutex);
        CurrentLog->ran.push_back(id);
    }
    CurrentLog->running.fetch_sub(1);
    return 0;
}

AsyncLoadJob *MakeRecordingJob(int id, int waitForGate)
{
    // The sizing pass gives the exact params size; the puts must match RecordingJob's takes in
    // order.
    int size = 0;
    PutAsyncParamInt(nullptr, &size, id);
    PutAsyncParamInt(nullptr, &size, waitForGate);
    AsyncLoadJob *job = AllocAsyncLoadJob(size);
    job->callback = RecordingJob;
    int offset = 0;
    PutAsyncParamInt(job->params, &offset, id);
    PutAsyncParamInt(job->params, &offset, waitForGate);
    return job;
}

class AsyncQueueTest : public KorvoTest::AsyncQueueFixture {
protected:
    JobLog log;

    void StartQueue(int processors)
    {
        // Set before the workers start, so no job can see a null log.
        CurrentLog = &log;
        AsyncQueueFixture::StartQueue(processors);
    }
    void TearDown() override
    {
        // The gate opens before the base TearDown waits for an empty queue, otherwise gated jobs
        // never end and that wait fails at its backstop.
        log.gateOpen = 1;
        AsyncQueueFixture::TearDown();
        CurrentLog = nullptr;
    }
    size_t RanCount()
    {
        std::lock_guard<std::mutex> guard(log.mutex);
        return log.ran.size();
    }
};

TEST_F(AsyncQueueTest, RunningLimitIsOneLessThanTheProcessorsButAtLeastOne)
{
    StartQueue(4);
    // With 4 processors the limit is 4 - 1 = 3; with 1 it would be 0, raised to 1.
    EXPECT_EQ(GetAsyncRunningLimit(), 3);
    // The first workers and lock are removed by hand because StartQueue initialises them again;
    // TearDown then stops the second set.
    StopAsyncLoadWorkers();
    DeleteAsyncLoadLock();
    StartQueue(1);
    EXPECT_EQ(GetAsyncRunningLimit(), 1);
}

TEST_F(AsyncQueueTest, JobsRunOldestFirstOneAtATimeWithOneProcessor)
{
    StartQueue(1);
    QueueAsyncLoadJob(MakeRecordingJob(0, 1));
    // Job 0 has started before the others are queued, so it holds the only place and the rest wait
    // behind it.
    WaitUntil([&] { return log.running.load() == 1; });
    for (int id = 1; id <= 4; ++id) {
        SleepMilliseconds(2); // distinct queue times
        QueueAsyncLoadJob(MakeRecordingJob(id, 0));
    }
    // The count of 5 includes the running job 0, so running jobs are still counted as queued.
    EXPECT_EQ(GetQueuedAsyncJobCount(), 5);
    log.gateOpen = 1;
    WaitUntil([&] { return RanCount() == 5; });
    EXPECT_EQ(log.ran, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(log.mostRunning.load(), 1);
}

TEST_F(AsyncQueueTest, NoMoreThanTheRunningLimitRunAtOnce)
{
    StartQueue(3); // limit 2
    for (int id = 0; id < 6; ++id) {
        QueueAsyncLoadJob(MakeRecordingJob(id, 1));
    }
    WaitUntil([&] { return log.running.load() == 2; });
    // Gives a wrongly started third job time to show up in running.
    SleepMilliseconds(50);
    EXPECT_EQ(log.running.load(), 2);
    log.gateOpen = 1;
    WaitUntil([&] { return RanCount() == 6; });
    EXPECT_LE(log.mostRunning.load(), 2);
}

TEST_F(AsyncQueueTest, RemovingAnUnstartedJobFreesItAndItNeverRuns)
{
    StartQueue(1);
    QueueAsyncLoadJob(MakeRecordingJob(0, 1));
    WaitUntil([&] { return log.running.load() == 1; });
    AsyncLoadJob *waiting = MakeRecordingJob(1, 0);
    QueueAsyncLoadJob(waiting);
    int slot = waiting->queueSlot;
    EXPECT_EQ(RemoveAsyncLoadJob(0, 1), -2); // the gate job has started
    // An unstarted job is removed and freed (0); a second removal of the same slot finds nothing
    // (-1).
    EXPECT_EQ(RemoveAsyncLoadJob(slot, 1), 0);
    EXPECT_EQ(RemoveAsyncLoadJob(slot, 1), -1);
    log.gateOpen = 1;
    WaitUntil([] { return GetQueuedAsyncJobCount() == 0; });
    EXPECT_EQ(log.ran, (std::vector<int>{0}));
}

// ---------------------------------------------------------------------------
// Main-thread requests
// ---------------------------------------------------------------------------

struct ProbeRequest {
    // base must stay the first member, because ProbeCallback casts the MainThreadRequest pointer
    // back to the whole ProbeRequest.
    MainThreadRequest base;
    DWORD ranOnThread;
    int ranInsideRun;
    int lockFreeWhileRunning;
};
// Set only by the test thread around its own RunMainThreadRequests call, so a callback reading 1
// ran inside that call.
std::atomic<int> InsideRunMainThreadRequests{0};
// -100 means the requesting job has not yet stored its result.
std::atomic<int> RequestJobResult{-100};

int ProbeCallback(MainThreadRequest *request)
{
    ProbeRequest *probe = reinterpret_cast<ProbeRequest *>(request);
    probe->ranOnThread = GetCurrentThreadIdentifier();
    probe->ranInsideRun = InsideRunMainThreadRequests.load();
    // Another thread must be able to take the queue's lock meanwhile: the
    // callback may take a handle kind's lock, which others hold before it.
    std::thread other([] { GetQueuedAsyncJobCount(); });
    // The join blocks the callback until the other thread gets through; if the queue's lock were
    // held across callbacks, this would hang.
    other.join();
    probe->lockFreeWhileRunning = 1;
    // RequestMainThreadCall hands back this value; the job adds 1, making the 42 the test expects.
    return 41;
}

ProbeRequest LastProbe;

int RequestingJob(AsyncLoadJob *)
{
    LastProbe = ProbeRequest{};
    LastProbe.base.callback = ProbeCallback;
    RequestJobResult = RequestMainThreadCall(&LastProbe.base) + 1;
    return 0;
}

TEST_F(AsyncQueueTest, RequestRunsOnTheMainThreadInsideRunMainThreadRequestsOnly)
{
    StartQueue(2);
    RequestJobResult = -100;
    AsyncLoadJob *job = AllocAsyncLoadJob(0);
    job->callback = RequestingJob;
    QueueAsyncLoadJob(job);
    std::atomic<int> otherThreadAnswer{0};
    std::thread other([&] { otherThreadAnswer = RunMainThreadRequests(); });
    other.join();
    // RunMainThreadRequests on a thread other than the one given to InitAsyncLoadLock returns -1
    // and serves nothing.
    EXPECT_EQ(otherThreadAnswer.load(), -1);
    // Requests are served only here, with the flag raised, until the job has its answer.
    while (RequestJobResult.load() == -100) {
        InsideRunMainThreadRequests = 1;
        RunMainThreadRequests();
        InsideRunMainThreadRequests = 0;
        SleepMilliseconds(1);
    }
    EXPECT_EQ(RequestJobResult.load(), 42);
    EXPECT_EQ(LastProbe.ranOnThread, GetCurrentThreadIdentifier());
    EXPECT_EQ(LastProbe.ranInsideRun, 1);
    EXPECT_EQ(LastProbe.lockFreeWhileRunning, 1);
}

// A short job with one main-thread round trip, counting how many run at once.
std::atomic<int> RoundTripsDone{0};

int RoundTripJob(AsyncLoadJob *)
{
    // Only this short stretch before the request counts as running, so mostRunning measures the
    // overlap of those stretches.
    int now = CurrentLog->running.fetch_add(1) + 1;
    int most = CurrentLog->mostRunning.load();
    while (now > most && !CurrentLog->mostRunning.compare_exchange_weak(most, now)) {
    }
    CurrentLog->running.fetch_sub(1);
    MainThreadRequest request = {};
    request.callback = [](MainThreadRequest *) { return 1; };
    int result = RequestMainThreadCall(&request);
    // The callback returns 1, so RoundTripsDone counts completed round trips.
    RoundTripsDone.fetch_add(result);
    return 0;
}

// Workers park and hand their places over thousands of times; every wake-up
// must arrive (or the queue stalls) and be counted once (or fewer than the
// limit run afterwards).
TEST_F(AsyncQueueTest, WakeUpsAreNeitherLostNorCountedTwice)
{
    StartQueue(3); // limit 2
    RoundTripsDone = 0;
    const int kJobs = 600;
    for (int i = 0; i < kJobs; ++i) {
        AsyncLoadJob *job = AllocAsyncLoadJob(0);
        job->callback = RoundTripJob;
        QueueAsyncLoadJob(job);
        // After every third job the test waits for all jobs so far, for example 3 done at i = 2,
        // so workers keep parking and waking.
        if (i % 3 == 2) {
            WaitUntil([&] { return RoundTripsDone.load() == i + 1; });
        }
    }
    EXPECT_LE(log.mostRunning.load(), 2);
    for (int id = 0; id < 4; ++id) {
        QueueAsyncLoadJob(MakeRecordingJob(id, 1));
    }
    // After the handovers both places must still be usable: two gated jobs must be running at
    // once.
    WaitUntil([&] { return log.running.load() == 2; });
    log.gateOpen = 1;
    WaitUntil([&] { return RanCount() == 4; });
}

// The seam's stage: a worker that found nothing to start asks a second thread to
// queue two gated jobs and lets it (the waker may have to wait for the queue's
// lock, so the worker goes on after a grace) before it goes to sleep.
std::atomic<int> SeamStage{0}; // 1 armed, 2 asked, 3 queued

void QueueJobsBeforeTheSleep()
{
    int armed = 1;
    // Only the first idle worker, moving stage 1 to 2, waits; later calls return at once.
    if (!SeamStage.compare_exchange_strong(armed, 2)) {
        return;
    }
    // The wait stops at stage 3 or after about 1000 ms, so a waker blocked on the queue's lock
    // cannot hold the worker for ever.
    for (int waited = 0; SeamStage.load() != 3 && waited < 1000; ++waited) {
        SleepMilliseconds(1);
    }
}

// Jobs queued while a worker is between its look at the queue and its sleep,
// with that worker still counted as running, must wake a worker: two may run at
// once (limit 2), and the two gated jobs must.
TEST_F(AsyncQueueTest, JobsQueuedWhileAWorkerGoesToSleepAreStarted)
{
    StartQueue(3); // limit 2
    SeamStage = 1;
    // The seam is installed after the workers start and before the first job, so the worker that
    // finishes job 9 is the one that triggers it.
    SetAsyncIdleWorkerSeam(QueueJobsBeforeTheSleep);
    std::thread waker([] {
        KorvoTest::Backstop backstop("a worker's look at an empty queue", KorvoTest::kWaitBackstopSeconds);
        while (SeamStage.load() != 2 && !backstop.Passed()) {
            SleepMilliseconds(1);
        }
        for (int id = 0; id < 2; ++id) {
            QueueAsyncLoadJob(MakeRecordingJob(id, 1));
        }
        SeamStage = 3;
    });
    // A worker runs this one and then finds the queue empty.
    QueueAsyncLoadJob(MakeRecordingJob(9, 0));
    // WaitUntil returns false when its backstop passes, which attaches this message to the
    // failure.
    EXPECT_TRUE(WaitUntil([&] { return log.running.load() == 2; })) << "a job waited with a place free";
    log.gateOpen = 1;
    waker.join();
    // Cleared only after the waker has joined, so no later idle worker stalls in the seam.
    SetAsyncIdleWorkerSeam(nullptr);
    // Three jobs: job 9 and the two gated ones.
    WaitUntil([&] { return RanCount() == 3; });
}

// ---------------------------------------------------------------------------
// Pending loads of handles
// ---------------------------------------------------------------------------

constexpr int kTestKind = 30;
std::atomic<int> HandleJobRan{0};
std::atomic<int> HandleJobFinished{0};
std::atomic<HandleValue> HandleOfJob{-1};

// Holds the gate, asks the main thread for a round trip, then releases its load.
int HandleLoadJob(AsyncLoadJob *job)
{
    int offset = 0;
    // The handle travels as the job's single int parameter; MakeHandleJob's size of 4 is exactly
    // that int.
    HandleValue handle = TakeAsyncParamInt(job->params, &offset);
    HandleJobRan = 1;
    while (CurrentLog->gateOpen.load() == 0) {
        SleepMilliseconds(1);
    }
    MainThreadRequest request = {};
    request.callback = [](MainThreadRequest *) { return 5; };
    // This round trip needs the main thread, so a deletion that waits for the job must serve
    // requests meanwhile.
    RequestMainThreadCall(&request);
    HandleJobFinished = 1;
    // Ends the handle's pending load, which a waiting DeleteHandleRecord depends on.
    ReleasePendingLoadJob(handle);
    return 0;
}

AsyncLoadJob *MakeHandleJob(HandleValue handle)
{
    AsyncLoadJob *job = AllocAsyncLoadJob(4);
    job->callback = HandleLoadJob;
    int offset = 0;
    PutAsyncParamInt(job->params, &offset, handle);
    return job;
}

class AsyncHandleTest : public AsyncQueueTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RegisterHandleType(kTestKind, sizeof(HandleRecordHeader) + 16, 8, nullptr, nullptr, "test"), 0);
        HandleJobRan = 0;
        HandleJobFinished = 0;
    }
    void TearDown() override
    {
        // The base TearDown drains the queue and stops the workers before the kind goes, so no job
        // still touches a handle of it.
        AsyncQueueTest::TearDown();
        UnregisterHandleType(kTestKind);
    }
};

TEST_F(AsyncHandleTest, DeletingAHandleDropsItsUnstartedJob)
{
    StartQueue(1);
    // The gated job holds the only place, so the handle's job stays unstarted.
    QueueAsyncLoadJob(MakeRecordingJob(0, 1));
    WaitUntil([&] { return log.running.load() == 1; });
    HandleValue handle = CreateHandleRecord(kTestKind, -1);
    ASSERT_NE(handle, -1);
    ASSERT_EQ(QueueAsyncLoadJobForHandle(MakeHandleJob(handle), handle), 0);
    EXPECT_EQ(HasPendingLoadJob(handle), 1);
    EXPECT_EQ(GetQueuedAsyncJobCount(), 2);
    // Deleting the handle drops its unstarted job, so the count falls from 2 to 1.
    EXPECT_EQ(DeleteHandleRecord(handle), 0);
    EXPECT_EQ(GetQueuedAsyncJobCount(), 1);
    log.gateOpen = 1;
    WaitUntil([] { return GetQueuedAsyncJobCount() == 0; });
    // HandleJobRan still 0 shows the dropped job never ran.
    EXPECT_EQ(HandleJobRan.load(), 0);
}

TEST_F(AsyncHandleTest, DeletingAHandleWaitsForItsRunningJobAndServesItsRequests)
{
    // Two processors give a limit of 1, so the handle's job starts at once.
    StartQueue(2);
    HandleValue handle = CreateHandleRecord(kTestKind, -1);
    ASSERT_EQ(QueueAsyncLoadJobForHandle(MakeHandleJob(handle), handle), 0);
    WaitUntil([] { return HandleJobRan.load() == 1; });
    log.gateOpen = 1;
    // The job needs a main-thread round trip, which the deletion's wait serves.
    EXPECT_EQ(DeleteHandleRecord(handle), 0);
    // The job had finished before the deletion returned.
    EXPECT_EQ(HandleJobFinished.load(), 1);
    EXPECT_EQ(LookupHandleRecord(handle), nullptr);
}

TEST_F(AsyncHandleTest, QueueingForAnInvalidHandleFailsAndFreesTheJob)
{
    StartQueue(1);
    EXPECT_EQ(QueueAsyncLoadJobForHandle(MakeHandleJob(-1), -1), -1);
    HandleValue handle = CreateHandleRecord(kTestKind, -1);
    DeleteHandleRecord(handle);
    // A handle already deleted is refused like -1, and neither refused job stays queued.
    EXPECT_EQ(QueueAsyncLoadJobForHandle(MakeHandleJob(handle), handle), -1);
    EXPECT_EQ(GetQueuedAsyncJobCount(), 0);
}

} // namespace
