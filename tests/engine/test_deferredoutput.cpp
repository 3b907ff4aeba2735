// The sound server's output is made on a thread of its own, so that loading the server's library
// and beginning to connect never hold the program's start back; the first call waits for it.

#include "engine/deferredoutput.h"
#include "engine/enginestream.h"

#include <QTest>

#include <chrono>
#include <future>
#include <thread>

namespace {

// Silence of a given length.
class silentDecoder : public decoder
{
public:
    silentDecoder()
    {
        sampleRate = 44100;
        channelCount = 2;
        frameCount = 44100 * 60;
    }
    long read(int16_t *buffer, long frames) override
    {
        std::fill(buffer, buffer + frames * channelCount, int16_t(0));
        return frames;
    }
    bool seek(uint64_t) override { return true; }
};

// Counts what reaches it.
class countingOutput : public audioOutput
{
public:
    explicit countingOutput(int *locks)
        : locks(locks)
    {}
    void lock() override { ++*locks; }
    void unlock() override {}
    int play(engineStream &) override { return 0; }
    void pause(engineStream &) override {}
    void resume(engineStream &) override {}
    bool seek(engineStream &, uint64_t) override { return true; }
    uint64_t position(engineStream &) override { return 0; }
    void release(engineStream &) override {}

private:
    int *locks;
};

} // namespace

class TestDeferredOutput : public QObject
{
    Q_OBJECT

private slots:
    void theOutputIsMadeOffTheCallersThread()
    {
        std::promise<void> go;
        std::shared_future<void> allowed = go.get_future().share();
        std::thread::id makerThread;
        int locks = 0;
        // The maker waits for the test: a constructor that ran it in place would wait out the
        // five seconds and be caught by the thread check.
        deferredOutput output([&]() -> std::unique_ptr<audioOutput> {
            makerThread = std::this_thread::get_id();
            allowed.wait_for(std::chrono::seconds(5));
            return std::make_unique<countingOutput>(&locks);
        });
        go.set_value();
        output.lock();
        output.unlock();
        QVERIFY(makerThread != std::this_thread::get_id());
        QCOMPARE(locks, 1);
    }

    void aMakerThatFailsLeavesTheSilentClock()
    {
        deferredOutput output([] { return std::unique_ptr<audioOutput>(); });
        engineStream stream("silence", std::make_unique<silentDecoder>());
        {
            outputLocker locked(&output);
            std::lock_guard<std::mutex> guard(stream.mutex);
            stream.state = engineStream::Playing;
        }
        {
            outputLocker locked(&output);
            QCOMPARE(output.play(stream), 0);
        }
        QTRY_VERIFY([&] {
            outputLocker locked(&output);
            return output.position(stream) > 0;
        }());
        outputLocker locked(&output);
        output.release(stream);
    }
};

QTEST_GUILESS_MAIN(TestDeferredOutput)
#include "test_deferredoutput.moc"
