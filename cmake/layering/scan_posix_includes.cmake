# Finds the headers of libraries and of the program's core below ROOT that
# include a POSIX header; fails naming each one with the header it includes.
# The simulated backend of the seam (platform/sim), tests, tools, benchmarks
# and the test helpers may include them, and are not read.
set(posix_headers unistd.h fcntl.h signal.h csignal)
set(headers "")
foreach(area libs apps platform emulator)
  file(GLOB_RECURSE found LIST_DIRECTORIES false ${ROOT}/${area}/*.h ${ROOT}/${area}/*.hpp)
  list(APPEND headers ${found})
endforeach()
list(SORT headers)
list(FILTER headers EXCLUDE REGEX "/tests/|^${ROOT}/platform/sim/|^${ROOT}/libs/test_support/")
set(failures "")
foreach(header ${headers})
  file(STRINGS ${header} includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  foreach(line ${includes})
    foreach(posix ${posix_headers})
      string(REPLACE "." "\\." pattern ${posix})
      if(line MATCHES "<${pattern}>")
        file(RELATIVE_PATH name ${ROOT} ${header})
        list(APPEND failures "${name}: <${posix}>")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  string(JOIN "\n" text ${failures})
  message(FATAL_ERROR
          "POSIX headers included by a library or the core; call the platform seam instead:\n"
          "${text}")
endif()
