#pragma once

#include "ParameterIndex.h"

namespace ORV
{

/** Parameter IDs, which are also the names the host shows. */
namespace ParameterID
{
inline constexpr const char* gainReduction = "Gain Reduction";
inline constexpr const char* power = "Power";
inline constexpr const char* peakReduction = "Peak Rec";
inline constexpr const char* gain = "Gain";
inline constexpr const char* mode = "Mode";
inline constexpr const char* vuLevel = "VULevel";
inline constexpr const char* externalSidechain = "Ext Sidechain";
inline constexpr const char* emphasis = "Emphasis";
inline constexpr const char* cellSelect = "Cell Select";
inline constexpr const char* makeup = "Makeup";
inline constexpr const char* mix = "Mix";
} // namespace ParameterID

} // namespace ORV
