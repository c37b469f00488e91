zaliv_add_test(player_tests
  SOURCES player_test.cpp
  LIBS zaliv_player)

# Against a sound server of its own; skips, saying why, where none can be started.
zaliv_add_test(player_playback_tests
  SOURCES player_playback_test.cpp
  LIBS zaliv_player)

# The play button and the table's clicks on the main window.
zaliv_add_window_test(player_window_tests
  SOURCES player_window_test.cpp
  LIBS zaliv_player)

# zaliv-cli wave and play, run as a program.
zaliv_add_test(player_cli_tests
  SOURCES player_cli_test.cpp
  LIBS Qt6::Core)
target_compile_definitions(player_cli_tests PRIVATE ZALIV_CLI="$<TARGET_FILE:zaliv-cli>")
add_dependencies(player_cli_tests zaliv-cli)
