# Configures the fixture project with each way of linking and checks the layering check's verdict:
# cmake -DFIXTURE=<dir> -DWORK=<dir> -DCMAKE_DIR=<dir> -P check_layers.cmake
foreach(mode none direct through)
    set(build ${WORK}/${mode})
    file(REMOVE_RECURSE ${build})
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${FIXTURE} -B ${build} -DFIXTURE_LINK=${mode}
                            -DPARDEEL_CMAKE_DIR=${CMAKE_DIR}
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(mode STREQUAL "none")
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "a project without upward links failed the check:\n${err}")
        endif()
    else()
        if(result EQUAL 0)
            message(FATAL_ERROR "an upward link (${mode}) passed the check")
        endif()
        if(NOT err MATCHES "low_lib -> [^\n]*high_lib \\(layer 1 links layer 2\\)")
            message(FATAL_ERROR "an upward link (${mode}) failed without naming the link:\n${err}")
        endif()
    endif()
endforeach()
