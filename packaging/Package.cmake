# The Debian package: both plug-in modules where Linux hosts look for them system-wide,
#   /usr/lib/vst3/Belro.vst3 and /usr/lib/lv2/Belro.lv2, with the copyright file.
# scripts/package.sh builds it; `cpack -G DEB` in a release build folder does the same.

set(belro_artefacts "${CMAKE_BINARY_DIR}/Belro_artefacts/$<CONFIG>")
install(DIRECTORY "${belro_artefacts}/VST3/Belro.vst3" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${belro_artefacts}/LV2/Belro.lv2" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/debian/copyright" DESTINATION share/doc/belro)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME belro)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Ostrel Works")
set(CPACK_PACKAGE_CONTACT "Ostrel Works")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "multiband transient shaper for drums (VST3 and LV2)")
set(CPACK_PACKAGE_DESCRIPTION "Belro shapes the attack and the decay of drums, on the whole signal or in
three bands with solo and mute, followed by two high shelves, a parallel
compressor, a lookahead limiter or soft clipper, a dry/wet mix and an output
gain. This package installs the plug-in for every user as a VST3 in
/usr/lib/vst3 and as an LV2 in /usr/lib/lv2.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME "belro_${PROJECT_VERSION}_amd64.deb")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${BELRO_PROFILE_URL}")
# dpkg-shlibdeps finds the libraries the modules link; JUCE opens the X11 libraries at run time,
# which no tool can see, so they are listed here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1")
# The editor draws its text in the system's sans-serif typeface.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
include(CPack)
