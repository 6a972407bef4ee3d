#pragma once

namespace ORV
{

/** Parameter indices of the product, shared by the model's setParameter(),
    the processor and the editor. */
enum ParameterIndex
{
    powerIndex = 0,
    peakReductionIndex,
    gainIndex,
    modeIndex,
    vuLevelIndex,
    externalSidechainIndex,
    emphasisIndex,
    cellSelectIndex,
    makeupIndex,
    mixIndex,
    numProductParameters
};

/** A parameter's default as the model receives it: the normalised value of a
    float parameter, the choice index of a choice parameter. numChoices is 0
    for a float parameter. */
struct ParameterDefault
{
    float value;
    int numChoices;

    /** The default as a host sees it, 0..1: a choice index over the choices' span. */
    constexpr float normalised() const noexcept { return numChoices > 1 ? value / (float) (numChoices - 1) : value; }
};

/** The defaults, by index. The processor creates its parameters with them
    and sends the model only what differs from them, and the model starts
    from them: the "Default" program is these values. */
inline constexpr ParameterDefault parameterDefaults[numProductParameters] = {
    {1.0f, 2},  // Power: On
    {0.0f, 0},  // Peak Rec
    {0.25f, 0}, // Gain
    {0.0f, 2},  // Mode: Compress
    {1.0f, 3},  // VULevel: gain reduction
    {0.0f, 2},  // Ext Sidechain: Off
    {0.8f, 0},  // Emphasis
    {0.0f, 3},  // Cell Select: Cell A
    {0.5f, 0},  // Makeup: 0 dB
    {1.0f, 0},  // Mix
};

} // namespace ORV
