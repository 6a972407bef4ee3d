# The two embedded asset sets, compiled into the static library kalvane_assets:
#
#   SharedBinaryData  the maker's set: resources/shared plus the fonts below
#   BinaryData        the product's set: resources/product
#
# cmake/GenerateAssetSet.cmake writes each set's header and sources into
# <build>/assets/generated as a build step; editor code includes "BinaryData.h"
# and "SharedBinaryData.h". A changed asset file reassembles its set's bytes; an
# added or removed one regenerates the set (the folders are globbed at every
# build). `cmake --build <build> --target regenerate_assets` writes both sets
# again by hand.

set (kalvaneAssetsDir ${CMAKE_BINARY_DIR}/assets)
set (kalvaneAssetsGeneratedDir ${kalvaneAssetsDir}/generated)
set (kalvaneAssetGenerator ${CMAKE_CURRENT_LIST_DIR}/GenerateAssetSet.cmake)

# ---------------------------------------------------------------------------
# Fonts are not kept in the tree. tools/fetch-fonts.sh (run by
# tools/install-deps.sh) puts Source Sans Pro, checked against its published
# digest, into one cache folder that every build of this tree reads, Linux,
# fuzzing and Windows alike; the monospaced faces come from Debian's
# fonts-liberation2. They are copied in under the entry file names.
set (KALVANE_FONT_CACHE_DIR ${CMAKE_SOURCE_DIR}/.cache/fonts CACHE PATH
    "Folder with SourceSansPro-Regular.otf and SourceSansPro-Bold.otf (tools/fetch-fonts.sh fills it)")
set (KALVANE_LIBERATION_FONT_DIR /usr/share/fonts/truetype/liberation2 CACHE PATH
    "Folder with LiberationMono-Regular.ttf and LiberationMono-Bold.ttf (Debian: fonts-liberation2)")

set (kalvaneFonts
    "source_sans_pro.otf|${KALVANE_FONT_CACHE_DIR}/SourceSansPro-Regular.otf|which fetches it with tools/fetch-fonts.sh"
    "font_regular.otf|${KALVANE_FONT_CACHE_DIR}/SourceSansPro-Regular.otf|which fetches it with tools/fetch-fonts.sh"
    "font_bold.otf|${KALVANE_FONT_CACHE_DIR}/SourceSansPro-Bold.otf|which fetches it with tools/fetch-fonts.sh"
    "courier_new.ttf|${KALVANE_LIBERATION_FONT_DIR}/LiberationMono-Regular.ttf|which installs the package fonts-liberation2"
    "courier_new_bold.ttf|${KALVANE_LIBERATION_FONT_DIR}/LiberationMono-Bold.ttf|which installs the package fonts-liberation2")

set (kalvaneFontFiles "")
foreach (font IN LISTS kalvaneFonts)
    string (REPLACE "|" ";" font "${font}")
    list (GET font 0 entryFile)
    list (GET font 1 sourceFile)
    list (GET font 2 provider)
    if (NOT EXISTS ${sourceFile})
        message (FATAL_ERROR "Font ${sourceFile} (embedded as ${entryFile}) is missing: run tools/install-deps.sh, "
                             "${provider}")
    endif()
    configure_file (${sourceFile} ${kalvaneAssetsDir}/fonts/${entryFile} COPYONLY)
    list (APPEND kalvaneFontFiles ${kalvaneAssetsDir}/fonts/${entryFile})
endforeach()

# ---------------------------------------------------------------------------
# One set: the generator runs whenever one of its files (or the generator) is
# newer than its stamp; the bytes' object is rebuilt whenever a file changes,
# even when the generated sources come out the same.
function (kalvane_add_asset_set setName origin)
    set (files ${ARGN})
    list (SORT files)
    string (REPLACE ";" "|" joinedFiles "${files}")

    set (command ${CMAKE_COMMAND}
        -DASSET_NAMESPACE=${setName}
        -DASSET_FILES=${joinedFiles}
        -DASSET_OUTPUT_DIR=${kalvaneAssetsGeneratedDir}
        -DASSET_ORIGIN=${origin}
        -P ${kalvaneAssetGenerator})

    set (outputs
        ${kalvaneAssetsGeneratedDir}/${setName}.stamp
        ${kalvaneAssetsGeneratedDir}/${setName}.h
        ${kalvaneAssetsGeneratedDir}/${setName}.cpp
        ${kalvaneAssetsGeneratedDir}/${setName}Bytes.cpp)

    add_custom_command (OUTPUT ${outputs}
        COMMAND ${command}
        DEPENDS ${files} ${kalvaneAssetGenerator}
        COMMENT "Generating the asset set ${setName}"
        VERBATIM)

    set_source_files_properties (${kalvaneAssetsGeneratedDir}/${setName}Bytes.cpp PROPERTIES
        OBJECT_DEPENDS "${files}")

    set (kalvaneAssetSources ${kalvaneAssetSources}
        ${kalvaneAssetsGeneratedDir}/${setName}.h
        ${kalvaneAssetsGeneratedDir}/${setName}.cpp
        ${kalvaneAssetsGeneratedDir}/${setName}Bytes.cpp PARENT_SCOPE)
    set (kalvaneAssetRegenerate ${kalvaneAssetRegenerate} COMMAND ${command} PARENT_SCOPE)
endfunction()

# Dot files (editor and file-manager leftovers) are no assets.
function (kalvane_glob_assets outVar folder)
    file (GLOB found LIST_DIRECTORIES false CONFIGURE_DEPENDS ${folder}/*)
    list (FILTER found EXCLUDE REGEX "/\\.[^/]*$")
    set (${outVar} ${found} PARENT_SCOPE)
endfunction()

kalvane_glob_assets (kalvaneSharedAssetFiles ${CMAKE_SOURCE_DIR}/resources/shared)
kalvane_glob_assets (kalvaneProductAssetFiles ${CMAKE_SOURCE_DIR}/resources/product)

set (kalvaneAssetSources "")
set (kalvaneAssetRegenerate "")
kalvane_add_asset_set (SharedBinaryData "resources/shared and the fonts" ${kalvaneSharedAssetFiles} ${kalvaneFontFiles})
kalvane_add_asset_set (BinaryData "resources/product" ${kalvaneProductAssetFiles})

add_library (kalvane_assets STATIC ${kalvaneAssetSources})
target_include_directories (kalvane_assets PUBLIC ${kalvaneAssetsGeneratedDir})
target_include_directories (kalvane_assets PRIVATE ${CMAKE_SOURCE_DIR}/source)
target_compile_features (kalvane_assets PUBLIC cxx_std_17)
target_link_libraries (kalvane_assets PRIVATE kalvane_warnings)

add_custom_target (regenerate_assets ${kalvaneAssetRegenerate}
    COMMENT "Regenerating the asset sets SharedBinaryData and BinaryData"
    VERBATIM)
