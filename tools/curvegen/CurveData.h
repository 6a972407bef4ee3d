#pragma once

#include <cstdint>
#include <string>

namespace curvegen
{

constexpr int numEntries = 2048;
constexpr int lastEntry = numEntries - 1;
constexpr int numAnchors = 17;

/** Every 128th entry and the last one carry fixed design values. */
constexpr int anchorEntries[numAnchors] = {0, 128, 256, 384, 512, 640, 768, 896, 1024,
                                           1152, 1280, 1408, 1536, 1664, 1792, 1920, 2047};

/** What a stage curve must look like: its design values and the shape they
    come with. Values are decimal texts, because the tables store at most ten
    decimal places and the design values must come out exactly. */
struct CurveData
{
    const char* name;
    const char* inputScaleText;
    bool rising;
    double supply; // the voltage a falling curve starts just below
    const char* anchors[numAnchors];
    int steepestEntry; // the largest step runs from this entry to the next
    const char* steepestStepText;
    int halfwayEntry;                     // the half-way value lies between this entry and the next; < 0: not stated
    double firstStep, firstStepTolerance; // tolerance 0: not stated
    double lastStep, lastStepTolerance;
};

// clang-format off
inline const CurveData sidechainStage1Data {
    "sidechainStage1Curve", "0.0714285714", false, 275.0,
    { "274.9992063088", "274.9885821495", "274.8375639343", "272.9236573523", "259.6758290922",
      "225.2901836356", "174.4353062964", "111.6670817122", "39.8029010634", "7.9257379653",
      "4.1451159587", "2.8265476692", "2.1533455239", "1.7519467691", "1.500215278",
      "1.3449380477", "1.2504367753" },
    988, "-0.5770599823", 844, -1.67e-05, 0.005e-05, -0.000587, 0.0000005 };

inline const CurveData sidechainStage2Data {
    "sidechainStage2Curve", "0.025", false, 275.0,
    { "274.9998738601", "274.9984581059", "274.981161297", "274.770649042", "272.2801804127",
      "247.7388833731", "128.1490935629", "22.8189451785", "10.3746173359", "6.6444940703",
      "4.8336152353", "3.764934771", "3.0623637713", "2.567206145", "2.2006987372",
      "1.9193032396", "1.698570036" },
    775, "-1.3772065366", 760, -2.49e-06, 0.005e-06, -0.00156, 0.000005 };

inline const CurveData gainStage1Data {
    "gainStage1Curve", "0.0555555556", false, 205.0,
    { "204.9999999999", "204.9999999947", "204.9999994771", "204.9999483249", "204.9948993368",
      "204.5268365352", "191.6858577686", "153.2086786939", "102.3988553545", "46.4074176436",
      "11.6117199821", "6.2124288555", "4.5965307023", "3.8832520068", "3.5411031551",
      "3.3617107925", "3.254668874" },
    1108, "-0.4429294784", 1019, 0.0, 0.0, 0.0, 0.0 };

inline const CurveData gainStage2Data {
    "gainStage2Curve", "0.0555555556", false, 205.0,
    { "204.9999999999", "204.9999999947", "204.9999994771", "204.999948325", "204.9948999269",
      "204.5315645063", "193.2407275049", "162.5824261577", "123.6200883857", "80.7194069107",
      "36.957787501", "11.8499515131", "7.11718627", "5.5532750172", "4.7791775887",
      "4.3172346501", "4.0122625588" },
    1193, "-0.3467004918", 1082, 0.0, 0.0, 0.0, 0.0 };

inline const CurveData outputStageData {
    "outputStageCurve", "0.0036363636", true, 275.0,
    { "10.2434849184", "26.4660846593", "42.7097376951", "58.9696072893", "75.2455753889",
      "91.5384194105", "107.8492099223", "124.1791495057", "140.5294796681", "156.9013366442",
      "173.2954193737", "189.7111398721", "206.1442357191", "222.5789599574", "238.954842143",
      "254.9447926755", "267.8108308309" },
    1556, "0.1284270592", -1, 0.1266, 0.00005, 0.0694, 0.00005 };
// clang-format on

/** A table value in units of 1e-10: every stored value is a whole number of them. */
inline std::int64_t parseUnits (const std::string& text)
{
    const bool negative = text[0] == '-';
    const std::string digits = negative ? text.substr (1) : text;
    const auto point = digits.find ('.');
    std::string whole = digits.substr (0, point);
    std::string fraction = point == std::string::npos ? "" : digits.substr (point + 1);
    fraction.resize (10, '0');
    const std::int64_t units = std::stoll (whole) * 10000000000LL + std::stoll (fraction);
    return negative ? -units : units;
}

/** The double nearest to a whole number of 1e-10 units (the division rounds correctly). */
inline double unitsToDouble (std::int64_t units) { return (double) units / 1e10; }

inline std::string unitsToText (std::int64_t units)
{
    const bool negative = units < 0;
    const std::int64_t magnitude = negative ? -units : units;
    std::string fraction = std::to_string (magnitude % 10000000000LL);
    fraction.insert (0, 10 - fraction.size(), '0');
    return (negative ? "-" : "") + std::to_string (magnitude / 10000000000LL) + "." + fraction;
}

} // namespace curvegen
