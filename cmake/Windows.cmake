# The two Windows libraries, cross-compiled with MinGW-w64 (tools/windows/build.sh
# configures this tree with one of the tools/windows toolchain files), and, in
# the Linux build, the checks that run them under Wine (cmake/WindowsTests.cmake).

if (NOT WIN32)
    include (${CMAKE_CURRENT_LIST_DIR}/WindowsTests.cmake)
    return()
endif()

if (NOT MINGW)
    message (FATAL_ERROR "The Windows build is made with MinGW-w64: see tools/windows/build.sh")
endif()

# ---------------------------------------------------------------------------
# JUCE's graphics module decodes PNG and JPEG through the system libraries
# (Debian's JUCE has its bundled copies removed). They are linked statically:
# tools/windows/build-deps.sh builds libpng and libjpeg-turbo into the build
# tree, and libz-mingw-w64-dev brings zlib. Full paths to the static archives,
# because MinGW's library search prefers the import libraries of DLLs.
set (KALVANE_WINDOWS_DEPS_PREFIX "" CACHE PATH "Prefix of the static libpng and libjpeg built by tools/windows/build-deps.sh")

find_path (KALVANE_ZLIB_INCLUDE_DIR zlib.h REQUIRED)
find_library (KALVANE_ZLIB_LIBRARY NAMES libz.a REQUIRED)
find_path (KALVANE_PNG_INCLUDE_DIR png.h PATHS ${KALVANE_WINDOWS_DEPS_PREFIX}/include NO_DEFAULT_PATH REQUIRED)
find_library (KALVANE_PNG_LIBRARY NAMES libpng16.a PATHS ${KALVANE_WINDOWS_DEPS_PREFIX}/lib NO_DEFAULT_PATH REQUIRED)
find_path (KALVANE_JPEG_INCLUDE_DIR jpeglib.h PATHS ${KALVANE_WINDOWS_DEPS_PREFIX}/include NO_DEFAULT_PATH REQUIRED)
find_library (KALVANE_JPEG_LIBRARY NAMES libjpeg.a PATHS ${KALVANE_WINDOWS_DEPS_PREFIX}/lib NO_DEFAULT_PATH REQUIRED)

target_include_directories (Kalvane SYSTEM PRIVATE
    ${KALVANE_PNG_INCLUDE_DIR} ${KALVANE_JPEG_INCLUDE_DIR} ${KALVANE_ZLIB_INCLUDE_DIR})
target_link_libraries (Kalvane PRIVATE ${KALVANE_PNG_LIBRARY} ${KALVANE_JPEG_LIBRARY} ${KALVANE_ZLIB_LIBRARY})

# Debian's JUCE has no bundled FLAC and Ogg Vorbis either, and the plug-in
# reads no audio files.
target_compile_definitions (Kalvane PUBLIC JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)

# ---------------------------------------------------------------------------
# JUCE writes a version resource only for apps, VST3 and AAX bundles; the VST 2
# library gets the same one, from the same project information (company,
# product name, version), through juceaide.
get_target_property (kalvaneGeneratedDir Kalvane JUCE_GENERATED_SOURCES_DIRECTORY)
get_target_property (kalvaneInfoFile Kalvane JUCE_INFO_FILE)
set (kalvaneResourceFile ${kalvaneGeneratedDir}/resources.rc)
add_custom_command (OUTPUT ${kalvaneResourceFile}
    COMMAND juce::juceaide rcfile ${kalvaneInfoFile} ${kalvaneResourceFile}
    DEPENDS ${kalvaneInfoFile}
    VERBATIM)
target_sources (Kalvane_VST PRIVATE ${kalvaneResourceFile})

# ---------------------------------------------------------------------------
# The program that checks a Windows library, through the test host built for
# Windows, against what the Linux library gave (run under Wine by the Linux
# build's CTest, label "windows").
add_executable (kalvane_hostcheck
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/HostCheck.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/EditorCheck.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/Reference.cpp)
target_link_libraries (kalvane_hostcheck PRIVATE kalvane_vsthost version user32 gdi32 kalvane_warnings)

# The asset sets as the cross compiler built them, checked under Wine against
# the files they were made from (the Linux build's CTest, label "windows").
add_executable (kalvane_assetcheck ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/AssetCheck.cpp)
target_link_libraries (kalvane_assetcheck PRIVATE kalvane_assets kalvane_warnings)
