# The Debian package, from the install rules: cpack -G DEB in the build
# folder writes tankfield_<version>_<arch>.deb there. Its dependencies are
# the shared libraries the installed programs and modules link, found by
# dpkg-shlibdeps (dpkg-dev); without it they are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tankfield)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The tankfield developers")
# The project's own address, under the .invalid domain that is reserved
# for names that lead nowhere (RFC 2606): no person's mailbox.
set(CPACK_PACKAGE_CONTACT "The tankfield developers <developers@tankfield.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "two DOS VESA graphics programs with the emulated PC they run on")
# The synopsis is the summary above; these are the lines below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "tankfield shows a tank on a slope-shaded, texture-mapped terrain in VESA\n\
mode 111h (640 x 480, 65,536 colours) on a 1560 x 601 virtual screen;\n\
hlstest shows the HLS colour model in every direct-colour VESA mode the\n\
adapter offers. Both run in a window or headless from an input script,\n\
and imgconv converts their pictures.")
# Two DOS programs and the PC they run on: Debian's section of emulators
# (its games live in /usr/games, and hlstest and imgconv are not games).
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX ${TANKFIELD_PACKAGE_PREFIX})
# Programs and the window module without their symbol tables (the module's
# dynamic symbols stay: the programs export to it through them).
set(CPACK_STRIP_FILES ON)
find_program(TANKFIELD_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TANKFIELD_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6, libgcc-s1, libstdc++6, libpng16-16, libsdl2-2.0-0, zlib1g")
endif()
include(CPack)
