// Drives the product engine and the reference engine with the same randomised host sessions and
// compares every output sample bit for bit.
//
// Sizes (environment, all optional):
//   QUILLOW_REFERENCE_SESSIONS         number of long random sessions (default 22, one per rate of the
//                                      session rate table; 8 under sanitizers)
//   QUILLOW_REFERENCE_SESSION_SAMPLES  samples per session (default 750000, 300000 under sanitizers)
//   QUILLOW_REFERENCE_SEED             first session seed (default 1); set it to replay one session
//   QUILLOW_REFERENCE_HOSTILE_SESSIONS number of sessions with hostile zone values (default 8, 2 under
//                                      sanitizers; their seeds start at QUILLOW_REFERENCE_SEED + 1999)
#include "QuillowmarstenDSP.h"
#include "EngineZones.h"

#include "HostSession.h"
#include "ReferenceEngine.h"
#include "SessionDiagnostics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace quillowtest::reference
{
namespace
{

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool underSanitizer = true;
#else
constexpr bool underSanitizer = false;
#endif

std::int64_t environmentValue (const char* name, std::int64_t fallback)
{
    const char* text = std::getenv (name);
    if (text == nullptr || *text == '\0')
        return fallback;
    return std::strtoll (text, nullptr, 10);
}

// The product engine behind the same interface as the reference: controls in, stereo block out.
class ProductEngine
{
public:
    ProductEngine()
        : dsp (std::make_unique<QuillowmarstenDSP>())
    {
        quillowtest::EngineZones collector;
        dsp->buildUserInterface (&collector);
        auto zone = [&] (const std::string& path)
        {
            const auto it = collector.zones.find (path);
            if (it == collector.zones.end())
            {
                ADD_FAILURE() << "engine has no control " << path;
                return &spare;
            }
            return it->second;
        };
        bpm = zone ("Global/BPM");
        stop = zone ("Global/Stop");
        fade = zone ("Global/Fade");
        stopMode = zone ("Global/Stop Mode");
        quantize = zone ("Global/Quantize");
        reverseProb = zone ("Global/Reverse Prob");
        mix = zone ("Global/Mix");
        rearrangeProb = zone ("Global/Rearrange Prob");
        granularity = zone ("Global/Granularity");
        slowProb = zone ("Global/Slow Prob");
        slowAmount = zone ("Global/Slow Amount");
        stopProb = zone ("Global/Stop Prob");
        slow = zone ("Global/Slow");
        padX = zone ("Pad/X");
        padY = zone ("Pad/Y");
        padTouch = zone ("Pad/Touch");
        padHold = zone ("Pad/Hold");
        beatPhase = zone ("Host/Beat Phase");
        playing = zone ("Host/Playing");
        const char* laneBoxes[9] = { "1-32", "1-16", "1-8T", "1-8", "1-4T", "1-4", "1-4D", "1-2", "1-1" };
        for (std::size_t k = 0; k < 9; ++k)
        {
            laneProb[k] = zone (std::string (laneBoxes[k]) + "/Prob");
            laneTrig[k] = zone (std::string (laneBoxes[k]) + "/Trig");
        }
        EXPECT_EQ (collector.zones.size(), 37u);
    }

    void init (int rate) { dsp->init (rate); }

    void write (const Controls& c)
    {
        *bpm = c.bpm;
        *stop = c.stop;
        *fade = c.fade;
        *stopMode = c.stopMode;
        *quantize = c.quantize;
        *reverseProb = c.reverseProb;
        *mix = c.mix;
        *rearrangeProb = c.rearrangeProb;
        *granularity = c.granularity;
        *slowProb = c.slowProb;
        *slowAmount = c.slowAmount;
        *stopProb = c.stopProb;
        *slow = c.slow;
        *padX = c.padX;
        *padY = c.padY;
        *padTouch = c.padTouch;
        *padHold = c.padHold;
        *beatPhase = c.beatPhase;
        *playing = c.playing;
        for (std::size_t k = 0; k < 9; ++k)
        {
            *laneProb[k] = c.laneProb[k];
            *laneTrig[k] = c.laneTrig[k];
        }
    }

    void process (int count, const float* in0, const float* in1, float* out0, float* out1)
    {
        FAUSTFLOAT* inputs[2] = { const_cast<float*> (in0), const_cast<float*> (in1) };
        FAUSTFLOAT* outputs[2] = { out0, out1 };
        dsp->compute (count, inputs, outputs);
    }

private:
    std::unique_ptr<QuillowmarstenDSP> dsp;
    float spare = 0.0f;
    float* bpm = nullptr;
    float* stop = nullptr;
    float* fade = nullptr;
    float* stopMode = nullptr;
    float* quantize = nullptr;
    float* reverseProb = nullptr;
    float* mix = nullptr;
    float* rearrangeProb = nullptr;
    float* granularity = nullptr;
    float* slowProb = nullptr;
    float* slowAmount = nullptr;
    float* stopProb = nullptr;
    float* slow = nullptr;
    float* padX = nullptr;
    float* padY = nullptr;
    float* padTouch = nullptr;
    float* padHold = nullptr;
    float* beatPhase = nullptr;
    float* playing = nullptr;
    std::array<float*, 9> laneProb {};
    std::array<float*, 9> laneTrig {};
};

// Bit-identical, or both NaN: which NaN an operation yields depends on the order of its operands,
// which the arithmetic leaves open for commutative operations.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0 || (std::isnan (a) && std::isnan (b));
}

std::string hexFloat (float v)
{
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), "%a (%.9g)", static_cast<double> (v), static_cast<double> (v));
    return buffer;
}

// Replays the session with the reference alone up to the given block and describes the samples
// before and at the mismatch.
std::string explainMismatch (std::uint64_t seed, std::int64_t sessionSamples, int rateOverride, bool hostile,
                             std::size_t blockIndex, int offset)
{
    HostSession session (seed, sessionSamples, hostile);
    const int rate = rateOverride != 0 ? rateOverride : session.sampleRate();
    auto reference = std::make_unique<ReferenceEngine>();
    reference->init (rate);
    std::vector<float> in0;
    std::vector<float> in1;
    std::vector<float> out0;
    std::vector<float> out1;
    std::ostringstream text;
    Controls previous;
    for (std::size_t b = 0;; ++b)
    {
        in0.clear();
        in1.clear();
        const SessionBlock block = session.nextBlock (in0, in1);
        if (block.size == 0)
            break;
        out0.resize (in0.size());
        out1.resize (in0.size());
        reference->controls = block.controls;
        reference->tracing = b == blockIndex;
        reference->process (block.size, in0.data(), in1.data(), out0.data(), out1.data());
        if (b == blockIndex)
        {
            text << "controls of the previous block:\n" << describeControls (previous);
            text << "controls of this block:\n" << describeControls (block.controls);
            for (int i = std::max (0, offset - 2); i <= offset; ++i)
            {
                text << "  reference, block sample " << i << " (input " << hexFloat (in0[static_cast<std::size_t> (i)])
                     << ", " << hexFloat (in1[static_cast<std::size_t> (i)]) << "):\n"
                     << describeTrace (reference->trace()[static_cast<std::size_t> (i)]);
            }
            break;
        }
        previous = block.controls;
    }
    return text.str();
}

struct SessionResult
{
    bool matched = true;
    std::int64_t samples = 0;
    std::string report;
    Coverage coverage;
    // Sample at which the varispeed head positions left the int range, where their ring indices have
    // no defined value; the comparison ends there. -1 when they never did.
    std::int64_t undefinedFrom = -1;
};

// Head positions can only leave the int range if the brake rate runs away, which the free-clock
// floor and the clamped brake phase prevent; a session that gets there is a failure in itself.
void expectDefinedPositions (std::uint64_t seed, const SessionResult& result)
{
    EXPECT_LT (result.undefinedFrom, 0) << "seed " << seed
                                        << ": the varispeed head positions left the int range at sample "
                                        << result.undefinedFrom << " (a runaway brake rate?)";
}

void addCoverage (Coverage& total, const Coverage& c)
{
    total.samples += c.samples;
    total.playingSamples += c.playingSamples;
    total.heldSamples += c.heldSamples;
    total.laneFires += c.laneFires;
    total.gridLockedFires += c.gridLockedFires;
    total.redrawStops += c.redrawStops;
    total.padFires += c.padFires;
    total.padSamples += c.padSamples;
    total.switchEvents += c.switchEvents;
    total.oldVoiceSamples += c.oldVoiceSamples;
    total.restartCrossfades += c.restartCrossfades;
    total.sliceTicks += c.sliceTicks;
    total.rearrangedSlices += c.rearrangedSlices;
    total.slowSlices += c.slowSlices;
    total.brakeStopSlices += c.brakeStopSlices;
    total.cutStopSlices += c.cutStopSlices;
    total.reversedSlices += c.reversedSlices;
    total.echoSendSamples += c.echoSendSamples;
}

void printCoverage (const Coverage& c)
{
    std::printf ("compared %lld stereo samples (%lld playing, %lld held at a rounded host position); "
                 "lane fires %lld (grid-locked %lld, re-draw stops %lld); pad fires %lld, pad samples %lld; switches "
                 "%lld, old-voice samples %lld, loop restarts %lld; "
                 "slice ticks %lld: rearranged %lld, slow %lld, brake stops %lld, cut stops %lld, reversed %lld; "
                 "echo send samples %lld\n",
                 static_cast<long long> (c.samples), static_cast<long long> (c.playingSamples),
                 static_cast<long long> (c.heldSamples), static_cast<long long> (c.laneFires),
                 static_cast<long long> (c.gridLockedFires), static_cast<long long> (c.redrawStops),
                 static_cast<long long> (c.padFires), static_cast<long long> (c.padSamples),
                 static_cast<long long> (c.switchEvents), static_cast<long long> (c.oldVoiceSamples),
                 static_cast<long long> (c.restartCrossfades), static_cast<long long> (c.sliceTicks),
                 static_cast<long long> (c.rearrangedSlices), static_cast<long long> (c.slowSlices),
                 static_cast<long long> (c.brakeStopSlices), static_cast<long long> (c.cutStopSlices),
                 static_cast<long long> (c.reversedSlices), static_cast<long long> (c.echoSendSamples));
}

// How the output buffers relate to the input buffers in compute.
enum class Buffers
{
    separate, // four distinct buffers (as the processor passes them)
    inPlace,  // each channel's output overwrites its own input
    crossed,  // channel 0's output is channel 1's input and channel 1's output is channel 0's input
};

const char* buffersName (Buffers b)
{
    return b == Buffers::separate ? "separate" : (b == Buffers::inPlace ? "in place" : "crossed");
}

// Runs one block through an engine with the given buffer layout; out[0] and out[1] receive the
// output of channels 0 and 1.
template <typename Engine>
void runBlock (Engine& engine, Buffers buffers, int n, const std::vector<float>& in0, const std::vector<float>& in1,
               std::vector<float> (&out)[2])
{
    switch (buffers)
    {
    case Buffers::separate:
        engine.process (n, in0.data(), in1.data(), out[0].data(), out[1].data());
        break;
    case Buffers::inPlace:
        out[0] = in0;
        out[1] = in1;
        engine.process (n, out[0].data(), out[1].data(), out[0].data(), out[1].data());
        break;
    case Buffers::crossed:
        out[1] = in0;
        out[0] = in1;
        engine.process (n, out[1].data(), out[0].data(), out[0].data(), out[1].data());
        break;
    }
}

SessionResult compareSession (std::uint64_t seed, std::int64_t sessionSamples, int rateOverride = 0,
                              bool hostile = false, Buffers buffers = Buffers::separate)
{
    SessionResult result;
    HostSession session (seed, sessionSamples, hostile);
    const int rate = rateOverride != 0 ? rateOverride : session.sampleRate();
    auto product = std::make_unique<ProductEngine>();
    auto reference = std::make_unique<ReferenceEngine>();
    product->init (rate);
    reference->init (rate);

    std::vector<float> in0;
    std::vector<float> in1;
    std::vector<float> productOut[2];
    std::vector<float> referenceOut[2];
    for (std::size_t blockIndex = 0;; ++blockIndex)
    {
        in0.clear();
        in1.clear();
        const SessionBlock block = session.nextBlock (in0, in1);
        if (block.size == 0)
            break;
        for (auto* v : { &productOut[0], &productOut[1], &referenceOut[0], &referenceOut[1] })
            v->assign (in0.size(), 0.0f);
        product->write (block.controls);
        runBlock (*product, buffers, block.size, in0, in1, productOut);
        reference->controls = block.controls;
        runBlock (*reference, buffers, block.size, in0, in1, referenceOut);
        const int undefinedAt = reference->firstUndefinedSampleInLastCall();
        const int comparable = undefinedAt < 0 ? block.size : undefinedAt;

        for (int i = 0; i < comparable; ++i)
        {
            for (std::size_t ch = 0; ch < 2; ++ch)
            {
                const float p = productOut[ch][static_cast<std::size_t> (i)];
                const float r = referenceOut[ch][static_cast<std::size_t> (i)];
                if (sameBits (p, r))
                    continue;
                std::ostringstream text;
                text << "MISMATCH seed=" << seed << " rate=" << rate << " sessionSamples=" << sessionSamples
                     << " sample=" << (result.samples + i) << " (block " << blockIndex << ", size " << block.size
                     << ", offset " << i << ") channel=" << ch << "\n  product   " << hexFloat (p) << "\n  reference "
                     << hexFloat (r) << "\n"
                     << (hostile ? "  hostile zone values\n" : "") << "  buffers: " << buffersName (buffers) << "\n"
                     << "  replay: QUILLOW_REFERENCE_SEED=" << seed
                     << " QUILLOW_REFERENCE_SESSIONS=1 QUILLOW_REFERENCE_SESSION_SAMPLES=" << sessionSamples
                     << " (rate " << rate << ")\n"
                     << explainMismatch (seed, sessionSamples, rateOverride, hostile, blockIndex, i);
                result.matched = false;
                result.report = text.str();
                return result;
            }
        }
        if (undefinedAt >= 0)
        {
            result.samples += undefinedAt;
            result.undefinedFrom = result.samples;
            break;
        }
        result.samples += block.size;
    }
    result.coverage = reference->coverage();
    return result;
}

// Session k runs at rate k of the session rate table (counted from the seed), so that every rate is
// covered by the default run.
int rateForSeed (std::uint64_t seed)
{
    return HostSession::rates[(seed - 1u) % static_cast<std::uint64_t> (HostSession::rateCount)];
}

TEST (EngineMatchesReference, LongRandomSessions)
{
    const std::int64_t sessions =
        environmentValue ("QUILLOW_REFERENCE_SESSIONS", underSanitizer ? 8 : HostSession::rateCount);
    const std::int64_t samples =
        environmentValue ("QUILLOW_REFERENCE_SESSION_SAMPLES", underSanitizer ? 300000 : 750000);
    const auto firstSeed = static_cast<std::uint64_t> (environmentValue ("QUILLOW_REFERENCE_SEED", 1));
    int failures = 0;
    Coverage total;
    for (std::int64_t k = 0; k < sessions; ++k)
    {
        const std::uint64_t seed = firstSeed + static_cast<std::uint64_t> (k);
        const SessionResult result = compareSession (seed, samples, rateForSeed (seed));
        addCoverage (total, result.coverage);
        expectDefinedPositions (seed, result);
        if (!result.matched)
        {
            ++failures;
            ADD_FAILURE() << result.report;
            if (failures >= 4)
                break;
        }
    }
    printCoverage (total);
}

// Out-of-range and non-numeric zone values (NaN, negative, exactly 0.5, far above the range) are
// written often: the clamps and raw thresholds must treat them identically.
TEST (EngineMatchesReference, HostileZoneValues)
{
    const std::int64_t sessions = environmentValue ("QUILLOW_REFERENCE_HOSTILE_SESSIONS", underSanitizer ? 2 : 8);
    const auto firstSeed = static_cast<std::uint64_t> (environmentValue ("QUILLOW_REFERENCE_SEED", 1)) + 1999u;
    Coverage total;
    for (std::int64_t k = 0; k < sessions; ++k)
    {
        const std::uint64_t seed = firstSeed + static_cast<std::uint64_t> (k);
        const SessionResult result = compareSession (seed, underSanitizer ? 50000 : 250000, rateForSeed (seed), true);
        addCoverage (total, result.coverage);
        expectDefinedPositions (seed, result);
        EXPECT_TRUE (result.matched) << result.report;
    }
    printCoverage (total);
}

// Inputs and outputs may share memory: the engine writes channel 0's output sample before it reads
// channel 1's input sample, so with crossed buffers channel 1 processes channel 0's output.
TEST (EngineMatchesReference, SharedInputAndOutputBuffers)
{
    std::uint64_t seed = 3000;
    for (Buffers buffers : { Buffers::inPlace, Buffers::crossed })
    {
        for (int k = 0; k < 3; ++k, ++seed)
        {
            const SessionResult result =
                compareSession (seed, underSanitizer ? 50000 : 200000, rateForSeed (seed), false, buffers);
            expectDefinedPositions (seed, result);
            EXPECT_TRUE (result.matched) << result.report;
        }
    }
}

// Rates outside the normal range are clamped to 1 .. 192000 for every constant.
TEST (EngineMatchesReference, ShortSessionsAtEdgeRates)
{
    const int rates[] = { -48000, 0, 1, 1000, 7999, 192001, 384000 };
    std::uint64_t seed = 1000;
    for (int rate : rates)
    {
        const SessionResult result = compareSession (seed, underSanitizer ? 4000 : 40000, rate);
        expectDefinedPositions (seed++, result);
        EXPECT_TRUE (result.matched) << result.report;
    }
}

// The same zone values give the same output whether a stretch is computed in one call, in calls of
// one sample, or in calls of random sizes.
TEST (EngineBlockSize, SameOutputForAnySplitOfTheBlocks)
{
    const std::int64_t samples = underSanitizer ? 60000 : 600000;
    for (std::uint64_t seed : { 501u, 502u, 503u })
    {
        HostSession session (seed, samples);
        std::vector<float> in0;
        std::vector<float> in1;
        const std::vector<SessionBlock> blocks = session.remainingBlocks (in0, in1);
        std::vector<float> outputs[3][2];
        for (int split = 0; split < 3; ++split)
        {
            SessionRandom random (seed * 31u + static_cast<std::uint64_t> (split));
            auto product = std::make_unique<ProductEngine>();
            product->init (session.sampleRate());
            outputs[split][0].assign (in0.size(), 0.0f);
            outputs[split][1].assign (in0.size(), 0.0f);
            std::size_t at = 0;
            for (const SessionBlock& b : blocks)
            {
                product->write (b.controls);
                for (int k = 0; k < b.size;)
                {
                    const int n = split == 0 ? b.size : (split == 1 ? 1 : std::min (random.range (1, 64), b.size - k));
                    const std::size_t p = at + static_cast<std::size_t> (k);
                    product->process (n, in0.data() + p, in1.data() + p, outputs[split][0].data() + p,
                                      outputs[split][1].data() + p);
                    k += n;
                }
                at += static_cast<std::size_t> (b.size);
            }
        }
        for (int split = 1; split < 3; ++split)
        {
            for (std::size_t ch = 0; ch < 2; ++ch)
            {
                const auto& a = outputs[0][ch];
                const auto& b = outputs[split][ch];
                ASSERT_EQ (a.size(), b.size());
                const int differs = std::memcmp (a.data(), b.data(), a.size() * sizeof (float));
                if (differs != 0)
                {
                    std::size_t i = 0;
                    while (sameBits (a[i], b[i]))
                        ++i;
                    ADD_FAILURE() << "seed " << seed << " split " << (split == 1 ? "1" : "random") << " channel " << ch
                                  << " differs at sample " << i << ": " << hexFloat (a[i]) << " vs " << hexFloat (b[i]);
                }
            }
        }
    }
}

} // namespace
} // namespace quillowtest::reference
