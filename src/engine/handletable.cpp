/*
 * Maps handles to shared stream pointers under one mutex. add hands out the next unused non-zero
 * number. find shares the stream, while take and takeAll remove entries and hand their pointers to
 * the caller.
 */
#include "handletable.h"

#include "enginestream.h"

HSTREAM handleTable::add(std::shared_ptr<engineStream> stream)
{
    std::lock_guard<std::mutex> guard(mutex);
    // Skips 0, which means no handle, and any number still in use. Starting from 1, the first
    // stream gets 1 and nextHandle becomes 2.
    while (nextHandle == 0 || streams.count(nextHandle))
        ++nextHandle;
    const HSTREAM handle = nextHandle++;
    streams.emplace(handle, std::move(stream));
    return handle;
}

std::shared_ptr<engineStream> handleTable::find(HSTREAM handle)
{
    std::lock_guard<std::mutex> guard(mutex);
    const auto found = streams.find(handle);
    return found == streams.end() ? nullptr : found->second;
}

std::shared_ptr<engineStream> handleTable::take(HSTREAM handle)
{
    std::lock_guard<std::mutex> guard(mutex);
    const auto found = streams.find(handle);
    if (found == streams.end())
        return nullptr;
    // Moving the pointer out under the mutex means only one caller of take gets the stream; a
    // second take of the same handle gets null.
    std::shared_ptr<engineStream> stream = std::move(found->second);
    streams.erase(found);
    return stream;
}

std::vector<std::shared_ptr<engineStream>> handleTable::takeAll()
{
    std::lock_guard<std::mutex> guard(mutex);
    std::vector<std::shared_ptr<engineStream>> all;
    for (auto &entry : streams)
        all.push_back(std::move(entry.second));
    streams.clear();
    return all;
}
