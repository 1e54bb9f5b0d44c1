# cmake --install into a fresh prefix gives a midsplit that finds its
# plug-in library there (for --list) and a manual page, and that holds no
# fault seam (only the test build midsplit_faults reads MIDSPLIT_FAULTS).
# Run as: cmake -DBUILD=<build tree> -DPREFIX=<scratch prefix> -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(status)
  message(FATAL_ERROR "cmake --install failed (${status}): ${errors}")
endif()
execute_process(COMMAND "${PREFIX}/bin/midsplit" --list RESULT_VARIABLE status OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors)
if(status OR NOT listing MATCHES "lib/midsplit/dsp_midsplit.so\\)" OR NOT listing MATCHES "Classic Vocal Remover")
  message(FATAL_ERROR "the installed midsplit --list gave ${status}: ${listing}${errors}")
endif()
if(NOT EXISTS "${PREFIX}/share/man/man1/midsplit.1.gz")
  message(FATAL_ERROR "no manual page in ${PREFIX}/share/man/man1")
endif()
file(STRINGS "${PREFIX}/bin/midsplit" seam REGEX "MIDSPLIT_FAULTS")
if(seam)
  message(FATAL_ERROR "the installed midsplit reads MIDSPLIT_FAULTS")
endif()
file(REMOVE_RECURSE "${PREFIX}")
