# How the tests are built and run. Every program of the tests links
# ovexa_test_support: the program's code, Qt Test and the helpers that the
# tests of several folders share (tests/support/, included as "support/X.h").
#
#   ovexa_add_test(name ...)      a test that ctest runs
#   ovexa_add_lab_test(name ...)  a test that ctest runs inside scripts/lab
#   ovexa_add_bench(name ...)     a benchmark: built, run by hand
#
# Each builds its program from <name>.cpp and SOURCES, unless it runs a
# program built by another call (PROGRAM, with ARGS) or a command of its own
# (RUN). DEPENDS names targets built before the program; the test properties
# are those of set_tests_properties: ENVIRONMENT, LABELS, TIMEOUT,
# SKIP_RETURN_CODE, RUN_SERIAL, DISABLED.

set(_ovexa_test_flags RUN_SERIAL DISABLED)
set(_ovexa_test_values PROGRAM TIMEOUT SKIP_RETURN_CODE)
set(_ovexa_test_lists SOURCES DEPENDS ENVIRONMENT LABELS ARGS RUN SCREEN LAB)

# A program of the tests. LINK replaces ovexa_test_support for the few
# programs that must carry only the program's code, or only Qt.
function(ovexa_test_program name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPENDS;LINK")
    add_executable(${name} ${name}.cpp ${arg_SOURCES})
    if(arg_LINK)
        target_link_libraries(${name} PRIVATE ${arg_LINK})
    else()
        target_link_libraries(${name} PRIVATE ovexa_test_support)
    endif()
    if(arg_DEPENDS)
        add_dependencies(${name} ${arg_DEPENDS})
    endif()
endfunction()

# A benchmark program, not a test.
function(ovexa_add_bench name)
    ovexa_test_program(${name} ${ARGN})
endfunction()

# The test's program, built here unless PROGRAM or RUN names another; sets
# `program` in the caller to the target that the test runs (empty for RUN).
macro(_ovexa_test_build name)
    if(arg_RUN)
        set(program)
    elseif(arg_PROGRAM)
        set(program ${arg_PROGRAM})
    else()
        ovexa_test_program(${name} SOURCES ${arg_SOURCES} DEPENDS ${arg_DEPENDS})
        set(program ${name})
    endif()
endmacro()

function(_ovexa_test_properties name)
    if(DEFINED arg_ENVIRONMENT)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
    if(arg_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}")
    endif()
    foreach(value TIMEOUT SKIP_RETURN_CODE)
        if(DEFINED arg_${value})
            set_tests_properties(${name} PROPERTIES ${value} ${arg_${value}})
        endif()
    endforeach()
    foreach(flag ${_ovexa_test_flags})
        if(arg_${flag})
            set_tests_properties(${name} PROPERTIES ${flag} TRUE)
        endif()
    endforeach()
endfunction()

# A test. Its program runs offscreen unless ENVIRONMENT says otherwise;
# SCREEN <WIDTHxHEIGHT> <factor> runs it instead on a virtual X screen of that
# size at that scale (Xvfb without a window manager,
# tests/support/run-on-virtual-screen), for looks that depend on the display
# and are grabbed from it.
function(ovexa_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "${_ovexa_test_flags}" "${_ovexa_test_values}"
                          "${_ovexa_test_lists}")
    _ovexa_test_build(${name})
    if(arg_RUN)
        add_test(NAME ${name} COMMAND ${arg_RUN})
    elseif(arg_SCREEN)
        list(GET arg_SCREEN 0 size)
        list(GET arg_SCREEN 1 factor)
        add_test(NAME ${name}
                 COMMAND ${CMAKE_SOURCE_DIR}/tests/support/run-on-virtual-screen ${size}
                         $<TARGET_FILE:${program}> ${arg_ARGS})
        if(NOT DEFINED arg_ENVIRONMENT)
            set(arg_ENVIRONMENT QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=${factor})
        endif()
    else()
        add_test(NAME ${name} COMMAND ${program} ${arg_ARGS})
        if(NOT DEFINED arg_ENVIRONMENT)
            set(arg_ENVIRONMENT QT_QPA_PLATFORM=offscreen)
        endif()
    endif()
    _ovexa_test_properties(${name})
endfunction()

# A test run by scripts/lab among simulated devices: LAB holds the lab's
# arguments (--devices, --time-scale, --timeout, ...), in the order given.
function(ovexa_add_lab_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "${_ovexa_test_flags}" "${_ovexa_test_values}"
                          "${_ovexa_test_lists}")
    _ovexa_test_build(${name})
    if(arg_RUN)
        set(command ${arg_RUN})
    else()
        set(command $<TARGET_FILE:${program}> ${arg_ARGS})
    endif()
    add_test(NAME ${name}
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/lab --quiet ${arg_LAB} -- ${command})
    _ovexa_test_properties(${name})
endfunction()
