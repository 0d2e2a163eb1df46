// The per-sample audio path. Every decision is made once per sample and shared by both
// channels, so they always stutter, slice and switch in lockstep; only the rings and the
// filter states are per channel. Each ring is written before any later stage of the same
// sample reads it.

#include "QuillowmarstenDSP.h"

#include "BlockValues.h"

using namespace quillow;

namespace
{

bool anyLaneActive(const DivisionVoice (&lanes)[kLaneCount]) noexcept
{
    for (const auto& lane : lanes)
        if (lane.active > 0.5f)
            return true;
    return false;
}

// The shortest active division, or -1.
int firstActiveLane(const DivisionVoice (&lanes)[kLaneCount]) noexcept
{
    for (int lane = 0; lane < kLaneCount; ++lane)
        if (lanes[lane].active > 0.5f)
            return lane;
    return -1;
}

// Voices 0..8 are the lanes, 9 and 10 the pad's slots A and B.
VoiceView voiceView(const SharedState& state, int voice) noexcept
{
    if (voice < kLaneCount)
    {
        const DivisionVoice& lane = state.lanes[voice];
        return { lane.counter, lane.anchor, static_cast<int>(lane.length), lane.direction, lane.firstCycle };
    }
    const PadVoice& slot = state.pad.slots[voice - kLaneCount];
    return { slot.counter, slot.anchor, slot.length, slot.direction, slot.firstCycle };
}

} // namespace

void QuillowmarstenDSP::compute(int count, FAUSTFLOAT** inputs, FAUSTFLOAT** outputs)
{
    if (count <= 0)
        return;

    const BlockValues block = readBlockValues(controls, constants);
    SharedState& st = shared;

    for (int i = 0; i < count; ++i)
    {
        // 1. Where this sample is written in the capture and repeat rings.
        const WriteIndices at = st.writeIndices.advance();

        // 2. Tempo clocks: ticks, slice phase and grids.
        const ClockOutputs clock = st.clock.advance(block);

        // A lane firing while another lane plays loops the repeat as it is heard (where the
        // heard repeat read last sample); from silence it loops the newest input.
        const int startAnchor = anyLaneActive(st.lanes) ? st.repeat.readPosition : at.capture;

        // 3. Pad: gate, arming, firing, slot choice.
        st.pad.step(block.pad, clock.sixteenthTick, block.quantiseOff, startAnchor);

        // 4. This sample's random draws.
        const NoiseGenerator::Draws draws = st.noise.next();

        // 5. Division lanes. Outside the first sample of a block (where trigger edges happen)
        // and the clocks' grid events, an idle lane has nothing to decide.
        const LaneContext laneContext{ block.playing, block.quantiseOn, block.quantiseOff, startAnchor, &draws };
        const bool laneEvents = i == 0 || clock.anyGridEvent();
        for (int lane = 0; lane < kLaneCount; ++lane)
        {
            if (laneEvents || st.lanes[lane].active > 0.5f)
                st.lanes[lane].step(lane, block.lanes[lane], clock.gridTick[lane], clock.cycleGrid[lane],
                                    laneContext);
        }

        // 6. Source: the pad wins, then the shortest active lane.
        const int shortestLane = firstActiveLane(st.lanes);
        const bool padEngaged = st.pad.isEngaged();
        const bool engaged = shortestLane >= 0 || padEngaged;
        const float candidate = padEngaged ? st.pad.sourceIndex()
                                           : static_cast<float>(shortestLane >= 0 && shortestLane < kLane1_1
                                                                    ? shortestLane
                                                                    : static_cast<int>(kLane1_1));
        st.repeat.select(engaged, candidate);

        // 7. Read positions of the heard voice and of the voice it replaces.
        const RepeatFrame repeat =
            st.repeat.frame(engaged, voiceView(st, RepeatStage::voiceIndex(st.repeat.sourceIndex)),
                            voiceView(st, RepeatStage::voiceIndex(st.repeat.oldSource)), at.capture);

        // 8. Slice decisions, then the varispeed and reverse heads, then the echo send.
        st.slice.decide(clock.sliceTick, block, draws);
        const VarispeedFrame varispeed =
            st.varispeed.advance(clock.sliceTick, clock.slicePhase, st.slice, block.brake, block.slowRate, at.repeat);
        const EchoFrame echo = st.echo.advance(padEngaged, block, constants);

        // 9. Voice counters: active voices and the voice fading out count on.
        for (int lane = 0; lane < kLaneCount; ++lane)
            st.lanes[lane].advanceCounter(st.repeat.isFadingOut(static_cast<float>(lane)));
        st.pad.slots[0].advanceCounter(st.repeat.isFadingOutNear(XYPad::kSlotASource));
        st.pad.slots[1].advanceCounter(st.repeat.isFadingOutNear(XYPad::kSlotASource + 1.0f));

        // 10. The audio chain, channel 0 then channel 1.
        for (int c = 0; c < 2; ++c)
        {
            ChannelState& ch = channels[c];
            const float dry = inputs[c][i];
            const float rearranged = st.slice.captureAndRearrange(ch.raw, ch.rearranged, at.capture, dry);
            const float repeated = repeat.render(ch.rearranged, rearranged);
            ch.repeat.write(at.repeat, repeated);
            const float stage =
                varispeed.render(ch.repeat, ch.varispeed, ch.blockerA, ch.blockerB, at.repeat, repeated);
            outputs[c][i] = ch.echo.process(echo, constants, stage, dry);
        }

        // 11. End of sample.
        st.echo.endSample();
    }
}
