zaliv_add_test(image_tests
  SOURCES support/gui_test_main.cpp image_builder_test.cpp image_layout_test.cpp
  LIBS zaliv_image)

# zaliv-cli build, run as the operator runs it.
zaliv_add_test(image_cli_tests
  SOURCES support/gui_test_main.cpp image_cli_test.cpp
  LIBS zaliv_image)
target_compile_definitions(image_cli_tests PRIVATE ZALIV_CLI="$<TARGET_FILE:zaliv-cli>")
add_dependencies(image_cli_tests zaliv-cli)

# "Сохранить образ" in the window, against zaliv-cli build.
zaliv_add_window_test(image_window_tests
  SOURCES image_window_test.cpp)
target_compile_definitions(image_window_tests PRIVATE ZALIV_CLI="$<TARGET_FILE:zaliv-cli>")
add_dependencies(image_window_tests zaliv-cli)
