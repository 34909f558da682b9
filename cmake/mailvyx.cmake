# Helpers shared by every folder's CMakeLists.txt.
#
# mailvyx_library(<target> [SHARED] [SOURCES ...] [LINKS ...])
#   A library from the listed sources, or from every *.cpp in the folder when none are listed.
#   The folder's parent is on the include path, so code includes "<folder>/<header>.h".
# mailvyx_tests(<name> LINKS ...)
#   One test executable from the folder's tests/*_test.cpp, registered with CTest case by case.

function(mailvyx_library target)
  cmake_parse_arguments(ARG "SHARED" "" "SOURCES;LINKS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(ARG_SHARED)
    add_library(${target} SHARED ${ARG_SOURCES})
  else()
    add_library(${target} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LINKS})
endfunction()

function(mailvyx_tests name)
  if(NOT MAILVYX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LINKS;SOURCES" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  list(APPEND test_sources ${ARG_SOURCES})
  if(NOT test_sources)
    return()
  endif()
  add_executable(${name}_tests ${test_sources})
  target_link_libraries(${name}_tests PRIVATE ${ARG_LINKS} mailvyx_testsupport GTest::gtest GTest::gmock
                        GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name}_tests PRIVATE
    MAILVYX_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    MAILVYX_BUILD_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300)
endfunction()
