#pragma once

// Test helpers: an engine on the heap, its zones found by path, and block processing.

#include "QuillowmarstenDSP.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace enginetest
{

// Collects every zone under its parameter path ("/Quillowmarsten/<box>/<label>").
struct ZoneMap : public UI
{
    std::vector<std::string> boxes;
    std::map<std::string, float*> zones;

    void openTabBox(const char* label) override { boxes.emplace_back(label); }
    void openHorizontalBox(const char* label) override { boxes.emplace_back(label); }
    void openVerticalBox(const char* label) override { boxes.emplace_back(label); }
    void closeBox() override { boxes.pop_back(); }
    void addButton(const char* label, float* zone) override { add(label, zone); }
    void addCheckButton(const char* label, float* zone) override { add(label, zone); }
    void addVerticalSlider(const char* label, float* zone, float, float, float, float) override { add(label, zone); }
    void addHorizontalSlider(const char* label, float* zone, float, float, float, float) override { add(label, zone); }
    void addNumEntry(const char* label, float* zone, float, float, float, float) override { add(label, zone); }
    void addHorizontalBargraph(const char*, float*, float, float) override {}
    void addVerticalBargraph(const char*, float*, float, float) override {}
    void addSoundfile(const char*, const char*, Soundfile**) override {}

    void add(const char* label, float* zone)
    {
        std::string path;
        for (const auto& box : boxes)
            path += "/" + box;
        std::string name = label;
        for (auto& ch : name)
            if (ch == ' ')
                ch = '_';
        zones[path + "/" + name] = zone;
    }
};

class Engine
{
public:
    explicit Engine(int sampleRate = 48000) : dsp(std::make_unique<QuillowmarstenDSP>())
    {
        dsp->buildUserInterface(&map);
        dsp->init(sampleRate);
    }

    float& zone(const std::string& groupAndLabel) { return *map.zones.at("/Quillowmarsten/" + groupAndLabel); }

    // Processes a stereo block; returns the output.
    void process(const std::vector<float>& left, const std::vector<float>& right, std::vector<float>& outLeft,
                 std::vector<float>& outRight)
    {
        std::vector<float> inL = left, inR = right;
        outLeft.assign(left.size(), 0.0f);
        outRight.assign(right.size(), 0.0f);
        float* in[2] = { inL.data(), inR.data() };
        float* out[2] = { outLeft.data(), outRight.data() };
        dsp->compute(static_cast<int>(left.size()), in, out);
    }

    std::unique_ptr<QuillowmarstenDSP> dsp;
    ZoneMap map;
};

} // namespace enginetest
