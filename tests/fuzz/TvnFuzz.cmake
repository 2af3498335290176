# Fuzz targets need clang's libFuzzer while the program builds with g++, so each
# target is compiled by a custom command of its own from the harness and the
# program sources it needs. Without a clang that can link libFuzzer every fuzz
# test is reported as skipped.
#
# tvn_add_fuzzer(TestName harness.cpp [sources relative to src/ ...])
#   Seeds are read from the folder seeds/<TestName> beside the harness when it
#   exists. Each CTest run fuzzes for TVN_FUZZ_SECONDS (default 20) from a fresh
#   working corpus; a finding leaves its input as fuzz-crash-* in the build
#   folder.

set(TVN_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz test runs under CTest")

find_program(TVN_CLANGXX NAMES clang++ clang++-14)
set(TVN_FUZZ_USABLE OFF)
if(TVN_CLANGXX)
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

file(GLOB_RECURSE TVN_FUZZ_HEADERS ${PROJECT_SOURCE_DIR}/src/*.h)

function(tvn_add_fuzzer test_name harness)
    if(NOT TVN_FUZZ_USABLE)
        add_test(NAME ${test_name} COMMAND sh -c "echo 'clang with libFuzzer not found'; exit 77")
        set_tests_properties(${test_name} PROPERTIES SKIP_RETURN_CODE 77)
        return()
    endif()
    set(src ${PROJECT_SOURCE_DIR}/src)
    set(sources ${CMAKE_CURRENT_SOURCE_DIR}/${harness})
    foreach(s ${ARGN})
        list(APPEND sources ${src}/${s})
    endforeach()
    set(fuzzer ${CMAKE_CURRENT_BINARY_DIR}/${test_name})
    add_custom_command(
        OUTPUT ${fuzzer}
        COMMAND ${TVN_CLANGXX} -std=c++20 -g -O1 -ffp-contract=off
                -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
                -I${src} ${sources} -o ${fuzzer}
        DEPENDS ${sources} ${TVN_FUZZ_HEADERS}
        COMMENT "Building the fuzz target ${test_name} with clang"
        VERBATIM)
    add_custom_target(${test_name}_build ALL DEPENDS ${fuzzer})
    set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/seeds/${test_name})
    if(NOT IS_DIRECTORY ${seeds})
        set(seeds "")
    endif()
    set(work ${CMAKE_CURRENT_BINARY_DIR}/corpus_${test_name})
    add_test(NAME ${test_name}
             COMMAND sh -c "rm -rf \"$0\" && mkdir -p \"$0\" && exec \"$1\" -max_total_time=$3 \
-timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=\"$2/fuzz-\" \"$0\" $4"
                     ${work} ${fuzzer} ${CMAKE_CURRENT_BINARY_DIR} ${TVN_FUZZ_SECONDS} ${seeds})
    set_tests_properties(${test_name} PROPERTIES TIMEOUT 180
                         ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
endfunction()
