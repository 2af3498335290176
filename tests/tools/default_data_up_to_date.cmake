# After a build the default data folder is up to date: building its target again
# does not run the data builder, so starting the program from a built tree
# takes no time for it.
#   cmake -DBUILD_DIR=<build folder> -P default_data_up_to_date.cmake
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target default_data
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the build failed (${result}): ${out}${err}")
endif()
if(out MATCHES "Writing the default data folder")
    message(FATAL_ERROR "the data builder ran again without a change:\n${out}")
endif()
