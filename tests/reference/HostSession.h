// Randomised host sessions for driving two engines with identical blocks.
//
// A session is fully determined by its seed: sample rate, block sizes, the control values written
// before every block (as a host and a user would move them), the transport (tempo, position,
// play state, jumps and loops) and the stereo input (noise, click trains, stretches of silence).
#pragma once

#include "ReferenceEngine.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace quillowtest::reference
{

// Small deterministic generator (splitmix64): the same seed gives the same session everywhere.
class SessionRandom
{
public:
    explicit SessionRandom (std::uint64_t seed)
        : state (seed)
    {
    }

    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double unit() { return static_cast<double> (next() >> 11) * 0x1.0p-53; }
    float unitFloat() { return static_cast<float> (unit()); }
    bool chance (double p) { return unit() < p; }
    int range (int lo, int hi)
    { // inclusive
        return lo + static_cast<int> (next() % static_cast<std::uint64_t> (hi - lo + 1));
    }
    double uniform (double lo, double hi) { return lo + (hi - lo) * unit(); }
    template <typename T, std::size_t N> const T& pick (const T (&items)[N]) { return items[next() % N]; }

private:
    std::uint64_t state;
};

struct SessionBlock
{
    Controls controls;
    int size = 0;
};

// How busy a session is; chosen per seed so that sessions differ in character.
struct SessionStyle
{
    // Rates of events per second of audio, so that a session's character does not depend on its
    // block sizes.
    double controlChangesPerSecond = 0.5; // per control
    double triggersPerSecond = 0.5;       // per lane trigger
    double padPerSecond = 0.5;            // per pad action
    double transportPerSecond = 0.1;      // play/stop toggles
    double jumpsPerSecond = 0.1;          // position jumps and loops
    double temposPerSecond = 0.1;         // tempo changes
    double oddValuesPerSecond = 0.0;      // out-of-range or non-numeric zone values
    bool wildTempo = false;               // host tempi outside the engine's 60..300 BPM
    int blockMode = 0;                    // 0 random 1..1024, 1 fixed, 2 small, 3 mixed
    int fixedBlock = 512;
};

class HostSession
{
public:
    // Rates the sessions are run at: the common ones and some odd ones, 8 kHz to 192 kHz.
    static constexpr int rates[] = { 8000, 11025, 22050, 44100, 48000,  96000, 192000, 16000, 32000, 88200, 176400,
                                     9000, 10000, 12345, 37800, 191999, 8001,  24000,  64000, 50000, 9999,  176401 };
    static constexpr int rateCount = static_cast<int> (sizeof (rates) / sizeof (rates[0]));

    // hostile: out-of-range and non-numeric zone values (NaN, -1, exactly 0.5, ...) are frequent.
    HostSession (std::uint64_t seed, std::int64_t totalSamples, bool hostile = false)
        : random (seed)
        , roundingRandom (~seed)
        , remaining (totalSamples)
        , seedValue (seed)
    {
        rate = random.pick (rates);
        style.controlChangesPerSecond = random.uniform (0.05, 6.0);
        style.triggersPerSecond = random.uniform (0.2, 8.0);
        style.padPerSecond = random.uniform (0.5, 10.0);
        style.transportPerSecond = random.uniform (0.0, 0.5);
        style.jumpsPerSecond = random.uniform (0.0, 0.3);
        style.temposPerSecond = random.uniform (0.0, 1.0);
        style.wildTempo = random.chance (0.25);
        style.oddValuesPerSecond = random.chance (0.3) ? random.uniform (0.0, 2.0) : 0.0;
        if (hostile)
            style.oddValuesPerSecond = random.uniform (20.0, 400.0);
        if (random.chance (0.25))
            style.padPerSecond = 0.0; // lanes only: the pad would otherwise win the source choice
        style.blockMode = random.range (0, 3);
        static const int fixedSizes[] = { 1, 32, 64, 100, 128, 256, 441, 480, 512, 1000, 1024 };
        style.fixedBlock = random.pick (fixedSizes);
        clickPeriod = random.range (50, 20000);
        noiseLevel = random.chance (0.2) ? 0.0f : random.unitFloat() * 0.5f;
        silenceChance = random.chance (0.3) ? 0.002 : 0.0;

        tempo = random.uniform (60.0, 300.0);
        position = random.uniform (0.0, 1000.0);
        playing = random.chance (0.6);
        controls.bpm = static_cast<float> (tempo);
        randomiseAllControls();

        // Many hosts report their position rounded to a tick of 1/960 or 1/1920 quarter, some with a
        // tick of jitter. This has a generator of its own, so that a seed's other draws, and with them
        // the sessions without rounding, stay as they were.
        static const int resolutions[] = { 0, 0, 960, 1920 };
        ticksPerQuarter = roundingRandom.pick (resolutions);
        jitter = ticksPerQuarter > 0 && roundingRandom.chance (0.4);
    }

    int sampleRate() const { return rate; }
    void overrideSampleRate (int newRate) { rate = newRate; }
    std::uint64_t seed() const { return seedValue; }
    const SessionStyle& sessionStyle() const { return style; }

    // The next block, or size 0 when the session is over. Input samples are appended to in0/in1.
    SessionBlock nextBlock (std::vector<float>& in0, std::vector<float>& in1)
    {
        SessionBlock block;
        if (remaining <= 0)
            return block;
        int size = 0;
        switch (style.blockMode)
        {
        case 1:
            size = style.fixedBlock;
            break;
        case 2:
            size = random.range (1, 16);
            break;
        case 3:
            size = random.chance (0.5) ? random.range (1, 1024) : random.range (1, 64);
            break;
        default:
            size = random.range (1, 1024);
            break;
        }
        if (size > remaining)
            size = static_cast<int> (remaining);
        remaining -= size;

        const double seconds = static_cast<double> (size) / static_cast<double> (rate);
        moveTransport (seconds);
        moveControls (seconds);
        const double oddChance = std::min (1.0, style.oddValuesPerSecond * seconds);
        controls.bpm = static_cast<float> (tempo);
        if (random.chance (oddChance))
            controls.bpm = oddValue();
        // The processor writes the position reduced modulo 12 quarter notes in double precision,
        // then stores it as a float (which may round up to exactly 12).
        if (playing)
        {
            double phase = std::fmod (reportedPosition(), 12.0);
            if (phase < 0.0)
                phase += 12.0;
            controls.beatPhase = static_cast<float> (phase);
            controls.playing = 1.0f;
        }
        else
        {
            controls.beatPhase = stoppedPhase;
            controls.playing = 0.0f;
        }
        if (random.chance (oddChance))
        {
            controls.beatPhase = oddValue();
        }
        if (random.chance (oddChance))
            controls.playing = oddValue();

        block.controls = controls;
        block.size = size;

        makeInput (size, in0, in1);
        if (playing)
            position += static_cast<double> (size) * tempo / (60.0 * static_cast<double> (rate));
        return block;
    }

    // The rest of the session at once: its blocks in order, their input appended to in0/in1.
    std::vector<SessionBlock> remainingBlocks (std::vector<float>& in0, std::vector<float>& in1)
    {
        std::vector<SessionBlock> blocks;
        for (SessionBlock b = nextBlock (in0, in1); b.size > 0; b = nextBlock (in0, in1))
            blocks.push_back (b);
        return blocks;
    }

private:
    // The position as the host reports it for a block.
    double reportedPosition()
    {
        if (ticksPerQuarter == 0)
            return position;
        const double tick = 1.0 / static_cast<double> (ticksPerQuarter);
        const double offset = jitter ? static_cast<double> (roundingRandom.range (-1, 1)) : 0.0;
        return (std::round (position * static_cast<double> (ticksPerQuarter)) + offset) * tick;
    }

    float oddValue()
    {
        static const float values[] = { std::numeric_limits<float>::quiet_NaN(),
                                        -1.0f,
                                        0.5f,
                                        0.49f,
                                        0.51f,
                                        2.0f,
                                        1000.0f,
                                        -0.0f,
                                        1e-30f,
                                        12.0f,
                                        400.0f,
                                        30.0f };
        return random.pick (values);
    }

    float probabilityValue()
    {
        static const float levels[] = { 0.0f, 0.0f, 0.05f, 0.1f, 0.25f, 0.5f, 0.75f, 1.0f };
        if (random.chance (0.5))
            return random.pick (levels);
        return std::round (random.unitFloat() * 100.0f) / 100.0f;
    }

    void randomiseAllControls()
    {
        for (int k = 0; k < 9; ++k)
            controls.laneProb[static_cast<std::size_t> (k)] = random.chance (0.5) ? 0.0f : probabilityValue();
        controls.rearrangeProb = random.chance (0.5) ? 0.0f : probabilityValue();
        controls.slowProb = random.chance (0.5) ? 0.0f : probabilityValue();
        controls.stopProb = random.chance (0.5) ? 0.0f : probabilityValue();
        controls.reverseProb = random.chance (0.5) ? 0.0f : probabilityValue();
        controls.granularity = static_cast<float> (random.range (0, 4));
        controls.stopMode = random.chance (0.5) ? 1.0f : 0.0f;
        controls.quantize = random.chance (0.5) ? 1.0f : 0.0f;
        controls.fade = random.unitFloat();
        controls.mix = random.chance (0.5) ? 1.0f : random.unitFloat();
        controls.slowAmount = random.unitFloat();
        controls.padX = random.unitFloat();
        controls.padY = random.unitFloat();
    }

    float buttonValue() { return random.chance (0.5) ? 1.0f : 0.0f; }

    void moveControls (double seconds)
    {
        const double p = std::min (1.0, style.controlChangesPerSecond * seconds);
        const double triggerChance = std::min (1.0, style.triggersPerSecond * seconds);
        const double padChance = std::min (1.0, style.padPerSecond * seconds);
        const double oddChance = std::min (1.0, style.oddValuesPerSecond * seconds);
        auto maybe = [&] (float& zone, float value)
        {
            if (random.chance (p))
                zone = value;
        };
        for (std::size_t k = 0; k < 9; ++k)
        {
            maybe (controls.laneProb[k], probabilityValue());
            if (random.chance (triggerChance))
                controls.laneTrig[k] = controls.laneTrig[k] > 0.5f ? 0.0f : 1.0f;
        }
        maybe (controls.rearrangeProb, probabilityValue());
        maybe (controls.slowProb, probabilityValue());
        maybe (controls.stopProb, probabilityValue());
        maybe (controls.reverseProb, probabilityValue());
        maybe (controls.slowAmount, random.chance (0.3) ? 0.885f : random.unitFloat());
        maybe (controls.fade, random.unitFloat());
        maybe (controls.mix, random.chance (0.4) ? 1.0f : (random.chance (0.2) ? 0.0f : random.unitFloat()));
        maybe (controls.stopMode, buttonValue());
        maybe (controls.quantize, buttonValue());
        if (random.chance (p * 0.5))
            controls.granularity =
                random.chance (0.05) ? random.unitFloat() * 4.0f : static_cast<float> (random.range (0, 4));
        if (random.chance (triggerChance * 0.5))
            controls.stop = controls.stop > 0.5f ? 0.0f : 1.0f;
        if (random.chance (triggerChance * 0.5))
            controls.slow = controls.slow > 0.5f ? 0.0f : 1.0f;

        // pad: touch, hold and movement
        if (random.chance (padChance))
            controls.padTouch = controls.padTouch > 0.5f ? 0.0f : 1.0f;
        if (random.chance (padChance * (controls.padHold > 0.5f ? 0.5 : 0.1)))
            controls.padHold = controls.padHold > 0.5f ? 0.0f : 1.0f;
        if (random.chance (padChance * 2.0))
        {
            static const float specialX[] = { 0.0f, 0.5f, 1.0f, 0.499f, 0.501f, 0.25f, 0.75f };
            controls.padX =
                random.chance (0.2) ? random.pick (specialX) : std::round (random.unitFloat() * 1000.0f) / 1000.0f;
        }
        if (random.chance (padChance * 2.0))
        {
            static const float specialY[] = { 0.0f, 1.0f, 0.5f, 0.25f, 0.75f };
            controls.padY = random.chance (0.2) ? random.pick (specialY) : random.unitFloat();
        }

        // rare out-of-range or non-numeric zone values
        if (random.chance (oddChance))
        {
            float* zones[] = { &controls.stop,          &controls.fade,        &controls.stopMode,
                               &controls.quantize,      &controls.reverseProb, &controls.mix,
                               &controls.rearrangeProb, &controls.granularity, &controls.slowProb,
                               &controls.slowAmount,    &controls.stopProb,    &controls.slow,
                               &controls.padX,          &controls.padY,        &controls.padTouch,
                               &controls.padHold,       &controls.laneProb[0], &controls.laneProb[8],
                               &controls.laneTrig[1],   &controls.laneTrig[5] };
            *zones[random.next() % (sizeof (zones) / sizeof (zones[0]))] = oddValue();
        }
    }

    void moveTransport (double seconds)
    {
        if (random.chance (style.temposPerSecond * seconds))
        {
            tempo =
                style.wildTempo && random.chance (0.3) ? random.uniform (20.0, 400.0) : random.uniform (60.0, 300.0);
            if (random.chance (0.3))
                tempo = std::round (tempo);
        }
        if (random.chance (style.transportPerSecond * seconds))
        {
            playing = !playing;
            if (!playing)
            {
                double phase = std::fmod (position, 12.0);
                stoppedPhase = static_cast<float> (phase < 0.0 ? phase + 12.0 : phase);
            }
        }
        if (random.chance (style.jumpsPerSecond * seconds))
        {
            switch (random.range (0, 4))
            {
            case 0:
                position = random.uniform (0.0, 2000.0);
                break; // relocate
            case 1:
                position -= random.uniform (0.0, 0.25);
                break; // inside a sixteenth or so
            case 2:
                position -= static_cast<double> (random.range (1, 8)) * 4.0;
                break; // loop back whole bars
            case 3:
                position = std::ceil (position / 12.0) * 12.0 - random.uniform (0.0, 1e-6);
                break; // near 12
            default:
                position += random.uniform (0.0, 4.0);
                break; // skip ahead
            }
            if (position < 0.0)
                position = 0.0;
            if (!playing && random.chance (0.5))
            {
                double phase = std::fmod (position, 12.0);
                stoppedPhase = static_cast<float> (phase);
            }
        }
    }

    void makeInput (int size, std::vector<float>& in0, std::vector<float>& in1)
    {
        for (int i = 0; i < size; ++i)
        {
            if (silenceChance > 0.0 && random.chance (silenceChance))
                silenceLeft = random.range (1, 4000);
            float left = 0.0f;
            float right = 0.0f;
            if (silenceLeft > 0)
            {
                --silenceLeft;
            }
            else
            {
                left = (random.unitFloat() * 2.0f - 1.0f) * noiseLevel;
                right = (random.unitFloat() * 2.0f - 1.0f) * noiseLevel;
                const std::int64_t phase = sampleIndex % clickPeriod;
                if (phase < 3)
                {
                    left += 0.9f - 0.3f * static_cast<float> (phase);
                    right -= 0.7f;
                }
            }
            in0.push_back (left);
            in1.push_back (right);
            ++sampleIndex;
        }
    }

    SessionRandom random;
    SessionRandom roundingRandom;
    std::int64_t remaining;
    std::uint64_t seedValue;
    int rate = 48000;
    SessionStyle style;
    Controls controls;
    double tempo = 120.0;
    double position = 0.0;
    bool playing = false;
    float stoppedPhase = 0.0f;
    std::int64_t clickPeriod = 1000;
    float noiseLevel = 0.2f;
    double silenceChance = 0.0;
    int silenceLeft = 0;
    std::int64_t sampleIndex = 0;
    int ticksPerQuarter = 0; // 0: the exact position
    bool jitter = false;
};

} // namespace quillowtest::reference
