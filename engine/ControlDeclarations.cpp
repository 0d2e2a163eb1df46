// The engine's control tree and its metadata, as the host-parameter bridge and other Faust
// front ends read them. Inner boxes and items are ordered by their "[key]label" texts.

#include "QuillowmarstenDSP.h"

namespace
{

// Declares one lane as a horizontal box holding its probability slider (key 0) and trigger button
// (key 1); the box's own key comes from the caller.
void addLaneBox (UI* ui, const char* orderKey, const char* label, quillow::LaneControls& lane)
{
    // A declare with a null zone attaches its key to the box opened next rather than to a control.
    ui->declare (nullptr, orderKey, "");
    ui->openHorizontalBox (label);
    ui->declare (&lane.probability, "0", "");
    ui->addHorizontalSlider ("Prob", &lane.probability, 0.0f, 0.0f, 1.0f, 0.01f);
    ui->declare (&lane.trigger, "1", "");
    // A button is momentary: its zone is 1 while pressed and 0 otherwise, and readBlockValues
    // treats a value below 0.5 as released.
    ui->addButton ("Trig", &lane.trigger);
    ui->closeBox();
}

} // namespace

// Builds the tree the front ends walk: one outer vertical box holding the Global, Pad and Host
// boxes and the nine lane boxes, every control bound to a zone in controls. Keys compare as text,
// so "10" sorts after "1" and before "2": the Pad and Host boxes come between the first two lanes,
// not after Global.
void QuillowmarstenDSP::buildUserInterface (UI* ui)
{
    using namespace quillow;
    EngineControls& c = controls;

    ui->openVerticalBox ("Quillowmarsten");

    ui->declare (nullptr, "0", "");
    ui->openHorizontalBox ("Global");
    ui->declare (&c.bpm, "0", "");
    // BPM starts at 120 within 60–300, the same range readBlockValues clamps it to.
    ui->addHorizontalSlider ("BPM", &c.bpm, 120.0f, 60.0f, 300.0f, 0.1f);
    ui->declare (&c.stop, "10", "");
    ui->addButton ("Stop", &c.stop);
    ui->declare (&c.fade, "11", "");
    ui->addHorizontalSlider ("Fade", &c.fade, 0.3f, 0.0f, 1.0f, 0.01f);
    ui->declare (&c.stopMode, "12", "");
    // The style entry makes this a menu: Cut is 0 and Brake is 1, matching brake = stopMode > 0.5
    // in readBlockValues; the default is Brake.
    ui->declare (&c.stopMode, "style", "menu{'Cut':0;'Brake':1}");
    ui->addNumEntry ("Stop Mode", &c.stopMode, 1.0f, 0.0f, 1.0f, 1.0f);
    ui->declare (&c.quantize, "1", "");
    ui->addCheckButton ("Quantize", &c.quantize);
    ui->declare (&c.reverseProb, "2", "");
    ui->addHorizontalSlider ("Reverse Prob", &c.reverseProb, 0.0f, 0.0f, 1.0f, 0.01f);
    ui->declare (&c.mix, "3", "");
    ui->addHorizontalSlider ("Mix", &c.mix, 1.0f, 0.0f, 1.0f, 0.01f);
    ui->declare (&c.rearrangeProb, "4", "");
    ui->addHorizontalSlider ("Rearrange Prob", &c.rearrangeProb, 0.0f, 0.0f, 1.0f, 0.01f);
    ui->declare (&c.granularity, "5", "");
    ui->declare (&c.granularity, "style", "menu{'2':0;'4':1;'8':2;'16':3;'32':4}");
    // The entry holds the index 0–4, default 3; the menu shows the slice counts that
    // readBlockValues derives as 2^(index + 1), and the editor maps page values onto this index
    // through kGranularityOptions.
    ui->addNumEntry ("Granularity", &c.granularity, 3.0f, 0.0f, 4.0f, 1.0f);
    ui->declare (&c.slowProb, "6", "");
    ui->addHorizontalSlider ("Slow Prob", &c.slowProb, 0.0f, 0.0f, 1.0f, 0.01f);
    ui->declare (&c.slowAmount, "7", "");
    // A finer 0.001 step; the default 0.885 gives a slow rate of about 0.5 in readBlockValues.
    ui->addHorizontalSlider ("Slow Amount", &c.slowAmount, 0.885f, 0.0f, 1.0f, 0.001f);
    ui->declare (&c.stopProb, "8", "");
    ui->addHorizontalSlider ("Stop Prob", &c.stopProb, 0.0f, 0.0f, 1.0f, 0.01f);
    ui->declare (&c.slow, "9", "");
    ui->addButton ("Slow", &c.slow);
    ui->closeBox();

    ui->declare (nullptr, "10", "");
    // X and Y pick the pad cell; Touch is momentary while Hold latches, and readPad gates on the
    // larger of the two.
    ui->openHorizontalBox ("Pad");
    ui->declare (&c.padX, "0", "");
    ui->addHorizontalSlider ("X", &c.padX, 0.5f, 0.0f, 1.0f, 0.001f);
    ui->declare (&c.padY, "1", "");
    ui->addHorizontalSlider ("Y", &c.padY, 0.0f, 0.0f, 1.0f, 0.001f);
    ui->declare (&c.padTouch, "2", "");
    ui->addButton ("Touch", &c.padTouch);
    ui->declare (&c.padHold, "3", "");
    ui->addCheckButton ("Hold", &c.padHold);
    ui->closeBox();

    ui->declare (nullptr, "11", "");
    ui->openHorizontalBox ("Host");
    ui->declare (&c.beatPhase, "0", "");
    // The "hidden" key marks both Host controls for front ends that honour it; Beat Phase spans 0
    // to 12 in steps of 0.000001, the same range readBlockValues clamps it to.
    ui->declare (&c.beatPhase, "hidden", "1");
    ui->addHorizontalSlider ("Beat Phase", &c.beatPhase, 0.0f, 0.0f, 12.0f, 0.000001f);
    ui->declare (&c.playing, "1", "");
    ui->declare (&c.playing, "hidden", "1");
    ui->addCheckButton ("Playing", &c.playing);
    ui->closeBox();

    // Lane keys 1 to 9 run from the shortest note value to the longest, and each box binds the
    // zones readBlockValues reads under the same lane index.
    addLaneBox (ui, "1", "1-32", c.lanes[kLane1_32]);
    addLaneBox (ui, "2", "1-16", c.lanes[kLane1_16]);
    addLaneBox (ui, "3", "1-8T", c.lanes[kLane1_8T]);
    addLaneBox (ui, "4", "1-8", c.lanes[kLane1_8]);
    addLaneBox (ui, "5", "1-4T", c.lanes[kLane1_4T]);
    addLaneBox (ui, "6", "1-4", c.lanes[kLane1_4]);
    addLaneBox (ui, "7", "1-4D", c.lanes[kLane1_4D]);
    addLaneBox (ui, "8", "1-2", c.lanes[kLane1_2]);
    addLaneBox (ui, "9", "1-1", c.lanes[kLane1_1]);

    ui->closeBox();
}

// Declares the name, author, version and library entries as key–value pairs; texts that repeat
// across the filter entries come from the three constants below.
void QuillowmarstenDSP::metadata (Meta* m)
{
    static constexpr const char* kFilterAuthor = "Tessaline Audio Works filter maintainers";
    static constexpr const char* kFilterCopyright =
        "Copyright (C) Tessaline Audio Works filter maintainers <filters@tessaline.invalid>";
    static constexpr const char* kFilterLicense = "MIT-style STK-4.3 license";

    m->declare ("author", "Tessaline Audio Works");
    m->declare ("basics.lib/name", "Faust Basic Element Library");
    m->declare ("basics.lib/version", "1.22.0");
    m->declare ("compile_options",
                "-lang cpp -ct 1 -cn QuillowmarstenDSP -es 1 -mcd 16 -mdd 1024 -mdy 33 -single -ftz 0");
    m->declare ("delays.lib/name", "Faust Delay Library");
    m->declare ("delays.lib/version", "1.2.0");
    m->declare ("filename", "Quillowmarsten.dsp");
    m->declare ("filters.lib/dcblocker:author", kFilterAuthor);
    m->declare ("filters.lib/dcblocker:copyright", kFilterCopyright);
    m->declare ("filters.lib/dcblocker:license", kFilterLicense);
    m->declare ("filters.lib/lowpass0_highpass1", kFilterLicense);
    m->declare ("filters.lib/lowpass0_highpass1:author", kFilterAuthor);
    m->declare ("filters.lib/lowpass:author", kFilterAuthor);
    m->declare ("filters.lib/lowpass:copyright", kFilterCopyright);
    m->declare ("filters.lib/lowpass:license", kFilterLicense);
    m->declare ("filters.lib/name", "Faust Filters Library");
    m->declare ("filters.lib/pole:author", kFilterAuthor);
    m->declare ("filters.lib/pole:copyright", kFilterCopyright);
    m->declare ("filters.lib/pole:license", kFilterLicense);
    m->declare ("filters.lib/tf1:author", kFilterAuthor);
    m->declare ("filters.lib/tf1:copyright", kFilterCopyright);
    m->declare ("filters.lib/tf1:license", kFilterLicense);
    m->declare ("filters.lib/tf1s:author", kFilterAuthor);
    m->declare ("filters.lib/tf1s:copyright", kFilterCopyright);
    m->declare ("filters.lib/tf1s:license", kFilterLicense);
    m->declare ("filters.lib/version", "1.7.1");
    m->declare ("filters.lib/zero:author", kFilterAuthor);
    m->declare ("filters.lib/zero:copyright", kFilterCopyright);
    m->declare ("filters.lib/zero:license", kFilterLicense);
    m->declare ("maths.lib/author", "Tessaline Audio Works library maintainers");
    m->declare ("maths.lib/copyright", "Tessaline Audio Works library maintainers");
    m->declare ("maths.lib/license", "LGPL with exception");
    m->declare ("maths.lib/name", "Faust Math Library");
    m->declare ("maths.lib/version", "2.9.0");
    m->declare ("name", "Quillowmarsten");
    m->declare ("noises.lib/name", "Faust Noise Generator Library");
    m->declare ("noises.lib/version", "1.5.0");
    m->declare ("platform.lib/name", "Generic Platform Library");
    m->declare ("platform.lib/version", "1.3.0");
    m->declare ("signals.lib/name", "Faust Routing Library");
    m->declare ("signals.lib/version", "1.6.0");
    m->declare ("version", "0.7.2");
}
