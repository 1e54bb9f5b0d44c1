# The engine's boundary: outside engine/, product code includes from the
# engine only engine/engine.h (which brings the state record callers own,
# the window sizes and the frame type); audio/ includes nothing of the
# engine. Tests and benchmarks look inside and are not checked.
# Run as: cmake -DSOURCE=<source root> -P check_engine_boundary.cmake
set(front_ends audio daw effects ladspa_lv2 platform player_plugin python tools wasm)
set(broken "")
foreach(folder ${front_ends})
  file(GLOB_RECURSE files "${SOURCE}/${folder}/*.h" "${SOURCE}/${folder}/*.cpp")
  list(FILTER files EXCLUDE REGEX "/build/")  # build trees (python/build of pip)
  foreach(file ${files})
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"engine/")
    foreach(line ${includes})
      if(folder STREQUAL "audio" OR NOT line MATCHES "\"engine/engine\\.h\"")
        file(RELATIVE_PATH shown "${SOURCE}" "${file}")
        string(STRIP "${line}" line)
        string(APPEND broken "\n  ${shown}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(broken)
  message(FATAL_ERROR "outside engine/, include engine/engine.h alone from the engine:${broken}")
endif()
