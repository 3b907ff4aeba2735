#pragma once

#include "engine.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class engineStream;

// The streams behind their handles. The GUI thread and the import worker create and free streams
// at the same time; an API call keeps its stream alive through the shared pointer even when
// another thread frees the handle meanwhile. Handles are never reused while the process runs,
// so a stale handle is simply unknown.
class handleTable
{
public:
    HSTREAM add(std::shared_ptr<engineStream> stream);
    std::shared_ptr<engineStream> find(HSTREAM handle);
    // Removes the handle and hands over its stream.
    std::shared_ptr<engineStream> take(HSTREAM handle);
    std::vector<std::shared_ptr<engineStream>> takeAll();

private:
    std::mutex mutex;
    std::unordered_map<HSTREAM, std::shared_ptr<engineStream>> streams;
    HSTREAM nextHandle = 1;
};
