# The host-level validator in CTest (labels "host" and "validate"): Kalvane,
# and the control plug-ins made for checking the validator itself, which it
# must pass (the clean one) or fail at the named case (the others).
set (kalvaneValidatorControls
    clean 0 ""
    nan 1 "^audio at .*FAILED: .*NaN or infinite"
    allocating 2 "^audio at .*FAILED: .*heap allocations inside process calls"
    chunk 3 "^state restored .*FAILED")

# A tiny VST 2 plug-in on our ABI headers, one build per fault.
function (kalvane_add_validator_control name fault)
    set (target kalvane_control_${name})
    add_library (${target} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/tests/validate/controls/ControlPlugin.cpp)
    target_include_directories (${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/platform)
    target_compile_definitions (${target} PRIVATE CONTROL_FAULT=${fault})
    target_compile_features (${target} PRIVATE cxx_std_17)
    target_link_libraries (${target} PRIVATE kalvane_warnings)
    set_target_properties (${target} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden)
endfunction()

set (kalvaneValidatorStrictness 5 CACHE STRING "Strictness of the validator runs in CTest (1..10)")

list (LENGTH kalvaneValidatorControls numControlFields)
math (EXPR lastControl "${numControlFields} / 3 - 1")

foreach (i RANGE ${lastControl})
    math (EXPR at "${i} * 3")
    list (GET kalvaneValidatorControls ${at} name)
    math (EXPR at "${at} + 1")
    list (GET kalvaneValidatorControls ${at} fault)
    math (EXPR at "${at} + 1")
    list (GET kalvaneValidatorControls ${at} failingCase)

    kalvane_add_validator_control (${name} ${fault})
    add_dependencies (kalvane_validate kalvane_control_${name})

    if (failingCase STREQUAL "")
        add_test (NAME validate_control_${name}
            COMMAND kalvane_validate $<TARGET_FILE:kalvane_control_${name}> --strictness 2)
    else()
        add_test (NAME validate_control_${name}
            COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/validate/expect-failure.sh "${failingCase}"
                    $<TARGET_FILE:kalvane_validate> $<TARGET_FILE:kalvane_control_${name}> --strictness 2)
    endif()

    set_tests_properties (validate_control_${name} PROPERTIES LABELS "host;validate" TIMEOUT 120)
endforeach()

add_dependencies (kalvane_validate Kalvane_VST)
# Known to fail until the model bounds its input: energy from one huge sample
# stays in its state for seconds.
set (kalvaneValidatorKnownFailures "a stray huge sample" CACHE STRING "Validator cases expected to fail on Kalvane for now (;-list of name starts)")
set (kalvaneKnownFailureArguments)
foreach (known ${kalvaneValidatorKnownFailures})
    list (APPEND kalvaneKnownFailureArguments --known-failure ${known})
endforeach()

add_test (NAME validate_kalvane
    COMMAND kalvane_validate $<TARGET_FILE:Kalvane_VST> --strictness ${kalvaneValidatorStrictness}
    ${kalvaneKnownFailureArguments})
# Its editor cases open the editor, which reads the user's settings under HOME:
# a home folder of the build's own.
file (MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/validate-home)
set_tests_properties (validate_kalvane PROPERTIES LABELS "host;validate" TIMEOUT 900
    ENVIRONMENT "HOME=${CMAKE_BINARY_DIR}/validate-home")
