#pragma once

// Test helpers: an engine on the heap with its zones found by path, block-wise processing with
// zone changes between blocks, and an input that carries its own sample index, so that the
// output tells which input sample is heard at every moment.

#include "QuillowmarstenDSP.h"
#include "BusyControls.h"
#include "EngineZones.h"
#include "NoiseSource.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillowtest
{

using Signal = std::vector<float>;

struct Stereo
{
    Signal left;
    Signal right;
};

class Engine
{
public:
    explicit Engine (int sampleRate = 8000)
        : dsp (std::make_unique<QuillowmarstenDSP>())
    {
        dsp->buildUserInterface (&map);
        dsp->init (sampleRate);
    }

    Engine (const Engine& other)
        : dsp (other.dsp->clone())
    {
        dsp->buildUserInterface (&map);
    }

    // Zone by "Box/Label", e.g. "Global/Mix" or "1-16/Trig".
    float& operator[] (const std::string& path) { return *map.zones.at (path); }

    // Processes one block from the given inputs starting at index `from`; appends to `out`.
    void process (const Stereo& in, size_t from, size_t count, Stereo& out)
    {
        Signal inL (in.left.begin() + long (from), in.left.begin() + long (from + count));
        Signal inR (in.right.begin() + long (from), in.right.begin() + long (from + count));
        Signal outL (count), outR (count);
        float* ins[2] = { inL.data(), inR.data() };
        float* outs[2] = { outL.data(), outR.data() };
        dsp->compute (static_cast<int> (count), ins, outs);
        out.left.insert (out.left.end(), outL.begin(), outL.end());
        out.right.insert (out.right.end(), outR.begin(), outR.end());
    }

    // Runs the whole input in blocks of `block` samples; before each block `control` may change
    // zones (it receives the index of the block's first sample).
    Stereo run (const Stereo& in, size_t block, const std::function<void (Engine&, size_t)>& control = {})
    {
        Stereo out;
        for (size_t at = 0; at < in.left.size(); at += block)
        {
            if (control)
                control (*this, at);
            process (in, at, std::min (block, in.left.size() - at), out);
        }
        return out;
    }

    std::unique_ptr<QuillowmarstenDSP> dsp;
    quillowtest::EngineZones map;
};

// Left channel: the sample's own index (exact in float, and small enough that every 1/128
// crossfade of equal values is exact); right channel: its negative.
inline Stereo indexSignal (size_t length)
{
    Stereo s { Signal (length), Signal (length) };
    for (size_t i = 0; i < length; ++i)
    {
        s.left[i] = static_cast<float> (i);
        s.right[i] = -static_cast<float> (i);
    }
    return s;
}

// A repeatable pseudo-random stereo signal in -1..1, the channels drawn in turn.
inline Stereo noiseSignal (size_t length, uint32_t seed = 1)
{
    Stereo s { Signal (length), Signal (length) };
    quillowtest::NoiseSource noise (seed);
    for (size_t i = 0; i < length; ++i)
    {
        s.left[i] = noise.next();
        s.right[i] = noise.next();
    }
    return s;
}

// With indexSignal as input: the output plays input sample n at i when out[i] == n (a
// crossfade shows as a value between two indices; the first step of a 128-sample crossfade
// between neighbouring samples is 1/128).
inline bool plays (const Signal& out, size_t i, long n)
{
    return std::abs (out[i] - static_cast<float> (n)) < 0.004f;
}

// First index from `from` on where the output no longer plays the live input, or -1.
inline long firstDeparture (const Signal& out, size_t from = 0)
{
    for (size_t i = from; i < out.size(); ++i)
        if (!plays (out, i, long (i)))
            return long (i);
    return -1;
}

// First index from `from` on where the output plays the live input again, or -1.
inline long firstReturn (const Signal& out, size_t from)
{
    for (size_t i = from; i < out.size(); ++i)
        if (plays (out, i, long (i)))
            return long (i);
    return -1;
}

// Host transport: beat phase (quarters within the 12-quarter cycle) at a block's first sample.
inline float hostPhase (double startQuarters, size_t sample, double bpm, double sampleRate)
{
    const double q = startQuarters + double (sample) * bpm / 60.0 / sampleRate;
    return static_cast<float> (q - 12.0 * std::floor (q / 12.0));
}

// Everything moving at once: every lane by probability, all slice effects, the pad held.
inline void setBusy (Engine& e)
{
    for (const auto& setting : quillowtest::busyControls)
        e[setting.zonePath()] = setting.value;
}

inline float peak (const Signal& s)
{
    float p = 0.0f;
    for (float v : s)
        p = std::max (p, std::abs (v));
    return p;
}

inline bool sameBits (const Signal& a, const Signal& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

inline bool sameBits (const Stereo& a, const Stereo& b)
{
    return sameBits (a.left, b.left) && sameBits (a.right, b.right);
}

// A host playing at 50 BPM for `playFor` samples, then stopped. The engine clamps the tempo
// to 60 and extrapolates faster than the host moves, so every block's beat phase steps back
// (in blocks of 512 at 8 kHz by far more than a host's rounding): a host tick with no boundary,
// which drags the free clocks down while the host plays.
inline std::function<void (Engine&, size_t)> slowHostThenStop (size_t playFor, int sampleRate,
                                                               std::function<void (Engine&, size_t)> more = {})
{
    return [=] (Engine& e, size_t at)
    {
        const bool playing = at < playFor;
        e["Global/BPM"] = 50.0f;
        e["Host/Playing"] = playing ? 1.0f : 0.0f;
        e["Host/Beat Phase"] = playing ? hostPhase (0.0, at, 50.0, sampleRate) : 0.0f;
        if (more)
            more (e, at);
    };
}

// Samples before the output is a clean copy of the input after a reset: the first slice tick
// lets the varispeed heads catch up and the Mix smoother glides in from dry.
inline constexpr size_t kSettle = 2000;

} // namespace quillowtest
