#pragma once

#include <thread>

// Reads the system's font configuration on a second thread while the application object connects
// to the display. Qt reads it on the first text it measures, in the middle of building the window,
// and that reading (dozens of XML files) is one of the longest steps of the start-up; done here it
// runs beside work that the main thread must do anyway. wait() returns once it is read; the
// library would do it again, harmlessly, if it were asked before.
class fontWarmUp
{
public:
    fontWarmUp();
    ~fontWarmUp();
    fontWarmUp(const fontWarmUp &) = delete;
    fontWarmUp &operator=(const fontWarmUp &) = delete;

    void wait();

private:
    std::thread reader;
};
