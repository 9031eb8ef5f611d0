# The emscripten build of both programs for the web page, included by the
# top-level CMakeLists.txt when the compiler is emscripten. The native
# build's tools folder (psf2inc) comes in as TANKFIELD_NATIVE_TOOLS.
set(TANKFIELD_NATIVE_TOOLS "" CACHE PATH "tools folder of a native build (psf2inc)")
if(NOT EXISTS "${TANKFIELD_NATIVE_TOOLS}/psf2inc")
  message(FATAL_ERROR "TANKFIELD_NATIVE_TOOLS must name a native build's tools folder with psf2inc")
endif()
add_executable(psf2inc IMPORTED)
set_target_properties(psf2inc PROPERTIES IMPORTED_LOCATION "${TANKFIELD_NATIVE_TOOLS}/psf2inc")

# -O2, not the release build's -O3: the browser compiles the wasm again
# itself, and -O3's unrolled and inlined copies cost 17 KB of the page's
# download (tankfield.wasm 256.7 KB at -O3, 239.6 KB at -O2) for no frame
# time a player sees (docs/web.md, "Sizes").
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")

# A program end leaves through the host's end handler, not an exception.
add_compile_definitions(TANKFIELD_END_BY_HANDLER)

# The pictures are files of the page (data/), not of the build.
add_custom_target(bundled_data)

# Link options of both programs: a busy-polling program gives the browser
# its turn by Asyncify at retraces; the page starts main with the
# arguments it built from its URL once the data have arrived.
#
# Asyncify instruments every function that may be on the stack when the
# program sleeps; through indirect calls that would be most of the C and
# C++ library too. asyncify-remove.json names what never is: the library
# (streams, locale, printf, new), the option table and the file look-ups.
# The program's own indirect calls that do sleep (the retrace hook, the
# program entry, the back-end's Retrace, the mouse handler) stay in.
add_link_options(
  -Oz -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
  -sASYNCIFY_REMOVE=@${CMAKE_SOURCE_DIR}/host/web/asyncify-remove.json
  -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sENVIRONMENT=web -sFORCE_FILESYSTEM=1
  # Each run is an instance of its own, so the page can start the program
  # again without being reloaded.
  -sMODULARIZE=1 -sEXPORT_NAME=createDosProgram
  "-sEXPORTED_FUNCTIONS=_main,_web_key_use,_web_close"
  "-sEXPORTED_RUNTIME_METHODS=FS,addRunDependency,removeRunDependency"
  -sDISABLE_EXCEPTION_CATCHING=1)

foreach(folder IN LISTS TANKFIELD_SYSTEM_FOLDERS)
  add_subdirectory(${folder})
endforeach()
add_subdirectory(host/web)
