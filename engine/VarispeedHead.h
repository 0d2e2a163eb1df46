#pragma once

namespace quillow
{

// A fractional read head in the repeat ring. Its position is not wrapped; only the ring read
// reduces it.
struct VarispeedHead
{
    float rate;
    float position;
};

} // namespace quillow
