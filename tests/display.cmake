zaliv_add_test(display_tests
  SOURCES support/gui_test_main.cpp packing_test.cpp rasteriser_test.cpp display_independence_test.cpp
    preview_test.cpp display_cli_test.cpp
  LIBS zaliv_display Qt6::Gui)
# The independence test draws the same records in zaliv-cli under other font set-ups.
target_compile_definitions(display_tests PRIVATE ZALIV_CLI="$<TARGET_FILE:zaliv-cli>")
add_dependencies(display_tests zaliv-cli)

zaliv_add_window_test(preview_window_tests
  SOURCES preview_window_test.cpp)
