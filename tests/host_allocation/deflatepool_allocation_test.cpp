// The package writer counts an entry as waiting before it hands the entry's job to the deflate
// pool: from there on nothing may fail, or the job would never be done and whoever waits for it
// would wait for ever (and an exception would escape through the writer's HRESULT calls). So the
// pool queues a job without allocating.
#include <gtest/gtest.h>

#include <vector>

#include "host/package/zip/deflatepool.h"
#include "refusedallocations.h"

namespace host::package {
namespace {

TEST(DeflatePoolQueueTest, QueuesJobsWithoutAllocating)
{
    // No threads: every job stays queued until it is waited for, so the queue grows.
    DeflatePool pool(0);
    std::vector<DeflateJob> jobs(300);
    for (DeflateJob& job : jobs) {
        job.input.assign(64, 'x');
        job.store = true;
    }
    {
        pipetest::RefusedAllocations refused;
        for (DeflateJob& job : jobs) pool.Submit(job);
    }
    Deflater waiter;
    for (DeflateJob& job : jobs) {
        pool.Wait(job, waiter);
        EXPECT_EQ(job.result, S_OK);
    }
    EXPECT_EQ(pool.Failure(), S_OK);
}

}  // namespace
}  // namespace host::package
