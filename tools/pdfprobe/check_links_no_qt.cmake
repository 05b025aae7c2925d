# cmake -DREADELF=... -DFILE=... -P check_links_no_qt.cmake: fails when the program FILE needs a
# Qt library (the light tool links none; tools/pdfprobe/CMakeLists.txt).
execute_process(COMMAND ${READELF} -d ${FILE} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot read the shared libraries ${FILE} needs")
endif()
string(REGEX MATCHALL "NEEDED[^\n]*libQt5[A-Za-z]*" qt "${dynamic}")
if(qt)
    message(FATAL_ERROR "${FILE} links Qt, which the light tool must not load: ${qt}")
endif()
