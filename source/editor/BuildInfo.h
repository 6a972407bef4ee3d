#pragma once

namespace ORV
{

/** Texts of this build that the editor shows or opens. The product's name,
    maker and version come from the plug-in's build settings (JucePlugin_*). */
namespace BuildInfo
{
/** Shown beside the version in the About panel and the host-information box. */
inline constexpr const char* buildNumber = "332";

/** The maker's home page (the banner button). */
inline constexpr const char* homePageUrl = "https://www.orvanne.com/";

/** The maker's customer-account page ("Check for Updates..."). */
inline constexpr const char* accountPageUrl = "https://www.orvanne.com/account/";

/** The web folder holding the product manuals. */
inline constexpr const char* manualsUrl = "https://www.orvanne.com/manuals/";
} // namespace BuildInfo

} // namespace ORV
