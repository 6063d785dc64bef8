# Helpers shared by every library of the project.

add_library(tava_warnings INTERFACE)
target_compile_options(tava_warnings INTERFACE -Wall -Wextra)
if(TAVA_WERROR)
  target_compile_options(tava_warnings INTERFACE -Werror)
  if(TAVA_SANITIZE MATCHES "address")
    # Under AddressSanitizer, g++ 12 warns -Wmaybe-uninitialized inside
    # libstdc++'s <regex> (a std::function moved out of a temporary NFA state,
    # std_function.h / regex_automaton.h) in every file that builds a
    # std::regex. The warning stays visible but is not an error there; the
    # plain build keeps it an error, so our own code is still held to it.
    target_compile_options(tava_warnings INTERFACE -Wno-error=maybe-uninitialized)
  endif()
endif()

# tava_library(<name> [PUBLIC <targets>...] [PRIVATE <targets>...]
#              [TEST_DEPS <targets>...] [EXCLUDE <regex>])
#
# A library lives in a directory with include/<name>/ (public headers),
# src/ (sources, any depth) and, optionally, tests/ (GoogleTest sources,
# any depth). The sources are globbed, so adding a file needs no edit here.
# PUBLIC dependencies are those its public headers use; everything else is
# PRIVATE, so its users neither see nor include it. Sources and tests whose
# path matches EXCLUDE belong to another target of the same directory, and so
# does a folder of src/ with a CMakeLists.txt of its own, together with the
# folder of the same name in tests/.
function(tava_library name)
  cmake_parse_arguments(ARG "" "EXCLUDE" "PUBLIC;PRIVATE;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  file(GLOB_RECURSE own_targets CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*/CMakeLists.txt)
  foreach(own ${own_targets})
    get_filename_component(own_dir ${own} DIRECTORY)
    file(RELATIVE_PATH own_dir ${CMAKE_CURRENT_SOURCE_DIR}/src ${own_dir})
    if(ARG_EXCLUDE)
      string(APPEND ARG_EXCLUDE "|")
    endif()
    string(APPEND ARG_EXCLUDE "/(src|tests)/${own_dir}/")
  endforeach()
  if(ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                       PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE} tava_warnings)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  else()
    if(ARG_PRIVATE)
      message(FATAL_ERROR "${name} has no sources, so it can have no private dependencies")
    endif()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC})
  endif()
  if(TAVA_BUILD_TESTS)
    tava_tests(${name}_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests DEPS ${name} ${ARG_TEST_DEPS}
               EXCLUDE "${ARG_EXCLUDE}")
  endif()
endfunction()

# tava_tests(<target> <dir> [DEPS <targets>...]): one GoogleTest binary from
# every .cpp below <dir>, registered with CTest test by test. Every test
# binary has the shared test helpers (libs/test_support).
function(tava_tests target dir)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DEPS" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(ARG_EXCLUDE)
    list(FILTER tests EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(NOT tests)
    return()
  endif()
  add_executable(${target} ${tests})
  target_include_directories(${target} PRIVATE ${dir})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} tava_test_support GTest::gmock
                                          GTest::gtest_main tava_warnings tava_posix)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "TAVA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# tava_gui_tests(<target> <dir> [DEPS <targets>...]): like tava_tests, for
# tests of the window. Their main (tava_gui_test_support) starts an Xvfb
# server of their own and the toolkit before the tests run, answers message
# boxes through a hook, and saves screenshots into the build folder.
function(tava_gui_tests target dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT tests)
    return()
  endif()
  add_executable(${target} ${tests})
  target_include_directories(${target} PRIVATE ${dir})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} tava_gui_test_support tava_test_support
                                          GTest::gmock tava_warnings tava_posix)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "TAVA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
