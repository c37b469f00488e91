zaliv_add_test(lists_tests
  SOURCES list_file_test.cpp row_editing_test.cpp handed_files_test.cpp
  LIBS zaliv_voices)

zaliv_add_test(lists_cli_tests
  SOURCES list_cli_test.cpp
  LIBS Qt6::Core)
add_dependencies(lists_cli_tests zaliv-cli)
target_compile_definitions(lists_cli_tests PRIVATE ZALIV_CLI="$<TARGET_FILE:zaliv-cli>")

zaliv_add_window_test(lists_window_tests
  SOURCES list_window_test.cpp
  LIBS zaliv_player)
