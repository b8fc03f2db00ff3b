# The flags Debian builds its own packages with, hardening included: dpkg-buildflags with
# hardening=+all (_FORTIFY_SOURCE, the strong stack protector, relocations read-only and bound
# at start), so that the package's program carries the same protections. Debian 12's dpkg does
# not yet give the stack clash protection that later ones add, so it is added here; control-flow
# protection and PIE are its gcc's defaults. Included for the normal Linux tree only: the
# sanitized one keeps its own instrumentation.
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
    message(FATAL_ERROR "dpkg-buildflags is missing: apt-get install dpkg-dev")
endif()

function(kestrine_debian_flags variable result)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${DPKG_BUILDFLAGS} --get ${variable}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(${result} ${flags} PARENT_SCOPE)
endfunction()

kestrine_debian_flags(CPPFLAGS debian_preprocessor_flags)
kestrine_debian_flags(CXXFLAGS debian_compile_flags)
kestrine_debian_flags(LDFLAGS debian_link_flags)
set(debian_hardening_flags ${debian_preprocessor_flags} ${debian_compile_flags})
if(NOT "-fstack-clash-protection" IN_LIST debian_hardening_flags)
    list(APPEND debian_hardening_flags -fstack-clash-protection)
endif()
# The build type chooses the optimisation and the debug information, after these. The source
# path mapping serves reproducible packages, not hardening, and would keep ccache from sharing
# objects between checkouts and the debugger from finding the sources.
list(REMOVE_ITEM debian_hardening_flags -g -O2)
list(FILTER debian_hardening_flags EXCLUDE REGEX "^-ffile-prefix-map=")
message(STATUS "Debian's build flags: ${debian_hardening_flags} ${debian_link_flags}")
add_compile_options(${debian_hardening_flags})
add_link_options(${debian_link_flags})
# The package tests expect the protections only of a tree built this way.
set(KESTRINE_HARDENED ON)
