# Benchmarks: programs that print figures. Built with everything else, never
# run by CTest.
add_executable (kalvane_bench ${CMAKE_CURRENT_SOURCE_DIR}/bench/KalvaneBench.cpp)
target_include_directories (kalvane_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/support)
target_compile_definitions (kalvane_bench PRIVATE KALVANE_PLUGIN_PATH="$<TARGET_FILE:Kalvane_VST>")
target_link_libraries (kalvane_bench PRIVATE kalvane_vsthost kalvane_warnings)
add_dependencies (kalvane_bench Kalvane_VST)

# The editor in an X window of the test host (Linux).
if (CMAKE_SYSTEM_NAME STREQUAL "Linux")
    add_executable (kalvane_editor_bench ${CMAKE_CURRENT_SOURCE_DIR}/bench/EditorBench.cpp)
    target_include_directories (kalvane_editor_bench PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/support)
    target_compile_definitions (kalvane_editor_bench PRIVATE KALVANE_PLUGIN_PATH="$<TARGET_FILE:Kalvane_VST>")
    target_link_libraries (kalvane_editor_bench PRIVATE kalvane_vsthost kalvane_warnings)
    add_dependencies (kalvane_editor_bench Kalvane_VST)
endif()
