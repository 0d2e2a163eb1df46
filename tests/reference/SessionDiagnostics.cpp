/*
 * Turns a block's Controls and one sample's SampleTrace into indented, multi-line text for a
 * mismatch report. Each line is built by a printf-style helper into a fixed buffer and appended to
 * a string, and lane masks become nine-character strips. Continuous values use %.9g, which has
 * enough significant digits to tell any two floats apart. The per-channel audio values use %a, the
 * exact hexadecimal form, so a difference in the last bit still shows.
 */
#include "SessionDiagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace quillowtest::reference
{

namespace
{

// The attribute lets the compiler check each call's arguments against its format string, as it
// would for printf.
std::string format (const char* fmt, ...) __attribute__ ((format (printf, 1, 2)));

// vsnprintf writes at most 1023 characters plus the terminator, so a longer line is cut off rather
// than overrunning the stack buffer.
std::string format (const char* fmt, ...)
{
    char buffer[1024];
    va_list args;
    va_start (args, fmt);
    std::vsnprintf (buffer, sizeof (buffer), fmt, args);
    va_end (args);
    return buffer;
}

// Lane k becomes character k, lowest bit first: '1' where the bit is set and '.' where it is
// clear. Only the low nine bits are read. For example, mask 5 sets bits 0 and 2, which gives
// "1.1......".
std::string bits (unsigned mask)
{
    std::string s;
    for (unsigned k = 0; k < 9; ++k)
        s += (mask >> k) & 1u ? '1' : '.';
    return s;
}

} // namespace

std::string describeControls (const Controls& c)
{
    std::string s;
    // The casts spell out the promotion to double that a variadic call makes anyway. %g prints
    // switch-like values briefly and %.9g prints continuous ones in full.
    s += format ("  BPM=%.9g BeatPhase=%.9g Playing=%g Granularity=%.9g Quantize=%g StopMode=%g\n",
                 static_cast<double> (c.bpm), static_cast<double> (c.beatPhase), static_cast<double> (c.playing),
                 static_cast<double> (c.granularity), static_cast<double> (c.quantize),
                 static_cast<double> (c.stopMode));
    s += format ("  Stop=%g Slow=%g StopProb=%g SlowProb=%g SlowAmount=%.9g RearrangeProb=%g ReverseProb=%g\n",
                 static_cast<double> (c.stop), static_cast<double> (c.slow), static_cast<double> (c.stopProb),
                 static_cast<double> (c.slowProb), static_cast<double> (c.slowAmount),
                 static_cast<double> (c.rearrangeProb), static_cast<double> (c.reverseProb));
    s += format ("  Fade=%.9g Mix=%.9g PadX=%.9g PadY=%.9g Touch=%g Hold=%g\n", static_cast<double> (c.fade),
                 static_cast<double> (c.mix), static_cast<double> (c.padX), static_cast<double> (c.padY),
                 static_cast<double> (c.padTouch), static_cast<double> (c.padHold));
    // Each lane array is printed in its stored order, which the label gives as shortest division
    // first.
    s += "  lanes 1/32..1/1 Prob:";
    for (float v : c.laneProb)
        s += format (" %g", static_cast<double> (v));
    s += "\n  lanes 1/32..1/1 Trig:";
    for (float v : c.laneTrig)
        s += format (" %g", static_cast<double> (v));
    s += "\n";
    return s;
}

std::string describeTrace (const SampleTrace& t)
{
    std::string s;
    s += format ("    cap=%d rep=%d age=%.9g held=%d p=%.9g sixteenthPhase=%.9g tick16=%d b32=%d step48=%d tick4T=%d "
                 "tick8T=%d sliceTick=%d slicePhase=%.9g\n",
                 t.captureIndex, t.repeatIndex, static_cast<double> (t.phaseAge), t.held,
                 static_cast<double> (t.sixteenthPosition), static_cast<double> (t.sixteenthPhase), t.sixteenthTick,
                 t.thirtySecondBoundary, t.stepPosition, t.quarterTripletTick, t.eighthTripletTick, t.sliceTick,
                 static_cast<double> (t.slicePhase));
    // The three masks share the bit order of bits(), so a lane's character sits in the same column
    // in all three strips. cyclePos lists the nine lanes in that same order.
    s += format ("    grid=%s fires=%s active=%s cyclePos[0..8]=%d,%d,%d,%d,%d,%d,%d,%d,%d startAnchor=%d\n",
                 bits (t.gridTicks).c_str(), bits (t.laneFires).c_str(), bits (t.laneActive).c_str(),
                 t.laneCyclePosition[0], t.laneCyclePosition[1], t.laneCyclePosition[2], t.laneCyclePosition[3],
                 t.laneCyclePosition[4], t.laneCyclePosition[5], t.laneCyclePosition[6], t.laneCyclePosition[7],
                 t.laneCyclePosition[8], t.startAnchor);
    s += format ("    pad engaged=%g fire=%d slot=%g padAnchor=%d | source=%g old=%g switch=%d s=%.9g g=%.9g "
                 "counter=%d read=%d partner=%d repeatRead=%d\n",
                 static_cast<double> (t.padEngaged), t.padFire, static_cast<double> (t.slotSelector), t.padAnchor,
                 static_cast<double> (t.sourceIndex), static_cast<double> (t.oldSourceIndex), t.switchEvent,
                 static_cast<double> (t.switchRamp), static_cast<double> (t.engageRamp), t.currentCounter,
                 t.currentRead, t.currentPartner, t.repeatReadPosition);
    s += format ("    offset=%d prevOffset=%d offsetRamp=%.9g mode=%g prevMode=%g rev=%g prevRev=%g baseA=%.9g "
                 "baseB=%.9g rateA=%.9g revBaseA=%d revBaseB=%d\n",
                 t.rearrangeOffset, t.previousOffset, static_cast<double> (t.offsetRamp),
                 static_cast<double> (t.sliceMode), static_cast<double> (t.previousSliceMode),
                 static_cast<double> (t.reverseFlag), static_cast<double> (t.previousReverseFlag),
                 static_cast<double> (t.headABase), static_cast<double> (t.headBBase),
                 static_cast<double> (t.effectiveRateA), t.reverseBaseA, t.reverseBaseB);
    s += format ("    sendRamp=%.9g fade=%.9g mix=%.9g delay=%.9g\n", static_cast<double> (t.sendRamp),
                 static_cast<double> (t.fadeUsed), static_cast<double> (t.mixUsed), static_cast<double> (t.echoDelay));
    // Each of the two channels gets its own line. %a shows the exact binary value of every stage's
    // output, so a one-bit difference is not hidden by decimal rounding.
    for (std::size_t ch = 0; ch < 2; ++ch)
        s += format ("    ch%zu rearranged=%a repeatOut=%a varispeed=%a stage=%a echo=%a\n", ch,
                     static_cast<double> (t.rearranged[ch]), static_cast<double> (t.repeatOut[ch]),
                     static_cast<double> (t.varispeedOut[ch]), static_cast<double> (t.stageOut[ch]),
                     static_cast<double> (t.echo[ch]));
    return s;
}

} // namespace quillowtest::reference
