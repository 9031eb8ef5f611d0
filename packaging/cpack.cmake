# The Debian package, from the install rules: cpack -G DEB in the build
# folder writes tankfield_<version>_<arch>.deb there. Its dependencies are
# the shared libraries the installed programs and modules link, found by
# dpkg-shlibdeps (dpkg-dev); without it they are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tankfield)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The tankfield developers")
set(CPACK_PACKAGE_CONTACT "The tankfield developers <tankfield@invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "two DOS VESA graphics programs with the emulated PC they run on")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "two DOS VESA graphics programs with the emulated PC they run on\n\
 tankfield: a tank on a slope-shaded, texture-mapped terrain in VESA mode\n\
 111h (640 x 480, 65,536 colours) on a 1560 x 601 virtual screen.\n\
 hlstest: the HLS colour model in every direct-colour VESA mode the\n\
 adapter offers. Both run in a window or headless from an input script;\n\
 imgconv converts their pictures.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
find_program(TANKFIELD_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TANKFIELD_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The programs open libpng and zlib at their first picture (dlopen), so
  # dpkg-shlibdeps does not see them there; what it finds is added to these.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpng16-16, zlib1g")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6, libgcc-s1, libstdc++6, libpng16-16, libsdl2-2.0-0, zlib1g")
endif()
include(CPack)
