# The two executables of the emulated PC: a program entry (host/*_main.cpp)
# binds a program of the system to the host. The entries see the host, the
# program's own header and the driver's start-up; the native and the web
# build take them alike.
set(entry_sees host platform/emulated/machine.h vesa platform/rounding.h ${TANKFIELD_PC_DOORS})
add_executable(tankfield ${CMAKE_SOURCE_DIR}/host/tankfield_main.cpp)
target_link_libraries(tankfield PRIVATE game host)
layer_view(tankfield game/tankfield.h game/terrain.h ${entry_sees})
add_dependencies(tankfield bundled_data)
add_executable(hlstest ${CMAKE_SOURCE_DIR}/host/hlstest_main.cpp)
target_link_libraries(hlstest PRIVATE hlstestlib host)
layer_view(hlstest hlstest/hlstest.h ${entry_sees})
# Both in <build>/bin, where the data folder and the window module are
# found as ../data and ../lib/tankfield, as from an installed bin/.
set_target_properties(tankfield hlstest PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
