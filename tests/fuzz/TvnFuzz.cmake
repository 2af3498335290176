# Fuzz targets, two ways from one call:
#
# - In the test build (TVN_FUZZ off, the default) each target is the harness
#   compiled with the program's own compiler and flags and linked against the
#   program's libraries and a small driver (corpus_driver.cpp) that runs it
#   once on an empty input and once on every file of its seed corpus. The
#   sanitizer build checks every stored input that way, with no source
#   compiled twice.
# - In the fuzz build (TVN_FUZZ on; scripts/fuzz configures its own tree)
#   every program source (src/**/*.cpp) is compiled with clang, instrumented
#   for libFuzzer and the sanitizers, into one archive: this keeps the program
#   compiling with clang (an error there fails the build) and gives every fuzz
#   target the whole program to link against. Without a clang that can link
#   libFuzzer every fuzz test is reported as skipped.
#
# tvn_add_fuzzer(TestName harness.cpp [sources relative to src/ ...])
#   The harness and what it needs of the program. In the fuzz build the
#   archive's objects of the sources named (usually none) are linked first;
#   the test build links the program's libraries, which hold them. Seeds are
#   read from the folder seeds/<TestName> beside the harness when it exists.
#   In the fuzz build each CTest run fuzzes for TVN_FUZZ_SECONDS from a fresh
#   working corpus, and a finding leaves its input as fuzz-crash-* in the
#   build folder.
#   A harness finds the default data folder beside the program at
#   TVN_RUNTIME_DIR.

option(TVN_FUZZ "Build the fuzz targets with clang's libFuzzer instead of the seed driver" OFF)
set(TVN_FUZZ_SECONDS 2 CACHE STRING "Seconds each fuzz test runs under CTest")

# Every fuzz target of the build, for scripts/fuzz to build alone.
add_custom_target(tvn_fuzz_targets)

if(NOT TVN_FUZZ)
    add_library(tvn_fuzz_corpus_driver OBJECT ${CMAKE_CURRENT_LIST_DIR}/corpus_driver.cpp)
endif()

set(TVN_FUZZ_USABLE OFF)
if(TVN_FUZZ)
    find_program(TVN_CLANGXX NAMES clang++ clang++-14)
endif()
if(TVN_FUZZ AND TVN_CLANGXX)
    set(probe ${CMAKE_BINARY_DIR}/fuzz_probe.cpp)
    file(WRITE ${probe} "#include <cstdint>\n#include <cstddef>\n"
         "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
    execute_process(COMMAND ${TVN_CLANGXX} -fsanitize=fuzzer,address ${probe}
                            -o ${CMAKE_BINARY_DIR}/fuzz_probe
                    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
    if(probe_result EQUAL 0)
        set(TVN_FUZZ_USABLE ON)
    else()
        message(STATUS "No clang with libFuzzer: the fuzz tests will be skipped")
    endif()
endif()

# Line tables are all a finding's stack needs.
set(TVN_FUZZ_FLAGS -std=c++20 -gline-tables-only -O1 -ffp-contract=off
                   -fsanitize=address,undefined -fno-sanitize-recover=undefined)
if(TVN_WERROR)
    list(APPEND TVN_FUZZ_FLAGS -Werror)
endif()

if(TVN_FUZZ_USABLE)
    pkg_check_modules(TVN_FUZZ_PKG REQUIRED sdl2 epoxy libjpeg freetype2 fontconfig vorbis ogg)
    get_filename_component(squish_dir ${SQUISH_INCLUDE_DIR} ABSOLUTE)
    set(TVN_FUZZ_INCLUDES -I${PROJECT_SOURCE_DIR}/src -I${squish_dir})
    foreach(dir ${TVN_FUZZ_PKG_INCLUDE_DIRS})
        list(APPEND TVN_FUZZ_INCLUDES -I${dir})
    endforeach()

    # Parsing the standard headers is most of an object's cost: they are
    # parsed once, with the objects' own flags, into a precompiled header.
    set(std_pch ${CMAKE_BINARY_DIR}/clang_objects/std_headers.hpp.pch)
    add_custom_command(
        OUTPUT ${std_pch}
        COMMAND ${TVN_CLANGXX} ${TVN_FUZZ_FLAGS} -fsanitize=fuzzer-no-link -x c++-header
                ${CMAKE_CURRENT_LIST_DIR}/std_headers.hpp -o ${std_pch}
        DEPENDS ${CMAKE_CURRENT_LIST_DIR}/std_headers.hpp
        COMMENT "Precompiling the standard headers with clang"
        VERBATIM)
    file(GLOB_RECURSE program_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.cpp)
    set(objects "")
    set(main_object "")
    foreach(source ${program_sources})
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/src ${source})
        set(object ${CMAKE_BINARY_DIR}/clang_objects/${relative}.o)
        get_filename_component(object_dir ${object} DIRECTORY)
        file(MAKE_DIRECTORY ${object_dir})
        add_custom_command(
            OUTPUT ${object}
            COMMAND ${TVN_CLANGXX} ${TVN_FUZZ_FLAGS} -fsanitize=fuzzer-no-link
                    -include-pch ${std_pch} ${TVN_FUZZ_INCLUDES} -MD -MF ${object}.d
                    -c ${source} -o ${object}
            DEPENDS ${source} ${std_pch}
            DEPFILE ${object}.d
            COMMENT "Compiling ${relative} with clang"
            VERBATIM)
        if(relative STREQUAL "main.cpp")
            set(main_object ${object}) # compiled to check it, never archived
        else()
            list(APPEND objects ${object})
        endif()
    endforeach()
    # The built-in demonstration replay's source, which the data builder
    # writes, belongs to the program too.
    set(object ${CMAKE_BINARY_DIR}/clang_objects/builtin_replay.cpp.o)
    add_custom_command(
        OUTPUT ${object}
        COMMAND ${TVN_CLANGXX} ${TVN_FUZZ_FLAGS} -fsanitize=fuzzer-no-link
                ${TVN_FUZZ_INCLUDES} -c ${TVN_BUILTIN_REPLAY_SOURCE} -o ${object}
        DEPENDS ${TVN_BUILTIN_REPLAY_SOURCE}
        COMMENT "Compiling the built-in replay with clang"
        VERBATIM)
    list(APPEND objects ${object})
    set(TVN_CLANG_ARCHIVE ${CMAKE_BINARY_DIR}/clang_objects/libtvn_clang.a)
    add_custom_command(
        OUTPUT ${TVN_CLANG_ARCHIVE}
        COMMAND ${CMAKE_COMMAND} -E rm -f ${TVN_CLANG_ARCHIVE}
        COMMAND ${CMAKE_AR} qcs ${TVN_CLANG_ARCHIVE} ${objects}
        DEPENDS ${objects}
        COMMENT "Archiving the program built with clang"
        VERBATIM)
    add_custom_target(tvn_clang_build ALL DEPENDS ${TVN_CLANG_ARCHIVE} ${main_object})
    add_dependencies(tvn_clang_build default_data)
    add_dependencies(tvn_fuzz_targets tvn_clang_build)
    set(TVN_FUZZ_LINK ${TVN_CLANG_ARCHIVE} ${TVN_FUZZ_PKG_LDFLAGS} ${SQUISH_LIBRARY} ${GOMP_LIBRARY} -ldl -pthread)
endif()

function(tvn_add_fuzzer test_name harness)
    set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/seeds/${test_name})
    if(NOT IS_DIRECTORY ${seeds})
        set(seeds "")
    endif()
    set(harness ${CMAKE_CURRENT_SOURCE_DIR}/${harness})
    set(fuzzer ${CMAKE_CURRENT_BINARY_DIR}/${test_name})
    set(environment "ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0;OMP_NUM_THREADS=1")
    if(NOT TVN_FUZZ)
        add_executable(${test_name}_build ${harness} $<TARGET_OBJECTS:tvn_fuzz_corpus_driver>)
        target_link_libraries(${test_name}_build PRIVATE tvn_lib)
        target_include_directories(${test_name}_build PRIVATE ${SQUISH_INCLUDE_DIR})
        target_compile_definitions(${test_name}_build PRIVATE TVN_RUNTIME_DIR="${TVN_RUNTIME_DIR}")
        set_target_properties(${test_name}_build PROPERTIES
                              RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                              OUTPUT_NAME ${test_name})
        add_dependencies(tvn_fuzz_targets ${test_name}_build)
        add_test(NAME ${test_name} COMMAND ${test_name}_build ${seeds})
        set_tests_properties(${test_name} PROPERTIES LABELS fuzz TIMEOUT 300
                             ENVIRONMENT "${environment}")
        return()
    endif()
    if(NOT TVN_FUZZ_USABLE)
        add_test(NAME ${test_name} COMMAND sh -c "echo 'no fuzz targets in this build'; exit 77")
        set_tests_properties(${test_name} PROPERTIES SKIP_RETURN_CODE 77)
        return()
    endif()
    # The archive's objects, compiled with the same flags, stand for the
    # sources named: nothing is compiled twice.
    set(objects "")
    foreach(s ${ARGN})
        list(APPEND objects ${CMAKE_BINARY_DIR}/clang_objects/${s}.o)
    endforeach()
    add_custom_command(
        OUTPUT ${fuzzer}
        COMMAND ${TVN_CLANGXX} ${TVN_FUZZ_FLAGS} -fsanitize=fuzzer ${TVN_FUZZ_INCLUDES}
                "-DTVN_RUNTIME_DIR=\"${TVN_RUNTIME_DIR}\""
                -MD -MF ${fuzzer}.d ${harness} ${objects} ${TVN_FUZZ_LINK} -o ${fuzzer}
        DEPENDS ${harness} ${TVN_CLANG_ARCHIVE}
        DEPFILE ${fuzzer}.d
        COMMENT "Building the fuzz target ${test_name} with clang"
        VERBATIM)
    add_custom_target(${test_name}_build ALL DEPENDS ${fuzzer})
    add_dependencies(tvn_fuzz_targets ${test_name}_build)
    # TVN_FUZZ_SECONDS in the environment overrides the configured time
    # (scripts/fuzz); no timeout of its own, as the run ends itself.
    set(work ${CMAKE_CURRENT_BINARY_DIR}/corpus_${test_name})
    add_test(NAME ${test_name}
             COMMAND sh -c "rm -rf \"$0\" && mkdir -p \"$0/corpus\" && cd \"$0\" && exec \"$1\" \
-max_total_time=\"\${TVN_FUZZ_SECONDS:-$3}\" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
-artifact_prefix=\"$2/fuzz-\" corpus $4"
                     ${work} ${fuzzer} ${CMAKE_CURRENT_BINARY_DIR} ${TVN_FUZZ_SECONDS} ${seeds})
    set_tests_properties(${test_name} PROPERTIES LABELS fuzz ENVIRONMENT "${environment}")
endfunction()
