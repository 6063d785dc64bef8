# Runs the win32 ABI check (see CMakeLists.txt beside this file).
#   CXX                 mingw-w64's C++ compiler (x86_64-w64-mingw32-g++-posix)
#   MODE                syntax: -fsyntax-only; sentinels: an optimised compile
#                       to assembly, which also compares the sentinel handles
#   PLATFORM_DIR        the seam's source folder
#   EXTRA_INCLUDE_DIRS  further include folders, separated by "|"
#   SOURCE              seam_abi_check.cpp
#   OUT_DIR             where the generated header goes

if(NOT CXX OR NOT EXISTS "${CXX}")
  message(FATAL_ERROR "x86_64-w64-mingw32-g++-posix not found: run scripts/install-deps.sh")
endif()

# Every header under an include/platform/ folder of the seam is checked.
file(GLOB_RECURSE all_headers ${PLATFORM_DIR}/*.hpp)
list(SORT all_headers)
set(include_dirs "")
set(includes "")
set(words "")
foreach(header IN LISTS all_headers)
  if(NOT header MATCHES "^(.*/include)/(platform/.*)$")
    continue()
  endif()
  list(APPEND include_dirs ${CMAKE_MATCH_1})
  string(APPEND includes "#include \"${CMAKE_MATCH_2}\"\n")
  file(READ ${header} text)
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "\"[^\"\n]*\"" "" text "${text}")
  string(REGEX MATCHALL "[A-Za-z0-9_]+" found "${text}")
  list(APPEND words ${found})
endforeach()
list(REMOVE_DUPLICATES include_dirs)
list(REMOVE_DUPLICATES words)
list(SORT words)

# No name a seam header uses may be a macro once the SDK is included: a macro
# would rename it silently. The C library's own macros are allowed.
set(macro_checks "")
foreach(word IN LISTS words)
  if(word MATCHES "^[0-9]" OR word MATCHES "^(offsetof|assert|NULL|errno)$")
    continue()
  endif()
  string(APPEND macro_checks
         "#ifdef ${word}\n#error \"seam name ${word} is a macro of the SDK\"\n#endif\n")
endforeach()
file(MAKE_DIRECTORY ${OUT_DIR})
file(WRITE ${OUT_DIR}/seam_headers.hpp
     "// Generated from the seam headers by platform/win32_abi/check.cmake.\n"
     "#pragma once\n\n${macro_checks}\n${includes}")

set(flags -std=c++23 -Wall -Wextra -Werror -I${OUT_DIR})
string(REPLACE "|" ";" extra_include_dirs "${EXTRA_INCLUDE_DIRS}")
foreach(dir IN LISTS include_dirs extra_include_dirs)
  list(APPEND flags -I${dir})
endforeach()
if(MODE STREQUAL "syntax")
  list(APPEND flags -fsyntax-only)
else()
  # Pointers made from integers are no constant expressions: optimisation
  # folds their comparisons, and one that does not fold is an error.
  list(APPEND flags -O1 -S -o ${OUT_DIR}/seam_abi_check.s)
endif()

execute_process(COMMAND ${CXX} ${flags} ${SOURCE} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The seam does not match the Windows SDK (see above)")
endif()
