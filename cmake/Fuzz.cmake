# Fuzz build (KALVANE_BUILD_FUZZ): a build directory of its own, configured with
# clang, in which every target is compiled with libFuzzer's coverage hooks and
# with AddressSanitizer and UndefinedBehaviorSanitizer. JUCE's modules are
# compiled into the plug-in's shared code here, so its XML parser and ValueTree
# give the fuzzer coverage feedback too. Only the fuzz targets are meant to be
# built in it:
#
#     cmake --build build-fuzz --target state_chunk_fuzzer
#
# tools/fuzz.sh configures, builds and runs it.

if (NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
    message (FATAL_ERROR "KALVANE_BUILD_FUZZ needs clang and clang++ (libFuzzer): "
                         "configure with -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
endif()

# Undefined behaviour ends the run like a crash instead of printing and going on.
set (kalvaneSanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined)

add_compile_options (-fsanitize=fuzzer-no-link ${kalvaneSanitizers} -fno-omit-frame-pointer)
add_link_options (${kalvaneSanitizers})

# The state chunk restore, fed with arbitrary bytes, on the plug-in's shared code.
add_executable (state_chunk_fuzzer ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/StateChunkFuzzer.cpp)
target_include_directories (state_chunk_fuzzer PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/support)
target_link_libraries (state_chunk_fuzzer PRIVATE kalvane_warnings)
kalvane_use_shared_code (state_chunk_fuzzer)
target_link_options (state_chunk_fuzzer PRIVATE -fsanitize=fuzzer)
