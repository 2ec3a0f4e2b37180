#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

class QFile;
class QThreadPool;

// Small layers over what the operating system provides, each replaceable in tests.
namespace platform {

// Microseconds since the Unix epoch.
std::int64_t nowMicros();
// A uniformly drawn number in [0, bound) from a cryptographically secure source.
std::uint32_t secureRandomBelow(std::uint32_t bound);

QString applicationSupportDirectory();
// Empty when the system reports no such folder.
QString documentsDirectory();
QString downloadsDirectory();

// Keeps freed small blocks in the process: a whole state of 100+ MB of records is built, dropped
// and built again (start-up, restores, cloud updates), and fresh pages cost a page fault each.
void tuneMemoryAllocator();
// Asks for large pages behind a large fresh buffer (the state's text, the parser's buffers): one
// fault per 2 MB instead of per 4 KB. Only whole large pages inside the range; nothing where the
// system has no such advice.
void adviseLargePages(void *data, std::size_t bytes);
// Before a read that builds many small blocks (the records of a large state): the heap grows by
// about `bytes` at once, in large pages, so their fresh memory costs a fault per 2 MB, not per 4 KB.
// Only the calling thread's heap where the allocator keeps one; elsewhere nothing.
void growHeapInLargePages(std::size_t bytes);
// While several threads build many small blocks (the records of a large state read in parts): the heaps
// grow in large steps. The allocator grows a thread's own heap page by page otherwise, each step a system
// call that holds up every other thread's page faults. Off again with false. With `largePages`, worker heaps
// may also be advised to take large pages (adviseThreadHeapLargePages).
void growHeapsInLargeSteps(bool on, bool largePages = true);
// The same as growHeapInLargePages for a worker thread's own heap: the part of it not yet touched is
// advised to take large pages. Nothing on the main thread's heap, nor unless heaps grow in large steps in
// large pages.
void adviseThreadHeapLargePages();

// The pool's threads made now, by a thread of a lower scheduling priority, and kept: a thread takes its maker's
// priority, so the work queued there later yields the cores to the window's thread (and to the painting helpers
// it waits for) on a machine with few of them, and takes what the window leaves. Call it before the pool has
// run anything. Where the system has no such priority, nothing.
void makeWorkersYieldToTheWindow(QThreadPool &pool);
// The pool every background job of the program runs on. Qt's global pool is left to Qt: its painting splits a
// large fill or image conversion over that pool and waits for the parts, so a long job of ours queued there
// would hold a paint back, and a thread made to yield (above) would paint at a worker's priority.
QThreadPool &workers();
// First thing in a job on a pool of its own (one that keeps a file's writes in order): its thread then yields as
// the workers do, where the program made them yield. Once per thread.
void yieldLikeTheWorkers();

// A large file read or written in pieces of 1 MB. One system call over tens of megabytes copies for tens of
// milliseconds inside the kernel, and a kernel that does not preempt its own work keeps that core meanwhile: a
// thread the window waits for (its painting helpers, its display connection), woken on that core, waits for the
// whole copy. As QFile::read (-1 on failure), readAll and write (whether all was written).
qint64 readInPieces(QFile &file, char *into, qint64 size);
QByteArray readAllInPieces(QFile &file);
bool writeInPieces(QFile &file, const char *from, qint64 size);

// Test seams: pass an empty function / text to restore the real source.
void setClockForTesting(std::function<std::int64_t()> clock);
void setRandomForTesting(std::function<std::uint32_t(std::uint32_t)> random);
void setFolderRootForTesting(const QString &root);  // all three folders live below it

}  // namespace platform
