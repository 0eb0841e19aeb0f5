# q_pch(TARGET lib|test): with Q_PCH, TARGET takes its precompiled header from the one every library (or every test
# program) shares. The header is the same for all of them, so making it once per target only repeated seconds of
# compiling in each. Libraries and test programs keep separate ones: a header is only valid with the options it
# was made with, and the two differ in optimisation (-O0 for the tests' code) and position-independence.
function(q_pch target kind)
  if(NOT Q_PCH)
    return()
  endif()
  set(owner q_pch_${kind})
  if(NOT TARGET ${owner})
    add_library(${owner} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_anchor.cpp)
    # Every library and test program links the threads (-pthread defines a macro the header must agree on).
    target_link_libraries(${owner} PRIVATE Threads::Threads)
    if(kind STREQUAL "lib")
      target_precompile_headers(${owner} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_std.h)
    else()
      # Compiled as the test programs are: position-independent for an executable, their optimisation level.
      set_target_properties(${owner} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${owner} PRIVATE -fPIE ${Q_TEST_COMPILE_OPTIONS})
      target_link_libraries(${owner} PRIVATE GTest::gtest)
      target_precompile_headers(${owner} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_std.h <gtest/gtest.h>)
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
endfunction()

# q_library(NAME TYPE DIR... LIBS lib...): a library of every .cpp under the given folders.
# Globbing keeps the build files out of the way of parallel work on separate units.
function(q_library name type)
  cmake_parse_arguments(Q "" "" "DIRS;LIBS" ${ARGN})
  set(sources)
  foreach(dir ${Q_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${Q_LIBS})
  else()
    add_library(${name} ${type} ${sources})
    target_link_libraries(${name} PUBLIC ${Q_LIBS})
    q_pch(${name} lib)
  endif()
endfunction()

set(Q_TEST_COMPILE_OPTIONS $<$<CONFIG:Debug>:-O0>)

# q_test(NAME DIR [SHARDS n|each] LIBS lib...): one GoogleTest executable of every .cpp under DIR, run by ctest in n
# shards, or each test alone (tests/ctest_entries.cmake).
function(q_test name dir)
  cmake_parse_arguments(Q "" "SHARDS" "LIBS" ${ARGN})
  if(NOT Q_SHARDS)
    set(Q_SHARDS 1)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  # A build for a few suites only (the ThreadSanitizer build) compiles just the sources declaring them.
  if(Q_TEST_SUITES)
    set(chosen)
    foreach(source ${sources})
      file(STRINGS ${source} declares REGEX "^[ \t]*TEST(_F|_P)?\\((${Q_TEST_SUITES}),")
      if(declares)
        list(APPEND chosen ${source})
      endif()
    endforeach()
    set(sources ${chosen})
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  q_pch(${name} test)
  target_link_libraries(${name} PRIVATE ${Q_LIBS} test_support GTest::gtest GTest::gtest_main Threads::Threads)
  # The tests' own code is compiled without optimisation: with the sanitizers, optimising it took three quarters of
  # the build, and the time the tests run goes to the libraries, which stay optimised. The sanitizers check it all.
  target_compile_options(${name} PRIVATE ${Q_TEST_COMPILE_OPTIONS})
  target_compile_definitions(${name} PRIVATE
    Q_SOURCE_DIR="${PROJECT_SOURCE_DIR}" Q_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # After each build the program's list of tests is written beside it; ctest makes its entries from the lists.
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/run_gtest.py
            --list ${CMAKE_CURRENT_BINARY_DIR}/${name}.tests -- $<TARGET_FILE:${name}>
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY q_test_programs "${name}|${Q_SHARDS}|$<TARGET_FILE:${name}>")
endfunction()

# q_form_descriptions(TARGET FILE...): the stored form descriptions of TARGET's forms, text files beside their code
# (`forms/<name>.dfm`), built in as text constants. Each becomes `<name>.dfm.inc` in the target's build folder,
# defining `const char k<Name>Dfm[]` (`about_form.dfm` gives kAboutFormDfm) for the unit that registers it in the
# resource store. Editing a description reconfigures, as a changed source file rebuilds.
function(q_form_descriptions target)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/form_descriptions)
  foreach(file ${ARGN})
    get_filename_component(stem ${file} NAME_WE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} text)
    if(text MATCHES "\\)dfm\"")
      message(FATAL_ERROR "${file}: the text )dfm\" would end the raw string it is built into")
    endif()
    set(name "")
    string(REPLACE "_" ";" words "${stem}")
    foreach(word ${words})
      string(SUBSTRING "${word}" 0 1 first)
      string(SUBSTRING "${word}" 1 -1 rest)
      string(TOUPPER "${first}" first)
      string(APPEND name "${first}${rest}")
    endforeach()
    file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${file})
    # Written beside, then copied only when it changed, so that an unchanged description rebuilds nothing.
    file(WRITE ${out_dir}/${stem}.dfm.inc.new
         "// Made by CMake from ${shown}.\nconst char k${name}Dfm[] = R\"dfm(${text})dfm\";\n")
    configure_file(${out_dir}/${stem}.dfm.inc.new ${out_dir}/${stem}.dfm.inc COPYONLY)
  endforeach()
  target_include_directories(${target} PRIVATE ${out_dir})
endfunction()
