#include "QuillowmarstenDSP.h"

void QuillowmarstenDSP::compute(int count, FAUSTFLOAT** /*inputs*/, FAUSTFLOAT** outputs)
{
    for (int i = 0; i < count; ++i)
    {
        outputs[0][i] = 0.0f;
        outputs[1][i] = 0.0f;
    }
}
