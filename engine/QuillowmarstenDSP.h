#pragma once

// The sample-processing engine: a stereo tempo-synchronised stutter / beat-repeat effect in
// the form of a Faust engine class. All audio storage and state live inside the object
// (about 22.5 MiB), so processing never allocates; an engine is held by value by its owner or
// lives on the heap, never on the stack.

#include "EngineConstants.h"
#include "EngineControls.h"
#include "SharedState.h"
#include "SignalPath.h"

#include <faust/dsp/dsp.h>
#include <faust/gui/UI.h>
#include <faust/gui/meta.h>

class QuillowmarstenDSP : public dsp
{
public:
    // Construction only sets the dynamic type; init must run before compute.
    QuillowmarstenDSP() noexcept {}
    QuillowmarstenDSP (const QuillowmarstenDSP&) = default;
    QuillowmarstenDSP& operator= (const QuillowmarstenDSP&) = delete;
    ~QuillowmarstenDSP() override = default;

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }

    void buildUserInterface (UI* ui) override;
    int getSampleRate() override;

    void init (int sampleRate) override;
    void instanceInit (int sampleRate) override;
    void instanceConstants (int sampleRate) override;
    void instanceResetUserInterface() override;
    void instanceClear() override;

    QuillowmarstenDSP* clone() override;
    void metadata (Meta* m) override;

    void compute (double timeStamp, int count, FAUSTFLOAT** inputs, FAUSTFLOAT** outputs) override;
    void compute (int count, FAUSTFLOAT** inputs, FAUSTFLOAT** outputs) override;

private:
    quillow::EngineConstants constants;
    quillow::EngineControls controls;
    quillow::SharedState shared;
    quillow::SignalPath signal;
};
