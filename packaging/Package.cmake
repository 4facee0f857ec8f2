# What the Debian package installs: both plug-in modules where Linux hosts look for them
# system-wide, /usr/lib/vst3/Belro.vst3 and /usr/lib/lv2/Belro.lv2, with the copyright file.
# scripts/package.sh lays these out with `cmake --install`, strips them and adds the control
# files of packaging/debian/.

set(belro_artefacts "${CMAKE_BINARY_DIR}/Belro_artefacts/$<CONFIG>")
install(DIRECTORY "${belro_artefacts}/VST3/Belro.vst3" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${belro_artefacts}/LV2/Belro.lv2" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/debian/copyright" DESTINATION share/doc/belro)
