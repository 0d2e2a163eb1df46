#include "QuillowmarstenDSP.h"

#include <algorithm>
#include <cmath>
#include <new>

using namespace quillow;

namespace
{

// Zero-fills the long rings during instanceConstants. One filler is created on the heap per
// call (the engine's only allocation).
struct TableFiller
{
    int32_t sampleRate = 0;

    void init (int rate) noexcept { sampleRate = rate; }

    template <int Size> void fill (SampleRing<Size>& ring) const noexcept { ring.clear(); }
};

// The four long rings, each holding both channels.
void fillLongRings (const TableFiller& filler, SignalPath& path)
{
    filler.fill (path.repeat);
    filler.fill (path.rearranged);
    filler.fill (path.raw);
    filler.fill (path.varispeed);
}

} // namespace

int QuillowmarstenDSP::getSampleRate()
{
    return constants.sampleRate;
}

void QuillowmarstenDSP::init (int sampleRate)
{
    instanceInit (sampleRate);
}

void QuillowmarstenDSP::instanceInit (int sampleRate)
{
    instanceConstants (sampleRate);
    instanceResetUserInterface();
    instanceClear();
}

void QuillowmarstenDSP::instanceConstants (int sampleRate)
{
    // Operator new is called directly: a new-expression whose object never escapes may be
    // optimised away, and this allocation is part of the engine's observable behaviour.
    void* fillerStorage = ::operator new (sizeof (TableFiller));
    TableFiller* filler = new (fillerStorage) TableFiller;
    filler->init (sampleRate);

    EngineConstants& k = constants;
    k.sampleRate = sampleRate;

    const float rate = static_cast<float> (sampleRate);
    k.clampedRate = std::min (192000.0f, rate > 1.0f ? rate : 1.0f);
    const float sr = k.clampedRate;

    k.sixteenthStepPerBpm = 0.06666667f / sr;
    k.barStepPerBpm = 0.004166667f / sr;

    k.laneLengthFactor[kLane1_1] = sr * 240.0f;
    k.laneLengthFactor[kLane1_2] = sr * 120.0f;
    k.laneLengthFactor[kLane1_4D] = sr * 90.0f;
    k.laneLengthFactor[kLane1_4] = sr * 60.0f;
    k.laneLengthFactor[kLane1_4T] = sr * 40.000004f;
    k.laneLengthFactor[kLane1_8] = sr * 30.0f;
    k.laneLengthFactor[kLane1_8T] = sr * 19.999994f;
    k.laneLengthFactor[kLane1_16] = sr * 15.0f;
    k.laneLengthFactor[kLane1_32] = sr * 7.5f;

    k.smoothGain = 44.1f / sr;
    k.smoothPole = 1.0f - k.smoothGain;

    // The echo low-pass sits at 4500 Hz, but never above 0.45 of the rate: a cutoff above
    // Nyquist (rates below 9 kHz) would make the bilinear coefficient feed back unstably.
    k.lowpassK = 1.0f / tanf (std::min (14137.167f / sr, 1.4137167f));
    k.lowpassPole = 1.0f - k.lowpassK;
    k.lowpassGain = 1.0f / (k.lowpassK + 1.0f);

    k.echoTimePole = expf (-(20.0f / sr));
    k.echoTimeGain = (1.0f - k.echoTimePole) * (sr * 45.0f);

    fillLongRings (*filler, signal);

    filler->~TableFiller();
    ::operator delete (fillerStorage);
}

void QuillowmarstenDSP::instanceResetUserInterface()
{
    controls.resetToInitialValues();
}

void QuillowmarstenDSP::instanceClear()
{
    shared = SharedState {};
    signal.echoTail.line.clear();
    signal.echoTail.lowpass = StereoSample {};
    signal.echoTail.history[0] = StereoSample {};
    signal.echoTail.history[1] = StereoSample {};
    signal.blockerA = DcBlocker {};
    signal.blockerB = DcBlocker {};
}

QuillowmarstenDSP* QuillowmarstenDSP::clone()
{
    return new QuillowmarstenDSP (*this);
}

void QuillowmarstenDSP::compute (double /*timeStamp*/, int count, FAUSTFLOAT** inputs, FAUSTFLOAT** outputs)
{
    compute (count, inputs, outputs);
}
