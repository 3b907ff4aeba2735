// The sound server's output is made when a stream first needs it, so that loading the server's
// library and connecting never hold the program's start back.

#include "engine/engine.h"
#include "engine/enginestream.h"
#include "engine/lazyoutput.h"

#include <QTest>

namespace {

// Silence, a minute of it.
class silentDecoder : public decoder
{
public:
    silentDecoder()
    {
        sampleRate = 44100;
        channelCount = 2;
        // At 44100 frames a second, 44100 * 60 is 2,646,000 frames, so the stream does not run out
        // while the test waits for its position to move.
        frameCount = 44100 * 60;
    }
    long read(int16_t *buffer, long frames) override
    {
        // The buffer holds frames * channelCount samples, so 512 frames of two channels fill 1024
        // values.
        std::fill(buffer, buffer + frames * channelCount, int16_t(0));
        return frames;
    }
    bool seek(uint64_t) override { return true; }
};

// Counts the locks that reach it.
class countingOutput : public audioOutput
{
public:
    explicit countingOutput(int *locks)
        : locks(locks)
    {}
    // Only lock counts, so the counter shows how many locks the lazy output passed on to the made
    // output.
    void lock() override { ++*locks; }
    void unlock() override {}
    int play(engineStream &) override { return BASS_OK; }
    void pause(engineStream &) override {}
    void resume(engineStream &) override {}
    bool seek(engineStream &, uint64_t) override { return true; }
    uint64_t position(engineStream &) override { return 0; }
    void release(engineStream &) override {}

private:
    int *locks;
};

} // namespace

class TestLazyOutput : public QObject
{
    Q_OBJECT

private slots:
    void theOutputIsMadeOnceWhenFirstNeeded()
    {
        int made = 0;
        int locks = 0;
        // The maker captures both counters by reference; counting its calls is how the test sees
        // when the output is made.
        lazyOutput output([&]() -> std::unique_ptr<audioOutput> {
            ++made;
            return std::make_unique<countingOutput>(&locks);
        });
        QCOMPARE(made, 0);
        output.lock();
        output.unlock();
        output.lock();
        output.unlock();
        QCOMPARE(made, 1);
        // Two locks and one make: the made output is kept, and each later lock goes to it.
        QCOMPARE(locks, 2);
    }

    void aMakerThatFailsLeavesTheSilentClock()
    {
        // The maker returns an empty pointer, as when making the output fails.
        lazyOutput output([] { return std::unique_ptr<audioOutput>(); });
        engineStream stream("silence", std::make_unique<silentDecoder>());
        {
            outputLocker locked(&output);
            {
                std::lock_guard<std::mutex> guard(stream.mutex);
                stream.state = engineStream::Playing;
            }
            QCOMPARE(output.play(stream), BASS_OK);
        }
        // Each try takes the lock only for its own check, so the lock is not held across the waits
        // between tries.
        QTRY_VERIFY([&] {
            outputLocker locked(&output);
            return output.position(stream) > 0;
        }());
        // Release runs while the stream still exists; locals go in reverse order, the locker
        // first, then the stream, then the output.
        outputLocker locked(&output);
        output.release(stream);
    }
};

QTEST_GUILESS_MAIN(TestLazyOutput)
#include "test_lazyoutput.moc"
