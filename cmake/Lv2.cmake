# The LV2 bundle: our module over the shared code, and its description written after the link by
# a tool that reads the parameters and the factory bank. The bundle's path, the module's name and
# the URI stay as hosts, the packaging and the host tests know them.

set(BELRO_LV2_SOURCES
    source/platform/lv2/Lv2Entry.cpp
    source/platform/lv2/Lv2MessageLoop.cpp
    source/platform/lv2/Lv2MessageLoop.h
    source/platform/lv2/Lv2Plugin.cpp
    source/platform/lv2/Lv2Plugin.h
    source/platform/lv2/Lv2Ports.cpp
    source/platform/lv2/Lv2Ports.h
    source/platform/lv2/Lv2Ui.cpp
    source/platform/lv2/Lv2Ui.h
    source/platform/lv2/Lv2Uris.h)

add_library(Belro_LV2 MODULE ${BELRO_LV2_SOURCES})
belro_use_shared_code(Belro_LV2)
target_link_libraries(Belro_LV2 PRIVATE juce::juce_recommended_warning_flags)
target_compile_definitions(Belro_LV2 PRIVATE BELRO_LV2_URI="${BELRO_LV2_URI}")
target_link_options(Belro_LV2 PRIVATE -Wl,--no-undefined)
set_target_properties(Belro_LV2 PROPERTIES
    OUTPUT_NAME Belro
    PREFIX lib
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/Belro_artefacts/$<CONFIG>/LV2/Belro.lv2"
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

add_executable(belro-lv2-description
    tools/lv2-description/Lv2DescriptionMain.cpp
    source/platform/lv2/Lv2Ports.cpp
    source/platform/lv2/Lv2Ports.h
    source/platform/lv2/Lv2Turtle.cpp
    source/platform/lv2/Lv2Turtle.h)
belro_use_shared_code(belro-lv2-description)
target_link_libraries(belro-lv2-description PRIVATE juce::juce_recommended_warning_flags)
target_compile_definitions(belro-lv2-description PRIVATE BELRO_LV2_URI="${BELRO_LV2_URI}")

add_custom_command(TARGET Belro_LV2 POST_BUILD
    COMMAND belro-lv2-description "$<TARGET_FILE_DIR:Belro_LV2>" "$<TARGET_FILE_NAME:Belro_LV2>"
    VERBATIM)
# A changed writer rewrites the description.
set_property(TARGET Belro_LV2 APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:belro-lv2-description>)
add_dependencies(Belro_LV2 belro-lv2-description)
