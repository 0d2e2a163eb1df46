// The per-sample audio path. Every decision is made once per sample and shared by both
// channels, so they always stutter, slice and switch in lockstep; only the rings and the
// filter states are per channel. Each ring is written before any later stage of the same
// sample reads it.

#include "QuillowmarstenDSP.h"

#include "BlockValues.h"
#include "LaneSchedule.h"

#include <cstdint>

using namespace quillow;

namespace
{

// One bit per active lane.
QUILLOW_PER_SAMPLE uint32_t activeLaneMask (const DivisionVoice (&lanes)[kLaneCount]) noexcept
{
    uint32_t mask = 0u;
    for (int lane = 0; lane < kLaneCount; ++lane)
        if (lanes[lane].active > 0.5f)
            mask |= 1u << lane;
    return mask;
}

QUILLOW_PER_SAMPLE int lowestLane (uint32_t lanes) noexcept
{
    return __builtin_ctz (lanes);
}

// Voices 0..8 are the lanes, 9 and 10 the pad's slots A and B.
QUILLOW_PER_SAMPLE VoiceView voiceView (const SharedState& state, const LaneSchedule& schedule, int voice) noexcept
{
    if (voice < kLaneCount)
    {
        const DivisionVoice& lane = state.lanes[voice];
        return { schedule.counterOf (lane, voice), lane.anchor, static_cast<int> (lane.length), lane.direction,
                 lane.firstCycle };
    }
    const PadVoice& slot = state.pad.slots[voice - kLaneCount];
    return { slot.counter, slot.anchor, slot.length, slot.direction, slot.firstCycle };
}

} // namespace

void QuillowmarstenDSP::compute (int count, FAUSTFLOAT** inputs, FAUSTFLOAT** outputs)
{
    if (count <= 0)
        return;

    const BlockValues block = readBlockValues (controls, constants);
    SharedState& st = shared;
    uint32_t activeLanes = activeLaneMask (st.lanes);
    LaneSchedule schedule;

    // Channel 0's output sample is written before channel 1's input sample is read: when they
    // are the same buffer, the channels run one after the other instead of side by side.
    const bool channelsCrossed = outputs[0] == inputs[1];

    // The small shared stages are held in locals for the call and stored back at its end: the
    // ring writes could otherwise alias them, forcing a reload of every field on every sample.
    WriteIndices writeIndices = st.writeIndices;
    TempoClock tempoClock = st.tempoClock;
    RandomGenerator generator = st.generator;
    RepeatStage repeatStage = st.repeatStage;
    SliceDecisions sliceDecisions = st.sliceDecisions;
    VarispeedStage varispeedStage = st.varispeedStage;
    EchoBus echoBus = st.echoBus;

    for (int i = 0; i < count; ++i)
    {
        // Zones change only between calls: trigger and gate edges happen on a call's first sample.
        const bool firstOfBlock = i == 0;

        // 1. Where this sample is written in the capture and repeat rings.
        const WriteIndices at = writeIndices.advance();

        // 2. Tempo clocks: ticks, slice phase and grids.
        const ClockOutputs clock = tempoClock.advance (block, firstOfBlock);

        // A lane firing while another lane plays loops the repeat as it is heard (where the
        // heard repeat read last sample); from silence it loops the newest input.
        const int startAnchor = activeLanes != 0u ? repeatStage.readPosition : at.capture;

        // 3. Pad: gate, arming, firing, slot choice.
        st.pad.step (block.pad, firstOfBlock, clock.sixteenthTick, block.quantiseOff, startAnchor);

        // 4. This sample's random draws.
        const RandomGenerator::Draws draws = generator.next();

        // 5. Division lanes. Outside a call's first sample and the clocks' grid events an idle
        // lane has nothing to decide and an active one can only end a cycle.
        if (firstOfBlock || clock.anyGridEvent())
        {
            schedule.flush (st.lanes);
            const LaneContext context { block.playing, block.quantiseOn, block.quantiseOff, startAnchor, &draws };
            for (int lane = 0; lane < kLaneCount; ++lane)
                st.lanes[lane].step (lane, block.lanes[lane], ClockOutputs::has (clock.gridTicks, lane),
                                     ClockOutputs::has (clock.cycleGrids, lane), context);
            activeLanes = activeLaneMask (st.lanes);
            schedule.planCycleEnds (st.lanes, activeLanes, block.playing, i);
        }
        else if (i >= schedule.nextCycleEnd)
        {
            schedule.flush (st.lanes);
            for (uint32_t pending = activeLanes; pending != 0u; pending &= pending - 1u)
            {
                const int lane = lowestLane (pending);
                DivisionVoice& voice = st.lanes[lane];
                voice.continueLoop (lane, block.lanes[lane], block.playing, draws);
                if (voice.active < 0.5f)
                    activeLanes &= ~(1u << lane);
            }
            schedule.planCycleEnds (st.lanes, activeLanes, block.playing, i);
        }

        // 6. Source: the pad wins, then the shortest active lane.
        const bool padEngaged = st.pad.isEngaged();
        const bool engaged = activeLanes != 0u || padEngaged;
        const float candidate = padEngaged ? st.pad.sourceIndex()
                                           : static_cast<float> (activeLanes != 0u ? lowestLane (activeLanes)
                                                                                   : static_cast<int> (kLane1_1));
        repeatStage.select (engaged, candidate);

        // 7. Read positions of the heard voice and of the voice it replaces.
        const RepeatFrame repeat = repeatStage.frame (
            engaged, at.capture,
            [&st, &schedule] (float source) { return voiceView (st, schedule, RepeatStage::voiceIndex (source)); });

        // 8. Slice decisions, then the varispeed and reverse heads, then the echo send.
        sliceDecisions.decide (clock.sliceTick, block, draws);
        const RearrangeFrame rearrange = sliceDecisions.frame (at.capture);
        const VarispeedFrame varispeed = varispeedStage.advance (clock.sliceTick, clock.slicePhase, sliceDecisions,
                                                                 block.brake, block.slowRate, at.repeat);
        const EchoFrame echo = echoBus.advance (padEngaged, block);

        // 9. Voice counters: active voices and the voice fading out count on.
        const int fading = repeatStage.fadingVoice();
        uint32_t counting = activeLanes;
        if (fading >= 0 && fading < kLaneCount)
            counting |= 1u << fading;
        schedule.count (st.lanes, counting);
        st.pad.advanceCounters (fading - kLaneCount);

        // 10. The audio chain: live input into the raw ring, rearranged signal into the
        // rearranged ring, repeat-stage output into the repeat ring, varispeed output into the
        // varispeed ring and through the reverse stage, then echo and mix into the output.
        // (Forced inline like every per-sample stage; io is BothChannels or OneChannel.)
        const auto audioChain = [&](const auto& io, auto dry) __attribute__ ((always_inline))
        {
            SignalPath& path = signal;
            const auto rearranged = rearrange.captureAndRearrange (io, path.raw, path.rearranged, dry);
            const auto repeated = repeat.render (io, path.rearranged, rearranged);
            io.store (path.repeat.samples[at.repeat], repeated);
            const auto stage =
                varispeed.render (io, path.repeat, path.varispeed, path.blockerA, path.blockerB, at.repeat, repeated);
            return path.echoTail.process (io, echo, stage, dry);
        };
        if (channelsCrossed)
        {
            outputs[0][i] = audioChain (OneChannel { 0 }, inputs[0][i]);
            outputs[1][i] = audioChain (OneChannel { 1 }, inputs[1][i]);
        }
        else
        {
            const StereoSample out = audioChain (BothChannels {}, StereoSample { inputs[0][i], inputs[1][i] });
            outputs[0][i] = out[0];
            outputs[1][i] = out[1];
        }

        // 11. End of sample.
        echoBus.endSample();
    }
    schedule.flush (st.lanes);

    st.writeIndices = writeIndices;
    st.tempoClock = tempoClock;
    st.generator = generator;
    st.repeatStage = repeatStage;
    st.sliceDecisions = sliceDecisions;
    st.varispeedStage = varispeedStage;
    st.echoBus = echoBus;
}
