# Sanitizer builds (KALVANE_SANITIZE): a build directory of their own in which
# every target, JUCE's modules and the plug-in included, is compiled with
#
#     address     AddressSanitizer + UndefinedBehaviorSanitizer, halting at the
#                 first error of either
#     thread      ThreadSanitizer
#
# tools/sanitize.sh configures, builds and runs them.

if (KALVANE_SANITIZE STREQUAL "address")
    set (kalvaneSanitizers -fsanitize=address,undefined -fno-sanitize-recover=all)
elseif (KALVANE_SANITIZE STREQUAL "thread")
    set (kalvaneSanitizers -fsanitize=thread)
else()
    message (FATAL_ERROR "KALVANE_SANITIZE is \"address\" or \"thread\", not \"${KALVANE_SANITIZE}\"")
endif()

add_compile_options (${kalvaneSanitizers} -fno-omit-frame-pointer)
add_link_options (${kalvaneSanitizers})
