# The faces' boundary: a face (a folder that adapts the effects to one kind
# of host) builds on audio/, engine/engine.h, effects/ and platform/ only,
# never on another face's folder: no #include of it, no source of it in its
# CMakeLists.txt. What two faces share moves below them. Tests and
# benchmarks look everywhere and are not checked.
# Run as: cmake -DSOURCE=<source root> -P check_face_boundary.cmake
set(faces daw ladspa_lv2 player_plugin python tools wasm web)
set(broken "")
foreach(face ${faces})
  set(others ${faces})
  list(REMOVE_ITEM others ${face})
  list(JOIN others "|" pattern)
  file(GLOB_RECURSE files "${SOURCE}/${face}/*.h" "${SOURCE}/${face}/*.hpp" "${SOURCE}/${face}/*.c"
       "${SOURCE}/${face}/*.cpp" "${SOURCE}/${face}/CMakeLists.txt")
  list(FILTER files EXCLUDE REGEX "/build/|/node_modules/")  # build trees (python/build of pip)
  foreach(file ${files})
    if(file MATCHES "CMakeLists\\.txt$")
      file(STRINGS "${file}" lines REGEX "CMAKE_SOURCE_DIR}/(${pattern})/")
    else()
      file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"(${pattern})/")
    endif()
    foreach(line ${lines})
      file(RELATIVE_PATH shown "${SOURCE}" "${file}")
      string(STRIP "${line}" line)
      string(APPEND broken "\n  ${shown}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(broken)
  message(FATAL_ERROR "a face builds on another face's folder (move what they share to audio/ or effects/):${broken}")
endif()
