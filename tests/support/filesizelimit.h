#pragma once

#include <csignal>
#include <sys/resource.h>

// Limits the size of the files this process writes, for as long as it lives: a write past the
// limit fails as on a full disk. The signal the kernel sends with it is ignored meanwhile, so
// the write only reports its error.
class fileSizeLimit
{
public:
    explicit fileSizeLimit(rlim_t bytes)
        : previousHandler(std::signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &normal);
        rlimit small = normal;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~fileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &normal);
        std::signal(SIGXFSZ, previousHandler);
    }
    fileSizeLimit(const fileSizeLimit &) = delete;
    fileSizeLimit &operator=(const fileSizeLimit &) = delete;

private:
    rlimit normal = {};
    void (*previousHandler)(int);
};
