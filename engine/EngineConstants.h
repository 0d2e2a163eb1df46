#pragma once

#include <cstdint>

namespace quillow
{

// Lanes are numbered from the shortest division to the longest; the number is also the
// lane's source index in the repeat stage.
inline constexpr int kLaneCount = 9;

enum Lane : int
{
    kLane1_32 = 0,
    kLane1_16 = 1,
    kLane1_8T = 2,
    kLane1_8 = 3,
    kLane1_4T = 4,
    kLane1_4 = 5,
    kLane1_4D = 6,
    kLane1_2 = 7,
    kLane1_1 = 8,
};

// Ring sizes. The capture rings hold 3 s and the repeat rings 4 s at the highest rate.
inline constexpr int kCaptureRingSize = 576000;
inline constexpr int kRepeatRingSize = 768000;
inline constexpr int kEchoLineSize = 262144; // 2^18
inline constexpr uint32_t kEchoLineMask = 262143u;

// Every loop length stays 512 samples short of the capture ring.
inline constexpr int kMinRepeatLength = 256;
inline constexpr int kMaxRepeatLength = 575488;

// Step of every linear crossfade of the engine: 1/128 per sample.
inline constexpr float kRampStep = 0.0078125f;

// Sample-rate constants, recomputed by every init.
struct EngineConstants
{
    int32_t sampleRate;                 // as passed, unclamped
    float clampedRate;                  // 1 .. 192000
    float sixteenthStepPerBpm;          // sixteenth notes per sample, per BPM
    float barStepPerBpm;                // bars per sample, per BPM
    float laneLengthFactor[kLaneCount]; // samples per division, times BPM (indexed by lane)
    float smoothGain;                   // target weight of the Fade and Mix smoothers
    float smoothPole;                   // 1 - smoothGain
    float lowpassK;                     // 1 / tan(w/2) of the echo low-pass
    float lowpassPole;
    float lowpassGain;
    float echoTimePole; // one-pole glide of the echo time (1/20 s)
    float echoTimeGain; // divided by BPM: the glide's input toward 0.75 beat
};

} // namespace quillow
