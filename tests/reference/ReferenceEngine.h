// A deliberately plain second implementation of the stutter engine, used as a test oracle.
//
// It is written for readability, not speed: one pass per sample in the fixed stage order, every
// previous-sample value held in a member and overwritten at the end of the stage that owns it, and
// the rings kept in std::vector. Its output is compared bit for bit with the product engine, so the
// float operations are written in the exact order the engine's arithmetic prescribes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace quillowtest::reference
{

// The 37 control values, named after their labels; lanes are indexed 0 (1/32) .. 8 (1/1).
struct Controls
{
    float bpm = 120.0f;
    float stop = 0.0f;
    float fade = 0.3f;
    float stopMode = 1.0f;
    float quantize = 0.0f;
    float reverseProb = 0.0f;
    float mix = 1.0f;
    float rearrangeProb = 0.0f;
    float granularity = 3.0f;
    float slowProb = 0.0f;
    float slowAmount = 0.885f;
    float stopProb = 0.0f;
    float slow = 0.0f;
    float padX = 0.5f;
    float padY = 0.0f;
    float padTouch = 0.0f;
    float padHold = 0.0f;
    float beatPhase = 0.0f;
    float playing = 0.0f;
    std::array<float, 9> laneProb {};
    std::array<float, 9> laneTrig {};
};

// What one sample decided, for diagnostics and for the oracle's own tests.
struct SampleTrace
{
    int captureIndex = 0;
    int repeatIndex = 0;
    float phaseAge = 0.0f;
    bool held = false; // the position stood still: the host reported a hair behind it
    float sixteenthPosition = 0.0f;
    float sixteenthPhase = 0.0f;
    bool sixteenthTick = false;
    bool thirtySecondBoundary = false;
    bool sliceTick = false;
    float slicePhase = 0.0f;
    bool quarterTripletTick = false;
    bool eighthTripletTick = false;
    int stepPosition = 0;
    unsigned gridTicks = 0;  // bit k: lane k's grid tick
    unsigned laneFires = 0;  // bit k: lane k fired
    unsigned laneActive = 0; // bit k: lane k active after this sample's update
    std::array<int, 9> laneCyclePosition {};
    float padEngaged = 0.0f;
    bool padFire = false;
    float slotSelector = 0.0f;
    int padAnchor = 0;
    int startAnchor = 0;
    float sourceIndex = -1.0f;
    float oldSourceIndex = -1.0f;
    bool switchEvent = false;
    float switchRamp = 0.0f;
    float engageRamp = 0.0f;
    int currentCounter = 0;
    int currentRead = 0;
    int currentPartner = 0;
    int repeatReadPosition = 0;
    int rearrangeOffset = 0;
    int previousOffset = 0;
    float offsetRamp = 0.0f;
    float sliceMode = 0.0f;
    float previousSliceMode = 0.0f;
    float reverseFlag = 0.0f;
    float previousReverseFlag = 0.0f;
    float headABase = 0.0f;
    float headBBase = 0.0f;
    float effectiveRateA = 0.0f;
    int reverseBaseA = 0;
    int reverseBaseB = 0;
    float sendRamp = 0.0f;
    float fadeUsed = 0.0f;
    float mixUsed = 0.0f;
    float echoDelay = 0.0f;
    std::array<float, 2> rearranged {};
    std::array<float, 2> repeatOut {};
    std::array<float, 2> varispeedOut {};
    std::array<float, 2> stageOut {};
    std::array<float, 2> echo {};
};

// How often each behaviour occurred since init, so that a comparison can show what it exercised.
struct Coverage
{
    std::int64_t samples = 0;
    std::int64_t playingSamples = 0;
    std::int64_t heldSamples = 0;
    std::int64_t laneFires = 0;
    std::int64_t gridLockedFires = 0;
    std::int64_t redrawStops = 0;
    std::int64_t padFires = 0;
    std::int64_t padSamples = 0;
    std::int64_t switchEvents = 0;
    std::int64_t oldVoiceSamples = 0;
    std::int64_t restartCrossfades = 0;
    std::int64_t sliceTicks = 0;
    std::int64_t rearrangedSlices = 0;
    std::int64_t slowSlices = 0;
    std::int64_t brakeStopSlices = 0;
    std::int64_t cutStopSlices = 0;
    std::int64_t reversedSlices = 0;
    std::int64_t echoSendSamples = 0;
};

class ReferenceEngine
{
public:
    static constexpr int captureRingSize = 576000;
    static constexpr int repeatRingSize = 768000;
    static constexpr std::uint32_t echoLineSize = 262144;

    ReferenceEngine();

    // Constants for the rate, controls to their initial values, every ring and state to zero.
    void init (int sampleRate);

    // Read once at the start of every process call, like the product's zones.
    Controls controls;

    // When set, the output is the repeat-stage output (the chain is cut after the repeat ring).
    bool stopAfterRepeatStage = false;

    // When set, trace()[i] describes sample i of the last process call (count <= traceCapacity).
    bool tracing = false;
    static constexpr int traceCapacity = 4096;
    const std::vector<SampleTrace>& trace() const { return traceRecords; }

    void process (int count, const float* in0, const float* in1, float* out0, float* out1);

    const Coverage& coverage() const { return counts; }

    // The varispeed head positions are floats that are never wrapped; after a runaway brake rate they
    // can leave the int range, where turning them into ring indices has no defined result. This is the
    // index (within the last process call) of the first sample at which that happened, or -1.
    int firstUndefinedSampleInLastCall() const { return firstUndefinedInCall; }

    // The generator step and draw, exposed so that tests can check the first draws after a reset.
    static std::uint32_t nextRandom (std::uint32_t r);
    static float drawFromRandom (std::uint32_t r);

    // A few constants, readable by tests.
    float clampedRateValue() const { return clampedRate; }
    float laneLength (int lane) const { return laneLengthFactor[static_cast<std::size_t> (lane)]; }
    float lowpassPoleValue() const { return lowpassPole; }
    float lowpassGainValue() const { return lowpassGain; }

private:
    struct DivisionVoice
    {
        float previousTrigger = 0.0f;
        float active = 0.0f;
        float arm = 0.0f;
        float byProbability = 0.0f;
        float gridLock = 0.0f;
        float length = 0.0f;
        int anchor = 0;
        int counter = 0;
        float firstCycle = 0.0f;
        float direction = 0.0f;
    };

    struct PadVoice
    {
        float active = 0.0f;
        int anchor = 0;
        int length = 0;
        int counter = 0;
        float direction = 0.0f;
        float firstCycle = 0.0f;
    };

    // The voice fields that the repeat stage reads, as of the current sample.
    struct VoiceView
    {
        int counter = 0;
        int anchor = 0;
        int length = 0;
        float direction = 0.0f;
        float firstCycle = 0.0f;
    };

    struct DcBlocker
    {
        float input = 0.0f;
        float output = 0.0f;
    };

    struct ChannelState
    {
        std::vector<float> rawRing;
        std::vector<float> rearrangedRing;
        std::vector<float> repeatRing;
        std::vector<float> varispeedRing;
        std::vector<float> echoLine;
        DcBlocker blockerA;
        DcBlocker blockerB;
        float lowpass = 0.0f;
        float echoPrevious1 = 0.0f; // echo read of the previous sample
        float echoPrevious2 = 0.0f; // echo read of the sample before that
    };

    void clearState();

    // constants
    int sampleRate = 0;
    float clampedRate = 1.0f;
    float sixteenthStepPerBpm = 0.0f;
    float barStepPerBpm = 0.0f;
    std::array<float, 9> laneLengthFactor {}; // by lane index 0 (1/32) .. 8 (1/1)
    float smoothGain = 0.0f;
    float smoothPole = 0.0f;
    float lowpassK = 0.0f;
    float lowpassPole = 0.0f;
    float lowpassGain = 0.0f;
    float echoTimePole = 0.0f;
    float echoTimeGain = 0.0f;

    // write indices (next sample's values)
    int captureWrite = 0;
    int repeatWrite = 0;
    std::uint32_t echoWrite = 0;

    // clocks (previous-sample values)
    float storedBeatPhase = 0.0f;
    float phaseAge = 0.0f;
    float sixteenthPhase = 0.0f;
    float freeSixteenth = 0.0f;
    float hostSlicePhase = 0.0f;
    float freeSlice = 0.0f;
    float hostBarPhase = 0.0f;
    float freeBar = 0.0f;
    float stepCounter = 0.0f;
    float usedPosition = 0.0f;          // sixteenth position the previous sample used
    bool previousSamplePlaying = false; // the previous sample was playing

    std::uint32_t randomState = 0;

    std::array<DivisionVoice, 9> lanes {};
    float sourceIndex = 0.0f;

    // pad voice
    float padPreviousGate = 0.0f;
    float padArm = 0.0f;
    float padEngaged = 0.0f;
    float lastCellCode = 0.0f;
    float slotSelector = 0.0f;
    int padAnchor = 0;
    std::array<PadVoice, 2> slots {};

    // repeat stage
    float oldSourceIndex = 0.0f;
    float switchRamp = 0.0f;
    float engageRamp = 0.0f;
    int repeatReadPosition = 0;

    // slice decisions
    int rearrangeOffset = 0;
    int previousOffset = 0;
    float offsetRamp = 0.0f;
    float sliceMode = 0.0f;
    float previousSliceMode = 0.0f;
    float reverseFlag = 0.0f;

    // varispeed and reverse
    float headARate = 0.0f;
    float headBRate = 0.0f;
    float headAPosition = 0.0f;
    float headBPosition = 0.0f;
    float varispeedRamp = 0.0f;
    float previousReverseFlag = 0.0f;
    int reverseHeadA = 0;
    int reverseHeadB = 0;
    float reverseRamp = 0.0f;

    // echo and mix
    float sendRamp = 0.0f;
    float fadeSmoother = 0.0f;
    float mixSmoother = 0.0f;
    float echoTimeSmoother = 0.0f;

    std::array<ChannelState, 2> channels;
    std::vector<SampleTrace> traceRecords;
    Coverage counts;
    int firstUndefinedInCall = -1;
};

} // namespace quillowtest::reference
