# What the package puts on the desktop: the file kinds, and the icon made by its generator.
zaliv_add_test(file_kinds_tests
  SOURCES mime_test.cpp
  LIBS Qt6::Core)

add_test(NAME IconsMatchTheirGenerator
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/icons_test.sh ${PROJECT_SOURCE_DIR})
