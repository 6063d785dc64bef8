# Third-party libraries that only the libraries declaring them may use.
#
# Each one is wrapped in an INTERFACE target, tava_dep_<name>, which links
# the library and defines TAVA_DEP_<NAME>. Every target of the project
# compiles with a folder of guard headers ahead of the system folders: one
# guard for each header of those libraries, which stops the compile unless
# TAVA_DEP_<NAME> is defined and otherwise includes the real header. Linking
# tava_dep_<name> PRIVATE lets that library include the headers; its users
# do not inherit the definition, so an include that was never declared
# fails to compile instead of working by accident through /usr/include.

set(TAVA_GUARD_DIR ${CMAKE_BINARY_DIR}/dependency_guards)
include_directories(BEFORE ${TAVA_GUARD_DIR})

# tava_guarded_dependency(<name> <target> ROOTS <folder>:<relative path>...)
#
# Each root names a header file or a folder of headers below a system
# include folder; a guard is written for every header found there, under
# the same relative path.
function(tava_guarded_dependency name target)
  cmake_parse_arguments(ARG "" "" "ROOTS" ${ARGN})
  string(TOUPPER ${name} upper)
  add_library(tava_dep_${name} INTERFACE)
  target_link_libraries(tava_dep_${name} INTERFACE ${target})
  target_compile_definitions(tava_dep_${name} INTERFACE TAVA_DEP_${upper})
  foreach(root ${ARG_ROOTS})
    string(REPLACE ":" ";" parts ${root})
    list(GET parts 0 base)
    list(GET parts 1 rel)
    if(IS_DIRECTORY ${base}/${rel})
      file(GLOB_RECURSE headers RELATIVE ${base} ${base}/${rel}/*.h ${base}/${rel}/*.hpp)
    elseif(EXISTS ${base}/${rel})
      set(headers ${rel})
    else()
      message(FATAL_ERROR "tava_guarded_dependency(${name}): ${base}/${rel} not found")
    endif()
    foreach(header ${headers})
      file(CONFIGURE OUTPUT ${TAVA_GUARD_DIR}/${header} @ONLY CONTENT
"// Written by the build: <@header@> belongs to @name@, which only the
// libraries that link tava_dep_@name@ may use.
#ifndef TAVA_DEP_@upper@
#error \"<@header@>: @name@ is a private dependency; link tava_dep_@name@ to use it\"
#endif
#include_next <@header@>
")
    endforeach()
  endforeach()
endfunction()

find_path(TAVA_HIDAPI_DIR hidapi/hidapi.h REQUIRED)
find_path(TAVA_SPDLOG_DIR spdlog/spdlog.h REQUIRED)
find_path(TAVA_OPENSSL_DIR openssl/evp.h REQUIRED)
find_path(TAVA_ZLIB_DIR zlib.h REQUIRED)
find_path(TAVA_CURL_DIR curl/curl.h REQUIRED)
find_path(TAVA_HTTPLIB_DIR httplib.h REQUIRED)

tava_guarded_dependency(hidapi PkgConfig::HIDAPI
                        ROOTS ${TAVA_HIDAPI_DIR}:hidapi ${TAVA_HIDAPI_DIR}/hidapi:hidapi.h)
tava_guarded_dependency(spdlog spdlog::spdlog ROOTS ${TAVA_SPDLOG_DIR}:spdlog)
tava_guarded_dependency(openssl OpenSSL::Crypto ROOTS ${TAVA_OPENSSL_DIR}:openssl)
tava_guarded_dependency(zlib ZLIB::ZLIB ROOTS ${TAVA_ZLIB_DIR}:zlib.h ${TAVA_ZLIB_DIR}:zconf.h)

# minizip writes the diagnostics archive; its headers include <zlib.h>.
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
find_path(TAVA_MINIZIP_DIR minizip/zip.h REQUIRED)
tava_guarded_dependency(minizip PkgConfig::MINIZIP ROOTS ${TAVA_MINIZIP_DIR}:minizip)
target_link_libraries(tava_dep_minizip INTERFACE tava_dep_zlib)

# libcurl: only the HTTPS client; cpp-httplib: only the loopback stand-in of
# the services and the tests that run it.
tava_guarded_dependency(curl CURL::libcurl ROOTS ${TAVA_CURL_DIR}:curl)
tava_guarded_dependency(httplib PkgConfig::HTTPLIB ROOTS ${TAVA_HTTPLIB_DIR}:httplib.h)

# wxWidgets (GTK 3 here): the window of the program and its tests. CMake's
# module gives variables, not a target; they are wrapped here with the
# headers as system includes so the toolkit's own warnings stay out of our
# -Werror build. Its headers live in their own folder, outside the default
# search path, so only targets linking tava_dep_wx can include them.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
add_library(tava_dep_wx INTERFACE)
target_include_directories(tava_dep_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(tava_dep_wx INTERFACE ${wxWidgets_DEFINITIONS} TAVA_DEP_WX)
target_link_libraries(tava_dep_wx INTERFACE ${wxWidgets_LIBRARIES})

# POSIX belongs to the simulated backend of the Windows seam, to the tools,
# the benchmarks and the tests: a library or the program's core calls the
# seam instead. A guard ahead of each of these headers stops the compile
# when a source file of a target without tava_posix includes it. Only an
# include written in the source file itself is refused (__INCLUDE_LEVEL__
# 1): the standard library's own headers (<thread>, <condition_variable>)
# include <unistd.h> themselves, and must keep working everywhere. An
# include in one of our headers is found by the test layering.posix_headers
# instead, which reads every header of the project.
add_library(tava_posix INTERFACE)
target_compile_definitions(tava_posix INTERFACE TAVA_POSIX)
set(TAVA_POSIX_HEADERS unistd.h fcntl.h signal.h csignal)
foreach(header ${TAVA_POSIX_HEADERS})
  file(CONFIGURE OUTPUT ${TAVA_GUARD_DIR}/${header} @ONLY CONTENT
"// Written by the build: <@header@> is POSIX, which only the simulated
// backend of the platform seam, tools and tests (linking tava_posix) use.
#if __INCLUDE_LEVEL__ == 1 && !defined(TAVA_POSIX)
#error \"<@header@>: POSIX is for the seam's simulated backend, tools and tests; call the platform seam instead\"
#endif
#include_next <@header@>
")
endforeach()
