# Runs the asset generator on small scratch folders and checks that it accepts
# a plain set and refuses the sets it must refuse, each with its message and
# without writing anything. Script mode, from CTest:
#
#     cmake -DGENERATOR=cmake/GenerateAssetSet.cmake -DSCRATCH_DIR=<dir> -P this file
cmake_minimum_required (VERSION 3.22)

string (ASCII 195 169 eAcute) # the two UTF-8 bytes of U+00E9

# name | files of the set, ',' between them | what the message says ("" = accepted)
set (cases
    "plain|banner.png,KnobGain.png,a|"
    "same hash|Aa.png,BB.png|have the same hash"
    "same hash, longer names|KnobGain_poH,KnobGain.png|have the same hash"
    "one entry name from two files|a.b,a_b|both give the entry name"
    "non-ASCII name|caf${eAcute}.png|is not plain ASCII"
    "name not an identifier|my knob.png|is not a C++ identifier"
    "name starting with a digit|1.png|is not a C++ identifier"
    "name of the set's own code|namedResourceList|which the set's own code uses"
    "entry named like a byte count|a.png,a_pngSize|the name of the byte count")

set (failures 0)
set (index 0)
foreach (case IN LISTS cases)
    string (REPLACE "|" ";" case "${case}")
    list (GET case 0 caseName)
    list (GET case 1 fileNames)
    list (LENGTH case fields)
    set (expected "")
    if (fields GREATER 2)
        list (GET case 2 expected)
    endif()

    math (EXPR index "${index} + 1")
    set (inputDir ${SCRATCH_DIR}/case${index}/in)
    set (outputDir ${SCRATCH_DIR}/case${index}/out)
    file (REMOVE_RECURSE ${SCRATCH_DIR}/case${index})
    file (MAKE_DIRECTORY ${inputDir})

    string (REPLACE "," ";" fileNames "${fileNames}")
    set (paths "")
    foreach (fileName IN LISTS fileNames)
        file (WRITE "${inputDir}/${fileName}" "${fileName}")
        list (APPEND paths "${inputDir}/${fileName}")
    endforeach()
    string (REPLACE ";" "|" paths "${paths}")

    execute_process (COMMAND ${CMAKE_COMMAND} -DASSET_NAMESPACE=CheckData "-DASSET_FILES=${paths}"
                             -DASSET_OUTPUT_DIR=${outputDir} -P ${GENERATOR}
                     RESULT_VARIABLE result ERROR_VARIABLE messages OUTPUT_QUIET)

    if (expected STREQUAL "")
        if (NOT result EQUAL 0 OR NOT EXISTS ${outputDir}/CheckData.h OR NOT EXISTS ${outputDir}/CheckDataBytes.cpp)
            message (SEND_ERROR "${caseName}: refused, or wrote no set: ${messages}")
            math (EXPR failures "${failures} + 1")
        endif()
    else()
        # CMake wraps long messages.
        string (REGEX REPLACE "[ \n]+" " " messages "${messages}")
        string (FIND "${messages}" "${expected}" found)
        if (result EQUAL 0 OR found EQUAL -1 OR EXISTS ${outputDir})
            message (SEND_ERROR "${caseName}: expected a refusal saying \"${expected}\"; exit ${result}: ${messages}")
            math (EXPR failures "${failures} + 1")
        endif()
    endif()
endforeach()

list (LENGTH cases count)
if (failures GREATER 0)
    message (FATAL_ERROR "${failures} of ${count} generator cases failed")
endif()
message (STATUS "all ${count} generator cases passed")
