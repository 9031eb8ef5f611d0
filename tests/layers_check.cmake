# The layers hold: in each library's view of the tree (build/layers/NAME,
# made by layer_view in the top CMakeLists.txt) a header it may include
# compiles and one across a forbidden layer is not found. Run by ctest:
#   cmake -DCXX=compiler -DLAYERS=build/layers -P layers_check.cmake
set(cases
  # view        header                          builds
  "game         vesa/modes.h                    yes"
  "game         platform/pc.h                   yes"
  "game         host/host.h                     no"
  "game         platform/emulated/machine.h     no"
  "game         platform/dos/dos.h              no"
  "raster       vesa/imageblock.h               yes"
  "raster       game/terrain.h                  no"
  "raster       mouse/mouse.h                   no"
  "vesa         platform/runtime.h              yes"
  "vesa         raster/quad.h                   no"
  "imagefile    mouse/mouse.h                   no"
  "mouselayer   vesa/modes.h                    no"
  "hlstestlib   mouse/mouse.h                   yes"
  "hlstestlib   mouse/cursor.h                  no"
  "hlstestlib   game/tankfield.h                no"
  "platform     platform/emulated/machine.h     yes"
  "platform     vesa/modes.h                    no"
  "host         platform/emulated/machine.h     yes"
  "host         vesa/framebuffer.h              no"
  "host         game/tankfield.h                no"
  "tankfield    game/tankfield.h                yes"
  "tankfield    raster/quad.h                   no")
set(failures "")
foreach(case IN LISTS cases)
  string(REGEX REPLACE " +" ";" fields "${case}")
  list(GET fields 0 view)
  list(GET fields 1 header)
  list(GET fields 2 expected)
  file(WRITE ${LAYERS}/probe-${view}.cpp "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${LAYERS}/${view} ${LAYERS}/probe-${view}.cpp
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(result EQUAL 0)
    set(got yes)
  else()
    set(got no)
  endif()
  if(NOT got STREQUAL expected)
    string(APPEND failures "  ${view} including ${header}: builds ${got}, should be ${expected}\n")
  endif()
  file(REMOVE ${LAYERS}/probe-${view}.cpp)
endforeach()
if(failures)
  message(FATAL_ERROR "layers that do not hold:\n${failures}")
endif()
list(LENGTH cases count)
message(STATUS "${count} includes, each as the layers allow")
