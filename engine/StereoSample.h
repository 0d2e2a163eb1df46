#pragma once

namespace quillow
{

// Both channels' values of one signal at one sample. Every decision of the engine is shared by
// the two channels; only the signals differ, so the audio chain runs both channels side by
// side with element-wise single-precision operations: each channel gets exactly the result
// that a channel-by-channel loop gives.
using StereoSample = float __attribute__ ((vector_size (8)));

// How a stage reaches the signals: both channels at once (the normal path), or one channel
// alone (for the call in which channel 0's output buffer is channel 1's input buffer, where
// channel 0's output sample must be written before channel 1's input sample is read).
struct BothChannels
{
    using Signal = StereoSample;

    static Signal load (const StereoSample& s) noexcept { return s; }
    static void store (StereoSample& s, Signal value) noexcept { s = value; }
};

struct OneChannel
{
    using Signal = float;

    int channel;

    float load (const StereoSample& s) const noexcept { return s[channel]; }
    void store (StereoSample& s, float value) const noexcept { s[channel] = value; }
};

} // namespace quillow
