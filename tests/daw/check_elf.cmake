# cmake -DREADELF=... -DBINARY=... -DEXPORTS=a,b -P check_elf.cmake
# A Linux plug-in binary that needs nothing but the C and C++ runtimes and
# exports its format's entry points alone (sorted, with commas).
execute_process(COMMAND ${READELF} -d -W ${BINARY} OUTPUT_VARIABLE dynamic RESULT_VARIABLE result)
execute_process(COMMAND ${READELF} --dyn-syms -W ${BINARY} OUTPUT_VARIABLE symbols)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${BINARY}")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
list(TRANSFORM needed REPLACE "Shared library: \\[([^]]+)\\]" "\\1")
foreach(library ${needed})
  if(NOT library MATCHES "^(libc|libm|libstdc\\+\\+|libgcc_s)\\.so\\.[0-9]+$")
    message(FATAL_ERROR "${BINARY} needs ${library}")
  endif()
endforeach()
# Defined global symbols: value, size, type, GLOBAL, visibility, section index, name.
string(REGEX MATCHALL "[0-9a-f]+ +[0-9]+ +(FUNC|OBJECT) +GLOBAL +DEFAULT +[0-9]+ +[A-Za-z_0-9]+" defined "${symbols}")
list(TRANSFORM defined REPLACE ".* " "")
list(SORT defined)
string(REPLACE "," ";" EXPORTS "${EXPORTS}")
if(NOT defined STREQUAL "${EXPORTS}")
  message(FATAL_ERROR "${BINARY} exports '${defined}', not '${EXPORTS}'")
endif()
message(STATUS "${BINARY}: needs ${needed}; exports ${defined}")
