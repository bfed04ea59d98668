# kb_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [TIMEOUT <seconds>])
# One GoogleTest executable registered as one CTest test, run from the build tree. Every test has a
# time limit, so that a hang fails under the test's name instead of stalling the run: three minutes
# unless the test names its own, several times what the slowest of them takes on a machine loaded
# far beyond its processors. The test is told its limit (KB_TEST_TIME_LIMIT, in seconds), so that
# its waits for a slow start can last as long as the limit allows: name it here, never in a
# set_tests_properties of the test's own.
function(kb_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 180)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    KB_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KB_SHARED_DATA_DIR="${PROJECT_SOURCE_DIR}/../shared/data")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT_MODIFICATION "KB_TEST_TIME_LIMIT=set:${T_TIMEOUT}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  # Programs in real windows run one at a time: each brings up its own display, bus and web engine,
  # and a page that several of them starve of processor time answers its inspector late.
  if("gui" IN_LIST T_LABELS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK desktop)
  endif()
endfunction()

# Adds every direct subdirectory of the current source directory that holds a CMakeLists.txt,
# so that each area owns its own list file.
function(kb_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
