# Helpers shared by every folder's CMakeLists.txt.

# A precompiled header of the Qt headers most files use, built once and reused by the
# libraries and tests that link the same Qt modules.
add_library(pardeel_pch_qt STATIC ${CMAKE_CURRENT_LIST_DIR}/pch_dummy.cpp)
target_link_libraries(pardeel_pch_qt PUBLIC Qt5::Core Qt5::Gui Qt5::Widgets)
# Named as system headers, so the header CMake generates holds no path of this checkout: the
# precompiled header of another checkout's build then comes from the compiler cache unchanged, and
# with it every object compiled against it.
target_precompile_headers(pardeel_pch_qt PRIVATE <QtCore> <QtGui> <QtWidgets>)
set_target_properties(pardeel_pch_qt PROPERTIES AUTOMOC OFF)

# The tests' precompiled header: the same Qt headers and the header naming the run's folders. A
# header forced onto the command line ahead of a precompiled one would keep the compiler from
# using it at all (it must come first), so the folders' header is part of it. Qt's test module
# stays out: its headers test which other Qt modules a test links, and tests link different ones.
add_library(pardeel_pch_tests STATIC ${CMAKE_CURRENT_LIST_DIR}/pch_dummy.cpp)
target_link_libraries(pardeel_pch_tests PUBLIC Qt5::Core Qt5::Gui Qt5::Widgets)
target_precompile_headers(pardeel_pch_tests PRIVATE <QtCore> <QtGui> <QtWidgets> <tests/support/testpaths.h>)
set_target_properties(pardeel_pch_tests PROPERTIES AUTOMOC OFF)

# Batched compilation of the libraries in the test builds (the test, sanitizer and fuzz builds):
# each library's sources are compiled a batch at a time, one file including several sources,
# which parses the headers they share once per batch instead of once per source. The batch files
# name their sources by paths relative to themselves, so a build in another checkout of the same
# commit compiles the same text and takes its objects from the compiler cache (CMake's own unity
# files name them by absolute path). The program users build compiles file by file as before.
# A source stays out of the batches with the SKIP_UNITY_BUILD_INCLUSION source property (or when
# it has compile options, definitions or include folders of its own, or skips the precompiled
# header); a library stays out with pardeel_library's NO_UNITY or by being named in
# PARDEEL_UNITY_SKIP or below. The file-local names (static functions, anonymous namespaces) of one
# library's sources must therefore be distinct across the whole library, not only within a batch:
# batch membership shifts as files are added. scripts/unity-check.py compiles each library as one
# batch to find clashes.
# CMake's own unity build (CMAKE_UNITY_BUILD), where asked for, replaces these batches.
option(PARDEEL_UNITY "Compile the libraries' sources in batches in the test build (PARDEEL_TEST_BUILD)" ON)
if(PARDEEL_UNITY AND PARDEEL_TEST_BUILD AND NOT CMAKE_UNITY_BUILD)
    set(pardeel_unity ON)
else()
    set(pardeel_unity OFF)
endif()
set(PARDEEL_UNITY_BATCH_SIZE 12 CACHE STRING "Sources per batch file of PARDEEL_UNITY")
set(PARDEEL_UNITY_SKIP "" CACHE STRING "Libraries compiled file by file despite PARDEEL_UNITY")
# Libraries whose sources clash when compiled as one batch (scripts/unity-check.py): none now.
set(pardeel_unity_clashing)

# Writes FILE with CONTENT unless it holds that already, so a new configuration rebuilds nothing
# that did not change.
function(pardeel_write_if_changed file content)
    if(EXISTS ${file})
        file(READ ${file} old)
        if(old STREQUAL content)
            return()
        endif()
    endif()
    file(WRITE ${file} "${content}")
endfunction()

# pardeel_unity_batches(NAME): replaces the compiled sources of library NAME by batch files in
# the build folder. Runs at the end of the library's folder (deferred by pardeel_library), so
# sources and source properties set after pardeel_library count.
function(pardeel_unity_batches name)
    get_target_property(sources ${name} SOURCES)
    set(batch_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}_unity)
    set(cxx)
    set(c)
    foreach(src ${sources})
        if(src MATCHES "\\$<")
            continue()
        endif()
        get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        get_filename_component(ext ${abs} LAST_EXT)
        if(ext MATCHES "^\\.(cpp|cc|cxx)$")
            set(lang cxx)
            set(language CXX)
        elseif(ext STREQUAL ".c")
            set(lang c)
            set(language C)
        else()
            continue()
        endif()
        get_source_file_property(keep ${abs} LANGUAGE)
        if(keep AND NOT keep STREQUAL language)
            continue()
        endif()
        set(keep ON)
        foreach(prop GENERATED HEADER_FILE_ONLY SKIP_UNITY_BUILD_INCLUSION SKIP_PRECOMPILE_HEADERS COMPILE_OPTIONS
                     COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
            get_source_file_property(value ${abs} ${prop})
            if(value)
                set(keep OFF)
            endif()
        endforeach()
        if(keep AND NOT abs MATCHES "^${CMAKE_BINARY_DIR}/")
            file(RELATIVE_PATH rel ${batch_dir} ${abs})
            list(APPEND ${lang} ${rel})
        endif()
    endforeach()
    set(batches)
    set(batched)
    foreach(lang cxx c)
        if(lang STREQUAL "cxx")
            set(suffix cpp)
        else()
            set(suffix c)
        endif()
        # The sources in their sorted order, cut into batches of at most the batch size whose
        # sizes differ by one at most.
        list(SORT ${lang})
        list(LENGTH ${lang} count)
        if(count LESS 2)
            continue()
        endif()
        math(EXPR nbatches "(${count} + ${PARDEEL_UNITY_BATCH_SIZE} - 1) / ${PARDEEL_UNITY_BATCH_SIZE}")
        set(index 0)
        set(start 0)
        while(index LESS nbatches)
            math(EXPR n "(${count} - ${start}) / (${nbatches} - ${index})")
            list(SUBLIST ${lang} ${start} ${n} part)
            math(EXPR start "${start} + ${n}")
            set(content "/* Generated by pardeel_library: a batch of ${name}'s sources. */\n")
            foreach(rel ${part})
                string(APPEND content "#include \"${rel}\"\n")
                get_filename_component(abs ${batch_dir}/${rel} ABSOLUTE)
                list(APPEND batched ${abs})
            endforeach()
            set(file ${batch_dir}/batch_${index}.${suffix})
            pardeel_write_if_changed(${file} "${content}")
            list(APPEND batches ${file})
            math(EXPR index "${index} + 1")
        endwhile()
    endforeach()
    # Batches left from a configuration with more of them.
    file(GLOB old ${batch_dir}/batch_*)
    foreach(f ${old})
        if(NOT f IN_LIST batches)
            file(REMOVE ${f})
        endif()
    endforeach()
    if(NOT batches)
        return()
    endif()
    # The sources stay in the target, for moc (which still reads them for the files they include)
    # and for editors; only the batches are compiled.
    set_source_files_properties(${batched} PROPERTIES HEADER_FILE_ONLY ON)
    set_source_files_properties(${batches} PROPERTIES SKIP_AUTOGEN ON)
    target_sources(${name} PRIVATE ${batches})
endfunction()

# pardeel_library(NAME [QT] [FLAT] [NO_UNITY] [DIRS dir ...] [EXCLUDE file ...])
# Builds a library (static; shared in the test build) from every .cpp/.h/.ui/.qrc below the
# calling folder (or the folders named), so adding a file needs no edit here. QT adds the shared
# Qt precompiled header; FLAT takes the folders' own files only, not their subfolders; EXCLUDE
# leaves out files (relative to the calling folder) that another library of the folder builds;
# NO_UNITY compiles the sources one by one even where PARDEEL_UNITY batches them.
function(pardeel_library name)
    cmake_parse_arguments(ARG "QT;FLAT;NO_UNITY" "" "DIRS;EXCLUDE" ${ARGN})
    if(NOT ARG_DIRS)
        set(ARG_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    set(files)
    foreach(d ${ARG_DIRS})
        if(ARG_FLAT)
            file(GLOB found CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c ${d}/*.h ${d}/*.ui ${d}/*.qrc)
        else()
            file(GLOB_RECURSE found CONFIGURE_DEPENDS
                 ${d}/*.cpp ${d}/*.c ${d}/*.h ${d}/*.ui ${d}/*.qrc)
        endif()
        list(APPEND files ${found})
    endforeach()
    foreach(e ${ARG_EXCLUDE})
        list(REMOVE_ITEM files ${CMAKE_CURRENT_SOURCE_DIR}/${e})
    endforeach()
    add_library(${name} ${PARDEEL_LIBRARY_TYPE} ${files})
    if(ARG_QT)
        target_link_libraries(${name} PUBLIC Qt5::Core Qt5::Gui Qt5::Widgets)
        target_precompile_headers(${name} REUSE_FROM pardeel_pch_qt)
    endif()
    if(pardeel_unity AND NOT ARG_NO_UNITY AND NOT name IN_LIST PARDEEL_UNITY_SKIP
       AND NOT name IN_LIST pardeel_unity_clashing)
        cmake_language(EVAL CODE "cmake_language(DEFER CALL pardeel_unity_batches [[${name}]])")
    endif()
endfunction()

# The shared folder with the corpus of real PDFs and the render comparison tools: beside the
# checkout, or beside the main checkout when this is a git worktree.
set(pardeel_shared_default ${CMAKE_SOURCE_DIR}/../shared)
if(NOT EXISTS ${pardeel_shared_default})
    execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} rev-parse --path-format=absolute --git-common-dir
                    OUTPUT_VARIABLE pardeel_git_common OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(pardeel_git_common)
        get_filename_component(pardeel_main_checkout ${pardeel_git_common} DIRECTORY)
        if(EXISTS ${pardeel_main_checkout}/../shared)
            set(pardeel_shared_default ${pardeel_main_checkout}/../shared)
        endif()
    endif()
endif()
set(PARDEEL_SHARED_DIR ${pardeel_shared_default} CACHE PATH "Folder holding corpus/ and tools/ for the tests")
set(PARDEEL_CORPUS_DIR ${PARDEEL_SHARED_DIR}/corpus)

# Qt's test module puts the build folder on every test's command line, for QFINDTESTDATA; the
# tests name their files from the checkout instead, and the compiler cache then serves another
# checkout too.
if(TARGET Qt5::Test)
    get_target_property(pardeel_qttest_defs Qt5::Test INTERFACE_COMPILE_DEFINITIONS)
    if(pardeel_qttest_defs)
        list(FILTER pardeel_qttest_defs EXCLUDE REGEX "^QT_TESTCASE_BUILDDIR=")
        set_target_properties(Qt5::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${pardeel_qttest_defs}")
    endif()
endif()

# Window tests run their command under an X server of their own, on a display the server picks
# itself, so tests started together never share or race for a display.
set(PARDEEL_XVFB_RUN ${CMAKE_SOURCE_DIR}/tests/support/xvfb-private.py)

# pardeel_skip_pch_for_empty_mocs(TARGET source-or-library ...)
# AUTOMOC gives every target a mocs_compilation.cpp, which collects the moc output of the headers
# that declare QObjects; most tests have none, and then the file is empty but would still load
# the 200 MB precompiled header (about a second of CPU per test). When no header that moc would
# read (one listed, a source's header beside it, or one a linked interface library lists) declares
# a QObject, the empty file is built without the precompiled header.
function(pardeel_skip_pch_for_empty_mocs name)
    set(headers)
    foreach(item ${ARGN})
        if(TARGET ${item})
            get_target_property(type ${item} TYPE)
            if(type STREQUAL "INTERFACE_LIBRARY")
                get_target_property(iface ${item} INTERFACE_SOURCES)
                if(iface)
                    list(APPEND headers ${iface})
                endif()
            endif()
            continue()
        endif()
        get_filename_component(abs ${item} ABSOLUTE)
        get_filename_component(dir ${abs} DIRECTORY)
        get_filename_component(base ${abs} NAME_WLE)
        file(GLOB beside ${dir}/${base}.h* ${dir}/${base}_p.h*)
        list(APPEND headers ${abs} ${beside})
    endforeach()
    foreach(h ${headers})
        if(h MATCHES "\\.(h|hh|hpp|hxx|h\\+\\+)$" AND EXISTS ${h})
            file(STRINGS ${h} qobjects REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
            if(qobjects)
                return()
            endif()
        endif()
    endforeach()
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# pardeel_add_test(NAME SOURCES a.cpp ... LIBS lib ... [LABELS l ...] [TIMEOUT s] [NO_PCH] [NO_WIDGETS])
# A QtTest program registered with CTest (NO_PCH: without the shared Qt precompiled header;
# NO_WIDGETS: without Qt's widget module of its own, and so without that header too).
# Widgets run offscreen and every test gets its own home, settings, data, runtime and temporary
# folders, so nothing touches the user's real files and no test meets another test, or a copy of
# the program the user runs, through a shared folder, socket or memory key. CTest's timeout is
# the only limit: QtTest's own limit per test function is lifted.
function(pardeel_add_test name)
    cmake_parse_arguments(ARG "NO_PCH;NO_WIDGETS" "TIMEOUT" "SOURCES;LIBS;LABELS;ARGS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt5::Test Qt5::Core Qt5::Gui)
    if(ARG_NO_WIDGETS)
        set(ARG_NO_PCH ON)
    else()
        target_link_libraries(${name} PRIVATE Qt5::Widgets)
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
    # PARDEEL_SOURCE_DIR, PARDEEL_BINARY_DIR and PARDEEL_CORPUS_DIR come from the run, not the
    # compiler's command line, so another checkout's build reuses the cached objects. The Qt
    # headers and the header declaring them come precompiled; without the precompiled header the
    # header is forced in.
    if(ARG_NO_PCH)
        target_compile_options(${name} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/support/testpaths.h)
    else()
        target_precompile_headers(${name} REUSE_FROM pardeel_pch_tests)
        pardeel_skip_pch_for_empty_mocs(${name} ${ARG_SOURCES} ${ARG_LIBS})
    endif()
    target_link_libraries(${name} PRIVATE pardeel_testpaths)
    add_test(NAME ${name} COMMAND ${name} ${ARG_ARGS})
    set(home ${CMAKE_BINARY_DIR}/tests/home/${name})
    file(MAKE_DIRECTORY ${home}/config ${home}/data ${home}/cache ${home}/runtime ${home}/tmp)
    file(CHMOD ${home}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=${home};TMPDIR=${home}/tmp;XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_CACHE_HOME=${home}/cache;XDG_RUNTIME_DIR=${home}/runtime;PARDEEL_TEST_HOME=${home};PARDEEL_CREDENTIALS=memory;QTEST_FUNCTION_TIMEOUT=86400000")
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
        # Tests labelled "sanitize" are also built and run in the sanitizer build of CI.
        if("sanitize" IN_LIST ARG_LABELS)
            set_property(GLOBAL APPEND PROPERTY PARDEEL_SANITIZE_TESTS ${name})
        endif()
    endif()
    # The limit is a guard against hangs only: tests wait for what they check, and a busy two-core
    # machine runs them several times slower than a quiet one, so no limit is below 1500 s.
    if(ARG_TIMEOUT AND ARG_TIMEOUT GREATER 1500)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    else()
        set_tests_properties(${name} PROPERTIES TIMEOUT 1500)
    endif()
endfunction()
